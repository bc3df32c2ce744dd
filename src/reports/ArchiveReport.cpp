/*
 * Turns a report blank and a period into a filled report table. setUpReportTable lays out the
 * title, captions, merged groups and the row labels in column 0. buildArchiveReport then plans
 * each blank column's read from the descriptor table with planRead and reads the values through an
 * ArchiveValueSource; LineValueSource is the one here, issuing ArchiveCommands over the serial
 * port. Where needed it also reads an operand archive or the counter reading before the period,
 * and appendFilledColumn appends the column with its total row. Cells are stored column after
 * column in one vector, rowCount per column. Operations the build drops are zeroed in the blank
 * view, and takeDroppedOperations copies them to the stored blank.
 */
#include "reports/ArchiveReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Clock.h"
#include "base/Operator.h"
#include "base/TraceLog.h"
#include "protocol/ArchiveCommands.h"
#include "reports/ReportBlank.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/NumberFormat.h"

namespace kv {

namespace {

// Values at or above this are treated as unusable: their cell shows "    ***" and the column total
// is dropped; a before-period counter reading must lie below it to count.
constexpr double kInvalid = 3.0e38;
// Every cell of an appended column holds this until a value replaces it, the total row included.
const char* const kPlaceholder = "    ...";

// Converts days to whole minutes so row times and the first value's stamp compare equal despite
// rounding in day fractions; e.g. 0.5 day gives 720.
int64_t minutes(double t) { return std::llround(t * 1440.0); }

std::string two(int v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Zero-pads hours below 10: 5 gives "  05-06 час", 9 gives "  09-10 час", 23 gives "  23-24 час".
std::string hourLabel(int h)
{
    if (h <= 8)
        return "  0" + std::to_string(h) + "-0" + std::to_string(h + 1) + " час";
    if (h == 9)
        return "  09-10 час";
    return "  " + std::to_string(h) + "-" + std::to_string(h + 1) + " час";
}

// The time of row r: hourly from the start hour on, daily from the start day, monthly the 1st.
double rowTime(int kind, const ReportPeriod& p, int r)
{
    const double day = text::truncToDay(p.start);
    switch (kind) {
    case 1: return text::truncToHour(p.start) + double(r) / 24.0;
    case 2: return day + r;
    // Monthly rows count from the 1st of the start month, so a start on the 15th still puts row 0
    // on the 1st.
    default: {
        const auto c = text::decodeDateTime(p.start);
        return text::addMonths(text::encodeDate(c.year, c.month, 1), r);
    }
    }
}

std::string fmt(const ColumnValues& v, double x) { return text::formatReal(v.format.c_str(), x, v.decimal); }

} // namespace

double readStamp(int kind, double first, int i)
{
    if (kind == 1)
        return first + double(i) / 24.0;
    if (kind == 2)
        return first + double(i);
    // Months differ in length, so the monthly step goes through calendar arithmetic instead of a
    // fixed number of days.
    return text::addMonths(first, i);
}

std::vector<std::string> rowLabels(int kind, const ReportPeriod& p)
{
    std::vector<std::string> out;
    if (kind == 1) {
        // Twenty-four labels from the start hour, wrapping past midnight: a start at 22 gives
        // 22-23, 23-24, 00-01 and so on, then the day's total row.
        const int h0 = text::decodeDateTime(p.start).hour;
        for (int i = 0; i < 24; ++i)
            out.push_back(hourLabel((h0 + i) % 24));
        out.push_back("За сутки:");
    } else if (kind == 2) {
        const double s = text::truncToDay(p.start), e = text::truncToDay(p.end);
        int n = 0;
        // Every day from the start day to the end day inclusive; the small tolerance keeps the end
        // day despite drift in the repeated additions.
        for (double d = s; d <= e + 1e-9; d += 1.0, ++n)
            out.push_back("  " + text::formatDateTime("dd.mm.yy", d) + " ");
        // The total row's wording follows the last digit of the day count: 3 days give "За 3 дня
        // :", 10 give "За 10 дней :".
        const int last = n % 10;
        out.push_back("За " + std::to_string(n) + " дн" + (last >= 1 && last <= 4 ? "я" : "ей") + " :");
    } else {
        const auto s = text::decodeDateTime(p.start), e = text::decodeDateTime(p.end);
        int n = 0;
        // Walks months inclusively and carries month 12 into month 1 of the next year; from month
        // 11 of one year to month 2 of the next gives four rows and a total row showing 4.
        for (int y = s.year, m = s.month; y < e.year || (y == e.year && m <= e.month); ++n) {
            out.push_back("  " + two(m) + "." + std::to_string(y));
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
        out.push_back("     " + std::to_string(n));
    }
    return out;
}

std::string reportSubtitle(int kind, const ReportPeriod& p)
{
    if (kind == 1) {
        // Only the day of the month is compared: a period whose start and end share it reads as a
        // single day.
        if (text::decodeDateTime(p.start).day == text::decodeDateTime(p.end).day)
            return "за " + reportDate(p.start) + " года ";
        return "за период с " + reportDate(p.start) + " года  по " + reportDate(p.end) + " года";
    }
    if (kind == 2)
        return "за период с " + reportDate(p.start) + " года  по " + reportDate(p.end) + " года";
    const auto s = text::decodeDateTime(p.start), e = text::decodeDateTime(p.end);
    // A monthly period is a range only when its end lies after its start; otherwise the subtitle
    // names the end month alone.
    if (p.end > p.start)
        return std::string("за период с ") + monthNameGenitive(s.month) + "  " + std::to_string(s.year) + " года  по "
             + monthNameOf(e.month) + "  " + std::to_string(e.year) + " года";
    return std::string("за ") + monthNameOf(e.month) + "  " + std::to_string(e.year) + " года";
}

void LineValueSource::beginReport()
{
    // Every read of this report receives a controller time that starts from zero, not the previous
    // report's value.
    controllerTime_ = 0;
    commands_.beginSession();
}

ArchiveReadResult LineValueSource::read(const ArchiveReadRequest& rq)
{
    ArchiveReadResult out;
    // On any channel type other than 0 the pause comes first, before even the empty-request check.
    if (channelType_ != 0)
        clock_.sleepMs(rq.kind == 1 ? 200 : 100);
    ArchiveRead raw;
    // An empty archive list is refused with an archive-number code and no exchange on the line.
    if (rq.archives.empty()) {
        out.code = xr::ArchiveNumber;
        return out;
    }
    const int a = rq.archives[0];
    switch (rq.kind) {
    case 1:
        // Only the head shape passes the whole archive list; the simple and extended hourly reads
        // take the first archive alone.
        if (rq.shape == ReadShape::Extended)
            out.code = commands_.readHourlyExtended(port_, channelType_, a, rq.start, rq.end, controllerTime_, raw);
        else if (rq.shape == ReadShape::Head)
            out.code = commands_.readHourlyChain(port_, channelType_, rq.archives, rq.start, rq.end, controllerTime_, raw);
        else
            out.code = commands_.readHourly(port_, channelType_, a, rq.start, rq.end, controllerTime_, raw);
        break;
    case 2:
        // A daily head read takes the archive and its one continuation as a pair; without a second
        // archive it falls back to a plain daily read.
        if (rq.shape == ReadShape::Head && rq.archives.size() > 1)
            out.code = commands_.readDailyPair(port_, channelType_, a, rq.archives[1], rq.start, rq.end, controllerTime_,
                                               raw);
        else
            out.code = commands_.readDaily(port_, channelType_, a, rq.start, rq.end, controllerTime_, raw);
        break;
    default:
        out.code = commands_.readMonthly(port_, channelType_, a, rq.start, rq.end, controllerTime_, raw);
        break;
    }
    // At most 100 records are kept, whatever the controller returned.
    if (raw.records.size() > 100)
        raw.records.resize(100);
    // Conversion runs whatever out.code holds; the caller judges the read by the code.
    out.values = archiveValues(raw, channelType_, rq.integer);
    out.firstTime = raw.firstTime;
    return out;
}

ColumnRead planRead(int kind, const ArchiveDescriptorTable& t, int a, int channelType)
{
    ColumnRead c;
    c.request.kind = kind;
    // Out-of-range indexes and slots whose head is another archive leave the plan undescribed,
    // with only its kind set.
    if (a < 0 || a >= kDescriptorSlots || t.head(a) != a)
        return c;
    c.described = true;
    const uint8_t* s = t.slot(a);
    // How the line carries an integer archive is the source's business: the report shows its
    // values as whole numbers whichever way they came.
    c.request.integer = s[9] != kFormatFloating;
    c.request.archives = {a};
    if (kind == 1) {
        // For hourly reads descriptor byte 8 picks the shape: 0, or 0xFF on a channel type above
        // 10, reads simply; bit 7 set reads extended; otherwise its low three bits count
        // continuations taken from bytes 1 on, so 0x02 reads the archive, then the archives in
        // bytes 1 and 2.
        if (s[8] == 0 || (s[8] == 0xFF && channelType > 10)) {
            c.request.shape = ReadShape::Simple;
        } else if (s[8] & 0x80) {
            c.request.shape = ReadShape::Extended;
        } else {
            c.request.shape = ReadShape::Head;
            for (int l = 1; l <= (s[8] & 0x07); ++l)
                c.request.archives.push_back(s[l]);
        }
    } else if (kind == 2) {
        // Daily reads become a head read with one continuation from byte 1 when byte 8 is nonzero
        // with bit 7 clear; monthly reads keep the simple shape.
        if (s[8] != 0 && !(s[8] & 0x80)) {
            c.request.shape = ReadShape::Head;
            c.request.archives.push_back(s[1]);
        }
    }
    return c;
}

namespace {

std::string hex4(int v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

} // namespace

void setUpReportTable(const ArchiveReportBlank& blank, int kind, const ReportPeriod& period, ReportTable& out)
{
    out.clear();
    out.title = blank.name;
    out.headingIndex = blank.titleIndex;
    out.signatureIndex = blank.signatureIndex;
    // Column 0 holds the row labels, so at most MaxColumns - 1 blank columns fit; further ones are
    // not shown.
    const int n = int(std::min<std::size_t>(blank.columns.size(), ReportTable::MaxColumns - 1));
    out.columnCount = n + 1;
    out.columns[0].header = kind == 1 ? "Время" : kind == 2 ? "Дата" : "Месяц";
    for (int c = 1; c <= n; ++c)
        out.columns[std::size_t(c)].header = text::leftChars(blank.columns[std::size_t(c - 1)].name + " ", 60);
    for (const ArchiveReportGroup& g : blank.groups)
        if (g.first >= 1 && g.last < out.columnCount && g.first < g.last)
            out.merged.push_back({text::leftChars(g.name, ReportTable::MaxMergedChars), uint8_t(g.first), uint8_t(g.last)});
    out.subtitle = reportSubtitle(kind, period);
    // At this point the cells hold only column 0, so their count is the row count every later
    // column must match.
    out.cells = rowLabels(kind, period);
    out.rowCount = int(out.cells.size());
}

void appendFilledColumn(ReportTable& table, const ArchiveReportColumn& col, int kind, const ReportPeriod& period,
                        const ColumnValues& v)
{
    const int R = table.rowCount;
    // This column's cells start where the previous column's end; all rows are appended first, so
    // an early return still leaves a complete column.
    const std::size_t base = table.cells.size();
    table.cells.insert(table.cells.end(), std::size_t(R), kPlaceholder);
    const std::size_t k = v.values.size();
    if (R <= 0 || k == 0)
        return;
    int s = -1;
    // Finds the first data row, the total row excluded, not earlier than the first value,
    // comparing whole minutes; if every row is earlier, the column keeps only placeholders.
    for (int r = 0; r < R - 1; ++r)
        if (minutes(rowTime(kind, period, r)) >= minutes(v.firstTime)) {
            s = r;
            break;
        }
    if (s < 0)
        return;
    // An operating-time column without a known reading before the period has no total from the
    // outset.
    bool total = col.totalKind != 2 || v.previousKnown;
    double sum = 0, last = 0, previous = v.previous;
    bool havePrevious = v.previousKnown;
    const bool operation = col.operation == 1 || col.operation == 2;
    // Value i goes to row s + i; values that would reach the total row or beyond are ignored.
    for (std::size_t i = 0; i < k && s + int(i) < R - 1; ++i) {
        const double value = v.values[i];
        std::string& cell = table.cells[base + std::size_t(s) + i];
        if ((i < v.missing.size() && v.missing[i]) || (operation && i < v.operandMissing.size() && v.operandMissing[i])) {
            // Nothing is known for the row: a total of the others would pass for the period's,
            // and a counter's next increment would cover two rows.
            total = false;
            havePrevious = false;
            continue;
        }
        // Without a before-period reading, the first valid counter value only becomes the base and
        // its row keeps the placeholder.
        if (col.totalKind == 2 && !havePrevious && value < kInvalid) {
            previous = value;
            havePrevious = true;
            continue;
        }
        if (value >= kInvalid) {
            cell = "    ***";
            total = false;
            continue;
        }
        if (col.totalKind == 2) {
            // The increment is the difference from the previous reading, or the new reading itself
            // when the reading fell: previous 100 and value 130 give 30; previous 130 and value 5
            // give 5.
            const double g = previous <= value ? value - previous : value;
            previous = value;
            if (g < 0) {
                total = false;
                continue;
            }
            cell = fmt(v, g);
            sum += g;
            last = g;
        } else {
            // The builds hand over as many operand values as values; a missing one counts 0.
            const double o = i < v.operand.size() ? v.operand[i] : 0.0;
            double g = value;
            if (col.operation == 1)
                g = value + o;
            else if (col.operation == 2)
                g = value - o;
            sum += g;
            last = g;
            // Operation 3 shows the running sum up to this row; the others show the row's own
            // value.
            cell = fmt(v, col.operation == 3 ? sum : g);
        }
    }
    if (!total)
        return;
    // Total kinds 0 and 2 sum the shown values; kind 1 divides by the number of values handed in,
    // so 10, 20 and 30 average to 20; kind 3 keeps the last value.
    double value = sum;
    if (col.totalKind == 1 && k > 0)
        value = sum / double(k);
    else if (col.totalKind == 3)
        value = last;
    const std::string text = fmt(v, value);
    // An empty formatted text or a non-finite total shows "***" in the total row.
    table.cells[base + std::size_t(R - 1)] = text.empty() || !std::isfinite(value) ? "***" : text;
}

ArchiveReportOutcome buildArchiveReport(ArchiveReportBlank& blank, ReportPeriod period, const ArchiveReportContext& ctx,
                                        ReportTable& table)
{
    ArchiveReportOutcome outcome;
    const int n = int(std::min<std::size_t>(blank.columns.size(), ReportTable::MaxColumns - 1));
    // The effective kind selects the descriptor table at kind - 1 and every row layout below.
    const int kind = effectiveKind(blank.type, period);

    if (!ctx.source) {
        // The sample table of the test mode: one row per day and a total row.
        setUpReportTable(blank, 2, period, table);
        // The sample always reads as a daily range with four-digit years in its labels, and its
        // last row is blank instead of a total.
        table.subtitle = "за период с " + reportDate(period.start) + " года  по " + reportDate(period.end) + " года";
        table.cells.clear();
        for (double d = text::truncToDay(period.start); d <= text::truncToDay(period.end) + 1e-9; d += 1.0)
            table.cells.push_back("  " + text::formatDateTime("dd.mm.yyyy", d) + " ");
        table.cells.push_back(" ");
        table.rowCount = int(table.cells.size());
        // Each sample cell holds column + 100 × (row + 1): column 2, row 0 shows 102.00.
        for (int c = 1; c <= n; ++c)
            for (int r = 0; r < table.rowCount; ++r)
                table.cells.push_back(text::formatReal("%10.2f", c + 100.0 * (r + 1), ctx.decimal));
        return outcome;
    }

    const ArchiveDescriptorTable* tp = ctx.tables[kind - 1];
    // Without descriptors for the kind, the table keeps its title and captions but has no rows;
    // the caller shows the message.
    if (!tp || tp->empty()) {
        setUpReportTable(blank, kind, period, table);
        table.subtitle.clear();
        table.cells.clear();
        table.rowCount = 0;
        outcome.build = ReportBuild::NoDescriptors;
        return outcome;
    }
    const ArchiveDescriptorTable& t = *tp;
    // The period the kind covers replaces the requested one before layout, so the row labels and
    // the reads use the same span.
    period = coveredPeriod(kind, period);
    setUpReportTable(blank, kind, period, table);
    ctx.source->beginReport();

    // Repeats a read while the operator chooses to retry; success, no data and cancellation return
    // at once, and without an operator a failure returns after one try.
    auto readWithRetry = [&](const ArchiveReadRequest& rq, int archive) {
        while (true) {
            ArchiveReadResult r = ctx.source->read(rq);
            if (ctx.afterRead)
                ctx.afterRead();
            // A read the operator stopped (its window closed) is not offered again.
            if (r.code == 0 || r.code == xr::NoDataForPeriod || r.code == xr::Cancelled)
                return r;
            const std::string text = "Архив " + std::to_string(archive) + "   " + exchangeMessage(r.code);
            if (!ctx.op || !ctx.op->askRetryCancel(kArchiveReadCaption, text))
                return r;
        }
    };

    for (int c = 1; c <= n; ++c) {
        ArchiveReportColumn& col = blank.columns[std::size_t(c - 1)];
        const ColumnRead plan = planRead(kind, t, col.archive, ctx.channelType);
        ArchiveReadResult main;
        ColumnValues cv;
        if (plan.described) {
            if (col.totalKind == 2) {
                // The counter reading just before the period, so the first row shows an
                // increment too. Monthly reports read the month before alike.
                ArchiveReadRequest before = plan.request;
                before.start = before.end = kind == 1 ? period.start - 1.0 / 24.0
                                          : kind == 2 ? period.start - 1.0
                                                      : text::addMonths(rowTime(3, period, 0), -1);
                // This read is never offered for retry; if it fails, the first row only starts the
                // count.
                const ArchiveReadResult q = ctx.source->read(before);
                if (ctx.afterRead)
                    ctx.afterRead();
                // The before-period reading counts only when exactly one valid, non-missing value
                // came back.
                cv.previousKnown = q.code == 0 && q.count() == 1 && q.values[0] < kInvalid
                                && (q.missing.empty() || !q.missing[0]);
                cv.previous = cv.previousKnown ? q.values[0] : 0.0;
            }
            ArchiveReadRequest rq = plan.request;
            rq.start = period.start;
            rq.end = period.end;
            main = readWithRetry(rq, col.archive);
            // Any other failure ends the whole build: the table loses all rows and cells, earlier
            // columns included, and the outcome names the archive and code.
            if (main.code != 0 && main.code != xr::NoDataForPeriod) {
                table.rowCount = 0;
                table.cells.clear();
                outcome.build = ReportBuild::ReadFailed;
                outcome.failedArchive = col.archive;
                outcome.code = main.code;
                break;
            }
        }
        // Integer archives show whole numbers; others use the column's decimals clamped to 0..4,
        // so 2 gives "%10.2f".
        cv.format = plan.request.integer ? "%10.0f" : "%10." + std::to_string(std::clamp(col.decimals, 0, 4)) + "f";
        cv.decimal = ctx.decimal;

        // The operation needs a second archive of the same format with as many values.
        if (col.operation == 1 || col.operation == 2) {
            bool keep = false;
            ArchiveReadResult o;
            const ColumnRead op = planRead(kind, t, col.operand, ctx.channelType);
            // Monthly operands are read without a descriptor plan, with the integer flag taken
            // from the operand's format; other kinds need both archives described and of the same
            // format.
            if (kind == 3) {
                ArchiveReadRequest rq;
                rq.kind = 3;
                rq.archives = {col.operand};
                rq.integer = col.operand >= 0 && col.operand < kDescriptorSlots && t.format(col.operand) != kFormatFloating;
                rq.start = period.start;
                rq.end = period.end;
                o = ctx.source->read(rq);
                if (ctx.afterRead)
                    ctx.afterRead();
                // The operand is kept only when its read succeeded or held nothing, and it
                // returned exactly as many values as the main read.
                keep = (o.code == 0 || o.code == xr::NoDataForPeriod) && o.count() == main.count();
            } else if (op.described && plan.described && t.format(col.operand) == t.format(col.archive)) {
                ArchiveReadRequest rq = op.request;
                rq.start = period.start;
                rq.end = period.end;
                o = ctx.source->read(rq);
                if (ctx.afterRead)
                    ctx.afterRead();
                keep = (o.code == 0 || o.code == xr::NoDataForPeriod) && o.count() == main.count();
            }
            if (keep) {
                cv.operand = o.values;
                cv.operandMissing = o.missing;
            } else {
                if (kind == 2 && ctx.debugLog) {
                    const int ob = col.operand >= 0 && col.operand < kDescriptorSlots ? t.head(col.operand) : 255;
                    const int fa = col.archive >= 0 && col.archive < kDescriptorSlots ? t.format(col.archive) : 0;
                    const int fb = col.operand >= 0 && col.operand < kDescriptorSlots ? t.format(col.operand) : 0;
                    ctx.debugLog->debugLog(col.name + "\r\n" + " операция " + std::to_string(col.operation)
                                           + " не будет выполнена, " + " ArhD^[Myrep.BlfBl,m1].Nom[0]=" + hex4(ob)
                                           + " ArhD^[Myrep.BlfBl,m].f=" + std::to_string(fa)
                                           + " ArhD^[Myrep.BlfBl,m1].f=" + std::to_string(fb)
                                           + " kol=" + std::to_string(main.count()) + " kod8=" + std::to_string(o.code));
                }
                // The zeroed operation stays in the blank view, where takeDroppedOperations finds
                // it for the stored blank.
                col.operation = 0;
            }
        }
        cv.values = main.values;
        cv.missing = main.missing;
        cv.firstTime = main.firstTime;
        appendFilledColumn(table, col, kind, period, cv);
        // Progress counts the label column as done: with four blank columns, column 1 reports 40
        // and column 4 reports 100.
        if (ctx.progress)
            ctx.progress((c + 1) * 100 / (n + 1));
    }
    return outcome;
}

ArchiveReportBlank reportBlankView(const ReportBlank& b)
{
    ArchiveReportBlank v;
    v.name = b.name;
    v.type = b.type;
    v.titleIndex = b.titleIndex;
    v.signatureIndex = b.signatureIndex;
    // Columns and groups beyond the stored counts or the fixed limits are not copied, so view
    // column i matches blank column i.
    for (int i = 0; i < std::min<int>(b.columnCount, kMaxBlankColumns); ++i) {
        const BlankColumn& c = b.columns[std::size_t(i)];
        v.columns.push_back({c.name, c.archive, c.operation, c.operand, c.totalKind, c.decimals});
    }
    for (int i = 0; i < std::min<int>(b.groupCount, kMaxMergedGroups); ++i) {
        const MergedGroup& g = b.groups[std::size_t(i)];
        v.groups.push_back({g.name, g.first, g.last});
    }
    return v;
}

void takeDroppedOperations(const ArchiveReportBlank& view, ReportBlank& blank)
{
    // Only clears operations; an operation the view still holds is never written back.
    for (std::size_t i = 0; i < view.columns.size() && i < blank.columns.size(); ++i)
        if (view.columns[i].operation == 0)
            blank.columns[i].operation = 0;
}

} // namespace kv
