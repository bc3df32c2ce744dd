/*
 * Fills one kind's descriptor table from the controller, one archive at a time. read takes copies
 * of the table and the interval names. readInto then presets slots 0..count-1 as simple floating
 * archives and asks for each archive's two-byte descriptor through readPair. decode turns that
 * pair into the slot: it links a continuation into its head's slot, and for a head, simple or
 * extended archive it reads the value format. For interval archives the names are read first,
 * since decode copies them into the slots; countDescriptors tallies the filled table afterwards.
 */
#include "archives/DescriptorReader.h"

#include <algorithm>

#include "base/EventPump.h"
#include "base/Operator.h"
#include "protocol/Commands.h"
#include "protocol/Exchange.h"
#include "text/Cp1251.h"

namespace kv {

// Every name starts as its default, so a store never read from the controller still names all 13
// interval archives.
ArchiveDescriptorStore::ArchiveDescriptorStore()
{
    for (int j = 0; j < kIntervalNameCount; ++j)
        intervalNames[std::size_t(j)] = defaultIntervalName(j);
}

std::string defaultIntervalName(int n) { return "Архив " + std::to_string(n); }

const char* pluralGenitive(ArchiveKind k)
{
    static const char* const t[] = {"часовых", "суточных", "месячных", "интервалов"};
    // The clamp keeps a kind outside 0..3 on the nearest entry instead of indexing past the table.
    return t[std::clamp(int(k), 0, 3)];
}

const char* singularGenitive(ArchiveKind k)
{
    static const char* const t[] = {"часового", "суточного", "месячного", ""};
    return t[std::clamp(int(k), 0, 3)];
}

std::string convertControllerName(const uint8_t* field, std::size_t size)
{
    // Trailing blanks are dropped first, so a field of blanks only comes back empty; e.g. "AB"
    // followed by 14 blanks gives "AB".
    std::size_t len = size;
    while (len > 0 && field[len - 1] == ' ')
        --len;
    // The controller's display has its own code page: the Latin characters it shares with
    // ours stay, a few Cyrillic letters sit at codes of their own, and two letters are drawn
    // as a pair with the vertical bar.
    std::string out;
    for (std::size_t i = 0; i < len; ++i) {
        const uint8_t b = field[i];
        // 'b' or 0x06 followed by '|' makes one letter and uses up both bytes; a 0x06 without the
        // bar goes on to the switch below.
        if ((b == 'b' || b == 0x06) && i + 1 < len && field[i + 1] == '|') {
            out += b == 'b' ? "Ы" : "ы";
            ++i;
            continue;
        }
        const char* s = nullptr;
        switch (b) {
        case 0x00: s = "г"; break;
        case 0x01: s = "з"; break;
        case 0x02: s = "л"; break;
        case 0x03: s = "н"; break;
        case 0x04: s = "т"; break;
        case 0x05: s = "щ"; break;
        case 0x06: s = "ь"; break;
        case 0x07: s = "я"; break;
        case 0xAE: s = "э"; break;
        case 0xBF: s = "У"; break;
        case 0xD1: s = "ч"; break;
        case 0xD6: s = "Э"; break;
        case 0xE5: s = "б"; break;
        case 0xEC: s = "ф"; break;
        case 0xF5: s = "й"; break;
        case 0xF9: s = "ц"; break;
        case 0xE2: s = "в"; break;   // the same letter in both code pages
        default: break;
        }
        // A byte not in the table keeps its ASCII meaning only inside 0x20..0x7D, leaving out
        // backslash, backtick and bar; any other byte becomes a blank, so each byte or pair gives
        // exactly one character.
        if (s) {
            out += s;
        } else if (b >= 0x20 && b <= 0x7D && b != '\\' && b != '`' && b != '|') {
            out += char(b);
        } else {
            out += ' ';
        }
    }
    return out;
}

ExchangeResult DescriptorReader::readPair(uint8_t high, uint8_t low, uint8_t& b0, uint8_t& b1)
{
    std::array<uint8_t, 2> reply{};
    const ExchangeResult r = ctx_.commands->readAddress(*ctx_.port, ctx_.channelType,
                                                        uint16_t(high << 8 | low), reply);
    // A failed exchange returns its result and leaves b0 and b1 as the caller set them.
    if (r != 0)
        return r;
    // On CAN-BUS the controller sends two-byte cells low byte first.
    const bool can = ctx_.channelType == 11 || ctx_.channelType == 12;
    b0 = can ? reply[1] : reply[0];
    b1 = can ? reply[0] : reply[1];
    return 0;
}

void DescriptorReader::readIntervalNames()
{
    auto& names = store_.intervalNames;
    const bool can = ctx_.channelType == 11 || ctx_.channelType == 12;
    // On CAN-BUS, or when the open password is refused, nothing is read and all 13 names go back
    // to their defaults; with no check set the names are read.
    if (can || (ctx_.openPasswordCheck && ctx_.openPasswordCheck() == -1)) {
        for (int j = 0; j < kIntervalNameCount; ++j)
            names[std::size_t(j)] = defaultIntervalName(j);
        return;
    }
    // There are four 64-byte replies of four 16-byte names each, and the request's third byte
    // steps by 0x40 per reply; with 13 names the last reply gives only name 12.
    for (int i = 0; i < 4; ++i) {
        const std::array<uint8_t, 4> body{0x03, 0x8F, uint8_t(i * 0x40), 0xF8};
        std::array<uint8_t, 64> reply{};
        // A failed exchange ends the name read: names already taken stay, and later ones keep what
        // they held before.
        if (ctx_.engine->transact(*ctx_.port, body, reply, ctx_.channelType, 64) != 0)
            return;
        for (int j = 4 * i; j < std::min(4 * i + 4, kIntervalNameCount); ++j) {
            std::string name = convertControllerName(reply.data() + 16 * (j - 4 * i), 16);
            // leftChars caps the name at 17 characters. A field of blanks converts to an empty
            // text and so gets the default name.
            name = text::leftChars(name, 17);
            if (name.empty() || name == std::string(16, ' '))
                name = defaultIntervalName(j);
            names[std::size_t(j)] = name;
        }
    }
}

void DescriptorReader::decode(ArchiveKind kind, int n, int count, uint8_t b0, uint8_t b1)
{
    ArchiveDescriptorTable& t = store_.table(kind);
    uint8_t* s = t.slot(n);
    if (b0 == 0xFF) {
        s[0] = kNotDescribed;
        return;
    }
    // Interval slots of models past index 1 take the names read from the controller; a slot number
    // past the 13 names gets a default one.
    if (kind == ArchiveKind::Interval && ctx_.modelIndex > 1)
        t.setName(n, n < kIntervalNameCount ? store_.intervalNames[std::size_t(n)] : defaultIntervalName(n));
    // The range 0x80..0x8F marks an extended archive, stored as 0xFF in byte 8, whose bit 7 is
    // what extended() tests.
    const bool isExtended = b0 >= 0x80 && b0 <= 0x8F;
    if (b0 == 0x00 || isExtended) {
        if (isExtended)
            s[8] = 0xFF;
        // Only a second byte of 0x40 leads to the format read. Its address high byte is the
        // archive number for interval archives and 0x40 + n otherwise, with the kind in the low
        // byte. A failed read keeps the floating preset, and the slot becomes integer only when
        // the catalog reports that format.
        if (b1 == 0x40) {
            const uint8_t high = kind == ArchiveKind::Interval ? uint8_t(n) : uint8_t(0x40 + n);
            const uint8_t low = kind == ArchiveKind::Interval ? 0x2E : uint8_t(0x33 + int(kind));
            uint8_t c0 = 0, c1 = 0;
            if (readPair(high, low, c0, c1) == 0) {
                const auto f = ctx_.formatOf ? ctx_.formatOf(c0, c1) : std::nullopt;
                s[9] = f && *f == kFormatInteger ? kFormatInteger : kFormatFloating;
            }
        } else if (b0 == 0x00) {
            // A zero first byte without 0x40 means not described; an extended slot keeps its flag
            // and the floating preset.
            s[0] = kNotDescribed;
        }
        return;
    }
    if (b0 >= 0x10 && b0 <= 0x7F) {
        // A continuation names its head; a head outside the controller's archives (or one
        // that is itself extended) cannot carry it, and the reply describes nothing usable.
        const int h = b1;
        if (h >= count || h >= kDescriptorSlots || h == n || t.extended(h)) {
            s[0] = kNotDescribed;
            return;
        }
        uint8_t* hs = t.slot(h);
        // The level is the first byte's high nibble, 1..7. E.g. b0 0x23 with b1 5 makes archive n
        // level 2 of head 5 and raises the head's continuation count by one, never past 7.
        const int level = b0 / 16;
        if ((hs[8] & 0x07) < 7)
            hs[8] = uint8_t(hs[8] + 1);
        hs[level] = uint8_t(n);
        s[0] = uint8_t(h);
    }
    // Any other first byte: a simple archive of floating values (the preset).
}

DescriptorReader::Outcome DescriptorReader::read(ArchiveKind kind, int count)
{
    // A read that does not complete leaves the table (and the interval names) as they were:
    // a half-read table would pass for the controller's, and saved it would lose the good one.
    ArchiveDescriptorTable& t = store_.table(kind);
    // Restoring these copies on Failed or PortFailed undoes both the presets and the slots decoded
    // so far.
    const ArchiveDescriptorTable tableBefore = t;
    const auto namesBefore = store_.intervalNames;
    const Outcome outcome = readInto(kind, count);
    if (outcome != Outcome::Done) {
        t = tableBefore;
        store_.intervalNames = namesBefore;
    }
    return outcome;
}

DescriptorReader::Outcome DescriptorReader::readInto(ArchiveKind kind, int count)
{
    // Slots at and past count keep their earlier contents.
    count = std::clamp(count, 0, kDescriptorSlots);
    if (kind == ArchiveKind::Interval)
        readIntervalNames();
    ArchiveDescriptorTable& t = store_.table(kind);
    for (int n = 0; n < count; ++n) {
        uint8_t* s = t.slot(n);
        // Each slot is preset as its own head with no continuations, floating values and a name of
        // 35 blanks, so any slot decode leaves alone reads as a simple floating archive.
        s[0] = uint8_t(n);
        s[8] = 0;
        s[9] = kFormatFloating;
        t.setName(n, std::string(35, ' '));
    }
    for (int n = 0; n < count;) {
        // E.g. archive 5's descriptor is at 0x45/0x0B for daily archives and at 0x05/0x2D for
        // interval archives; n advances only after a decode, so continue repeats the same address.
        const uint8_t high = kind == ArchiveKind::Interval ? uint8_t(n) : uint8_t(0x40 + n);
        const uint8_t low = kind == ArchiveKind::Interval ? 0x2D : uint8_t(0x0A + int(kind));
        uint8_t b0 = 0, b1 = 0;
        const ExchangeResult r = readPair(high, low, b0, b1);
        // Result 8 counts as a port failure: it shows its message and ends the read without asking
        // the operator.
        if (r == 8) {
            ctx_.op->message(MessageKind::Error, "***** Системная ошибка работы с портом ");
            return Outcome::PortFailed;
        }
        // A read the operator stopped (its window closed) is not offered again.
        if (r == xr::Cancelled)
            return Outcome::Failed;
        if (r > 0) {
            const std::string what = kind == ArchiveKind::Interval
                ? "Чтение архива интервалов " + std::to_string(n) + "   " + exchangeMessage(r)
                : "Чтение " + std::string(singularGenitive(kind)) + " архива " + std::to_string(n) + "   "
                      + exchangeMessage(r);
            if (!ctx_.op->askYesNo(what + "\rПродолжить ?"))
                return Outcome::Failed;
            continue;
        }
        decode(kind, n, count, b0, b1);
        // Progress is the whole per cent of archives done; with count 48, archive 23 gives 50.
        // count is at least 1 inside the loop.
        if (ctx_.progress)
            ctx_.progress((n + 1) * 100 / count);
        ++n;
        if (ctx_.pump)
            ctx_.pump->processEvents();
    }
    return Outcome::Done;
}

// Counts only slots that are their own head. Extended ones count as extended and never as linked,
// and a head with continuations counts as linked. The function also writes the head's format into
// each continuation slot below 64, so it changes the table.
DescriptorCounts countDescriptors(ArchiveDescriptorTable& t, int count)
{
    DescriptorCounts c;
    count = std::clamp(count, 0, kDescriptorSlots);
    for (int n = 0; n < count; ++n) {
        if (t.head(n) != n)
            continue;
        ++c.described;
        if (t.extended(n)) {
            ++c.extended;
            continue;
        }
        const int k = t.continuationCount(n);
        if (k > 0)
            ++c.linked;
        for (int level = 1; level <= k; ++level) {
            const int m = t.continuation(n, level);
            if (m < kDescriptorSlots)
                t.slot(m)[9] = t.format(n);
        }
    }
    return c;
}

} // namespace kv
