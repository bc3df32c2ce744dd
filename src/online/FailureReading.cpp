/*
 * Reads the controller's failure records into the shared failure store and turns them into text
 * for the failure window. read() fetches either the single current record (page mode) or walks the
 * history pointer through the history records (stack mode). It leaves level_, text_, result_ and
 * levelPanel_ for the window, and the other methods decode, step through or export what it stored.
 * On CAN channels the adapter is switched to read mode before the exchange and back to normal
 * after it. A level_ of -1 means there is nothing to show.
 */
#include "online/FailureReading.h"

#include <array>

#include "protocol/LineControl.h"

namespace kv {

namespace {

// Each record has two addresses: a three-byte parameter code on other channels and a 16-bit
// address on CAN, built from the same first two bytes.
constexpr ParamCode kCurrentRecordCode{0x40, 0x32, 0x00};
constexpr ParamCode kHistoryPointerCode{0x40, 0x14, 0x00};
constexpr uint16_t kCurrentRecordAddress = 0x4032;
constexpr uint16_t kHistoryPointerAddress = 0x4014;
// A history slot p is read as code {0x40, 0x46, p}, or on CAN as address (0x40 + p) << 8 | 0x46.
// For example, p = 3 gives 0x4346.
constexpr uint8_t kHistoryNumber = 0x46;
constexpr uint8_t kCanReadMode = 2;
constexpr uint8_t kCanNormalMode = 0;

// Channel types 11 and 12 use the CAN address form and the adapter mode switch.
bool isCan(int type) { return type == 11 || type == 12; }

} // namespace

FailureReading::FailureReading(OnlineParts parts) : ws_(parts.link), failures_(parts.failures) {}

void FailureReading::setMode(FailureMode mode, int preselectedPage)
{
    mode_ = mode;
    // Pages 0 to 2 are kept, and anything else becomes -1. For example, 5 gives -1.
    preselected_ = preselectedPage >= 0 && preselectedPage <= 2 ? preselectedPage : -1;
}

void FailureReading::read(const Progress& progress)
{
    // Resetting first means an early return never leaves an earlier read's text or result.
    text_.clear();
    levelPanel_ = false;
    result_ = 0;
    // The lease is held until read() returns.
    const PortHolder::Lease held = ws_.holdLine();   // the port stays while the read lets messages through
    SerialPort* port = ws_.port();
    const int type = ws_.settings().channelType;
    if (!port) {
        result_ = xr::WriteFailed;
        text_ = exchangeMessage(result_);
        level_ = -1;
        return;
    }

    // The CAN adapter is put into its read mode first; when it will not go, nothing is read
    // and nothing is said: the window shows empty lists.
    if (type == 7)
        selectSwitchChannel(*port, ws_.clock(), ws_.settings().multNumb);
    // A refused mode switch returns with result_ 0 and text_ empty, and the adapter is not
    // switched back.
    if (isCan(type) && ws_.canLink().control(*port, type, kCanReadMode) != 0) {
        level_ = -1;
        return;
    }

    if (mode_ == FailureMode::Page) {
        if (progress.start)
            progress.start(8);
        // Only the first 128 bytes are stored as the record.
        std::array<uint8_t, 130> buf{};
        ExchangeResult r;
        if (isCan(type))
            r = ws_.commands().readAddress(*port, type, kCurrentRecordAddress, std::span<uint8_t>(buf.data(), 128));
        else
            r = ws_.commands().readRaw(*port, type, kCurrentRecordCode, buf);
        if (progress.advance)
            progress.advance();
        result_ = r;
        // A positive result is an exchange error, reported as its message.
        if (r > 0) {
            text_ = exchangeMessage(r);
            level_ = -1;
        } else {
            level_ = 0;
            failures_.store.store(0, std::span<const uint8_t>(buf.data(), 128));
            text_ = kLastFailurePrefix + failurePeriodText(failures_.store.entry(0));
        }
    } else {
        if (progress.start)
            progress.start(1);
        std::array<uint8_t, 2> ptr{};
        ExchangeResult r;
        if (isCan(type))
            r = ws_.commands().readAddress(*port, type, kHistoryPointerAddress, ptr);
        else
            r = ws_.commands().readRaw(*port, type, kHistoryPointerCode, ptr);
        if (r == 0) {
            // The CAN reply carries the pointer in its second byte, while the others carry it in
            // the first.
            int p = isCan(type) ? ptr[1] : ptr[0];
            for (int k = 0; k < kFailureStoreEntries && r == 0; ++k) {
                level_ = k;
                // The pointer advances before each read, wrapping its low three bits from 7 to 0.
                // For example, a pointer of 5 reads slots 6, 7, 0, 1 and so on into store entries
                // 0, 1, 2, 3.
                p = (p & 7) == 7 ? 0 : (p & 7) + 1;
                std::array<uint8_t, 130> rec{};
                if (isCan(type))
                    r = ws_.commands().readAddress(*port, type, uint16_t((0x40 + p) << 8 | kHistoryNumber),
                                                   std::span<uint8_t>(rec.data(), 128));
                else
                    r = ws_.commands().readRaw(*port, type, ParamCode{0x40, kHistoryNumber, uint8_t(p)}, rec);
                // The walk stops at the first failed record, and the whole read is then reported
                // as failed.
                if (r != 0)
                    break;
                failures_.store.store(k, std::span<const uint8_t>(rec.data(), 128));
                if (progress.advance)
                    progress.advance();
                // On channels other than 0 there is a pause of speed + 1 milliseconds between
                // records.
                if (type != 0)
                    ws_.clock().sleepMs(ws_.settings().speed + 1);
            }
        }
        result_ = r;
        if (r == 0) {
            level_ = 0;
            // The level panel is offered only after a full stack read, so the operator can step
            // through the entries.
            levelPanel_ = true;
            text_ = kLastFailurePrefix + failurePeriodText(failures_.store.entry(0));
        } else {
            text_ = exchangeMessage(r);
            level_ = -1;
        }
    }

    // Reached only after the adapter accepted read mode; it runs after both modes, successful or
    // not.
    if (isCan(type))
        ws_.canLink().control(*port, type, kCanNormalMode);
}

std::vector<std::string> FailureReading::decode(int entry, int area, int group)
{
    return decodeFailures(failures_.store.entry(entry), area, group, ws_.modelIndex, true, failures_.texts,
                          ws_.op());
}

std::vector<std::string> FailureReading::listLines(int area, int group)
{
    // Nothing is listed until a read succeeds, or for a group outside 0 to 2; an empty decode
    // gives the single no-failures line, so the list is never empty.
    if (level_ < 0 || group < 0 || group > 2)
        return {};
    auto lines = decode(level_, area, group);
    if (lines.empty())
        lines.push_back(kNoFailuresLine);
    return lines;
}

void FailureReading::setLevel(int level)
{
    level_ = level;
    text_ = kLastFailurePrefix + failurePeriodText(failures_.store.entry(level_));
}

void FailureReading::levelDown()
{
    // Levels wrap over 0 to 7: down from 7 goes to 0, up from 0 goes to 7; at -1 nothing moves.
    if (level_ >= 0)
        setLevel(level_ == 7 ? 0 : level_ + 1);
}

void FailureReading::levelUp()
{
    if (level_ >= 0)
        setLevel(level_ == 0 ? 7 : level_ - 1);
}

bool FailureReading::saveAsTxt()
{
    return saveToDataLog(ws_.dataLog(), ws_.op(),
                         failureExport(failures_.store, mode_, ws_.modelIndex, failures_.texts, ws_.op()));
}

std::vector<std::pair<std::string, std::string>> failureExport(const FailureStore& store, FailureMode mode,
                                                               int model, const std::vector<std::string>& texts,
                                                               Operator& op)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Page mode exports only entry 0, and stack mode exports every store entry.
    const int last = mode == FailureMode::Page ? 0 : kFailureStoreEntries - 1;
    for (int k = 0; k <= last; ++k) {
        const FailureEntry& e = store.entry(k);
        // Each entry starts with a blank row, a title row and the date with its four stamp bytes
        // in hex.
        out.emplace_back(" ", "");
        out.emplace_back(mode == FailureMode::Page ? std::string("Страница отказов") : "Стек отказов " + std::to_string(k),
                         "");
        out.emplace_back("Дата отказа ", failurePeriodText(e) + " / " +
                                             failureHexBytes(std::span<const uint8_t>(e.data() + kFailureStampOffset, 4)));
        // Area 0 holds the accumulated failures and area 1 the current ones, each shown first as
        // hex bytes at offset area × kFailureAreaSize and then decoded for the three groups.
        for (int area = 0; area < 2; ++area) {
            out.emplace_back(area == 0 ? "Накопленные отказы" : "Текущие отказы",
                             failureHexBytes(std::span<const uint8_t>(e.data() + area * kFailureAreaSize, kFailureAreaSize)));
            for (int group = 0; group < 3; ++group) {
                const auto lines = decodeFailures(e, area, group, model, true, texts, op);
                if (lines.empty())
                    out.emplace_back(kNoFailuresLine, "");
                for (const auto& line : lines)
                    out.emplace_back(line, "");
            }
        }
    }
    return out;
}

} // namespace kv
