/*
 * Checks how decodeFailures turns the set bits of one area of a FailureEntry into lines from
 * Error.txt texts, the message shown when a text is missing, the keys failureKey builds, and how
 * FailureStore lays a record's areas and stamp out in an entry. The parameterised cases each give
 * the texts, the place of the bits and the expected lines and message count, and a
 * ScriptedOperator records the messages shown.
 */
#include <gtest/gtest.h>

#include "ScriptedOperator.h"
#include "online/FailureTexts.h"

using namespace kv;

namespace {

struct DecodeCase {
    const char* what;
    std::vector<std::string> texts;   // lines of Error.txt
    // area 0 is the accumulated area and 1 the current one, as FailureStore lays them out.
    int area, group, model;
    std::vector<std::pair<int, uint8_t>> bits;   // area byte, mask
    std::vector<std::string> lines;             // the decoder's lines
    int missing = 0;                             // message boxes shown
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesOneLinePerSetBit)
{
    const DecodeCase& c = GetParam();
    FailureEntry e{};
    for (auto [byte, mask] : c.bits)
        e[std::size_t(c.area * 48 + byte)] |= mask;
    test::ScriptedOperator op;   // records the missing-text boxes; their wording is tested below
    // The fifth argument chooses the placeholder line for a missing text; with false the line is
    // left empty, as the test further down shows.
    const auto lines = decodeFailures(e, c.area, c.group, c.model, true, c.texts, op);
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(int(op.messages.size()), c.missing) << c.what;
}

const std::vector<std::string> kSensors{"2200=Обрыв цепи датчика ,9"};

// Worked example of the first case: "2200=Обрыв цепи датчика ,9" gives start number 9, and mask
// 0x09 sets bits 0 and 3, so the lines count 9 + 0 and 9 + 3; in the second case bit 7 gives 9 + 7
// = 16. A key is matched exactly, spaces included, and a key with no text gives the placeholder
// and one message.
INSTANTIATE_TEST_SUITE_P(
    Failures, Decode,
    ::testing::Values(
        DecodeCase{"sensor byte 20 of model 2 counts from its start number", kSensors, 0, 2, 2,
                   {{20, 0x09}}, {"Обрыв цепи датчика 9", "Обрыв цепи датчика 12"}},
        DecodeCase{"the current area is read in the same way", kSensors, 1, 2, 2, {{20, 0x80}},
                   {"Обрыв цепи датчика 16"}},
        DecodeCase{"bit 5 of byte 3 of model 1 is key 1035", {"1034=нет", "1035=Отказ клавиатуры"}, 0, 0, 1,
                   {{3, 0x20}}, {"Отказ клавиатуры"}},
        DecodeCase{"pipeline byte 7 comes before byte 6", {"0060=Трубопровод 8", "0070=Трубопровод 0"}, 0, 1, 0,
                   {{6, 0x01}, {7, 0x01}}, {"Трубопровод 0", "Трубопровод 8"}},
        DecodeCase{"the first of two lines with one key counts", {"0000=первый", "0000=второй"}, 0, 0, 0,
                   {{0, 0x01}}, {"первый"}},
        DecodeCase{"keys are not trimmed", {" 0000=с пробелом", "0000 =с пробелом"}, 0, 0, 0, {{0, 0x01}},
                   {"отказ <0000>"}, 1},
        DecodeCase{"an empty text counts as missing", {"0000="}, 0, 0, 0, {{0, 0x01}}, {"отказ <0000>"}, 1},
        DecodeCase{"a text may hold further equals signs", {"0001=a=b"}, 0, 0, 0, {{0, 0x02}}, {"a=b"}},
        DecodeCase{"a sensor text without a comma serves all bits", {"0170=Датчик давления"}, 0, 2, 0,
                   {{17, 0x03}}, {"Датчик давления", "Датчик давления"}},
        DecodeCase{"a comma without digits starts at 0", {"0170=Датчик ,"}, 0, 2, 0, {{17, 0x04}},
                   {"Датчик 2"}},
        DecodeCase{"other characters after the comma are skipped", {"0170=Датчик ,x1 y2,3"}, 0, 2, 0,
                   {{17, 0x01}}, {"Датчик 123"}},
        DecodeCase{"bytes 8..15 belong to no group", {"0080=x", "0 80=x"}, 0, 2, 0, {{8, 0xFF}}, {}},
        DecodeCase{"block texts keep their commas", {"0000=Отказ, см. журнал"}, 0, 0, 0, {{0, 0x01}},
                   {"Отказ, см. журнал"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FailureTexts, MissingTextMessageNamesSectionByteAndBit)
{
    // The arguments are model, byte and bit, as the call at 322 shows; \r separates the lines of
    // the message box.
    EXPECT_EQ(missingFailureTextMessage(1, 3, 5),
              "В файле Error.Txt отсутствует описание отказа\rиз секции Z10MIN раздел \"отказы модулей\" "
              "(байт 3 разряд 5)\rДобавьте описание данного отказа в Error.txt\r(см. \"Help\" на программу КВАРНИК)");
    EXPECT_NE(missingFailureTextMessage(0, 20, 0).find("раздел \"отказы датчиков\" (байт 20 разряд 0)"),
              std::string::npos);
}

TEST(FailureTexts, MissingTextWithoutPlaceholderGivesEmptyLine)
{
    FailureEntry e{};
    // Bit 0 of byte 7 of area 1.
    e[48 + 7] = 0x01;
    test::ScriptedOperator op;
    op.expectMessage(missingFailureTextMessage(3, 7, 0));
    // Without placeholder the missing text still yields one line per set bit, only empty.
    EXPECT_EQ(decodeFailures(e, 1, 1, 3, false, {}, op), std::vector<std::string>{""});
    // No problem recorded means the expected message came exactly as scripted.
    EXPECT_TRUE(op.problems().empty());
}

TEST(FailureTexts, KeysOfBothForms)
{
    // Each key ends with the byte as two digits and one more digit: the bit in 1035 and 3067, a 0
    // in both keys made with first argument 2.
    EXPECT_EQ(failureKey(2, 2, 20, 3), "2200");
    EXPECT_EQ(failureKey(2, 0, 47, 7), "0470");
    EXPECT_EQ(failureKey(0, 1, 3, 5), "1035");
    EXPECT_EQ(failureKey(1, 3, 6, 7), "3067");
}

TEST(FailureStore, KeepsAreasAndStampOfARecord)
{
    // A 128-byte record whose byte i holds i, so each stored value shows where it came from.
    std::array<uint8_t, 128> r{};
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = uint8_t(i);
    FailureStore s;
    // Entry bytes 0..47 come from record bytes 0..47, 48..95 from 56..103, and 96..99 from the
    // stamp at 48..51.
    s.store(3, r);
    const FailureEntry& e = s.entry(3);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[47], 47);
    EXPECT_EQ(e[48], 56) << "the current area follows the accumulated one";
    EXPECT_EQ(e[95], 103);
    EXPECT_EQ(e[96], 48) << "the stamp comes last";
    EXPECT_EQ(e[99], 51);
    // The stamp bytes 48..51 are 0x30..0x33, which the period text shows as hex.
    EXPECT_EQ(failurePeriodText(e), "30:31  32.33");
    // Index 8 is past the last entry and a 50-byte record is too short, so neither call stores
    // anything and entry 0 stays zero.
    s.store(8, r);   // no ninth entry: nothing else changes
    s.store(0, std::span<const uint8_t>(r.data(), 50));
    EXPECT_EQ(s.entry(0), FailureEntry{});
}

TEST(FailureStore, PeriodTextIsUpperCaseHex)
{
    FailureEntry e{};
    // Each stamp byte becomes two upper-case hex digits.
    e[96] = 0x0A;
    e[97] = 0xFF;
    e[98] = 0x31;
    e[99] = 0x12;
    EXPECT_EQ(failurePeriodText(e), "0A:FF  31.12");
}

} // namespace
