#pragma once
#include "online/OnlineParts.h"
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "online/FailureTexts.h"
#include "protocol/ExchangeResult.h"

// The failure report without its window: the read of the eight failure pages after the
// current one, the run times of the controller and of its pipelines, the power-off values
// and the key parameter changes; the operator's print selection; and the failure statement
// "Ведомость отказов ЗЕНТАР" with its own page layout on the page printer's canvas.

namespace kv {

class Canvas;
class Operator;

inline constexpr const char* kFailureReportCaption = "Формирование отчетов по отказам";
inline constexpr const char* kFailureStatementTitle = "Ведомость отказов ЗЕНТАР";
inline constexpr const char* kFailureStatementSubtitle = "Дата составления отчета :";
inline constexpr const char* kFailureReportWait = "минуточку...";
inline constexpr const char* kControllerItem = "КОНТРОЛЛЕР";
inline constexpr const char* kPipelineItem = "Трубопровод ";
inline constexpr const char* kPipelineOffSuffix = "  отключен";
inline constexpr const char* kPowerTotalCaption = "Общая длительность отключения питания";
inline constexpr const char* kPowerLastCaption = "Длительность последнего исчезновения питания ";

inline constexpr int kRunItems = 17;          // the controller and pipelines 0..15
inline constexpr int kRunValues = 4;          // correct this/last month, faulty this/last month
inline constexpr int kKeyChangeRecords = 32;
// The statement's labels of the four run-time values.
extern const std::array<std::string, kRunValues> kRunTimeLabels;

// The pages read after current page `current`, in reading order (current 5: 6, 7, 0, ..., 5).
std::array<int, kFailureStoreEntries> failurePagesAfter(int current);
// The key-change records read after the current one, in reading order.
std::array<int, kKeyChangeRecords> keyRecordsAfter(int current);
// The year a failure record of month `monthBcd` (0x01..0x12) belongs to when printed while
// the controller's clock shows `year` and `month`: a month later than the clock's is last year's.
int failureRecordYear(uint8_t monthBcd, int year, int month);
// A pipeline state byte: on unless its high four bits are 0 or 0xF.
bool pipelineStateOn(uint8_t state);
// "%10.3f  час", or "    ..." for the invalid-value marker.
std::string runTimeText(double hours);

struct KeyChange {
    uint8_t addressHigh = 0, addressLow = 0, day = 0, month = 0;   // month: low four bits kept
    std::string dateText() const;      // dd/mm
    std::string addressText() const;   // four hexadecimal digits
    std::string rowText() const;       // dd/mm + " изменения по адресу " + address
};

// Everything one opening of the window read.
struct FailureReportData {
    int pipelines = 16;                            // pipelines in the list (4 for version code 1)
    int versionCode = 0;
    std::vector<std::string> historyRows;          // row k is failure store entry k
    std::array<std::array<double, kRunValues>, kRunItems> runTimes{};
    std::array<bool, kRunItems> itemOn{};          // the controller and the pipelines that work
    std::array<bool, kRunItems> itemOff{};         // pipelines read as switched off
    bool powerRead[2]{};                           // a failed read leaves its label empty
    double power[2]{};                             // total hours, last loss in seconds
    std::vector<KeyChange> keyChanges;
    ExchangeResult result = 0;                     // of the last exchange
    bool stopped = false;                          // the operator left during the read

    FailureReportData();
    bool powerShown() const { return versionCode < 3; }
    int itemCount() const { return 1 + pipelines; }
    std::string itemName(int item) const;          // list text, "  отключен" for an off pipeline
    std::string powerText(int which) const;        // "%10.3f час" / "%10.3f сек", "    ...", ""
};

// What the operator ticked.
struct FailureSelection {
    std::array<bool, kFailureStoreEntries> history{};
    std::array<std::array<bool, kRunValues>, kRunItems> runTimes{};
    std::array<bool, kKeyChangeRecords> keyChanges{};
    bool powerTotal = false;
    bool powerLast = false;
};

class FailureReportReading {
public:
    struct Progress {
        std::function<void(int steps)> start;
        std::function<void()> advance;
        // The operator has left the window: the read ends at the next step.
        std::function<bool()> stopped;
    };
    explicit FailureReportReading(OnlineParts parts);
    // The read of an opening; the store gets the history records.
    FailureReportData read(const Progress& progress = {});

    // What a print needs from the controller: the clock (for the subtitle and the year of
    // the records) and the reporting day.
    struct PrintDates {
        std::string subtitle = kFailureStatementSubtitle;
        int year = 0, month = 0;
        std::string settlement;
    };
    PrintDates readPrintDates();

private:
    ControllerLink& ws_;
    Failures& failures_;
};

// The statement as texts, ready for the page layout.
struct FailureStatement {
    struct FailureSection {
        std::string heading;
        std::vector<std::string> left, right;   // block and pipelines; sensors
    };
    struct ValueSection {
        std::string heading;
        std::vector<std::pair<std::string, std::string>> lines;   // label, value
    };
    std::string title = kFailureStatementTitle;
    std::string subtitle = kFailureStatementSubtitle;
    std::vector<FailureSection> failures;
    std::vector<ValueSection> runTimes;
    std::vector<ValueSection> powerOff;   // none or one
    std::vector<KeyChange> keyChanges;
};

FailureStatement buildFailureStatement(const FailureReportData& data, const FailureSelection& selection,
                                       const FailureStore& store, const FailureReportReading::PrintDates& dates,
                                       int model, const std::vector<std::string>& texts, Operator& op);

// Draws the statement; returns the number of pages.
int printFailureStatement(const FailureStatement& statement, Canvas& canvas);

} // namespace kv
