/*
 * Talks to a modem on a serial port, in either the word or the digit form of its answers. The free
 * functions turn bytes into trace text, map answer lines to result codes, derive connect waits
 * from an S7 setting, build the init and dial strings, and drive DTR and RTS for the modem and for
 * hanging up. ModemDialogue::dial runs one call. A Hayes modem gets a line pulse; a GSM modem is
 * first probed at two speeds, then checked for registration and asked for its signal quality.
 * After that the init commands are sent one by one and the number is dialled, and the replies are
 * read on each step through readReply. The dialogue keeps two reply slots, three log texts, a flag
 * for a port failure and the cancel flag in the shared ModemState, and every loop stops on cancel
 * or on a failed port.
 */
#include "channels/ModemDialogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

#include "protocol/LineControl.h"
#include "text/Cp1251.h"

namespace kv {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
// Each single-byte read waits up to this long, so a reply loop checks its deadline and the cancel
// flag at least about once a second.
constexpr int kReadTimeoutMs = 1000;
constexpr int kWritePerByteMs = 500;
// A babbling line must not grow the trace or the line buffer without bound.
constexpr std::size_t kTraceCap = 4096;
constexpr std::size_t kLineCap = 255;
// Digit answers past this stop growing (they only need to stay nonzero and large).
constexpr int kDigitsCap = 99999999;
// A count of lines no reply reaches: the read takes its whole time.
constexpr int kUnreachableCount = 1000000;
// clock_.now() counts in days, so seconds are divided by this value to build deadlines and
// multiplied by it to measure elapsed time.
constexpr double kSecondsPerDay = 86400.0;
// registrationCheck asks again until the modem reports registration or this many seconds have
// passed since it started.
constexpr int kRegistrationSeconds = 30;

// One answer in both forms, word and digit, together with the result code it maps to.
struct CodeEntry {
    const char* word;
    const char* digit;
    int code;
};

// The order of the search matters: "RINGING" before "RING".
constexpr CodeEntry kCodes[] = {
    {"OK", "0", modem::Ok},
    {"NO CARRIER", "3", modem::NoCarrier},
    {"ERROR", "4", modem::Error},
    {"NO DIAL TONE", "6", modem::NoDialTone},
    {"BUSY", "7", modem::Busy},
    {"NO ANSWER", "8", modem::NoAnswer},
    {"RINGING", "9", modem::Ringing},
    {"RING", "2", modem::Ring},
    {"CONNECT", "1", modem::Connect},
    {"CARRIER", "1", modem::Connect},
};

bool startsWith(std::string_view s, std::string_view prefix)
{
    // substr clips to the length of s, so a string shorter than the prefix simply compares
    // unequal.
    return s.substr(0, prefix.size()) == prefix;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number made of the digits from `pos` on; `skipLead` skips non-digits before the first
// digit. -1 when there is no digit.
int numberAt(std::string_view s, std::size_t pos, bool skipLead)
{
    // With skipLead, "S7= 45" still yields 45; without it the blank gives -1.
    if (skipLead)
        while (pos < s.size() && !isDigit(s[pos]))
            ++pos;
    if (pos >= s.size() || !isDigit(s[pos]))
        return -1;
    int n = 0;
    for (; pos < s.size() && isDigit(s[pos]); ++pos)
        n = n > 100000 ? n : n * 10 + (s[pos] - '0');
    return n;
}

// Where the basic command `letter` (E for the echo, V for the answer form) stands in a row of
// AT commands, with the digits of its argument: {position, length} for each. Extended commands
// (+...), ampersand commands (&V...), register settings and the dial string are read past, so
// a letter inside them is not taken for the command.
std::vector<std::pair<std::size_t, std::size_t>> basicCommands(std::string_view s, char letter)
{
    // Example: in "E0 V1 &V0 S7=60 DT123" with letter V, only {3, 2} is found, because &V0 and
    // S7=60 are skipped and the scan ends at D.
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '+') {
            while (i < s.size() && s[i] != ';' && s[i] != ' ')
                ++i;
        } else if (c == '&' || c == '%' || c == '\\' || c == '*' || c == '#' || c == '$') {
            // Skips the prefix sign and the letter after it, then that command's digits.
            i += 2;
            while (i < s.size() && isDigit(s[i]))
                ++i;
        } else if (c == 'S' && i + 1 < s.size() && isDigit(s[i + 1])) {
            ++i;
            while (i < s.size() && (isDigit(s[i]) || s[i] == '=' || s[i] == '?'))
                ++i;
        } else if (c == 'D') {
            break;   // the rest of the command is the number to dial
        } else if (c == letter) {
            std::size_t end = i + 1;
            while (end < s.size() && isDigit(s[end]))
                ++end;
            found.emplace_back(i, end - i);
            i = end;
        } else {
            ++i;
        }
    }
    return found;
}

bool setsEcho(std::string_view s) { return !basicCommands(s, 'E').empty(); }

std::string trimmed(std::string_view s) { return std::string(text::trimBlanks(s)); }

} // namespace

// Each byte becomes two upper-case hexadecimal digits separated by blanks; "AT" becomes "41 54".
std::string modemHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ' ';
        const auto b = uint8_t(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string modemReadable(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        const auto b = uint8_t(ch);
        // Control bytes appear as <XX>, so a CR LF ending shows as <0D><0A>.
        if (b < 0x20) {
            out += '<';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
            out += '>';
        } else if (b < 0x80) {
            out += ch;
        } else {
            // Bytes from 0x80 up are converted from CP1251 one at a time.
            out += text::fromCp1251(std::string_view(&ch, 1));
        }
    }
    return out;
}

int modemAnswerCode(std::string_view line, bool words)
{
    // The whole line must match after upper-casing, so "CONNECT 9600" returns Unknown, and
    // readReply handles that case on its own. In the digit form "1" gives Connect.
    const std::string up = text::asciiUpper(line);
    for (const CodeEntry& e : kCodes)
        if (up == (words ? e.word : e.digit))
            return e.code;
    return modem::Unknown;
}

int classifyModemReply(std::string_view replyText)
{
    // Searches for substrings across the whole reply text, in this order. "NO CARRIER" is tested
    // before the bare "CARRIER", which is part of it, and "RINGING" before "RING".
    static constexpr CodeEntry kOrder[] = {
        {"CONNECT", "", modem::Connect},       {"NO CARRIER", "", modem::NoCarrier},
        {"ERROR", "", modem::Error},           {"NO DIAL TONE", "", modem::NoDialTone},
        {"BUSY", "", modem::Busy},             {"NO ANSWER", "", modem::NoAnswer},
        {"RINGING", "", modem::Ringing},       {"RING", "", modem::Ring},
        {"CARRIER", "", modem::Connect},
    };
    const std::string up = text::asciiUpper(replyText);
    for (const CodeEntry& e : kOrder)
        if (up.find(e.word) != std::string::npos)
            return e.code;
    // A reply that contains none of the words and no "OK" counts as NO CARRIER, and so does an
    // empty one.
    return up.find("OK") != std::string::npos ? modem::Ok : modem::NoCarrier;
}

bool countsAsConnected(int result)
{
    switch (result) {
    case modem::NoCarrier:
    case modem::Error:
    case modem::NoDialTone:
    case modem::Busy:
    case modem::NoAnswer:
    case modem::Ringing:
        return false;
    default:
        // Any other positive code counts as a connection, for example a digit speed code such as
        // 12; zero and negative codes do not.
        return result > 0;
    }
}

int windowConnectWait(std::string_view initField)
{
    const std::string up = text::asciiUpper(initField);
    const std::size_t at = up.find("S7=");
    if (at == std::string::npos)
        return 120;
    const int n = numberAt(up, at + 3, true);
    return n < 0 ? 120 : n + 20;
}

int dialConnectWait(std::string_view init, int wait)
{
    const std::string up = text::asciiUpper(init);
    const std::size_t at = up.find("S7=");
    if (at == std::string::npos)
        return wait < 30 ? 35 : wait;
    const int n = std::max(0, numberAt(up, at + 3, false));
    // With S7=90 and a wait of 60 the result is 100; S7=45 leaves 60 as it is. The cap is 300
    // seconds, and a missing S7 digit counts as 0.
    if (n > wait)
        wait = n + 10;
    return std::min(wait, 300);
}

std::string modemInitString(std::string_view field, bool hayes, bool words)
{
    // Only the first "AT" is removed and the rest is trimmed before the V and E settings are
    // looked at.
    std::string s = text::upper(field);
    if (const std::size_t at = s.find("AT"); at != std::string::npos)
        s.erase(at, 2);
    s = trimmed(s);
    if (!hayes) {
        // A GSM modem gets no answer form of ours, but a V setting the operator left from a
        // Hayes configuration must not switch it to the form the dialogue does not read.
        const std::string v = words ? "V1" : "V0";
        // Replacing from the last setting backwards keeps the earlier positions valid while the
        // lengths change.
        const auto settings = basicCommands(s, 'V');
        for (auto it = settings.rbegin(); it != settings.rend(); ++it)
            s.replace(it->first, it->second, v);
    } else {
        const std::string v = words ? "V1" : "V0";
        if (const auto settings = basicCommands(s, 'V'); !settings.empty()) {
            // The operator's own V setting gives way to the answer form chosen: the last V of
            // the line is the one the modem keeps, and the dialogue reads only that form.
            for (auto it = settings.rbegin(); it != settings.rend(); ++it)
                s.replace(it->first, it->second, v);
            // The chosen V is also placed at the front, so the line begins in the form the
            // dialogue reads.
            s = v + " " + s;
        } else {
            // Without V the answers cannot be read; the operator's own commands stay.
            const bool echoSet = setsEcho(s);
            // Example with words: "&F" becomes "V1 &F E0", while "E1 &F" keeps the operator's echo
            // and becomes "V1 E1 &F".
            s = s.empty() ? v : v + " " + s;
            if (!echoSet)
                s += " E0";
        }
    }
    return "AT " + s;
}

std::vector<uint8_t> modemDialCommand(bool hayes, bool tone, std::string_view phone)
{
    // A control character in a stored number would end the command early and let the rest
    // of the number be taken as a command of its own.
    std::string number;
    for (char c : text::toCp1251(phone))
        if (uint8_t(c) >= 0x20)
            number += c;
    // Hayes gets "AT DT 123\r" (tone) or "AT DP 123\r" (pulse), and GSM gets "ATD123\r\n".
    const std::string cmd = hayes ? std::string("AT D") + (tone ? "T" : "P") + " " + number + "\r"
                                  : "ATD" + number + "\r\n";
    return {cmd.begin(), cmd.end()};
}

void prepareModemLines(SerialPort& port, Clock& clock, int channelType)
{
    // A Hayes modem sees DTR dropped for 500 ms while RTS stays raised; after that every type ends
    // with both lines raised.
    if (channelType == channel::Hayes) {
        port.setDtr(true);
        port.setRts(true);
        clock.sleepMs(500);
        port.setDtr(false);
        port.setRts(true);
        clock.sleepMs(500);
    }
    port.setDtr(true);
    port.setRts(true);
}

bool hangUpModem(SerialPort& port, Clock& clock, TraceLog& trace, int channelType)
{
    if (channelType == channel::Gsm) {
        // Escape sequence, then a hang-up command, with a pause of 1200 ms before and after the
        // escape.
        static const std::string plus = "+++";
        static const std::string ath = "ATH\r\n";
        port.setTimeouts(2000, kWritePerByteMs);
        for (int attempt = 0; attempt < 2; ++attempt) {
            trace.debugLog(">> " + modemHex(plus) + "  (+++)");
            clock.sleepMs(1200);
            // Whatever is still waiting (the end of the last reply) is no answer to the hang-up.
            port.discardInput();
            port.write(reinterpret_cast<const uint8_t*>(plus.data()), int(plus.size()));
            clock.sleepMs(1200);
            trace.debugLog(">> " + modemHex(ath) + "  (ATH)");
            port.write(reinterpret_cast<const uint8_t*>(ath.data()), int(ath.size()));
            uint8_t got[5];
            const int n = port.read(got, int(sizeof got));
            if (n > 0) {
                const std::string_view rx(reinterpret_cast<const char*>(got), std::size_t(n));
                trace.debugLog("<< " + modemHex(rx) + " (" + modemReadable(rx) + ")");
                // Any reply byte counts as the modem answering, and the port is left as it is.
                return false;
            }
        }
    }
    // Reached by every non-GSM type, and by a GSM modem that gave no reply to either attempt; both
    // lines are dropped for one second.
    port.setDtr(false);
    port.setRts(false);
    clock.sleepMs(1000);
    if (channelType != channel::Gsm)
        return false;
    trace.debugLog("Сброс DTR GSM-модема, порт закрыт");
    // True only on the GSM path where the modem never answered.
    return true;
}

// ---- ModemDialogue --------------------------------------------------------------------------

ModemDialogue::ModemDialogue(SerialPort& port, Clock& clock, EventPump& pump, TraceLog& trace,
                             ModemState& state)
    : port_(port), clock_(clock), pump_(pump), trace_(trace), state_(state)
{
}

void ModemDialogue::send(std::string_view textToSend)
{
    // Text is sent in CP1251. A negative write count marks the port as failed, which ends every
    // loop of the dialogue.
    const std::string bytes = text::toCp1251(textToSend);
    if (port_.write(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size())) < 0)
        portFailed_ = true;
}

void ModemDialogue::traceSent(std::string_view command)
{
    // Only traces; the bytes shown include the line end that the caller appends when it sends.
    const std::string end = hayes_ ? "\r" : "\r\n";
    trace_.debugLog(">> " + modemHex(text::toCp1251(command) + end));
    trace_.debugLog("   " + std::string(command) + (hayes_ ? "<0D>" : "<0D><0A>"));
}

ReplyRead ModemDialogue::readReply(int seconds, int slot, bool counting, int expected, bool words)
{
    port_.setTimeouts(kReadTimeoutMs, kWritePerByteMs);
    // Slot 0 holds the replies to commands and slot 1 holds the reply to dialling; any nonzero
    // slot means 1.
    std::string& slotText = replies_[slot == 0 ? 0 : 1];
    slotText.clear();
    readable_.clear();
    std::string hex = "<< ";
    const double deadline = clock_.now() + seconds / kSecondsPerDay;
    ReplyRead r;
    int digits = 0;
    int digitsBeforeLine = 0;
    int counter = 0;
    std::string line;
    bool stopped = false;
    while (!stopped && clock_.now() < deadline) {
        // Events are pumped before each byte so that a cancel from the window is noticed within
        // one read.
        pump_.processEvents();
        if (cancelled()) {
            digits = modem::Cancelled;
            break;
        }
        uint8_t b = 0;
        const int n = port_.read(&b, 1);
        if (n < 0) {
            // The port is gone: nothing more can arrive.
            portFailed_ = true;
            break;
        }
        if (n == 0)
            continue;
        const char ch = char(b);
        if (hex.size() < kTraceCap) {
            if (hex.size() > 3)
                hex += ' ';
            hex += modemHex(std::string_view(&ch, 1));
        }
        if (readable_.size() < kTraceCap)
            readable_ += modemReadable(std::string_view(&ch, 1));

        // Only a non-empty line ends at CR or LF, so a CR LF pair closes one line, not two.
        if ((b == kCr || b == kLf) && !line.empty()) {
            if (slotText.size() < modem::kReplyCapacity)
                slotText += ' ';
            r.code = modemAnswerCode(line, words);
            if (readable_.size() < kTraceCap)
                readable_ += " m=" + std::to_string(r.code);
            if (r.code == modem::Ring || r.code == modem::Ringing) {
                // A ring is news, not an answer: its digit must not join the answer's digits.
                digits = digitsBeforeLine;
            } else if (counting) {
                // In counting mode the read stops after `expected` lines; kUnreachableCount
                // therefore makes it use its whole time.
                stopped = ++counter == expected;
            } else {
                // Otherwise it stops at the expected code, or, when Unknown is expected, at any
                // positive code.
                stopped = r.code == expected || (r.code > 0 && expected == modem::Unknown);
                if (!stopped && expected == modem::Unknown && r.code == modem::Unknown) {
                    // "CONNECT 9600" or a digit code such as 12: the call is up, the wait is over.
                    const std::string up = text::asciiUpper(line);
                    const bool allDigits = std::all_of(up.begin(), up.end(), isDigit);
                    stopped = words ? startsWith(up, "CONNECT")
                                    : allDigits && countsAsConnected(numberAt(up, 0, false));
                }
            }
            line.clear();
            // Remembers the digit value at the end of each line so that a ring line that follows
            // can be undone.
            digitsBeforeLine = digits;
            continue;
        }
        if (b >= 0x20 && line.size() < kLineCap)
            line += ch;
        if (b >= 0x20 && b <= 0x7E && slotText.size() < modem::kReplyCapacity)
            slotText += ch;
        // In the digit form every digit of every line is concatenated: lines "0" and "0" give 0,
        // and "1" then "0" give 10. The value therefore stays 0 only when all the digits were
        // zero.
        if (!words && isDigit(ch))
            digits = digits > kDigitsCap / 10 ? kDigitsCap : digits * 10 + (ch - '0');
    }
    trace_.debugLog(hex);
    trace_.debugLog("   " + readable_);
    r.digits = digits;
    return r;
}

bool ModemDialogue::gsmProbe()
{
    static const std::string probe = "ATE0\r\n";
    port_.setTimeouts(kReadTimeoutMs, kWritePerByteMs);
    bool answered = false;
    // Two speed indexes with two attempts each; any byte coming back counts as an answer, and the
    // loop stops at the first one.
    for (int speed : {5, 6}) {
        for (int attempt = 0; attempt < 2 && !answered && !portFailed_; ++attempt) {
            LineParams p = port_.params();
            p.baud = baudRate(speed);
            port_.setParams(p);
            send(probe);
            uint8_t got[11];
            const int n = port_.read(got, int(sizeof got));
            if (n < 0)
                portFailed_ = true;
            if (n > 0) {
                trace_.debugLog("Эхо откл скор " + std::to_string(speed));
                answered = true;
            }
        }
        if (answered)
            break;
    }
    // The rest of the answer is given 100 ms to arrive and is then discarded, so it is not read as
    // the answer to the next command.
    clock_.sleepMs(100);
    port_.discardInput();
    return answered;
}

int ModemDialogue::registrationCheck(bool words)
{
    static const std::string command = "AT V1 E0 +CREG ?";
    const double start = clock_.now();
    int result = modem::NotRegistered;
    do {
        result = modem::NotRegistered;
        ReplyRead rr;
        for (int attempt = 0; attempt < 2; ++attempt) {
            traceSent(command);
            port_.discardInput();
            send(command + "\r\n");
            // The read takes its full second and collects every line into slot 0.
            rr = readReply(1, 0, true, kUnreachableCount, words);
            if (rr.code == modem::Ring || rr.code == modem::NoCarrier || rr.code == modem::Error
                || rr.digits == 0 || cancelled() || portFailed_)
                break;
        }
        log_[2] = "(>>" + command + "  <<" + replies_[0] + ")";
        if (cancelled())
            return modem::Cancelled;
        if (portFailed_)
            return modem::NotRegistered;
        if (rr.digits != 0) {
            result = modem::NotRegistered;
        } else if (rr.code == modem::Ring || rr.code == modem::NoCarrier) {
            result = rr.code;
        } else if (rr.code == modem::Error) {
            result = 0;   // a modem that does not know +CREG is taken as registered
        } else if (const std::size_t comma = replies_[0].find(','); comma != std::string::npos) {
            // "+CREG: 0,1 OK " yields "1" once the text is cut at the next comma and at the blank;
            // only a 1 that parses fully counts as registered, so 5 keeps the loop asking.
            std::string stat = replies_[0].substr(comma + 1);
            stat = stat.substr(0, stat.find(','));
            stat = trimmed(stat.substr(0, stat.find(' ')));
            int value = -1;
            const auto [end, ec] = std::from_chars(stat.data(), stat.data() + stat.size(), value);
            if (ec == std::errc() && end == stat.data() + stat.size() && value == 1)
                result = 0;   // registered in the home network
        }
    } while (result != 0 && (clock_.now() - start) * kSecondsPerDay < kRegistrationSeconds);
    return result;
}

void ModemDialogue::signalQuality(bool words)
{
    static const std::string command = "AT +CSQ";
    for (int attempt = 0; attempt < 2; ++attempt) {
        port_.discardInput();
        send(command + "\r\n");
        // Reads for up to 3 seconds or 4 lines; the answer only goes into log_[2] and decides
        // nothing else.
        const ReplyRead rr = readReply(3, 0, true, 4, words);
        const int result = words ? classifyModemReply(replies_[0]) : rr.digits;
        if (rr.code == modem::Error || result == 0 || cancelled() || portFailed_)
            break;
    }
    log_[2] += "(>>" + command + "  <<" + replies_[0] + ")";
}

int ModemDialogue::initCommands(const std::string& init, bool words)
{
    int result = 0;
    std::size_t from = 0;
    // Pieces are separated by CR. An empty init yields one empty piece, sends nothing and returns
    // 0.
    while (from <= init.size() && !cancelled() && !portFailed_) {
        std::size_t cr = init.find('\r', from);
        if (cr == std::string::npos)
            cr = init.size();
        std::string piece = init.substr(from, cr - from);
        from = cr + 1;
        if (piece.empty())
            continue;
        piece = text::upper(piece);
        // Each piece is upper-cased and gets "AT" in front if it lacks one.
        if (!startsWith(piece, "AT"))
            piece = "AT" + piece;
        for (int attempt = 0; attempt < 2; ++attempt) {
            clock_.sleepMs(1000);
            traceSent(piece);
            send(piece + (hayes_ ? "\r" : "\r\n"));
            const ReplyRead rr = readReply(2, 0, true, 2, words);
            result = words ? classifyModemReply(replies_[0]) : rr.digits;
            // A result of 0 ends the retries as a success. The value returned belongs to the last
            // piece sent.
            if (rr.code == modem::Error || result == 0 || cancelled() || portFailed_)
                break;
        }
        log_[0] += "/( >>" + readable_ + " <<" + replies_[0] + ")";
    }
    return result;
}

int ModemDialogue::dial(const DialRequest& request)
{
    hayes_ = request.hayes;
    connectWait_ = dialConnectWait(request.init, request.connectWait);
    // Clears the previous call's cancel flag, replies and logs, so the values left afterwards
    // describe only this call.
    state_.cancel = false;
    for (auto& r : replies_)
        r.clear();
    for (auto& l : log_)
        l.clear();

    if (hayes_) {
        prepareModemLines(port_, clock_, channel::Hayes);
    } else {
        if (!gsmProbe())
            return modem::GsmSilent;
        const int registered = registrationCheck(request.words);
        if (registered != 0) {
            // A RING during the check means an incoming call, not a call of ours.
            return countsAsConnected(registered) ? modem::NoCarrier : registered;
        }
        signalQuality(request.words);
    }

    int result = initCommands(request.init, request.words);
    // When no phone number is given, only the init commands are sent.
    if (cancelled() || result != 0 || request.phone.empty())
        return result;

    if (hayes_)
        clock_.sleepMs(1000);
    const std::vector<uint8_t> cmd = modemDialCommand(hayes_, request.tone, request.phone);
    port_.discardInput();
    trace_.debugLog(">> " + modemHex(std::string_view(reinterpret_cast<const char*>(cmd.data()), cmd.size())));
    trace_.debugLog(hayes_ ? "  AT D" + std::string(request.tone ? "T " : "P ") + request.phone + "<0D>"
                           : "  ATD" + request.phone + "<0D><0A>");
    if (port_.write(cmd.data(), int(cmd.size())) < 0)
        portFailed_ = true;

    // Reads slot 1 for the whole connect wait, or until an answer that ends the wait arrives.
    const ReplyRead rr = readReply(connectWait_, 1, false, modem::Unknown, request.words);
    result = request.words ? classifyModemReply(replies_[1]) : rr.digits;
    log_[1] = replies_[1];
    if (hayes_)
        clock_.sleepMs(1000);
    return result;
}

} // namespace kv
