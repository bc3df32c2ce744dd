#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archives/ArchiveDescriptors.h"
#include "document/ReportTable.h"
#include "protocol/ExchangeResult.h"
#include "reports/ReportPeriod.h"

// The archive report: a report blank and a period become a filled table, column by column,
// from the archives the blank names. Where the values come from is a `ArchiveValueSource`:
// the controller over the line here; the same build serves files read from a USB flash drive
// or a database.

namespace kv {

class ArchiveCommands;
class Clock;
class Operator;
class SerialPort;
class TraceLog;

// The part of a report blank the build uses.
struct ArchiveReportColumn {
    std::string name;
    int archive = 0;
    int operation = 0;    // 0 none, 1 add, 2 subtract, 3 running total
    int operand = 0;      // the second archive of operations 1 and 2
    int totalKind = 0;    // 0 sum, 1 average, 2 operating time (counter increments), 3 last
    int decimals = 2;
};
struct ArchiveReportGroup {
    std::string name;
    int first = 0;
    int last = 0;
};
struct ArchiveReportBlank {
    std::string name;
    int type = 0;        // 0 general, 1 hourly, 2 daily, 3 monthly
    int titleIndex = 0;
    int signatureIndex = 0;
    std::vector<ArchiveReportColumn> columns;
    std::vector<ArchiveReportGroup> groups;
};

// How one archive is read.
enum class ReadShape { Simple, Head, Extended };

struct ArchiveReadRequest {
    int kind = 1;               // 1 hourly, 2 daily, 3 monthly
    ReadShape shape = ReadShape::Simple;
    std::vector<int> archives;  // the archive, then its continuations (head reads)
    bool integer = false;       // an integer archive (counter readings): whole numbers
    double start = 0;
    double end = 0;
};

struct ArchiveReadResult {
    ExchangeResult code = 0;    // 22: nothing held for the period (no values, no error)
    std::vector<double> values; // integers already as reals
    // Empty, or one per value: 1 where the source holds no value for that step (a store that
    // missed a collection); the value there is meaningless.
    std::vector<char> missing;
    double firstTime = 0;
    int count() const { return int(values.size()); }
};

// How archive `a` of a kind (1 hourly, 2 daily, 3 monthly) is read, from its descriptor slot.
// Not `described`: the slot is empty or another archive's continuation.
struct ColumnRead {
    ArchiveReadRequest request;
    bool described = false;
};
ColumnRead planRead(int kind, const ArchiveDescriptorTable& t, int a, int channelType);

class ArchiveValueSource {
public:
    virtual ~ArchiveValueSource() = default;
    // A new report begins (the line source reads the controller clock once per report).
    virtual void beginReport() {}
    virtual ArchiveReadResult read(const ArchiveReadRequest& request) = 0;
};

// The controller over the open line: waits 200 ms before an hourly read and 100 ms before a
// daily or monthly one (not on a plain RS-232 line), reads the controller clock once per
// report.
class LineValueSource final : public ArchiveValueSource {
public:
    LineValueSource(ArchiveCommands& commands, SerialPort& port, int channelType, Clock& clock)
        : commands_(commands), port_(port), channelType_(channelType), clock_(clock) {}
    // Each report reads the reporting settings afresh: the ones kept may be another
    // controller's or changed since.
    void beginReport() override;
    ArchiveReadResult read(const ArchiveReadRequest& request) override;

private:
    ArchiveCommands& commands_;
    SerialPort& port_;
    int channelType_;
    Clock& clock_;
    double controllerTime_ = 0;
};

// The time stamp of the i-th value of a read of `kind` (1 hourly, 2 daily, 3 monthly) whose
// first value is stamped `first`: the controller sends one value an hour, a day or a month.
double readStamp(int kind, double first, int i);

// Row labels (the total row's last) and the subtitle of an effective kind over a period.
std::vector<std::string> rowLabels(int kind, const ReportPeriod& p);
std::string reportSubtitle(int kind, const ReportPeriod& p);

struct ArchiveReportContext {
    ArchiveValueSource* source = nullptr;     // null: the sample table of the test mode
    // The descriptor tables of hourly, daily and monthly archives.
    const ArchiveDescriptorTable* tables[3] = {nullptr, nullptr, nullptr};
    int channelType = 0;
    Operator* op = nullptr;
    TraceLog* debugLog = nullptr;
    std::function<void(int percent)> progress;
    // After every archive read of the report (the window's trace line in the trace mode).
    std::function<void()> afterRead;
    // The decimal separator of the cells' numbers: the operator's (the window hands in its
    // locale's), or the point the command-line tool keeps for scripts.
    char decimal = '.';
};

enum class ReportBuild {
    Built,            // the table is filled (rows > 0)
    NoDescriptors,    // "Считайте, пожалуйста, описатели архивов !!!" (shown by the caller)
    ReadFailed,       // a read failed and the operator cancelled (or nobody could retry)
};

struct ArchiveReportOutcome {
    ReportBuild build = ReportBuild::Built;
    int failedArchive = -1;
    ExchangeResult code = 0;
};

constexpr const char* kNoDescriptorsMessage = "Считайте, пожалуйста, описатели архивов !!!";
constexpr const char* kArchiveReadCaption = "Чтение архивных данных ЗЕНТАР";
constexpr const char* kNoBlanksMessage = "Не созданы бланки отчетов";

// Builds the report of `blank` over `period` into the report table: title, subtitle, indexes,
// column 0 with the row labels ("Время", "Дата" or "Месяц") and the total row last, one column
// per blank column, the merged groups. An operation that cannot be carried out is set to 0 in
// `blank`. Without an operator a failed read ends the build at once; then the table has no
// rows.
ArchiveReportOutcome buildArchiveReport(ArchiveReportBlank& blank, ReportPeriod period, const ArchiveReportContext& ctx,
                                        ReportTable& table);

// One column's values as a build read them, for the fill: the values from `firstTime` on, the
// operand's (operations 1 and 2, as many as the values), the counter reading before the period
// (total kind 2) and the number format.
struct ColumnValues {
    std::vector<double> values;
    std::vector<double> operand;
    // As ArchiveReadResult::missing, for the values and for the operand.
    std::vector<char> missing;
    std::vector<char> operandMissing;
    double firstTime = 0;
    double previous = 0;
    // Total kind 2: whether `previous` is the counter's reading before the first value. Without
    // it the first value only starts the count: its row shows "    ..." and the column has no
    // total, where the counter's whole reading would pass for a consumption.
    bool previousKnown = true;
    std::string format = "%10.2f";
    char decimal = '.';   // the separator the cells show
};

// The table of `blank` as a report of `kind` (1 hourly, 2 daily, 3 monthly) over `period` before
// any column is filled: title, subtitle, indexes, captions, merged groups, and the row labels
// in column 0 (the total row last).
void setUpReportTable(const ArchiveReportBlank& blank, int kind, const ReportPeriod& period, ReportTable& table);
// Appends the next column's cells: "    ..." in every row, then the values from the first row
// not before `firstTime`, and the total row. A missing value keeps its row's "    ..." and
// leaves the total out, as does the first counter increment after it; a column without values
// keeps "    ..." in its total too.
void appendFilledColumn(ReportTable& table, const ArchiveReportColumn& col, int kind, const ReportPeriod& period,
                        const ColumnValues& values);

// The blank as the build sees it, and the operations the build dropped put back into it.
struct ReportBlank;
ArchiveReportBlank reportBlankView(const ReportBlank& blank);
void takeDroppedOperations(const ArchiveReportBlank& view, ReportBlank& blank);

} // namespace kv
