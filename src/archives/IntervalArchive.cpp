/*
 * Describes, reads and prints the controller's interval archive. A two-byte descriptor (a class
 * template holding a sensor or pipeline number, and a parameter number) is built from the entry
 * row and the typed number, written with two padding bytes, and read back as text. readArchive
 * reads the newest-record position and the controller clock, then requests 16 blocks of 16 records
 * by selectors counting up from that position. orderIntervalRows turns the blocks into 256 rows
 * from oldest to newest, with dates derived backwards from the clock, and fillIntervalTable
 * spreads the rows over column groups of a report.
 */
#include "archives/IntervalArchive.h"

#include <cmath>
#include <cstdio>

#include "channels/ControllerLink.h"
#include "document/ReportTable.h"
#include "protocol/LineControl.h"
#include "text/DateTime.h"

namespace kv {

namespace {

constexpr ParamCode kDescriptorCode{0x00, 0x27, 0x00};
constexpr ParamCode kPositionCode{0x41, 0x14, 0x00};
// The ring's 256 records come in 16 requests of 16 TimedValues each.
constexpr int kBlocks = 16;

bool isCan(int type) { return type == 11 || type == 12; }

std::string hex2(uint8_t b)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
}

std::string valueText(const TimedValue& v)
{
    if (v.invalid)
        return "    ...";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%12.3f", v.value);
    return buf;
}

std::string timeText(const TimedValue& v)
{
    // The day fraction is rounded to whole minutes and wrapped into one day: 0.5 gives 720,
    // "12:00"; 0.9997 gives 1440, shown as "00:00".
    const int minutes = int(std::lround(v.time * 1440.0));
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60 % 24, minutes % 60);
    return buf;
}

} // namespace

// Each kind pairs the class template that fills the high bits of b0 with the parameter number
// stored as b1; rows 0 and 1 are sensor kinds, rows 2 to 5 pipeline kinds.
const std::array<IntervalKind, 6> kIntervalKinds{{
    {"Сигнал датчика: сумма за предыдущие 5 минут", 0x00, 0x13},
    {"Сигнал датчика: среднее  за  5 минут", 0x00, 0x14},
    {"Расход за предыдущие 5 минут", 0x80, 0x16},
    {"Расход средний за 5 минут", 0x80, 0x17},
    {"Тепло за предыдущие 5 минут", 0x80, 0x2A},
    {"Тепловая мощность средняя за 5 минут", 0x80, 0x2B},
}};

const std::array<std::string, 7> kIntervalKindTexts{
    kIntervalKinds[0].text, kIntervalKinds[1].text, kIntervalKinds[2].text, kIntervalKinds[3].text,
    kIntervalKinds[4].text, kIntervalKinds[5].text, "Произвольный параметр"};

std::string intervalDescriptorText(uint8_t b0, uint8_t b1)
{
    for (std::size_t r = 0; r < kIntervalKinds.size(); ++r) {
        const IntervalKind& k = kIntervalKinds[r];
        // A kind matches when b1 equals its number and b0's high nibble equals its template, and
        // the remainder is the sensor or pipeline number. 83/16 gives "Трубопровод 3:Расход за
        // предыдущие 5 минут"; 05/13 gives "Датчик 5: сумма за предыдущие 5 минут", keeping the
        // kind's text from its colon.
        if (k.number != b1 || k.classTemplate != (b0 & 0xF0))
            continue;
        const std::string text = k.text;
        const int n = b0 - k.classTemplate;
        if (r < 2)
            return "Датчик " + std::to_string(n) + text.substr(text.find(':'));
        return "Трубопровод " + std::to_string(n) + ":" + text;
    }
    // Bytes matching no kind are shown as four hex digits, b0 first.
    return "Параметр : " + hex2(b0) + hex2(b1);
}

std::string intervalNumberLabel(int row)
{
    if (row == 0 || row == 1)
        return "Номер датчика (десят.)";
    if (row >= 2 && row <= 5)
        return "Номер трубопровода (десят.)";
    return "Номер параметра (шестн.)";
}

bool intervalNumberCharAllowed(int row, char32_t c)
{
    // Codes 8 and 13 (backspace and carriage return in ASCII) pass for every row, as digits do.
    if ((c >= '0' && c <= '9') || c == 8 || c == 13)
        return true;
    return row == kIntervalArbitraryRow && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
}

bool intervalDescriptorBytes(int row, const std::string& entered, uint8_t& b0, uint8_t& b1)
{
    // At most six characters keep v within an unsigned long: six hex digits reach 0xFFFFFF, six
    // decimal digits 999999.
    if (entered.empty() || row < 0 || row > kIntervalArbitraryRow || entered.size() > 6)
        return false;
    const bool hex = row == kIntervalArbitraryRow;
    unsigned long v = 0;
    for (char c : entered) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = v * (hex ? 16 : 10) + unsigned(d);
    }
    if (hex) {
        // An arbitrary code is split into two bytes: "2A13" gives b0 0x2A and b1 0x13, and
        // anything above 0xFFFF is refused.
        if (v > 0xFFFF)
            return false;
        b0 = uint8_t(v >> 8);
        b1 = uint8_t(v & 0xFF);
        return true;
    }
    // The number shares its byte with the class template: a sensor number fills the
    // template's low bits only, so it must stay below 0x80 (pipelines below 0x10 do).
    const IntervalKind& k = kIntervalKinds[std::size_t(row)];
    // Row 3 with "12" gives b0 0x8C and b1 0x17; "16" is refused because it exceeds 0x0F.
    const unsigned limit = k.classTemplate == 0 ? 0x7F : 0x0F;
    if (v > limit)
        return false;
    b0 = uint8_t(k.classTemplate | v);
    b1 = k.number;
    return true;
}

std::vector<IntervalRow> orderIntervalRows(uint8_t newest, const IntervalBlocks& blocks, double today)
{
    std::vector<const TimedValue*> order;
    order.reserve(kIntervalRecords);
    // The newest record sits at pos in block 0, so the oldest are block 0's records after it, then
    // blocks 1 to 15 whole, then block 0 up to pos. With newest 0x25, pos is 5: block 0's records
    // 6..15 come first and its record 5 comes last.
    const int pos = newest % 16;
    for (int i = pos + 1; i < 16; ++i)
        order.push_back(&blocks[0][std::size_t(i)]);
    for (int b = 1; b < kBlocks; ++b)
        for (int i = 0; i < 16; ++i)
            order.push_back(&blocks[std::size_t(b)][std::size_t(i)]);
    for (int i = 0; i <= pos; ++i)
        order.push_back(&blocks[0][std::size_t(i)]);

    std::vector<IntervalRow> rows(order.size());
    // Dates are assigned from newest to oldest, starting on the clock's day; a record whose time
    // is later than the next newer one's marks a midnight crossing, so it and every older record
    // get the day before. Newest records 00:05, 00:00, 23:55 give the first two today and 23:55
    // yesterday.
    double day = std::floor(today);
    for (int i = int(order.size()) - 1; i >= 0; --i) {
        const TimedValue& v = *order[std::size_t(i)];
        if (i + 1 < int(order.size()) && v.time > order[std::size_t(i) + 1]->time)
            day -= 1;
        rows[std::size_t(i)] = {text::formatDateTime("dd/mm/yyyy", day), timeText(v), valueText(v)};
    }
    return rows;
}

std::vector<IntervalRow> intervalTestRows()
{
    std::vector<IntervalRow> rows;
    for (int n = 0; n < kIntervalRecords; ++n)
        rows.push_back({std::to_string(n), std::to_string(n + 500), std::to_string(n + 1000)});
    return rows;
}

int intervalRowsPerGroup(int count)
{
    if (count <= 32)
        return count;
    return count <= 128 ? 32 : 64;
}

void fillIntervalTable(ReportTable& table, const std::vector<IntervalRow>& rows, const std::string& name,
                       const std::string& subtitle)
{
    table.clear();
    const int count = int(rows.size());
    // per is at least 1, so an empty list does not divide by zero. The group count is rows / per
    // rounded up, capped so three columns per group fit MaxColumns: 256 rows give per 64 and four
    // groups; 100 rows give per 32 and four groups, the last holding 4 rows.
    const int per = std::max(1, intervalRowsPerGroup(count));
    const int groups = std::min(ReportTable::MaxColumns / 3, (count + per - 1) / per);
    std::vector<std::string> headers;
    for (int g = 0; g < groups; ++g)
        for (const char* h : {"Дата", "Время", "Значение"})
            headers.push_back(h);
    table.title = name.empty() ? kIntervalDefaultTitle : name;
    table.subtitle = subtitle;
    table.headingIndex = 0;
    table.signatureIndex = 0;
    table.setShape(headers, per);
    // Row i goes to group i / per at row i % per; rows past the capped group count are not
    // printed.
    for (int i = 0; i < count && i / per < groups; ++i) {
        const int g = i / per, r = i % per;
        table.setCell(g * 3, r, rows[std::size_t(i)].date);
        table.setCell(g * 3 + 1, r, rows[std::size_t(i)].time);
        table.setCell(g * 3 + 2, r, rows[std::size_t(i)].value);
    }
}

IntervalReading::IntervalReading(ControllerLink& ws) : ws_(ws) {}

ExchangeResult IntervalReading::readDescriptor(std::string& text)
{
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    // Without a port the text still gets the message, so the caller shows it as it would a failed
    // read.
    if (!port) {
        text = exchangeMessage(xr::WriteFailed);
        return xr::WriteFailed;
    }
    const int type = ws_.settings().channelType;
    std::array<uint8_t, 10> d{};
    // Ten bytes are read, of which only the first two form the descriptor.
    const ExchangeResult r = ws_.commands().readRaw(*port, type, kDescriptorCode, d);
    text = r == 0 ? intervalDescriptorText(d[0], d[1]) : exchangeMessage(r);
    return r;
}

ExchangeResult IntervalReading::readArchive(std::vector<IntervalRow>& rows, const Advance& advance)
{
    // Every failure return leaves rows empty, since rows are filled only after all 16 blocks
    // succeed.
    rows.clear();
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    if (!port)
        return xr::WriteFailed;
    const int type = ws_.settings().channelType;
    std::array<uint8_t, 2> pos{};
    ExchangeResult r = ws_.commands().readRaw(*port, type, kPositionCode, pos);
    if (r != 0)
        return r;
    // The newest record's index is the second position byte, or the first on types 11 and 12.
    const uint8_t newest = isCan(type) ? pos[0] : pos[1];
    double now = 0;
    // The controller's clock, not the PC's, dates the newest row.
    if ((r = ws_.archives().readClock(*port, type, kClockAsRead, now)) != 0)
        return r;
    IntervalBlocks blocks{};
    for (int b = 0; b < kBlocks; ++b) {
        // Selectors count up from newest by 16 and wrap in the byte: with newest 0xF5, block 1 is
        // requested at 0x05 and block 15 at 0xE5.
        const auto selector = uint8_t(newest + 16 * b);
        while ((r = ws_.commands().readTimedValues(*port, type, selector, blocks[std::size_t(b)])) != 0) {
            // A read the operator stopped (its window closed) is not offered again.
            if (r == xr::Cancelled || !ws_.op().askYesNo("Чтение архива интервалов " + exchangeMessage(r) + "\r" + "Продолжить ?"))
                return r;
        }
        // advance runs once per completed block, sixteen times on a full read.
        if (advance)
            advance();
    }
    rows = orderIntervalRows(newest, blocks, now);
    return 0;
}

ExchangeResult IntervalReading::writeDescriptor(uint8_t b0, uint8_t b1)
{
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    if (!port)
        return xr::WriteFailed;
    const int type = ws_.settings().channelType;
    // Type 7 selects the configured switch channel first, inside the same lease as the write.
    if (type == 7)
        selectSwitchChannel(*port, ws_.clock(), ws_.settings().multNumb);
    // The descriptor fills the first two bytes; the last two are sent as zero.
    const std::array<uint8_t, 4> value{b0, b1, 0, 0};
    return ws_.commands().writeParam(*port, type, kDescriptorCode, value, ValueKind::Plain);
}

} // namespace kv
