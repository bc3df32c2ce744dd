#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/ExchangeResult.h"

// The controller's 64 extremes: the descriptor rows of the check list, the five texts of an
// extreme read (descriptor, maximum with its moment, minimum with its moment), the start of
// counting, the descriptor write and the report table of a print.

namespace kv {

class ParamCatalog;
struct ParamCatalogEntry;
class ControllerLink;
struct ReportTable;

inline constexpr const char* kExtremesCaption = "Просмотр экстремумов";
inline constexpr const char* kExtremeEntryCaption = "Ввод описателя экстремумов";
inline constexpr const char* kExtremesTitle = "ЭКСТРЕМУМЫ";
inline constexpr const char* kExtremesNoneChecked =
    "Для установки режима НАЧАЛО ОТСЧЕТА отметьте требуемые экстремумы ";
// The question before "Начало отсчета": the maxima and minima of `count` extremes go.
std::string extremesRestartQuestion(std::size_t count);
inline constexpr int kExtremeCount = 64;
extern const std::array<std::string, 5> kExtremeColumns;

struct ExtremeDescriptor {
    uint8_t b0 = 0xFF, b1 = 0;
    bool defined() const { return b0 != 0xFF && !(b0 == 0 && b1 == 0); }
};

// "83/16  Тр 3  <name of the pipeline parameter 16>", or "FF/00  " for an undefined extreme.
std::string extremeRowText(const ExtremeDescriptor& d, const ParamCatalog& catalog);

// The descriptor entry: the reference groups offered (the catalog's first two, sensors and
// pipelines), the number's label and hint by the group's class byte, the largest number a
// parameter takes (its largest index, within the six number bits) and the descriptor bytes.
inline constexpr const char* kExtremeNoGroup = "Не выбрана группа параметров";
inline constexpr const char* kExtremeNoParameter = "Не выбран параметр";
inline constexpr int kExtremeGroups = 2;
std::string extremeNumberLabel(uint8_t groupClass);   // "Номер датчика" / "Номер трубопровода"
std::string extremeNumberHint(uint8_t groupClass);    // "Ввод номера датчика" / "... трубопровода"
int extremeNumberMax(const ParamCatalogEntry& parameter);
ExtremeDescriptor extremeDescriptorFor(const ParamCatalogEntry& parameter, int number);

using ExtremeRow = std::array<std::string, 5>;

// The report table of a print: the five columns, one row per extreme.
void fillExtremesTable(ReportTable& table, const std::vector<ExtremeRow>& rows);

class ExtremesReading {
public:
    using Advance = std::function<void()>;
    explicit ExtremesReading(ControllerLink& ws);

    // Descriptor n (0..63).
    ExchangeResult readDescriptor(int n, ExtremeDescriptor& d);
    // The five texts of extreme n; a failed read shows "..." in its cell.
    ExtremeRow readExtreme(int n, const ExtremeDescriptor& d, const Advance& advance = {});
    // Starts counting anew for extreme n.
    ExchangeResult restart(int n);
    // "Начало отсчета" for the extremes `which`, after one question to the operator; No sends
    // nothing. `done` is called after each extreme that took it. The last failure, or 0.
    struct RestartOutcome {
        bool confirmed = false;
        ExchangeResult last = 0;
    };
    RestartOutcome restartAll(const std::vector<int>& which, const Advance& done = {});
    // Writes descriptor n.
    ExchangeResult writeDescriptor(int n, const ExtremeDescriptor& d);
    // On the switch channel type, the configured channel is selected first.
    void selectChannel();

private:
    ControllerLink& ws_;
};

} // namespace kv
