/*
 * Builds the demo folder's three report blanks (hourly, daily, monthly) from the archive
 * definitions of a simulated controller. A single Builder remembers the archive kind picked by its
 * latest blank() call, so every column() looks its archive up in that kind, and a blank's columns
 * must follow its own blank() call. A lookup that finds nothing writes its reason into the shared
 * error string, keeping only the first one, and yields archive 0, so building carries on.
 * makeDemoBlanks reports failure only at the end, through whether that string is still empty.
 */
#include "DemoBlanks.h"

#include <memory>

#include "reports/ReportBlank.h"
#include "sim/Archives.h"

namespace kv {

namespace {

using sim::ArchiveKind;

// Pipeline parameter codes of the quantities.
constexpr uint8_t kSupplyT = 0x01, kReturnT = 0x02, kSupplyP = 0x03, kReturnP = 0x04, kSupplyFlow = 0x07,
                  kReturnFlow = 0x08, kPower = 0x09, kMass = 0x1F, kHeat = 0x32, kRunHours = 0x37;

// Columns keep the total kind as a byte, so each TotalKind value is converted once here.
constexpr auto kMean = uint8_t(TotalKind::Average);
constexpr auto kSum = uint8_t(TotalKind::Sum);
constexpr auto kIncrements = uint8_t(TotalKind::RunningTime);
constexpr auto kLast = uint8_t(TotalKind::LastValue);

class Builder {
public:
    Builder(const sim::Archives& archives, std::string& error) : archives_(archives), error_(error) {}

    // The archive of `kind` that records the quantity `code` of pipeline 0 (not a continuation).
    int archive(ArchiveKind kind, uint8_t code)
    {
        // The lowest matching index wins, so if two definitions match, the later one is never
        // chosen.
        for (int n = 0; n < archives_.count(kind); ++n) {
            const sim::ArchiveDef* d = archives_.def(kind, n);
            if (d && d->addressHigh == 0x80 && d->code == code && d->head < 0)
                return n;
        }
        // Only the first missing quantity is named; later misses leave that message as it is.
        if (error_.empty())
            error_ = "no archive records 80/" + std::to_string(code);
        return 0;
    }

    std::unique_ptr<ReportBlank> blank(const char* name, ReportType type, int title, int signature)
    {
        auto b = std::make_unique<ReportBlank>();
        b->name = name;
        b->type = uint8_t(type);
        b->titleIndex = uint8_t(title);
        b->signatureIndex = uint8_t(signature);
        // Hourly blanks read hourly archives and Monthly blanks read monthly ones; every other
        // type falls to daily. Columns added after this call use this kind.
        kind_ = type == ReportType::Hourly ? ArchiveKind::Hourly
              : type == ReportType::Monthly ? ArchiveKind::Monthly
                                            : ArchiveKind::Daily;
        return b;
    }

    void column(ReportBlank& b, const char* name, uint8_t code, int decimals, uint8_t total, uint8_t operation = 0,
                uint8_t operandCode = 0)
    {
        BlankColumn& c = b.columns[b.columnCount++];
        c.name = name;
        c.decimals = uint8_t(decimals);
        c.totalKind = total;
        c.operation = operation;
        c.archive = uint8_t(archive(kind_, code));
        // The operand archive is looked up only when an operation is set, so a column with
        // operandCode 0 and no operation never adds an error.
        c.operand = operation ? uint8_t(archive(kind_, operandCode)) : 0;
    }

private:
    const sim::Archives& archives_;
    std::string& error_;
    ArchiveKind kind_ = ArchiveKind::Daily;
};

} // namespace

bool makeDemoBlanks(const sim::Archives& archives, BlankList& out, std::string& error)
{
    // Both outputs start empty, so neither blanks nor a message from an earlier call are carried
    // into this result.
    out.clear();
    error.clear();
    Builder k(archives, error);

    // An hour's mean flow in t/h and mean heat power in Gcal/h are what the hour delivered.
    auto hourly = k.blank("Часовой отчет за сутки", ReportType::Hourly, 2, 2);
    k.column(*hourly, "Т подачи, °С", kSupplyT, 2, kMean);
    k.column(*hourly, "Т обратки, °С", kReturnT, 2, kMean);
    k.column(*hourly, "Давление подачи, МПа", kSupplyP, 3, kMean);
    k.column(*hourly, "Расход подачи, т", kSupplyFlow, 2, kSum);
    k.column(*hourly, "Тепловая энергия, Гкал", kPower, 3, kSum);
    k.column(*hourly, "Время наработки, ч", kRunHours, 2, kIncrements);
    out.append(std::move(hourly));

    // A day's figures: means of temperatures, pressures and flows, the make-up as the supply's
    // flow less the return's, and what the counters added.
    auto daily = k.blank("Суточный отчет за месяц", ReportType::Daily, 1, 2);
    k.column(*daily, "Температура, °С", kSupplyT, 2, kMean);
    k.column(*daily, "Давление, МПа", kSupplyP, 3, kMean);
    k.column(*daily, "Расход, т/ч", kSupplyFlow, 2, kMean);
    k.column(*daily, "Температура, °С", kReturnT, 2, kMean);
    k.column(*daily, "Давление, МПа", kReturnP, 3, kMean);
    k.column(*daily, "Расход, т/ч", kReturnFlow, 2, kMean);
    // Make-up reads the supply flow archive and subtracts the return flow archive from it, both
    // daily.
    k.column(*daily, "Подпитка, т/ч", kSupplyFlow, 3, kMean, uint8_t(ColumnOperation::Subtract), kReturnFlow);
    k.column(*daily, "Масса, т", kMass, 1, kIncrements);
    k.column(*daily, "Тепловая энергия, Гкал", kHeat, 0, kIncrements);
    k.column(*daily, "Время наработки, ч", kRunHours, 2, kIncrements);
    // Supply columns come first and return columns next, so each heading spans one unbroken run of
    // columns.
    daily->groups[0] = {"Подающий трубопровод", 1, 3};
    daily->groups[1] = {"Обратный трубопровод", 4, 6};
    daily->groupCount = 2;
    out.append(std::move(daily));

    auto monthly = k.blank("Месячный отчет за год", ReportType::Monthly, 4, 2);
    k.column(*monthly, "Тепловая энергия, Гкал", kHeat, 0, kIncrements);
    k.column(*monthly, "Масса теплоносителя, т", kMass, 1, kIncrements);
    k.column(*monthly, "Т подачи средняя, °С", kSupplyT, 2, kMean);
    k.column(*monthly, "Т обратки средняя, °С", kReturnT, 2, kMean);
    k.column(*monthly, "Время наработки, ч", kRunHours, 1, kIncrements);
    k.column(*monthly, "Показания теплосчетчика, Гкал", kHeat, 0, kLast);
    out.append(std::move(monthly));
    // All three blanks are appended even when a lookup failed; only the result and the message
    // tell the caller that a column points at archive 0.
    return error.empty();
}

} // namespace kv
