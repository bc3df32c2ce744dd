#include <gtest/gtest.h>

#include <filesystem>

#include "DemoFolder.h"
#include "LineKinds.h"
#include "ScriptedOperator.h"
#include "app/Workspace.h"
#include "archives/Extremes.h"
#include "archives/ReportTable.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

class NoPump final : public EventPump {
public:
    void processEvents() override {}
};

class Extremes : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path()
             / ("kv_ext_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        test::copyDemoFolder(dir_);
        ws_ = std::make_unique<Workspace>(dir_.string(), clock_, pump_, op_);
        ws_->activate();
    }
    void TearDown() override
    {
        ws_.reset();
        fs::remove_all(dir_);
        for (const auto& p : op_.problems())
            ADD_FAILURE() << p;
    }
    void connect(int protocol, int type)
    {
        test::useLineKind(ws_->settings(), protocol, type);
        ws_->modemLinkUp = false;
        const auto& s = ws_->settings();
        sim_ = std::make_unique<sim::SimPortOpener>(
            sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel, s.channelType, s.multNumb,
                                            (dir_ / "Sprav.txt").string()),
            &clock_);
        ws_->setPortOpener(sim_.get());
        ASSERT_TRUE(ws_->openPort());
        ASSERT_TRUE(ws_->connect());
    }
    sim::Controller& controller() { return sim_->station().controller(); }

    fs::path dir_;
    sim::VirtualClock clock_{text::encodeDate(2026, 12, 11) + 0.5};
    NoPump pump_;
    test::ScriptedOperator op_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<sim::SimPortOpener> sim_;
};

TEST_F(Extremes, RowTextsNameTheWatchedParameter)
{
    const std::string name = [&] {
        for (const auto& e : ws_->catalog().entries())
            if (!e.header && e.cls == 0x80 && e.code == 0x16)
                return e.name;
        return std::string();
    }();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(extremeRowText({0x83, 0x16}, ws_->catalog()), "83/16  Тр 3  " + name);
    EXPECT_EQ(extremeRowText({0xFF, 0x00}, ws_->catalog()), "FF/00  ");
    EXPECT_EQ(extremeRowText({0x00, 0x00}, ws_->catalog()), "00/00  ");
    EXPECT_EQ(extremeRowText({0x02, 0x11}, ws_->catalog()).rfind("02/11  Дт 2  ", 0), 0u);
}

TEST_F(Extremes, ReadFollowsTheWatchedValueAndRestartsOnRequest)
{
    for (auto [prot, type] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 11}}) {
        SCOPED_TRACE("protocol " + std::to_string(prot) + " type " + std::to_string(type));
        connect(prot, type);
        controller().extremes().seedDemo();
        ExtremesReading reading(*ws_);
        ExtremeDescriptor d;
        ASSERT_EQ(reading.readDescriptor(5, d), 0);
        EXPECT_EQ(d.b0, 0x83);
        EXPECT_EQ(d.b1, 0x16);
        ASSERT_EQ(reading.readDescriptor(40, d), 0);
        EXPECT_FALSE(d.defined());
        int steps = 0;
        const ExtremeRow row = reading.readExtreme(0, {0x80, 0x01}, [&] { ++steps; });
        EXPECT_EQ(steps, 4);
        EXPECT_EQ(row[0], "80/01");
        EXPECT_NE(row[1].find('.'), std::string::npos) << row[1];
        EXPECT_EQ(row[2].size(), 12u) << "hh:mm  dd.mm in hexadecimal pairs: " << row[2];
        const ExtremeRow none = reading.readExtreme(40, {0xFF, 0x00});
        EXPECT_EQ(none[1], "    ...") << "an extreme that watches nothing has no value";
        if (type != 11) {   // the CAN-BUS adapter takes no parameter writes
            EXPECT_EQ(reading.restart(0), 0);
            EXPECT_EQ(reading.writeDescriptor(7, {0x81, 0x05}), 0);
            ASSERT_EQ(reading.readDescriptor(7, d), 0);
            EXPECT_EQ(d.b0, 0x81);
            EXPECT_EQ(d.b1, 0x05);
        }
        // A silent line: every cell shows "...".
        sim_->station().faults().always(sim::Fault::NoAnswer);
        const ExtremeRow failed = reading.readExtreme(0, {0x80, 0x01});
        EXPECT_EQ(failed[1], "...");
        EXPECT_EQ(failed[4], "...");
        sim_->station().faults().clearAll();
        ws_->closePort();
    }
}

TEST(ExtremesTable, PrintHasTheFiveColumnsAndOneRowPerExtreme)
{
    ReportTable t;
    fillExtremesTable(t, {ExtremeRow{"80/01", "1", "2", "3", "4"}, ExtremeRow{"81/01", "5", "6", "7", "8"}});
    EXPECT_EQ(t.title, "ЭКСТРЕМУМЫ");
    EXPECT_EQ(t.subtitle, "Дата составления отчета :");
    EXPECT_EQ(t.columnCount, 5);
    EXPECT_EQ(t.rowCount, 2);
    EXPECT_EQ(t.columns[2].header, "Момент  Max");
    EXPECT_EQ(t.cell(4, 1), "8");
    EXPECT_TRUE(t.consistent());
}

} // namespace
