/*
 * Defines the online view's four reads: archive descriptors of one kind, failures, the five-minute
 * interval archive and the extremes. Each read builds its reading object or helper on the
 * workspace and writes semicolon-separated lines to s.out_, or tab-separated lines for failures.
 * An exchange error goes through s.fail. A descriptor read that does not finish, or a file that
 * cannot be saved, returns kCliExchangeFailed.
 */
#include <algorithm>

#include "app/cli/CliCommands.h"
#include "archives/Extremes.h"
#include "archives/IntervalArchive.h"
#include "archives/DescriptorReading.h"
#include "online/FailureReading.h"
#include "text/Cp1251.h"

// What the online view's menu and windows read: the archive descriptors, the failures, the
// interval archive, the extremes.

namespace kv::cli {

namespace {

// The descriptor read of the online view's menu: the version read first (so the archive counts
// fit the controller), then the table of the kind, saved as its file; one line per described
// archive: number;kind;link;format[;name].
int cmdDescriptors(Session& s, ArchiveKind kind)
{
    if (const ExchangeResult r = s.ws_.versionRead(); r != 0)
        return s.fail(r);
    const auto outcome = readDescriptorsOnline(s.ws_.link(), s.ws_.descriptors(), kind);
    // Any outcome but Done stops here with kCliExchangeFailed, not through s.fail.
    if (outcome != DescriptorReader::Outcome::Done)
        return kCliExchangeFailed;
    ArchiveDescriptorTable& t = s.ws_.descriptorTable(kind);
    const int count = s.ws_.archiveCounts().count(int(kind));
    countDescriptors(t, count);
    // The table is saved before any line is printed, so a failed save prints nothing.
    if (!s.ws_.saveDescriptors(kind))
        return kCliExchangeFailed;
    // Numbers run from 0 to count-1. Undescribed slots are skipped, so the printed numbers can
    // have gaps.
    for (int n = 0; n < count; ++n) {
        if (!t.described(n))
            continue;
        const SlotDescription d = describeSlot(t, n);
        auto trim = [](const std::string& v) { return std::string(text::trimBlanks(v)); };
        s.out_ << n << ";" << trim(d.kind) << ";" << trim(d.link) << ";" << d.format;
        if (kind == ArchiveKind::Interval)
            s.out_ << ";" << trim(t.name(n));
        s.out_ << "\n";
    }
    return kCliOk;
}

// The current failure record and the history ring, as "Save as Txt" writes them.
int cmdFailures(Session& s)
{
    FailureReading reading(s.ws_);
    // Page is read and exported before Stack. A failed Page read returns before Stack is tried.
    for (FailureMode mode : {FailureMode::Page, FailureMode::Stack}) {
        reading.setMode(mode, -1);
        reading.read();
        // A negative level marks a failed read. A positive result() is reported; otherwise the
        // failure is reported as xr::WriteFailed.
        if (reading.level() < 0)
            return s.fail(reading.result() > 0 ? reading.result() : xr::WriteFailed);
        for (const auto& [text, data] : failureExport(s.ws_.failureStore(), mode, s.ws_.modelIndex,
                                                      s.ws_.failureTexts(), s.ws_.op()))
            s.out_ << text << "\t" << data << "\n";
    }
    return kCliOk;
}

// Strips spaces only, not tabs: "  12.5 " gives "12.5", and an all-space or empty string gives "".
std::string trimmed(const std::string& s)
{
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The 256 five-minute records, oldest first.
int cmdInterval(Session& s)
{
    IntervalReading reading(s.ws_);
    std::vector<IntervalRow> rows;
    if (const ExchangeResult r = reading.readArchive(rows); r != 0)
        return s.fail(r);
    for (const auto& row : rows)
        s.out_ << row.date << ";" << row.time << ";" << trimmed(row.value) << "\n";
    return kCliOk;
}

// The 64 extremes: number;descriptor;maximum;its moment;minimum;its moment.
int cmdExtremes(Session& s)
{
    ExtremesReading reading(s.ws_);
    for (int n = 0; n < kExtremeCount; ++n) {
        ExtremeDescriptor d;
        if (const ExchangeResult r = reading.readDescriptor(n, d); r != 0)
            return s.fail(r);
        const ExtremeRow row = reading.readExtreme(n, d);
        s.out_ << n;
        for (const auto& cell : row)
            s.out_ << ";" << trimmed(cell);
        s.out_ << "\n";
    }
    return kCliOk;
}

// Needs exactly one word, and it must be one of the four kinds.
int prepareDescriptors(Workspace&, const std::vector<std::string>& c, std::ostream&, std::ostream& err, LineRun& line)
{
    static const char* const kinds[] = {"hourly", "daily", "monthly", "interval"};
    if (c.size() != 2 || std::find(std::begin(kinds), std::end(kinds), c[1]) == std::end(kinds))
        return usage(err, "descriptors needs a kind: hourly, daily, monthly or interval");
    // The position in kinds becomes the ArchiveKind, so this order must match the enum: hourly 0,
    // daily 1, monthly 2, interval 3.
    const ArchiveKind descriptorKind = ArchiveKind(std::find(std::begin(kinds), std::end(kinds), c[1]) - std::begin(kinds));
    line.run = [descriptorKind](Session& s) { return cmdDescriptors(s, descriptorKind); };
    return -1;
}

const Command kCommands[] = {
    {.name = "descriptors",
     .usage = "  descriptors hourly|daily|monthly|interval\n"
              "                                   reads the archive descriptors, saves their file, one\n"
              "                                   'N;KIND;LINK;FORMAT[;NAME]' line per described archive\n",
     .prepare = prepareDescriptors},
    {.name = "failures",
     .usage = "  failures                         current failure record and failure history, decoded\n",
     .run = cmdFailures},
    {.name = "interval",
     .usage = "  interval                         the five-minute interval archive, one 'DD/MM/YYYY;HH:MM;VALUE' line per record\n",
     .run = cmdInterval},
    {.name = "extremes",
     .usage = "  extremes                         the 64 extremes, one 'N;DESCRIPTOR;MAX;MAX MOMENT;MIN;MIN MOMENT' line each\n",
     .run = cmdExtremes},
};

} // namespace

// Returns a span over the file's static table, valid for the whole run.
std::span<const Command> onlineCommands() { return kCommands; }

} // namespace kv::cli
