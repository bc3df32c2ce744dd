/*
 * Converts telecontrol commands to and from their fixed 146-byte file records, reads and writes
 * the whole command file, and holds the editor's range rules. Loading decodes each complete record
 * and then normalises it, so the list holds only values within the widest ranges. tuRanges
 * supplies both the widest ranges (model 0) used for normalising and the per-model limits checked
 * by fitsModel and saveTuForm.
 */
#include "telecontrol/Telecontrol.h"

#include <algorithm>

#include "text/Cp1251.h"
#include "text/Files.h"
#include "text/ShortString.h"

namespace kv {

std::string encodeCommand(const Tu_CL& c)
{
    // The record starts zero-filled, so bytes never written here (49 and 145) stay zero.
    std::string out(kTuRecordSize, '\0');
    auto* b = reinterpret_cast<uint8_t*>(out.data());
    text::writeShortString({b, 41}, kTuNameChars, c.name);
    b[41] = c.restore;
    b[42] = c.feedback;
    b[43] = c.controlBit;
    b[44] = c.controlValue;
    b[45] = c.outputModule;
    b[46] = c.feedbackBit;
    b[47] = c.feedbackValue;
    b[48] = c.inputModule;
    // Little-endian: a wait of 300 puts 0x2C at byte 50 and 0x01 at byte 51.
    b[50] = uint8_t(c.waitTime & 0xFF);
    b[51] = uint8_t(c.waitTime >> 8);
    text::writeShortString({b + 52, 31}, kTuTextChars, c.cannotText);
    text::writeShortString({b + 83, 31}, kTuTextChars, c.successText);
    text::writeShortString({b + 114, 31}, kTuTextChars, c.failureText);
    return out;
}

Tu_CL decodeCommand(std::span<const uint8_t> r)
{
    Tu_CL c;
    // A short record yields a default command: zero flags and numbers, and empty texts.
    if (r.size() < kTuRecordSize)
        return c;
    c.name = text::readShortString(r.subspan(0, 41), kTuNameChars);
    c.restore = r[41];
    c.feedback = r[42];
    c.controlBit = r[43];
    c.controlValue = r[44];
    c.outputModule = r[45];
    c.feedbackBit = r[46];
    c.feedbackValue = r[47];
    c.inputModule = r[48];
    c.waitTime = uint16_t(r[50] | r[51] << 8);
    c.cannotText = text::readShortString(r.subspan(52, 31), kTuTextChars);
    c.successText = text::readShortString(r.subspan(83, 31), kTuTextChars);
    c.failureText = text::readShortString(r.subspan(114, 31), kTuTextChars);
    return c;
}

void normaliseCommand(Tu_CL& c)
{
    // Model 0 takes the default ranges, control 0..127 and feedback 0..63, which no other model
    // exceeds.
    const TuRanges widest = tuRanges(0);
    auto bit = [](uint8_t v) { return uint8_t(v ? 1 : 0); };
    c.restore = bit(c.restore);
    c.feedback = bit(c.feedback);
    c.controlValue = bit(c.controlValue);
    c.feedbackValue = bit(c.feedbackValue);
    c.outputModule = std::min<uint8_t>(c.outputModule, 3);
    c.inputModule = std::min<uint8_t>(c.inputModule, 3);
    // A damaged control bit of 200 becomes 127, and a wait of 300 becomes 200.
    c.controlBit = uint8_t(std::min<int>(c.controlBit, widest.controlMax));
    c.feedbackBit = uint8_t(std::min<int>(c.feedbackBit, widest.feedbackMax));
    c.waitTime = uint16_t(std::min<int>(c.waitTime, kMaxTuWait));
}

bool fitsModel(const Tu_CL& c, int model)
{
    const TuRanges r = tuRanges(model);
    // The feedback bit counts only when feedback is on, so on model 1 a command with feedback bit
    // 40 and feedback off still fits.
    return c.controlBit <= r.controlMax && (!c.feedback || c.feedbackBit <= r.feedbackMax);
}

void TelecontrolCommands::load(const std::string& path)
{
    list.clear();
    std::string bytes;
    if (!text::readFileBytes(path, bytes))
        return;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    // Only complete records are read: a 300-byte file gives two commands, and its last 8 bytes are
    // ignored.
    for (std::size_t at = 0; at + kTuRecordSize <= bytes.size(); at += kTuRecordSize) {
        list.push_back(decodeCommand({b + at, kTuRecordSize}));
        normaliseCommand(list.back());
    }
}

bool TelecontrolCommands::save(const std::string& path, std::string* error) const
{
    std::string bytes;
    for (const Tu_CL& c : list)
        bytes += encodeCommand(c);
    return text::writeFileAtomic(path, bytes, error);
}

TuRanges tuRanges(int model)
{
    switch (model) {
    case 1:
        return {7, 7, false};
    case 2:
    case 3:
        return {63, 63, true};
    default:
        return {127, 63, false};
    }
}

int wrapField(int value, int max)
{
    // Guards the span: a max of -1 would make the span 0, and the modulo would divide by zero.
    if (max < 0)
        return 0;
    const int span = max + 1;
    // Adding span turns negative remainders positive: with max 7, a value of -1 gives 7 and a
    // value of 8 gives 0.
    return ((value % span) + span) % span;
}

TuFocus saveTuForm(const Tu_CL& form, int model, Tu_CL& target)
{
    auto blank = [](const std::string& s) { return s.empty(); };
    // The checks run in this order, so the first missing field is the one focused; the three texts
    // are required only when feedback is on.
    if (form.name.empty())
        return TuFocus::Name;
    if (form.feedback) {
        if (blank(form.cannotText))
            return TuFocus::CannotText;
        if (blank(form.successText))
            return TuFocus::SuccessText;
        if (blank(form.failureText))
            return TuFocus::FailureText;
    }
    const TuRanges r = tuRanges(model);
    target.name = text::leftChars(form.name, kTuNameChars);
    target.restore = form.restore ? 1 : 0;
    target.feedback = form.feedback ? 1 : 0;
    target.controlBit = uint8_t(std::clamp<int>(form.controlBit, 0, r.controlMax));
    target.controlValue = form.controlValue ? 1 : 0;
    target.feedbackBit = uint8_t(std::clamp<int>(form.feedbackBit, 0, r.feedbackMax));
    target.feedbackValue = form.feedbackValue ? 1 : 0;
    // On models without modules, the target keeps its own module values.
    if (r.modules) {
        target.outputModule = uint8_t(std::min<int>(form.outputModule, 3));
        target.inputModule = uint8_t(std::min<int>(form.inputModule, 3));
    }
    target.waitTime = uint16_t(std::min<int>(form.waitTime, kMaxTuWait));
    target.cannotText = text::leftChars(form.cannotText, kTuTextChars);
    target.successText = text::leftChars(form.successText, kTuTextChars);
    target.failureText = text::leftChars(form.failureText, kTuTextChars);
    return TuFocus::None;
}

} // namespace kv
