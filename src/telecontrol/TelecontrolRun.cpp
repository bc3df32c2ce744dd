/*
 * Executes one telecontrol command over the serial line and keeps a journal of executions in
 * groups of four lines. execute checks the command against the model, may pre-read the feedback,
 * switches the control bit through switchControl, polls the feedback with readBitState and may
 * switch the bit back. At each step, a line failure maps to a text that claims no more than is
 * known. TelecontrolSession builds a new run for each call and appends the result to the journal.
 */
#include "telecontrol/TelecontrolRun.h"

#include <algorithm>

#include "protocol/LineControl.h"
#include "text/Cp1251.h"
#include "text/Lines.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace kv {

namespace {

constexpr uint8_t kDoneBit = 0x04;       // status bit 2: the switch is done
constexpr int kFeedbackPollMs = 100;
// A guard for a line that answers in no time at all: the status is asked at most this often
// within its one unit.
constexpr int kMaxStatusReads = 1000;

std::vector<std::string> splitLines(const std::string& bytes)
{
    return text::cp1251Lines(bytes);
}

} // namespace

// ---- journal --------------------------------------------------------------------------------

void TelecontrolJournal::load(const std::string& path)
{
    lines_.clear();
    std::string bytes;
    if (text::readFileBytes(path, bytes))
        lines_ = splitLines(bytes);
}

std::array<std::string, 4> TelecontrolJournal::row(int r) const
{
    std::array<std::string, 4> out;
    // A row outside the complete groups gives four empty strings.
    if (r < 0 || r >= rowCount())
        return out;
    for (int i = 0; i < 4; ++i)
        out[std::size_t(i)] = lines_[std::size_t(r * 4 + i)];
    return out;
}

std::string TelecontrolJournal::oneLine(const std::string& text)
{
    std::string out;
    bool broken = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            broken = true;
            continue;
        }
        // A blank goes in only before the next ordinary character and never at the start, so CR
        // LF, A, CR LF, B, LF becomes "A B".
        if (broken && !out.empty())
            out += ' ';
        broken = false;
        out += c;
    }
    return out;
}

std::string TelecontrolJournal::encode(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) {
        out += text::toCp1251(oneLine(l));
        out += "\r\n";
    }
    return out;
}

bool TelecontrolJournal::append(const std::array<std::string, 4>& entry, const std::string& path, std::string* error)
{
    // A damaged journal may end in an incomplete group; it is filled up with empty lines so
    // that the new execution starts a row of its own instead of being read shifted.
    std::vector<std::string> added;
    while ((lines_.size() + added.size()) % 4 != 0)
        added.emplace_back();
    for (const std::string& line : entry)
        added.push_back(oneLine(line));
    // Memory is extended before the write, so the lines stay in memory even when the write fails;
    // the file receives only the padding and the entry.
    lines_.insert(lines_.end(), added.begin(), added.end());
    return text::appendLinesDurably(path, encode(added), error);
}

bool TelecontrolJournal::save(const std::string& path, std::string* error) const
{
    return text::writeFileAtomic(path, encode(lines_), error);
}

// ---- execution ------------------------------------------------------------------------------

TelecontrolRun::BitRead TelecontrolRun::readBitState(SerialPort& port, int channelType, char cls, int bit, int value,
                                                     int module)
{
    const BitDescriptor d{0x40, uint8_t(cls), 0, uint8_t(bit), operationIndex(module)};
    uint8_t result = 0;
    if (commands_.bitOperation(port, channelType, d, result) != 0)
        return BitRead::Failed;
    // The reply must equal the value at the bit's position in its byte: bit 10 with value 1
    // expects 0x04, and with value 0 expects 0.
    return result == uint8_t((value & 1) << (bit % 8)) ? BitRead::Equal : BitRead::Differs;
}

TelecontrolRun::Switch TelecontrolRun::switchControl(SerialPort& port, int channelType, const Tu_CL& c, bool restoring)
{
    // Restoring writes the opposite of the control value, so a control value of 1 is switched back
    // to 0.
    const int value = restoring ? (c.controlValue ? 0 : 1) : (c.controlValue ? 1 : 0);
    const BitDescriptor d{0x40, 'I', uint8_t(value ? 1 : 2), c.controlBit, operationIndex(c.outputModule)};
    uint8_t result = 0;
    bool accepted = false;
    if (commands_.bitOperation(port, channelType, d, result, &accepted) != 0)
        return accepted ? Switch::Unconfirmed : Switch::Failed;
    if (!(result & kDoneBit)) {
        const double start = clock_.now();
        // Starting as kStatusDiffers makes a loop that performs no read count as a failure.
        ExchangeResult last = kStatusDiffers;
        // Polls the done bit for at most one wait unit and at most kMaxStatusReads times, stopping
        // at the first result of 0.
        for (int reads = 0; reads < kMaxStatusReads && text::waitUnits(start, clock_.now()) < 1; ++reads) {
            last = commands_.readStatus(port, channelType, kDoneBit, kDoneBit);
            if (last == 0)
                break;
        }
        if (last != 0)
            return last == kStatusDiffers ? Switch::Failed : Switch::Unconfirmed;
    }
    // The bit is read back against the value it was switched to (when restoring, the
    // opposite of the control value).
    switch (readBitState(port, channelType, 'I', c.controlBit, value, c.outputModule)) {
    case BitRead::Equal:
        return Switch::Done;
    case BitRead::Differs:
        return Switch::Failed;
    case BitRead::Failed:
        break;
    }
    return Switch::Unconfirmed;
}

std::string TelecontrolRun::execute(const Tu_CL& c, TelecontrolHost& host)
{
    const PortHolder::Lease held = host.holdLine();
    time_ = text::formatDateTime("dd.mm.yyyy hh:nn:ss", clock_.now());
    host.setBusy(true);
    SerialPort* port = host.port();
    const int type = host.channelType();
    // The start time is already set, so a command that is not sent still has a time for its
    // journal entry.
    if (!fitsModel(c, model_)) {
        host.setBusy(false);
        host.hideProgress();
        return kCommandOutOfRangeText;
    }
    if (port && type == 7)
        selectSwitchChannel(*port, clock_, host.switchChannel());

    std::string result;
    if (!port) {
        result = kCommandNotDoneText;
    } else if (c.feedback && readBit(*port, type, 'G', c.feedbackBit, c.feedbackValue, c.inputModule)) {
        result = c.cannotText;
    } else {
        const Switch switched = switchControl(*port, type, c, false);
        if (switched == Switch::Failed) {
            result = kCommandNotDoneText;
        } else if (switched == Switch::Unconfirmed) {
            result = kCommandUnconfirmedText;
        } else {
            result = kCommandDoneText;
            // With feedback on and a wait of 0, the result is the plain done text and the feedback
            // is never read.
            if (c.feedback && c.waitTime > 0) {
                host.showProgress(c.waitTime);
                const double start = clock_.now();
                int shown = 0;
                BitRead last = BitRead::Differs;
                for (;;) {
                    const int units = int(text::waitUnits(start, clock_.now()));
                    // The progress bar moves only when a whole unit has passed, and never beyond
                    // the wait.
                    if (units != shown) {
                        shown = units;
                        host.stepProgress(std::min<int>(units, c.waitTime));
                    }
                    if (units >= c.waitTime)
                        break;
                    last = readBitState(*port, type, 'G', c.feedbackBit, c.feedbackValue, c.inputModule);
                    if (last == BitRead::Equal)
                        break;
                    host.processEvents();
                    // The last pause ends when the wait does, so it never runs past its units.
                    const double leftMs = (start - clock_.now()) * 86400000.0 + c.waitTime * 864.0;
                    clock_.sleepMs(std::clamp(int(leftMs) + 1, 1, kFeedbackPollMs));
                }
                // A feedback that never came is the failure text only when the line could tell.
                result = last == BitRead::Equal ? c.successText
                         : last == BitRead::Failed ? std::string(kFeedbackUnreadText)
                                                   : c.failureText;
            }
        }
        // The switch back also runs after a failed or unconfirmed switch, and any outcome other
        // than Done adds the suffix.
        if (c.restore && switchControl(*port, type, c, true) != Switch::Done)
            result += kRestoreUnconfirmedSuffix;
    }
    host.setBusy(false);
    host.hideProgress();
    return result;
}

} // namespace kv

namespace kv {

std::string TelecontrolSession::execute(const Tu_CL& command, TelecontrolHost& host)
{
    // Each call builds a run with the current model, so setModel takes effect at the next
    // execution.
    TelecontrolRun run(commands_, clock_, model_);
    std::string result = run.execute(command, host);
    std::string error;
    if (!journal.append({dispatcher, run.lastTime(), command.name, result}, journalPath, &error))
        journalError = error.empty() ? "?" : error;
    return result;
}

} // namespace kv
