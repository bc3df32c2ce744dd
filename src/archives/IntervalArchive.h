#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/ExchangeResult.h"

// The controller's interval archive: a ring of 256 five-minute records of one quantity, the
// quantity chosen by a descriptor. Here: the descriptor's kinds and text, the order of the
// ring's 16 blocks from oldest to newest with their dates, the test rows shown without a
// connection, the report table of a print, and the reads and the descriptor write.

namespace kv {

class ControllerLink;
struct ReportTable;

inline constexpr const char* kIntervalViewCaption = "Просмотр архива интервалов";
inline constexpr const char* kIntervalEntryCaption = "Ввод описателя архива интервалов";
inline constexpr const char* kIntervalDefaultTitle = "Архив интервалов";
inline constexpr const char* kReportDateSubtitle = "Дата составления отчета :";
inline constexpr int kIntervalRecords = 256;
inline constexpr std::size_t kIntervalNameMax = 50;

struct IntervalKind {
    const char* text;
    uint8_t classTemplate;
    uint8_t number;
};
// Rows 0..5 of the descriptor entry list; row 6 is an arbitrary parameter code.
inline constexpr int kIntervalArbitraryRow = 6;
extern const std::array<IntervalKind, 6> kIntervalKinds;
extern const std::array<std::string, 7> kIntervalKindTexts;

// "Датчик n: …", "Трубопровод n:…" or "Параметр : HHHH".
std::string intervalDescriptorText(uint8_t b0, uint8_t b1);
// The label of the number field for a row: sensor, pipeline or parameter code.
std::string intervalNumberLabel(int row);
// Whether the number field takes `c` for a row (digits; for row 6 also A..F, a..f).
bool intervalNumberCharAllowed(int row, char32_t c);
// The two descriptor bytes for a row and the entered number; false when the field is empty
// or does not fit the bytes.
bool intervalDescriptorBytes(int row, const std::string& entered, uint8_t& b0, uint8_t& b1);

struct IntervalRow {
    std::string date, time, value;
};

// The 16 blocks as read: block i is the i-th request, starting with the block holding P.
using IntervalBlocks = std::array<std::array<TimedValue, 16>, 16>;
// The 256 rows from oldest to newest; the newest gets `today` (a date value), and the date
// goes back one day wherever a row's time is later than the next row's.
std::vector<IntervalRow> orderIntervalRows(uint8_t newest, const IntervalBlocks& blocks, double today);
// The rows shown without a connection: n, n + 500, n + 1000.
std::vector<IntervalRow> intervalTestRows();

// Rows per column group of a print: all when at most 32, 32 up to 128, else 64.
int intervalRowsPerGroup(int count);
// The report table of a print: column groups "Дата", "Время", "Значение", under the subtitle
// that dates the read.
void fillIntervalTable(ReportTable& table, const std::vector<IntervalRow>& rows, const std::string& name,
                       const std::string& subtitle);

class IntervalReading {
public:
    using Advance = std::function<void()>;
    explicit IntervalReading(ControllerLink& ws);

    // The descriptor of the controller: its text, or the exchange message.
    ExchangeResult readDescriptor(std::string& text);
    // The ring position, the controller's date and the 16 blocks. A failed block asks the
    // operator whether to go on (Yes repeats it); No ends the read with no rows. A failed
    // position or clock read ends it at once; the caller shows the message.
    ExchangeResult readArchive(std::vector<IntervalRow>& rows, const Advance& advance = {});
    // Writes the two descriptor bytes (and two bytes without meaning).
    ExchangeResult writeDescriptor(uint8_t b0, uint8_t b1);

private:
    ControllerLink& ws_;
};

} // namespace kv
