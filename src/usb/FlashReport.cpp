/*
 * Builds a report table from one archive file on a flash drive. It parses the serial text, finds
 * the newest file of the report's kind, checks its header and channel list, then fills each column
 * of the blank from the values of its channel. Any failure before the table is set up returns at
 * once with a FlashBuild state and a message, and leaves the table untouched. For counter columns
 * (totalKind 2) one extra interval is read before the period, so the first row's increment has a
 * previous reading to be taken against.
 */
#include "usb/FlashReport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "protocol/ControllerReal.h"
#include "text/DateTime.h"
#include "text/Files.h"
#include "usb/FlashFiles.h"

namespace kv::usb {

namespace {

// One minute as a fraction of a day. Dates here count in days: readStartOf steps back 1/24 for an
// hour and 1.0 for a day.
constexpr double kMinute = 1.0 / 1440.0;
// Upper bound on the bytes readFileBytes may load for one file.
constexpr std::size_t kMaxFileBytes = std::size_t(64) * 1024 * 1024;

// ChannelEntry::number is decimal text, so the number is turned into text and compared. The first
// entry that matches wins. The pointer stays valid only while `list` lives.
const ChannelEntry* channelOf(const ChannelList& list, int number)
{
    const std::string text = std::to_string(number);
    for (const ChannelEntry& e : list.entries)
        if (e.number == text)
            return &e;
    return nullptr;
}

// Where a counter column starts reading: one interval before the period, whose value the
// first row's increment is taken against.
double readStartOf(int kind, int totalKind, double start)
{
    // Only counter columns need the reading before the period; every other column starts at the
    // period start.
    if (totalKind != 2)
        return start;
    // Hourly: one hour back, so a period starting at 10:00 reads from 09:00.
    if (kind == 1)
        return start - 1.0 / 24.0;
    if (kind == 2)
        return start - 1.0;
    // Monthly: the first day of the month before the start's month, so a start of 15 March gives 1
    // February.
    const text::CivilDateTime c = text::decodeDateTime(start);
    return text::addMonths(text::encodeDate(c.year, c.month, 1), -1);
}

} // namespace

// A one-byte key is accepted as a space, a digit or A..F, and a..f is folded to upper case. A
// longer key can only be one of the Cyrillic letters below; an empty key matches none of them and
// is refused.
std::optional<char> serialKeyChar(const std::string& key)
{
    if (key.size() == 1) {
        const char c = key[0];
        if (c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
            return c;
        if (c >= 'a' && c <= 'f')
            return char(c - 'a' + 'A');
        return std::nullopt;
    }
    // The Russian layout's letters on the keys A..F.
    static const struct {
        const char* upper;
        const char* lower;
        char hex;
    } kRussian[] = {{"Ф", "ф", 'A'}, {"И", "и", 'B'}, {"С", "с", 'C'}, {"В", "в", 'D'}, {"У", "у", 'E'}, {"А", "а", 'F'}};
    for (const auto& r : kRussian)
        if (key == r.upper || key == r.lower)
            return r.hex;
    return std::nullopt;
}

// One to four hexadecimal digits, so the result is at most 0xFFFF; "1A" gives 1*16+10 = 26. A
// space passes serialKeyChar but is refused here.
std::optional<unsigned> parseSerial(const std::string& text)
{
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned v = 0;
    for (const char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        if (d < 0)
            return std::nullopt;
        v = v * 16 + unsigned(d);
    }
    return v;
}

FlashReportOutcome buildFlashReport(ArchiveReportBlank& blank, ReportPeriod period, const std::string& root,
                                    const std::string& serialText, ReportTable& table, TraceLog* diag,
                                    char decimal)
{
    FlashReportOutcome outcome;
    const std::optional<unsigned> serial = parseSerial(serialText);
    if (!serial) {
        outcome.build = FlashBuild::SerialError;
        // An empty field and a text that is not hexadecimal get different messages.
        outcome.message = serialText.empty() ? kNoSerialMessage : kSerialErrorMessage;
        return outcome;
    }
    const int kind = effectiveKind(blank.type, period);
    period = coveredPeriod(kind, period);

    // `kind` counts from 1 here, while findFile takes the zero-based FileKind, hence kind - 1.
    // kEndings below is indexed the same way.
    outcome.path = findFile(root, *serial, kind - 1, diag);
    if (outcome.path.empty()) {
        // A number mistyped or a drive of another controller looks just like an empty period
        // unless the operator is told.
        static const char* const kEndings[] = {"HNS", "SNS", "MNS"};
        char number[8];
        // Printed as four upper-case hex digits, so serial 26 shows as "001A".
        std::snprintf(number, sizeof number, "%04X", *serial & 0xFFFFu);
        outcome.build = FlashBuild::NoFile;
        outcome.message = std::string("Нет файлов *.") + kEndings[kind - 1] + " контроллера с заводским номером " + number
                        + " в " + root;
        return outcome;
    }
    const FlashHeader header = readHeader(outcome.path, diag);
    if (!header.error.empty()) {
        outcome.build = FlashBuild::FileError;
        outcome.message = header.error;
        return outcome;
    }
    std::string raw;
    // The whole file is loaded because parseChannels and parseChannelValues work on bytes in
    // memory.
    if (!text::readFileBytes(outcome.path, raw, kMaxFileBytes)) {
        outcome.build = FlashBuild::FileError;
        outcome.message = "Невозможно прочитать файл " + outcome.path + " возможно повреждена структура файла";
        return outcome;
    }
    const std::vector<uint8_t> file(raw.begin(), raw.end());
    const ChannelList channels = parseChannels(file, outcome.path, true, diag);
    if (!channels.error.empty()) {
        outcome.build = FlashBuild::FileError;
        outcome.message = channels.error;
        return outcome;
    }
    const int fileKind = header.kind;
    // Hourly maps to 1 and daily to 2; any other file kind maps to 3. This label kind drives both
    // the table layout and readStartOf.
    const int labelKind = fileKind == kHourly ? 1 : fileKind == kDaily ? 2 : 3;
    setUpReportTable(blank, labelKind, period, table);

    // Table columns after the first map one to one onto blank.columns[c - 1].
    const int n = table.columnCount - 1;
    for (int c = 1; c <= n; ++c) {
        ArchiveReportColumn& col = blank.columns[std::size_t(c - 1)];
        const ChannelEntry* main = channelOf(channels, col.archive);
        const bool operation = col.operation == 1 || col.operation == 2;
        const ChannelEntry* operand = operation ? channelOf(channels, col.operand) : nullptr;
        const double readStart = readStartOf(labelKind, col.totalKind, period.start);
        // A channel the file lacks, or one without values in the period, shows no total: a
        // total of 0 would read as nothing consumed.
        ColumnValues cv;
        cv.firstTime = readStart;
        // A channel whose descriptor starts with 'F' gets the column's decimals clamped to 0..4,
        // so 7 gives "%10.4f". Integer or missing channels print with no decimals.
        const bool floating = main && !main->descriptor.empty() && main->descriptor[0] == 'F';
        cv.format = floating ? "%10." + std::to_string(std::clamp(col.decimals, 0, 4)) + "f" : "%10.0f";
        cv.decimal = decimal;
        if (main) {
            std::vector<DatedValue> values =
                parseChannelValues(file, col.archive, fileKind, main->descriptor, readStart, period.end, diag);
            std::vector<DatedValue> operandValues;
            bool useOperand = operation;
            if (useOperand) {
                const std::string od = operand ? operand->descriptor : std::string();
                // oc is -1 when there is no operand channel, so it can never match the main
                // channel's count.
                const int64_t oc = operand ? expectedValueCount(od, fileKind) : -1;
                // Reals and counter readings are not added to each other: the line's report
                // drops such an operation too, and the flash must give the same report.
                if ((od != main->descriptor && oc != expectedValueCount(main->descriptor, fileKind))
                    || od.substr(0, 1) != main->descriptor.substr(0, 1))
                    useOperand = false;
                else if (operand)
                    operandValues =
                        parseChannelValues(file, col.operand, fileKind, operand->descriptor, readStart, period.end, diag);
                // An operand that gives other dates than the main channel cannot be added
                // row by row: the column shows its own values instead.
                if (useOperand && (!operand || operandValues.size() != values.size()))
                    useOperand = false;
                // Written into the caller's blank, so the dropped operation can be seen after the
                // build.
                if (!useOperand)
                    col.operation = 0;
            }
            std::size_t skip = 0;
            cv.previousKnown = false;
            if (!values.empty()) {
                cv.firstTime = values.front().time;
                // The first value counts as the previous reading only when it lies within half a
                // minute of readStart. For an hourly period from 10:00, the 09:00 value becomes
                // `previous` and is not shown as a row; rows then begin at the next value, or at
                // the period start when there is none.
                if (col.totalKind == 2 && values.front().time <= readStart + kMinute / 2) {
                    // An invalid-value marker still takes the previous slot, but the reading is
                    // marked as not known.
                    cv.previousKnown = values.front().value < kInvalidValue;
                    cv.previous = values.front().value;
                    skip = 1;
                    cv.firstTime = values.size() > 1 ? values[1].time : period.start;
                }
            }
            for (std::size_t i = skip; i < values.size(); ++i)
                cv.values.push_back(values[i].value);
            // The same `skip` is used because the operand survived only with as many values as the
            // main channel.
            if (useOperand)
                for (std::size_t i = skip; i < operandValues.size(); ++i)
                    cv.operand.push_back(operandValues[i].value);
        }
        // The column is appended even when the file lacks the channel; it then has no values and
        // no total.
        appendFilledColumn(table, col, labelKind, period, cv);
    }
    outcome.build = FlashBuild::Built;
    return outcome;
}

} // namespace kv::usb
