/*
 * Reads, writes and prints the controller's extremes through ControllerLink's command set, each
 * exchange taking a line lease from holdLine that it keeps until it returns. A descriptor's first
 * byte carries a kind in its top two bits and a number in its low six, and its second byte is a
 * parameter code whose name is looked up in the catalog's reference groups for display. Descriptor
 * reads and writes move these two bytes in swapped order on channel types 11 and 12. restartAll
 * asks the operator once, selects the switch channel once, then restarts each chosen extreme in
 * turn.
 */
#include "archives/Extremes.h"

#include <algorithm>
#include <cstdio>

#include "config/ParamCatalog.h"
#include "channels/ControllerLink.h"
#include "document/ReportTable.h"
#include "protocol/ControllerReal.h"
#include "protocol/LineControl.h"

namespace kv {

namespace {

// Parameter number bytes of the extreme requests; the extreme's own index n goes in the third byte
// of each ParamCode.
constexpr uint8_t kDescriptorNumber = 0x20;
constexpr uint8_t kMaxNumber = 0x21;
constexpr uint8_t kMinNumber = 0x22;
constexpr uint8_t kMaxMomentNumber = 0x23;
constexpr uint8_t kMinMomentNumber = 0x24;
constexpr uint8_t kRestartNumber = 0x25;
constexpr const char* kFailedCell = "...";

// Channel types 11 and 12 carry the two descriptor bytes in swapped order, both when read and when
// written.
bool isCan(int type) { return type == 11 || type == 12; }

std::string hex2(uint8_t b)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
}

// The name of the first entry of class `kind` with the number byte `number`, searched in the
// reference groups that begin with an entry of that class.
std::string referenceName(const ParamCatalog& catalog, uint8_t kind, uint8_t number)
{
    const auto& entries = catalog.entries();
    for (const ReferenceGroup& g : catalog.referenceGroups()) {
        // A group is searched only when its first entry has the wanted class, and entries of other
        // classes inside it are skipped. No match returns an empty name, so the row then ends
        // after the number.
        if (g.entries.empty() || entries[g.entries.front()].cls != kind)
            continue;
        for (std::size_t i : g.entries)
            if (entries[i].cls == kind && entries[i].code == number)
                return entries[i].name;
    }
    return {};
}

} // namespace

const std::array<std::string, 5> kExtremeColumns{"Параметр", "Максимум", "Момент  Max", "Минимум", "Момент  Min"};

std::string extremeRowText(const ExtremeDescriptor& d, const ParamCatalog& catalog)
{
    std::string row = hex2(d.b0) + "/" + hex2(d.b1) + "  ";
    if (!d.defined())
        return row;
    // The top two bits pick the kind: 0x80 is shown as "Тр", any other value as "Дт", and the low
    // six bits are the number. For 83/16 the kind is 0x80, the number 3, and the name is that of
    // the class-0x80 entry with code 0x16.
    const auto kind = uint8_t(d.b0 & 0xC0);
    const int number = d.b0 & 0x3F;
    row += (kind == 0x80 ? "Тр " : "Дт ") + std::to_string(number) + "  " + referenceName(catalog, kind, d.b1);
    return row;
}

std::string extremeNumberLabel(uint8_t groupClass)
{
    return groupClass == 0x80 ? "Номер трубопровода" : "Номер датчика";
}

std::string extremeNumberHint(uint8_t groupClass)
{
    return groupClass == 0x80 ? "Ввод номера трубопровода" : "Ввод номера датчика";
}

int extremeNumberMax(const ParamCatalogEntry& parameter)
{
    // The number shares its byte with the two kind bits: above 63 it would change the kind.
    return std::min<int>(parameter.maxIndex, 0x3F);
}

ExtremeDescriptor extremeDescriptorFor(const ParamCatalogEntry& parameter, int number)
{
    // Numbers outside 0..extremeNumberMax are clamped rather than refused: with class 0x80 and
    // maxIndex 100, an entered 70 becomes 63, giving b0 0xBF.
    const int n = std::clamp(number, 0, extremeNumberMax(parameter));
    return {uint8_t((parameter.cls & 0xC0) | n), parameter.code};
}

void fillExtremesTable(ReportTable& table, const std::vector<ExtremeRow>& rows)
{
    table.clear();
    table.title = kExtremesTitle;
    table.subtitle = "Дата составления отчета :";
    table.headingIndex = 0;
    table.signatureIndex = 0;
    // One table row per extreme, under the five headings of kExtremeColumns; cells are then set by
    // column index, then row index.
    table.setShape({kExtremeColumns.begin(), kExtremeColumns.end()}, int(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 5; ++c)
            table.setCell(c, int(r), rows[r][std::size_t(c)]);
}

ExtremesReading::ExtremesReading(ControllerLink& ws) : ws_(ws) {}

void ExtremesReading::selectChannel()
{
    if (ws_.settings().channelType == 7 && ws_.port())
        selectSwitchChannel(*ws_.port(), ws_.clock(), ws_.settings().multNumb);
}

ExchangeResult ExtremesReading::readDescriptor(int n, ExtremeDescriptor& d)
{
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    if (!port)
        return xr::WriteFailed;
    const int type = ws_.settings().channelType;
    std::array<uint8_t, 2> b{};
    const ExchangeResult r =
        ws_.commands().readRaw(*port, type, ParamCode{0x00, kDescriptorNumber, uint8_t(n)}, b);
    // Only a zero result assigns d; on a failed read it keeps its previous bytes.
    if (r == 0)
        d = isCan(type) ? ExtremeDescriptor{b[1], b[0]} : ExtremeDescriptor{b[0], b[1]};
    return r;
}

ExtremeRow ExtremesReading::readExtreme(int n, const ExtremeDescriptor& d, const Advance& advance)
{
    ExtremeRow row;
    // The first cell shows only the descriptor bytes, without the catalog name the check list
    // shows.
    row[0] = hex2(d.b0) + "/" + hex2(d.b1);
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    const int type = ws_.settings().channelType;
    const auto value = [&](uint8_t number) -> std::string {
        double v = 0;
        // A failed read or a missing port gives "...", while the controller's invalid-value marker
        // gives the indented "    ...", so the two can be told apart.
        if (!port || ws_.commands().readReal(*port, type, ParamCode{0x00, number, uint8_t(n)}, v) != 0)
            return kFailedCell;
        if (v == kInvalidValue)
            return "    ...";
        char buf[64];
        std::snprintf(buf, sizeof buf, "%10.3f", v);
        return buf;
    };
    const auto moment = [&](uint8_t number) -> std::string {
        std::array<uint8_t, 4> b{};
        if (!port || ws_.commands().readRaw(*port, type, ParamCode{0x00, number, uint8_t(n)}, b) != 0)
            return kFailedCell;
        // Each of the four moment bytes is printed as two hex digits, laid out as HH:HH  HH.HH.
        return hex2(b[0]) + ":" + hex2(b[1]) + "  " + hex2(b[2]) + "." + hex2(b[3]);
    };
    const uint8_t order[4] = {kMaxNumber, kMaxMomentNumber, kMinNumber, kMinMomentNumber};
    // Cells 1..4 are maximum, its moment, minimum, its moment: even steps read values, odd steps
    // moments. advance is called after each of the four reads, failed or not, so a progress count
    // of four per extreme always completes.
    for (int i = 0; i < 4; ++i) {
        row[std::size_t(i + 1)] = i % 2 == 0 ? value(order[i]) : moment(order[i]);
        if (advance)
            advance();
    }
    return row;
}

ExchangeResult ExtremesReading::restart(int n)
{
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    if (!port)
        return xr::WriteFailed;
    // Counting restarts by writing two zero bytes to the restart number of extreme n.
    const std::array<uint8_t, 2> value{0, 0};
    return ws_.commands().writeParam(*port, ws_.settings().channelType, ParamCode{0x00, kRestartNumber, uint8_t(n)},
                                     value, ValueKind::Plain);
}

std::string extremesRestartQuestion(std::size_t count)
{
    return "Отмечено экстремумов: " + std::to_string(count)
        + ".\rИх максимумы и минимумы будут сброшены.\rНачать отсчет заново ?";
}

ExtremesReading::RestartOutcome ExtremesReading::restartAll(const std::vector<int>& which, const Advance& done)
{
    RestartOutcome out;
    // An empty selection returns without asking; a declined question returns with confirmed false,
    // and nothing is sent in either case.
    if (which.empty() || !ws_.op().confirm(extremesRestartQuestion(which.size())))
        return out;
    out.confirmed = true;
    // The switch channel is selected once for the whole batch, not per extreme.
    selectChannel();
    for (int n : which) {
        // A failure does not stop the batch: later extremes are still sent, done is skipped for
        // the failed one, and last keeps only the latest failure code.
        if (const ExchangeResult r = restart(n); r == 0) {
            if (done)
                done();
        } else {
            out.last = r;
        }
    }
    return out;
}

ExchangeResult ExtremesReading::writeDescriptor(int n, const ExtremeDescriptor& d)
{
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    if (!port)
        return xr::WriteFailed;
    const int type = ws_.settings().channelType;
    // Bytes go out in the order readDescriptor expects them back, swapped on types 11 and 12.
    const std::array<uint8_t, 2> value = isCan(type) ? std::array<uint8_t, 2>{d.b1, d.b0}
                                                     : std::array<uint8_t, 2>{d.b0, d.b1};
    return ws_.commands().writeParam(*port, type, ParamCode{0x00, kDescriptorNumber, uint8_t(n)}, value,
                                     ValueKind::Plain);
}

} // namespace kv
