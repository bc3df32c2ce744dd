// Reading the archive descriptors from the simulated controller: what the tool prints, what
// the descriptor file keeps, and the operator's part when the line fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/CliFixture.h"
#include "archives/DescriptorReading.h"
#include "protocol/LineControl.h"

using namespace kv;

namespace {

class CliDescriptors : public test::CliFixture {
protected:
    std::vector<std::string> lines() const
    {
        std::vector<std::string> v;
        std::istringstream in(out_.str());
        for (std::string l; std::getline(in, l);)
            v.push_back(l);
        return v;
    }
    bool has(const std::string& line) const
    {
        const auto v = lines();
        return std::find(v.begin(), v.end(), line) != v.end();
    }
};

TEST_F(CliDescriptors, HourlyArchivesComeSimpleExtendedAndChained)
{
    ASSERT_EQ(run({"descriptors", "hourly"}), kCliOk) << err_.str();
    EXPECT_TRUE(has("1;Простой архив;;Тип формата: плавающий")) << out_.str();
    EXPECT_TRUE(has("0;Расширенный архив;;Тип формата: плавающий"));
    // Heat energy is a counter: an integer archive, extended as well.
    EXPECT_TRUE(has("4;Расширенный архив;;Тип формата: целый с удвоенной точностью"));
    EXPECT_TRUE(has("5;Простой архив;;Тип формата: целый с удвоенной точностью"));
    EXPECT_TRUE(has("24;Головной  архив;Архивы продолжения :25, 26, 27;Тип формата: плавающий"));
    EXPECT_TRUE(has("27;Архив продолжения уровень 3;Головной архив    24;Тип формата: плавающий"));
    // Continuations take their head's (integer) format.
    EXPECT_TRUE(has("29;Архив продолжения уровень 1;Головной архив    28;Тип формата: целый с удвоенной точностью"));
    EXPECT_EQ(lines().size(), std::size_t(ws_->archiveCounts().count(0)));

    ArchiveDescriptorTable file;
    ASSERT_TRUE(file.load(ws_->descriptorFile(ArchiveKind::Hourly)));
    EXPECT_EQ(file.bytes(), ws_->descriptorTable(ArchiveKind::Hourly).bytes());
    EXPECT_EQ(file.continuationCount(24), 3);
}

TEST_F(CliDescriptors, DailyPairsReadAlikeOnEveryLine)
{
    for (const int type : {0, 11, 12}) {
        useLine(type);
        ASSERT_EQ(run({"descriptors", "daily"}), kCliOk) << type << err_.str();
        EXPECT_TRUE(has("28;Головной  архив;Архивы продолжения :29;Тип формата: целый с удвоенной точностью"))
            << type << out_.str();
        EXPECT_TRUE(has("31;Архив продолжения уровень 1;Головной архив    30;Тип формата: плавающий")) << type;
        EXPECT_TRUE(has("2;Простой архив;;Тип формата: плавающий")) << type;
    }
}

TEST_F(CliDescriptors, IntervalArchivesCarryTheControllersNames)
{
    ASSERT_EQ(run({"descriptors", "interval"}), kCliOk) << err_.str();
    // The display code page has no Cyrillic capitals that look Latin: they come as Latin.
    EXPECT_TRUE(has("0;Простой архив;;Тип формата: плавающий;Koтeл 1")) << out_.str();
    EXPECT_TRUE(has("5;Простой архив;;Тип формата: плавающий;Tыл"));
    EXPECT_TRUE(has("6;Простой архив;;Тип формата: плавающий;Bыбeг 7"));
    EXPECT_TRUE(has("7;Простой архив;;Тип формата: плавающий;Архив 7"));   // unnamed on the controller
    EXPECT_TRUE(has("8;Расширенный архив;;Тип формата: целый с удвоенной точностью;Архив 8"));
    // Archive 1 goes on in 10 and 11, which take its format.
    EXPECT_TRUE(has("1;Головной  архив;Архивы продолжения :10, 11;Тип формата: плавающий;Koтeл 2"));
    EXPECT_TRUE(has("11;Архив продолжения уровень 2;Головной архив    1;Тип формата: плавающий;Архив 11"));
    EXPECT_EQ(lines().size(), 12u);

    // Over CAN-BUS the names are not read: every archive gets its default name. The controller
    // there is of model 3, with its own count of archives: its version is read anew.
    useLine(11);
    ws_->versionDone = false;
    ASSERT_EQ(run({"descriptors", "interval"}), kCliOk) << err_.str();
    EXPECT_TRUE(has("0;Простой архив;;Тип формата: плавающий;Архив 0")) << out_.str();
}

TEST_F(CliDescriptors, AFailedReadIsRetriedOrEndedByTheOperator)
{
    ASSERT_TRUE(ws_->openPort());
    ASSERT_TRUE(ws_->connect());
    ASSERT_EQ(ws_->versionRead(), 0);
    auto& faults = sim_->station().faults();

    // Three silent tries make one failed read; Yes reads the same archive again.
    faults.arm(sim::Fault::NoAnswer, 3);
    op_.expectQuestion("Чтение месячного архива 0   " + exchangeMessage(1) + "\rПродолжить ?", true);
    EXPECT_EQ(readDescriptorsOnline(ws_->link(), ws_->descriptors(), ArchiveKind::Monthly), DescriptorReader::Outcome::Done);
    EXPECT_EQ(describeSlot(ws_->descriptorTable(ArchiveKind::Monthly), 0).kind, "Простой архив ");

    // No leaves the table as it was, not half read: a few archives already read and the
    // rest preset would pass for the controller's.
    ArchiveDescriptorTable& monthly = ws_->descriptorTable(ArchiveKind::Monthly);
    monthly.setName(0, "Месячный 0");
    const auto before = monthly.bytes();
    // Archives 0 .. 3 answer, archive 4 does not.
    int read = 0;
    const auto silentAfterFour = [&](int) {
        if (++read == 4)
            faults.always(sim::Fault::NoAnswer);
    };
    op_.expectQuestion("Чтение месячного архива 4   " + exchangeMessage(1) + "\rПродолжить ?", false);
    EXPECT_EQ(readDescriptorsOnline(ws_->link(), ws_->descriptors(), ArchiveKind::Monthly, silentAfterFour), DescriptorReader::Outcome::Failed);
    EXPECT_EQ(monthly.bytes(), before);
    faults.clearAll();

    // A write failure closes the port, and leaves the table (and the interval names) as well.
    ArchiveDescriptorTable& interval = ws_->descriptorTable(ArchiveKind::Interval);
    const auto intervalBefore = interval.bytes();
    const auto namesBefore = ws_->descriptors().intervalNames;
    faults.always(sim::Fault::WriteFailure);
    op_.expectMessage("***** Системная ошибка работы с портом ");
    EXPECT_EQ(readDescriptorsOnline(ws_->link(), ws_->descriptors(), ArchiveKind::Interval), DescriptorReader::Outcome::PortFailed);
    EXPECT_EQ(ws_->port(), nullptr);
    EXPECT_EQ(interval.bytes(), intervalBefore);
    EXPECT_EQ(ws_->descriptors().intervalNames, namesBefore);
}

TEST_F(CliDescriptors, EventDescriptorsAreReadAtTheirTwoPages)
{
    EXPECT_EQ(eventDescriptorRequest(63), (std::array<uint8_t, 5>{0x03, 0x01, 0x7F, 0x4C, 0x00}));
    EXPECT_EQ(eventDescriptorRequest(64), (std::array<uint8_t, 5>{0x03, 0x01, 0x40, 0x4D, 0x00}));
    ASSERT_TRUE(ws_->openPort());
    ASSERT_TRUE(ws_->connect());
    EventDescriptorTable& events = ws_->descriptors().events;
    ASSERT_TRUE(events.setName(64, "Авария расхода"));
    EXPECT_FALSE(events.setName(3, "   "));
    int last = 0;
    const auto out = readEventDescriptors(ws_->exchange(), *ws_->port(), ws_->settings().channelType, events,
                                          [&](int p) { last = p; });
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(events.describedCount(), 14);
    EXPECT_NE(events.descriptor(65), 0);
    EXPECT_EQ(events.descriptor(66), 0);
    EXPECT_EQ(events.name(64), "Авария расхода");   // names stay across a read
}

} // namespace
