// Sensors with entered values: the sensor list file, the name entry's checks, the descriptor
// test and the change of a value against the simulated controller on virtual time.
#include <gtest/gtest.h>


#include <memory>

#include "TempFolder.h"
#include "lists/EnteredSensors.h"
#include "protocol/LineControl.h"
#include "sim/Line.h"
#include "sim/SimPort.h"
#include "text/Cp1251.h"
#include "text/Files.h"

using namespace kv;

using Rows = std::vector<std::pair<std::string, std::string>>;

// Each SensorAccess test builds its own Rig. The Rig's members are declared so that the clock,
// pump and trace exist before the exchange, and the exchange exists before the CAN link and the
// commands that use it. Its constructor then makes the simulated opener and opens "Com1" through
// the exchange. A test shapes a sensor on the simulated controller through ctl() before calling
// access(). It then checks the returned code, the value read, or the message and shown value of
// change().
TEST(SensorList, FileLinesGiveKeyAndNameAndSaveWritesThemBack)
{
    // Surrounding blanks are trimmed and only the first "=" splits, so a name may keep further "="
    // signs; the line without "=" is dropped.
    const auto list = parseSensorLines({"5 = Температура наружная", "12=Давление = вход", "без ключа", " 7 =  Уровень"});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].key, "5");
    EXPECT_EQ(list[0].name, "Температура наружная");
    EXPECT_EQ(list[1].name, "Давление = вход");
    EXPECT_EQ(list[2].key, "7");
    EXPECT_EQ(list[2].name, "Уровень");
    // line is the 1-based position in the input, so the third entry reports 4.
    EXPECT_EQ(list[2].line, 4);   // the line without "=" still counts

    const test::TempFolder dir("kv_sensors");
    const std::string path = (dir / "DatUsl.txt").string();
    ASSERT_TRUE(saveSensorList(path, list));
    std::string bytes;
    ASSERT_TRUE(text::readFileBytes(path, bytes));
    // Saving writes "key = name" with CRLF endings in CP1251, so "12=" comes back spaced.
    EXPECT_EQ(bytes, text::toCp1251("5 = Температура наружная\r\n12 = Давление = вход\r\n7 = Уровень\r\n"));
    const auto back = loadSensorList(path);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].name, "Давление = вход");
    // A missing file loads as an empty list.
    EXPECT_TRUE(loadSensorList((dir / "none.txt").string()).empty());
}

TEST(SensorList, NameEntryChecksStopAtTheFirstRowAtFault)
{
    struct Case { Rows rows; int row; int column; std::string message; };
    // Each case gives the row and column expected (0 name, 1 number); a repeated number names the
    // row that entered it first.
    const Case cases[] = {
        {{{"Первый", "5"}, {"Второй", "5"}}, 1, 1, "Датчик 5 введен , как Первый"},
        {{{"Датчик", "64"}}, 0, 1, kSensorRangeMessage},
        {{{"", ""}, {"Без номера", " "}}, 1, 1, "Не введен номер датчика  в строке 2"},
        {{{"  ", "3"}}, 0, 0, "Не введено название датчика  в строке 1"},
    };
    for (const Case& c : cases) {
        const SensorRowsCheck r = checkSensorRows(c.rows);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.row, c.row) << c.message;
        EXPECT_EQ(r.column, c.column) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    // Rows with both fields blank are skipped, so four rows give three entries; "0" and "63" are
    // both accepted.
    const SensorRowsCheck ok = checkSensorRows({{"  Уровень", " 7"}, {"", ""}, {"Расход", "63"}, {"Ноль", "0"}});
    ASSERT_TRUE(ok.ok);
    ASSERT_EQ(ok.list.size(), 3u);
    EXPECT_EQ(ok.list[0].key, "7");
    EXPECT_EQ(ok.list[0].name, "Уровень");
}

TEST(SensorList, OnlyDecimalNumbersUpTo63NameASensor)
{
    struct Case { const char* key; std::optional<int> sensor; };
    // Only plain decimal digits pass; signs, hex prefixes, inner blanks and an overlong number
    // fail, while leading zeros are allowed ("07" gives 7).
    const Case cases[] = {{"0", 0}, {"63", 63}, {"07", 7}, {"64", {}}, {"300", {}}, {"abc", {}}, {"", {}},
                          {"-1", {}}, {"+5", {}}, {"0x10", {}}, {"$10", {}}, {"5 6", {}}, {"99999999999", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(sensorNumber(c.key), c.sensor) << c.key;
    // The name entry refuses them as it refuses 64.
    for (const char* key : {"abc", "300", "0x10"})
        EXPECT_EQ(checkSensorRows({{"Датчик", key}}).message, kSensorRangeMessage) << key;
}

TEST(SensorList, EnteredValueSensorsHaveBit7InBothFirstBytes)
{
    // Bit 7 must be set in byte 0 and byte 1 alike; the third byte does not matter.
    const uint8_t both[] = {0x80, 0x80, 0x00}, first[] = {0x80, 0x00, 0x00}, second[] = {0x00, 0xFF, 0xFF};
    EXPECT_TRUE(isEnteredValueSensor(both));
    EXPECT_FALSE(isEnteredValueSensor(first));
    EXPECT_FALSE(isEnteredValueSensor(second));
    // A descriptor shorter than two bytes never counts as entered-value.
    EXPECT_FALSE(isEnteredValueSensor(std::span<const uint8_t>(both, 1)));
}

namespace {

struct Rig {
    // A reference with the value and entry reals (format 8) but no descriptor entry: the
    // descriptor is then read by address, three bytes.
    Rig() : exchange(clock, pump, trace), can(exchange), cmds(exchange, can, [](const ParamCode& c) -> std::optional<uint8_t> {
                // Codes with class bits or number zero get no format.
                if (c.classBits() != 0 || c.number == 0x00)
                    return std::nullopt;
                return std::optional<uint8_t>(8);
            })
    {
        opener = std::make_unique<sim::SimPortOpener>(sim::StationOptions{}, &clock);
        // The exchange makes a single attempt per request.
        exchange.state().attemptCount = 1;
        port = openLine(*opener, "Com1", 5, 0, exchange, {});
    }
    sim::Controller& ctl() { return opener->station().controller(); }
    // Each call builds a new SensorAccess over the same commands, clock and port, so port must
    // already be open.
    SensorAccess access() { return SensorAccess(cmds, clock, *port, 0); }

    sim::VirtualClock clock;
    NullEventPump pump;
    NullTraceLog trace;
    Exchange exchange;
    CanLink can;
    Commands cmds;
    std::unique_ptr<sim::SimPortOpener> opener;
    std::unique_ptr<SerialPort> port;
};

} // namespace

TEST(SensorAccess, ReadsTheDescriptorAndTheValue)
{
    Rig r;
    r.ctl().makeEnteredSensor(5, 12.5);
    SensorAccess a = r.access();
    std::vector<uint8_t> d;
    ASSERT_EQ(a.readDescriptor(5, d), 0);
    EXPECT_TRUE(isEnteredValueSensor(d));
    double v = 0;
    ASSERT_EQ(a.readValue(5, v), 0);
    EXPECT_DOUBLE_EQ(v, 12.5);
}

TEST(SensorAccess, AWriteTakenAtOnceEndsTheWaitAfterTheFirstSecond)
{
    Rig r;
    // With 0 as third argument the controller takes the value at once: the callback sees only step
    // 1 and under 1.5 virtual seconds pass.
    r.ctl().makeEnteredSensor(5, 12.5, 0);
    SensorAccess a = r.access();
    std::vector<int> steps;
    const int64_t t0 = r.clock.nowUs();
    const auto c = a.change(5, 20.0, [&](int s) { steps.push_back(s); });
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_LT(r.clock.nowUs() - t0, 1'500'000);
    // Both values are padded to a fixed width with three decimals.
    EXPECT_EQ(c.message, "Значение      12.500  изменено на     20.000 ");
    ASSERT_TRUE(c.shown.has_value());
    EXPECT_DOUBLE_EQ(*c.shown, 20.0);
}

TEST(SensorAccess, AValueThatNeverChangesWaitsFifteenSeconds)
{
    Rig r;
    // With 60000 here the value stays unchanged through the wait, so the callback runs once per
    // second, 15 times.
    r.ctl().makeEnteredSensor(6, 3.0, 60'000);
    SensorAccess a = r.access();
    int steps = 0;
    const auto c = a.change(6, 4.0, [&](int) { ++steps; });
    EXPECT_EQ(steps, 15);
    EXPECT_EQ(c.message, "Значение       3.000  не изменилось ");
    // The same value as before is not written at all.
    const auto same = a.change(6, 3.0);
    // Asking for the value already held sends no write and only reports the current value.
    EXPECT_EQ(same.message, "Значение  датчика      3.000 ");
}

TEST(SensorAccess, NumbersPast63AreRefusedBeforeAnythingIsSent)
{
    Rig r;
    SensorAccess a = r.access();
    // The cast reaches the simulated line so the test can clear and inspect the bytes sent.
    auto* line = dynamic_cast<sim::Line*>(r.port.get());
    ASSERT_NE(line, nullptr);
    line->clearSent();
    for (const int sensor : {64, 300, -1}) {
        std::vector<uint8_t> d;
        double v = 0;
        EXPECT_NE(a.readDescriptor(sensor, d), 0);
        EXPECT_NE(a.readValue(sensor, v), 0);
        EXPECT_NE(a.writeValue(sensor, 1.0), 0);
        const auto c = a.change(sensor, 1.0);
        EXPECT_EQ(c.message, kSensorRangeMessage);
        EXPECT_FALSE(c.shown.has_value());
    }
    // Nothing reached the line: numbers outside 0 to 63 are refused before any request.
    EXPECT_TRUE(line->sent().empty());
}

TEST(SensorAccess, AFailedWriteSaysSo)
{
    Rig r;
    SensorAccess a = r.access();
    // Sensor 9 has no entry parameter: the controller refuses the write.
    const auto c = a.change(9, 1.0);
    // A refused write puts " при " in the message and leaves no shown value.
    EXPECT_NE(c.message.find(" при "), std::string::npos) << c.message;
    EXPECT_FALSE(c.shown.has_value());
}
