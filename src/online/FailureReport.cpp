/*
 * Reads the failure report from the controller, builds the printable statement from what was read
 * and what the operator ticked, and lays that statement out on a canvas. read() fills a
 * FailureReportData and, as a side effect, the shared failure store, which buildFailureStatement
 * then decodes again by entry index. readPrintDates is a separate exchange made at print time for
 * the subtitle, the record year and the reporting day. buildFailureStatement only rearranges
 * texts; StatementPrinter does all measuring and paging, so printing needs no line access.
 */
#include "online/FailureReport.h"

#include <algorithm>
#include <cstdio>

#include "document/Canvas.h"
#include "document/PageUnits.h"
#include "online/OnlineSession.h"
#include "protocol/ControllerReal.h"
#include "protocol/LineControl.h"
#include "text/DateTime.h"

namespace kv {

namespace {

constexpr ParamCode kPointerCode{0x40, 0x14, 0x00};
constexpr uint8_t kPageNumber = 0x46;
constexpr uint8_t kControllerRunNumber = 0x3D;
constexpr uint8_t kPowerOffNumber = 0x1C;
constexpr uint8_t kKeyChangeNumber = 0x1D;
constexpr uint8_t kPipelineStateNumber = 0x00;
constexpr uint8_t kPipelineRunNumber = 0x33;
constexpr uint8_t kCanServiceMode = 2;
constexpr uint8_t kCanNormalMode = 0;
constexpr std::size_t kPageSize = 128;

// Channel types 11 and 12 swap the byte order of two-byte replies and must be switched into
// service mode around the read.
bool isCan(int type) { return type == 11 || type == 12; }

std::string format(const char* fmt, double v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string twoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

int fromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

} // namespace

const std::array<std::string, kRunValues> kRunTimeLabels{
    "Время исправной работы в текущем месяце", "Время исправной работы в предыдущем месяце",
    "Время неисправной работы в текущем месяце", "Время неисправной работы в предыдущем месяце"};

std::array<int, kFailureStoreEntries> failurePagesAfter(int current)
{
    std::array<int, kFailureStoreEntries> pages{};
    // The pointer is masked to 0..7, so a value of 13 behaves as 5; each following element is the
    // previous page plus one, with 7 wrapping to 0.
    int p = current & 7;
    for (int& page : pages)
        page = p = p == 7 ? 0 : p + 1;
    return pages;
}

std::array<int, kKeyChangeRecords> keyRecordsAfter(int current)
{
    std::array<int, kKeyChangeRecords> records{};
    // Same walk over 32 records: current 31 gives 0, 1, ..., 31, with the current record read
    // last.
    int r = current & 31;
    for (int& record : records)
        record = r = r == 31 ? 0 : r + 1;
    return records;
}

int failureRecordYear(uint8_t monthBcd, int year, int month)
{
    // The stamp's month is BCD: 0x10 is October, not a sixteenth month after December.
    return fromBcd(monthBcd) > month ? year - 1 : year;
}

bool pipelineStateOn(uint8_t state)
{
    // State 0x35 has high nibble 0x30 and counts as on; 0x0A and 0xF2 count as off.
    const int high = state & 0xF0;
    return high != 0x00 && high != 0xF0;
}

std::string runTimeText(double hours)
{
    // The exact comparison relies on kInvalidValue being stored unchanged as a marker, never
    // computed.
    return hours == kInvalidValue ? std::string("    ...") : format("%10.3f  час", hours);
}

std::string KeyChange::dateText() const { return twoDigits(day) + "/" + twoDigits(month); }

std::string KeyChange::addressText() const
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X", addressHigh, addressLow);
    return buf;
}

std::string KeyChange::rowText() const { return dateText() + " изменения по адресу " + addressText(); }

FailureReportData::FailureReportData()
{
    // Every run time starts as the invalid marker, so items the read never reaches print as "
    // ...".
    for (auto& values : runTimes)
        values.fill(kInvalidValue);
}

std::string FailureReportData::itemName(int item) const
{
    if (item == 0)
        return kControllerItem;
    std::string name = kPipelineItem + std::to_string(item - 1);
    // The range check keeps a wrong item number from indexing itemOff; item k names pipeline k -
    // 1.
    if (item >= 0 && item < kRunItems && itemOff[std::size_t(item)])
        name += kPipelineOffSuffix;
    return name;
}

std::string FailureReportData::powerText(int which) const
{
    // Masking with 1 maps any argument to the total (0) or the last loss (1); an unread value
    // gives an empty label.
    const auto w = std::size_t(which & 1);
    if (!powerRead[w])
        return {};
    if (power[w] == kInvalidValue)
        return "    ...";
    return format(w == 0 ? "%10.3f час" : "%10.3f сек", power[w]);
}

FailureReportReading::FailureReportReading(OnlineParts parts) : ws_(parts.link), failures_(parts.failures) {}

FailureReportData FailureReportReading::read(const Progress& progress)
{
    FailureReportData d;
    d.versionCode = ws_.modelIndex;
    // Model index 1 has four pipelines, every other model sixteen; this sets both the loop bound
    // and itemCount().
    d.pipelines = ws_.modelIndex == 1 ? 4 : 16;
    // The lease holds the line until return, covering every early exit as well.
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    if (!port) {
        d.result = xr::WriteFailed;
        return d;
    }
    const int type = ws_.settings().channelType;
    Commands& cmd = ws_.commands();
    ExchangeResult& last = d.result;
    // True while the read may go on.
    const auto advance = [&] {
        if (progress.advance)
            progress.advance();
        d.stopped = d.stopped || (progress.stopped && progress.stopped());
        return !d.stopped;
    };
    const auto pause = [&] {
        // Channel type 0 never pauses; the others wait speed + 1 ms on the link's clock, so
        // simulated runs spend only virtual time.
        if (type != 0)
            ws_.clock().sleepMs(ws_.settings().speed + 1);
    };

    if (isCan(type)) {
        last = ws_.canLink().control(*port, type, kCanServiceMode);
        // A failed switch to service mode returns before the progress bar starts and before
        // anything is read.
        if (last != 0)
            return d;
    }
    if (progress.start)
        progress.start(kFailureStoreEntries + kRunValues + 2 + kKeyChangeRecords + d.pipelines * (1 + kRunValues));
    if (type == 7)
        selectSwitchChannel(*port, ws_.clock(), ws_.settings().multNumb);

    // Without the pointer neither the pages nor the key changes can be put in order.
    std::array<uint8_t, 2> ptr{};
    last = cmd.readRaw(*port, type, kPointerCode, ptr);
    const bool pointerRead = last == 0;
    if (pointerRead) {
        // Byte order differs by channel: CAN types put the page in the second byte and the key
        // record in the first.
        const int page = isCan(type) ? ptr[1] : ptr[0];
        const int keyRecord = isCan(type) ? ptr[0] : ptr[1];

        for (int p : failurePagesAfter(page)) {
            std::array<uint8_t, kPageSize> buf{};
            last = cmd.readRaw(*port, type, ParamCode{0x40, kPageNumber, uint8_t(p)}, buf);
            if (last == 0) {
                // The store index is the count of pages read so far, not the page number, so a
                // failed page leaves no gap and history row k always names store entry k.
                const int k = int(d.historyRows.size());
                failures_.store.store(k, buf);
                d.historyRows.push_back("Отказ за " + failurePeriodText(failures_.store.entry(k)));
            }
            if (!advance())
                break;
            pause();
        }

        // The controller is always listed, even when its run-time reads fail.
        d.itemOn[0] = true;
        for (int i = 0; i < kRunValues && !d.stopped; ++i) {
            double v = kInvalidValue;
            last = cmd.readReal(*port, type, ParamCode{0x40, kControllerRunNumber, uint8_t(i)}, v);
            d.runTimes[0][std::size_t(i)] = last == 0 ? v : kInvalidValue;
            advance();
        }

        for (int i = 0; i < 2 && !d.stopped; ++i) {
            double v = kInvalidValue;
            last = cmd.readReal(*port, type, ParamCode{0x40, kPowerOffNumber, uint8_t(i)}, v);
            // The value is kept whatever the result; powerRead alone decides whether the label
            // appears.
            d.powerRead[i] = last == 0;
            d.power[i] = v;
            advance();
        }

        for (int r : keyRecordsAfter(keyRecord)) {
            if (d.stopped)
                break;
            std::array<uint8_t, 4> b{};
            last = cmd.readRaw(*port, type, ParamCode{0x40, kKeyChangeNumber, uint8_t(r)}, b);
            // The first failed key record ends the list, so later records are not tried and
            // keyChanges may hold fewer than 32.
            if (last != 0)
                break;
            // Bytes are address high, address low, day, month; only the month's low four bits are
            // kept.
            d.keyChanges.push_back(KeyChange{b[0], b[1], b[2], uint8_t(b[3] & 0x0F)});
            advance();
            pause();
        }
    }

    // Pipeline states are read only after a pointer read, so a failed pointer leaves every
    // pipeline neither on nor off.
    if (pointerRead) {
        for (int k = 0; k < d.pipelines && !d.stopped; ++k) {
            std::array<uint8_t, 2> s{};
            last = cmd.readRaw(*port, type, ParamCode{0x80, kPipelineStateNumber, uint8_t(k)}, s);
            advance();
            // A failed state read ends the pipeline walk; that pipeline and the later ones stay
            // unmarked.
            if (last != 0)
                break;
            const auto item = std::size_t(k + 1);
            // An off pipeline is flagged and its run values are skipped, leaving them at the
            // invalid marker.
            if (!pipelineStateOn(isCan(type) ? s[1] : s[0])) {
                d.itemOff[item] = true;
                continue;
            }
            d.itemOn[item] = true;
            for (int i = 0; i < kRunValues && !d.stopped; ++i) {
                double v = kInvalidValue;
                last = cmd.readReal(*port, type, ParamCode{0x80, uint8_t(kPipelineRunNumber + i), uint8_t(k)}, v);
                d.runTimes[item][std::size_t(i)] = last == 0 ? v : kInvalidValue;
                advance();
            }
        }
    }

    // The adapter goes back to its normal mode however the read ended.
    if (isCan(type))
        ws_.canLink().control(*port, type, kCanNormalMode);
    // The result of the switch back to normal mode is not kept; result reports the last read
    // exchange.
    return d;
}

FailureReportReading::PrintDates FailureReportReading::readPrintDates()
{
    PrintDates dates;
    const PortHolder::Lease held = ws_.holdLine();
    // Without a port no exchange is made and date 0 forces the fallback below.
    double date = ws_.port() ? clockCaption(ws_, dates.subtitle) : 0;
    // Without the controller's date the records are dated by the computer's.
    if (date <= 0)
        date = ws_.clock().now();
    const text::CivilDateTime c = text::decodeDateTime(date);
    dates.year = c.year;
    dates.month = c.month;
    if (SerialPort* port = ws_.port()) {
        ReportingSettings s;
        // The reporting day is filled only when the port exists and the read succeeds; otherwise
        // settlement stays empty and the heading shows nothing after "расчетная дата:".
        if (ws_.archives().readReportingSettings(*port, ws_.settings().channelType, s) == 0)
            dates.settlement = twoDigits(s.day);
    }
    return dates;
}

FailureStatement buildFailureStatement(const FailureReportData& data, const FailureSelection& selection,
                                       const FailureStore& store, const FailureReportReading::PrintDates& dates,
                                       int model, const std::vector<std::string>& texts, Operator& op)
{
    FailureStatement st;
    st.subtitle = dates.subtitle;
    // Both bounds apply: ticks beyond the rows read, or rows beyond the ticks, are ignored.
    for (std::size_t k = 0; k < data.historyRows.size() && k < selection.history.size(); ++k) {
        if (!selection.history[k])
            continue;
        const FailureEntry& e = store.entry(int(k));
        FailureStatement::FailureSection s;
        s.heading = "ОТКАЗЫ ЗЕНТАР за " + failurePeriodText(e) + "." +
                    std::to_string(failureRecordYear(e[kFailureStampOffset + 3], dates.year, dates.month)) + "  ";
        for (int group : {kFailureGroupBlock, kFailureGroupPipeline})
            for (auto& line : decodeFailures(e, 1, group, model, false, texts, op))
                s.left.push_back(std::move(line));
        s.right = decodeFailures(e, 1, kFailureGroupSensor, model, false, texts, op);
        for (auto* column : {&s.left, &s.right})
            if (column->empty())
                column->push_back(kNoFailuresLine);
        st.failures.push_back(std::move(s));
    }
    for (int item = 0; item < data.itemCount(); ++item) {
        const auto& ticks = selection.runTimes[std::size_t(item)];
        // An item with no ticked value gets no section at all.
        if (std::none_of(ticks.begin(), ticks.end(), [](bool t) { return t; }))
            continue;
        FailureStatement::ValueSection s;
        s.heading = (item == 0 ? std::string("ВРЕМЯ НАРАБОТКИ ЗЕНТАР")
                               : "ВРЕМЯ НАРАБОТКИ трубопровода " + std::to_string(item - 1)) +
                    "    расчетная дата: " + dates.settlement + "   ";
        for (int i = 0; i < kRunValues; ++i)
            if (ticks[std::size_t(i)])
                s.lines.emplace_back(kRunTimeLabels[std::size_t(i)],
                                     runTimeText(data.runTimes[std::size_t(item)][std::size_t(i)]));
        st.runTimes.push_back(std::move(s));
    }
    // Power is printed only for version codes below 3, and only when at least one of the two
    // values is ticked; the values use width 12, not the width 10 of powerText.
    if (data.powerShown() && (selection.powerTotal || selection.powerLast)) {
        FailureStatement::ValueSection s;
        s.heading = "ОТКЛЮЧЕНИЕ ПИТАНИЯ ЗЕНТАР  ";
        const auto value = [&](int w, const char* fmt) {
            return data.power[w] == kInvalidValue ? std::string("    ...") : format(fmt, data.power[w]);
        };
        if (selection.powerTotal)
            s.lines.emplace_back(kPowerTotalCaption, value(0, "%12.3f час"));
        if (selection.powerLast)
            s.lines.emplace_back(kPowerLastCaption, value(1, "%12.3f сек"));
        st.powerOff.push_back(std::move(s));
    }
    // Ticks are matched to key changes by position, so tick r belongs to the r-th record actually
    // read.
    for (std::size_t r = 0; r < data.keyChanges.size() && r < selection.keyChanges.size(); ++r)
        if (selection.keyChanges[r])
            st.keyChanges.push_back(data.keyChanges[r]);
    return st;
}

namespace {

// The statement's page layout: lengths in the page printer's units, a page number on every
// page and a new page whenever the next block would reach the bottom.
class StatementPrinter {
public:
    // r_ is the small vertical step all spacing is counted in; m_ is the left and right margin.
    StatementPrinter(Canvas& canvas)
        : c_(canvas), u_(PageUnits::forPage(canvas.pageWidth(), canvas.pageHeight())), w_(canvas.pageWidth()),
          h_(canvas.pageHeight()), r_(u_.v(10)), m_(8 * u_.h(40))
    {
    }

    int print(const FailureStatement& st)
    {
        // Only the first page gets title and subtitle; later pages start with the page number
        // alone.
        y_ = u_.v(100);
        c_.setFont(kTitleFont);
        const TextSize t = c_.measure(st.title);
        c_.drawText((w_ - t.width) / 2, y_, st.title);
        y_ += t.height + 2 * u_.v(50);
        c_.setFont(kSubtitleFont);
        const TextSize s = c_.measure(st.subtitle);
        c_.drawText((w_ - s.width) / 2, y_, st.subtitle);
        y_ += s.height + u_.v(50);
        c_.setFont({});
        pageNumber();

        for (std::size_t i = 0; i < st.failures.size(); ++i)
            failureSection(st.failures[i], i > 0);
        for (const auto& s : st.runTimes)
            valueSection(s);
        // Run-time sections are followed by an extra gap of ten steps before the power section.
        if (!st.runTimes.empty())
            y_ += 10 * r_;
        for (const auto& s : st.powerOff)
            valueSection(s);
        if (!st.keyChanges.empty())
            keyChanges(st.keyChanges);
        return page_;
    }

private:
    static constexpr CanvasFont kTitleFont{15, true, true, true};
    static constexpr CanvasFont kSubtitleFont{0, false, false, true};
    static constexpr CanvasFont kHeadingFont{0, true, true, false};
    static constexpr CanvasFont kColumnFont{0, true, true, true};

    // Blocks are moved to a new page when their estimated bottom would reach 40 units above the
    // page edge.
    int limit() const { return h_ - 40; }
    int lineHeight() const { return c_.measure("Ag").height; }

    void pageNumber()
    {
        const std::string text = "Страница " + std::to_string(page_);
        const TextSize n = c_.measure(text);
        c_.drawText(w_ - n.width - 2 * m_, y_, text);
        y_ += n.height + u_.v(40);
    }

    void newPage()
    {
        c_.newPage();
        // Events are processed between pages so the application stays responsive during a long
        // print.
        c_.processEvents();
        ++page_;
        y_ = u_.v(100);
        pageNumber();
    }

    int headingHeight(const std::string& text)
    {
        c_.setFont(kHeadingFont);
        const int hh = c_.measure(text).height;
        c_.setFont({});
        return hh;
    }

    // The heading at (M, y + r) and a 3-pixel rule from its end to the right limit.
    void heading(const std::string& text)
    {
        c_.setFont(kHeadingFont);
        const TextSize s = c_.measure(text);
        c_.drawText(m_, y_ + r_, text);
        c_.setPenWidth(3);
        c_.drawLine(m_ + s.width, y_ + r_ + s.height / 2, w_ - m_, y_ + r_ + s.height / 2);
        c_.setPenWidth(1);
        c_.setFont({});
    }

    void failureSection(const FailureStatement::FailureSection& s, bool notFirst)
    {
        const int hh = headingHeight(s.heading);
        const int lh = lineHeight();
        const auto lines = int(std::max(s.left.size(), s.right.size()));
        // The estimate uses the longer column, because both columns share the same top.
        if (notFirst && y_ + lines * (lh + r_) + hh + 9 * r_ >= limit())
            newPage();
        heading(s.heading);
        c_.setFont(kColumnFont);
        c_.drawText(m_, y_ + hh + 6 * r_, "Блок и трубопроводы");
        c_.drawText(w_ / 2, y_ + hh + 6 * r_, "Датчики");
        c_.setFont({});
        const int top = y_ + 9 * r_ + hh;
        int bottom = top;
        for (const auto& [column, x] : {std::pair{&s.left, m_}, std::pair{&s.right, w_ / 2}}) {
            int yy = top;
            for (const auto& line : *column) {
                // The step comes before drawing, so the first line sits one line below top.
                yy += lh + r_;
                c_.drawText(x, yy, line);
            }
            bottom = std::max(bottom, yy);
        }
        // The next block starts below whichever column ran longer.
        y_ = bottom + lh + 10 * r_;
    }

    void valueSection(const FailureStatement::ValueSection& s)
    {
        const int hh = headingHeight(s.heading);
        const int lh = lineHeight();
        const auto n = int(s.lines.size());
        if (y_ + hh + 6 * r_ + n * (lh + r_) + 2 * r_ >= limit())
            newPage();
        heading(s.heading);
        int widest = 0;
        for (const auto& [label, value] : s.lines)
            widest = std::max(widest, c_.measure(label).width);
        int yy = y_ + hh + 6 * r_;
        for (const auto& [label, value] : s.lines) {
            c_.drawText(m_, yy, label);
            c_.drawText(m_ + widest + u_.h(400), yy, value);
            yy += lh + r_;
        }
        y_ = yy + 10 * r_;
    }

    void keyChanges(const std::vector<KeyChange>& changes)
    {
        const std::string title = "ИЗМЕНЕНИЕ КЛЮЧЕВЫХ ПАРАМЕТРОВ ЗЕНТАР   ";
        const int hh = headingHeight(title);
        const int th = lineHeight();
        const int headRow = th + 4 * r_;
        const int row = th + 3 * r_;
        // Three date/address pairs per row, so rows is the count divided by 3 rounded up: 32
        // changes give (64 + 5) / 6 = 11 rows.
        const int rows = int((changes.size() * 2 + 5) / 6);
        // The whole table is checked once and is never split across pages.
        if (y_ + hh + 6 * r_ + headRow + rows * row >= limit())
            newPage();
        heading(title);
        const int colW = (w_ - 2 * m_) / 6;
        const auto centred = [&](int col, int top, const std::string& text) {
            c_.drawText(m_ + col * colW + (colW - c_.measure(text).width) / 2, top + r_, text);
        };
        int top = y_ + hh + 6 * r_;
        c_.setPenWidth(3);
        for (int col = 0; col < 6; ++col) {
            c_.drawFrame(m_ + col * colW, top, colW, headRow);
            centred(col, top, col % 2 == 0 ? "Дата" : "Адрес");
        }
        c_.setPenWidth(1);
        top += headRow;
        // The changes run down the first pair of columns, then the second, then the third.
        for (int i = 0; i < rows; ++i) {
            for (int pair = 0; pair < 3; ++pair) {
                c_.drawFrame(m_ + 2 * pair * colW, top, colW, row);
                c_.drawFrame(m_ + (2 * pair + 1) * colW, top, colW, row);
                // Column-major: with 11 rows change 11 is the first row of the second pair, change
                // 22 the first of the third.
                const auto n = std::size_t(pair * rows + i);
                if (n < changes.size()) {
                    centred(2 * pair, top, changes[n].dateText());
                    centred(2 * pair + 1, top, changes[n].addressText());
                }
            }
            top += row;
        }
        y_ = top + 10 * r_;
    }

    Canvas& c_;
    PageUnits u_;
    int w_, h_, r_, m_;
    int y_ = 0;
    int page_ = 1;
};

} // namespace

int printFailureStatement(const FailureStatement& statement, Canvas& canvas)
{
    // A fresh printer is made per call, so page numbering always starts at 1.
    return StatementPrinter(canvas).print(statement);
}

} // namespace kv
