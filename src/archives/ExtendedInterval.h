#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/ExchangeResult.h"

// The controller's extended interval archives: 1440 records per archive, one per interval of
// minutes, a head archive continuing into deeper levels. Here: which archives the view lists,
// what a read asks for (the levels of a chain, or the one-minute ring of a simple archive),
// the date / hour / record tree the records fill, and the report table of a printed day or
// hour.

namespace kv {

class ArchiveDescriptorTable;
class ControllerLink;
struct ReportTable;

inline constexpr const char* kExtendedViewCaption = "Просмотр расширенного архива интервалов";
inline constexpr const char* kExtendedSubtitle = "Расширенный архив интервалов";
inline constexpr const char* kExtendedPrintRefusal = "Можно распечатать данные за один день или\rза один час";
// Shown instead of a read when the interval is not known: a read would divide by it.
inline constexpr const char* kExtendedNoInterval = "Интервал архива не прочитан";
inline constexpr int kExtendedRecords = 1440;
inline constexpr int kExtendedBlocks = 45;   // of 32 records
inline constexpr int kUnknownInterval = 255;

struct ExtendedArchive {
    int number = 0;
    std::string name;
};
// The head archives of the interval descriptor table (slots that are their own head), with
// their names or "Архив интервалов " + number.
std::vector<ExtendedArchive> extendedArchives(const ArchiveDescriptorTable& table);

// Whether a read can go on with this interval length.
bool usableInterval(int minutes);

// One archive of a chain to read: its number, the moment of its record 0 and how many
// records of it are used.
struct ExtendedLevel {
    int archive = 0;
    double first = 0;
    int count = 0;
};
// The chain of `head` from its deepest level to the head itself. The archive at level l
// spans the interval's days ending interval × l days before today; the head's records up to
// the current time.
std::vector<ExtendedLevel> extendedLevels(const ArchiveDescriptorTable& table, int head, int interval, double now);
// Records of the head on the current day: hours × 60 / i + minutes / i + (i × 1440 - 1440) / i.
int extendedHeadCount(int interval, double now);
// A simple archive at one minute is a ring of the last day.
bool extendedIsRing(const ArchiveDescriptorTable& table, int head, int interval);

// One request of the ring: its block and the records of it used (first..last; none when
// last < first).
struct RingRequest {
    int block = 0;
    int first = 0;
    int last = 31;
};
// The ring read at controller time `now`: from now - 1 day + 1 minute, block by block,
// wrapping from 44 to 0. `start` gets the moment of the first record.
std::vector<RingRequest> ringRequests(double now, double& start);

// The tree: days, their hours, the hours' records.
struct ExtendedRecord {
    int minute = 0;
    double value = 0;
};
struct ExtendedHour {
    int hour = 0;
    std::vector<ExtendedRecord> records;
};
struct ExtendedDay {
    double date = 0;
    std::vector<ExtendedHour> hours;
};
struct ExtendedTree {
    std::vector<ExtendedDay> days;
    // A record at `moment`: a new day node when its day starts, a new hour node at each hour.
    void add(double moment, double value);
    int records() const;
};

std::string extendedDayText(const ExtendedDay& d);        // "dd/mm/yyyy"
std::string extendedHourText(const ExtendedHour& h);      // "08 час."
std::string extendedRecordText(const ExtendedRecord& r);  // "05 мин.  12.345"

// Printed columns: 6 for an interval up to 10 minutes, 5 above.
int extendedPrintColumns(int interval);
// The report table of a day, or of one hour of it (`hour` >= 0: that hour node's index).
void fillExtendedTable(ReportTable& table, const std::string& name, int interval, const ExtendedDay& day,
                       int hour = -1);

class ExtendedIntervalReading {
public:
    // After each request: records read so far and in all.
    using Progress = std::function<void(int done, int total)>;
    ExtendedIntervalReading(ControllerLink& ws, const ArchiveDescriptorTable& intervals);

    // The interval length in minutes; kUnknownInterval when the read failed. On the channel
    // switch type the switch channel is selected first.
    ExchangeResult readInterval(int& minutes);
    // Reads the chain of `head` (or its ring) into `tree`. Refused with PassingDay at exactly
    // 00:00. A failed request ends the read with what was read so far.
    ExchangeResult read(int head, int interval, ExtendedTree& tree, const Progress& progress = {});

private:
    ControllerLink& ws_;
    const ArchiveDescriptorTable& intervals_;
};

} // namespace kv
