// The descriptor tables as files and as the descriptor window shows them, and the decoding of
// the controller's descriptor replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ScriptedOperator.h"
#include "TempFolder.h"
#include "archives/DescriptorReader.h"
#include "text/Files.h"

using namespace kv;

namespace {

class DescriptorFiles : public ::testing::Test {
protected:
    std::string path(const char* name) const { return (dir_ / name).string(); }
    const test::TempFolder dir_ = test::TempFolder::forTest("kv_descr");
};

TEST_F(DescriptorFiles, AShortFileIsIgnoredWholeAndAFullOneIsTaken)
{
    ArchiveDescriptorTable t;
    // Slot 2 is its own head with the integer format byte; saving writes the whole area, whatever
    // few slots are set.
    t.slot(2)[0] = 2;
    t.slot(2)[9] = kFormatInteger;
    t.setName(2, "Котел 1");
    ASSERT_TRUE(t.save(path("Ar_Int.Fil")));
    EXPECT_EQ(std::filesystem::file_size(path("Ar_Int.Fil")), kDescriptorAreaSize);

    ArchiveDescriptorTable back;
    ASSERT_TRUE(back.load(path("Ar_Int.Fil")));
    EXPECT_EQ(back.bytes(), t.bytes());
    EXPECT_EQ(back.name(2), "Котел 1");
    EXPECT_EQ(describeSlot(back, 2).format, "Тип формата: целый с удвоенной точностью");

    std::string bytes;
    ASSERT_TRUE(text::readFileBytes(path("Ar_Int.Fil"), bytes));
    bytes.pop_back();   // 5887 bytes
    ASSERT_TRUE(text::writeFileAtomic(path("Short.Fil"), bytes));
    // A file one byte short is refused whole, and the refused load leaves back with no slot
    // described, although it held t's slots before.
    EXPECT_FALSE(back.load(path("Short.Fil")));
    for (int n = 0; n < kDescriptorSlots; ++n)
        ASSERT_EQ(describeSlot(back, n).kind, "Архив не описан") << n;
    EXPECT_TRUE(back.empty());
    // A missing file also fails and leaves the table empty.
    EXPECT_FALSE(back.load(path("Missing.Fil")));
    EXPECT_TRUE(back.empty());
    // Block 1 counts for "nothing described" as well.
    back.bytes()[kDescriptorBlockSize] = 0;
    EXPECT_FALSE(back.empty());
}

TEST(DescriptorSlots, DescriptionsFollowTheSlotBytes)
{
    ArchiveDescriptorTable t;
    // Head 4 with continuations 5 and 9.
    t.slot(4)[0] = 4;
    t.slot(4)[1] = 5;
    t.slot(4)[2] = 9;
    t.slot(4)[8] = 2;
    t.slot(4)[9] = 8;
    t.slot(5)[0] = 4;
    t.slot(9)[0] = 4;
    // Extended whatever offsets 1..7 hold.
    t.slot(7)[0] = 7;
    t.slot(7)[1] = 3;
    t.slot(7)[8] = 0x80;
    t.slot(1)[0] = 1;
    t.slot(1)[9] = 2;

    struct Case {
        int n;
        const char *kind, *link, *format;
    } cases[] = {
        {4, "Головной  архив ", "Архивы продолжения :5, 9", "Тип формата: плавающий"},
        {5, "Архив продолжения уровень 1", "Головной архив    4", "Тип формата: целый с удвоенной точностью"},
        {9, "Архив продолжения уровень 2", "Головной архив    4", "Тип формата: целый с удвоенной точностью"},
        {7, "Расширенный архив ", "", "Тип формата: целый с удвоенной точностью"},
        {1, "Простой архив ", "", "Тип формата: целый с удвоенной точностью"},
        {0, "Архив не описан", "", ""},
    };
    for (const Case& c : cases) {
        const SlotDescription d = describeSlot(t, c.n);
        EXPECT_EQ(d.kind, c.kind) << c.n;
        EXPECT_EQ(d.link, c.link) << c.n;
        // Only the head and the undescribed slot are checked for format; continuations get the
        // head's format from the counting below.
        if (c.n == 4 || c.n == 0) {
            EXPECT_EQ(d.format, c.format) << c.n;
        }
    }
    // Counting gives continuations their head's format.
    const DescriptorCounts counts = countDescriptors(t, 32);
    EXPECT_EQ(counts.described, 3);
    EXPECT_EQ(counts.linked, 1);
    EXPECT_EQ(counts.extended, 1);
    EXPECT_EQ(t.format(5), 8);
    EXPECT_EQ(t.format(9), 8);
}

// Decoding without a line: the format read finds no port and keeps format 8.
class Decoding : public ::testing::Test {
protected:
    DescriptorReader reader() { return DescriptorReader(ctx_, store_); }
    ArchiveDescriptorTable& hourly() { return store_.table(ArchiveKind::Hourly); }
    // The first count slots become their own heads, with no flags and format 8.
    void preset(int count)
    {
        for (int n = 0; n < count; ++n) {
            hourly().slot(n)[0] = uint8_t(n);
            hourly().slot(n)[8] = 0;
            hourly().slot(n)[9] = 8;
        }
    }
    DescriptorReader::Context ctx_;
    ArchiveDescriptorStore store_;
};

TEST_F(Decoding, RepliesMakeContinuationsExtendedAndUndescribedArchives)
{
    preset(32);
    DescriptorReader r = reader();
    // Slot 9 becomes the level-2 continuation of head 3, which now lists it and counts one
    // continuation.
    r.decode(ArchiveKind::Hourly, 9, 32, 0x25, 3);     // level-2 continuation of 3
    EXPECT_EQ(hourly().head(9), 3);
    EXPECT_EQ(hourly().continuation(3, 2), 9);
    EXPECT_EQ(hourly().continuationCount(3), 1);
    r.decode(ArchiveKind::Hourly, 10, 32, 0x00, 0x12);  // described without a parameter: not
    EXPECT_FALSE(hourly().described(10));
    r.decode(ArchiveKind::Hourly, 11, 32, 0xFF, 0x40);
    EXPECT_FALSE(hourly().described(11));
    r.decode(ArchiveKind::Hourly, 12, 32, 0x84, 0x12);  // extended stays described
    EXPECT_TRUE(hourly().extended(12));
    EXPECT_EQ(describeSlot(hourly(), 12).kind, "Расширенный архив ");
    r.decode(ArchiveKind::Hourly, 13, 32, 0x05, 0x00);  // anything else: simple, floating
    EXPECT_EQ(describeSlot(hourly(), 13).kind, "Простой архив ");
    // A continuation naming a head beyond the controller's archives describes nothing.
    r.decode(ArchiveKind::Hourly, 14, 32, 0x10, 40);
    EXPECT_FALSE(hourly().described(14));
    EXPECT_EQ(hourly().slot(40)[8], 0);
}

TEST(IntervalNames, ControllerCodePageBecomesText)
{
    // Pads the bytes with spaces to a 16-byte name field before converting; an all-blank field
    // gives an empty string.
    auto field = [](std::string bytes) {
        bytes.resize(16, ' ');
        return convertControllerName(reinterpret_cast<const uint8_t*>(bytes.data()), 16);
    };
    EXPECT_EQ(field("b|"), "Ы");
    EXPECT_EQ(field("T\x06|\x02"), "Tыл");
    EXPECT_EQ(field(std::string("Ko\x04""e\x02 1")), "Koтeл 1");
    EXPECT_EQ(field("a\\b`c|d~"), "a b c d ");   // characters the display lacks are blanks
    EXPECT_EQ(field(std::string("\xE2\xAE\xBF\xD1\xD6\xE5\xEC\xF5\xF9\x00\x01\x03\x05\x07", 14)),
              "вэУчЭбфйцгзнщя");
    EXPECT_EQ(field(""), "");
    // An archive without a name is shown by its number.
    EXPECT_EQ(defaultIntervalName(12), "Архив 12");
}

} // namespace
