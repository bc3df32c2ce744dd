/*
 * Drives Workspace over a fresh copy of the demo work folder, with a virtual clock, an event pump
 * that does nothing and a scripted operator in place of the user. Each test edits or deletes files
 * or settings, then calls activate() to have the folder read again, and checks the catalog,
 * failure texts, menu flags, archive counts, list file names and logs it leaves. The port tests
 * hand in an opener through setPortOpener() before openPort(), connect() and versionRead(), in
 * that order. Messages the workspace must show are scripted with expectMessage() before the call
 * that shows them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DemoFolder.h"
#include "ScriptedOperator.h"
#include "TempFolder.h"
#include "app/Workspace.h"
#include "sim/VirtualClock.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// A copy of the demo work folder, so a test can delete and damage files freely.
class DemoFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is filled before the workspace is built, so it is constructed over a complete
        // folder.
        test::copyDemoFolder(dir_);
        // The workspace gets the fixture's clock, pump and operator, so tests move time with
        // clock_.set() and script messages on op_.
        ws_ = std::make_unique<Workspace>(dir_.string(), clock_, pump_, op_);
    }
    void TearDown() override
    {
        // Destroying the workspace first puts anything it reports while shutting down among the
        // problems checked next.
        ws_.reset();
        // Every problem the scripted operator gathered becomes a non-fatal failure.
        for (const auto& p : op_.problems())
            ADD_FAILURE() << p;
    }
    void put(const std::string& name, const std::string& bytes)
    {
        // An ASSERT in a helper returns only from the helper; the test goes on with the failure
        // recorded.
        ASSERT_TRUE(text::writeFileAtomic((dir_ / name).string(), bytes));
    }
    void setIniLine(const std::string& section, const std::string& key, const std::string& value)
    {
        // Loaded before the write, so the save starts from the file's existing entries.
        IniFile ini((dir_ / "kvarnik.ini").string());
        ini.load();
        ini.writeString(section, key, value);
        ASSERT_TRUE(ini.save());
    }

    const test::TempFolder dir_ = test::TempFolder::forTest("kv_ws");
    // A date plus 0.5 of a day: noon on the encoded day.
    sim::VirtualClock clock_{text::encodeDate(2026, 12, 11) + 0.5};
    NullEventPump pump_;
    test::ScriptedOperator op_;
    std::unique_ptr<Workspace> ws_;
};

} // namespace

TEST_F(DemoFolder, ActivationLoadsEverythingTheDemoFolderHolds)
{
    ws_->activate();
    EXPECT_TRUE(ws_->catalogLoaded());
    EXPECT_FALSE(ws_->catalog().entries().empty());
    EXPECT_FALSE(ws_->failureTexts().empty());
    EXPECT_EQ(ws_->settings().portName(), "Com1");
    // At activation the model index is taken from Blok1 in the settings.
    EXPECT_EQ(ws_->modelIndex, ws_->settings().blok1);
    const MenuState& m = ws_->menu();
    EXPECT_TRUE(m.workWithControllerVisible);
    EXPECT_FALSE(m.teleindicationVisible);
    // These entries depend on the model and the channel type, so they are checked as rules rather
    // than fixed values.
    EXPECT_EQ(m.intervalsVisible, ws_->modelIndex > 1);
    EXPECT_EQ(m.telecontrolVisible, ws_->settings().channelType < 11);
    EXPECT_TRUE(m.usbFlashVisible);   // the demo folder has report blanks
    EXPECT_TRUE(op_.messages.empty());
}

TEST_F(DemoFolder, DeletedReferenceHidesControllerWorkAtNextActivation)
{
    ws_->activate();
    ASSERT_TRUE(ws_->menu().workWithControllerVisible);
    // Removing the reference after a good activation shows the next activation drops the catalog
    // instead of keeping it.
    fs::remove(dir_ / "Sprav.txt");
    op_.expectMessage(kNoReferenceMessage);
    ws_->activate();
    EXPECT_FALSE(ws_->catalogLoaded());
    EXPECT_TRUE(ws_->catalog().entries().empty());
    EXPECT_FALSE(ws_->menu().workWithControllerVisible);
    // Without the reference, teleindication is offered in place of work with the controller.
    EXPECT_TRUE(ws_->menu().teleindicationVisible);
}

TEST_F(DemoFolder, EmptyFailureTextsAreReportedAndEmptyReferenceCountsAsMissing)
{
    put("Error.txt", "");
    // Only line breaks: the reference counts as missing, while the empty failure texts get a
    // message of their own.
    put("Sprav.txt", "\r\n\r\n");
    op_.expectMessage(kNoReferenceMessage);
    op_.expectMessage(kNoFailureTextsMessage);
    ws_->activate();
    EXPECT_TRUE(ws_->failureTexts().empty());
    EXPECT_FALSE(ws_->catalogLoaded());
}

TEST_F(DemoFolder, ModelTableOverridesDailyMonthlyAndIntervalCountsAtActivation)
{
    // Each model 0 to 3 is written to Blok1 and picked up by a new activation; the counts must
    // equal what applyModel gives a default ArchiveCounts, so the test holds whatever the model
    // table contains.
    for (int model = 0; model < 4; ++model) {
        setIniLine("Parametr", "Blok1", std::to_string(model));
        ws_->activate();
        ArchiveCounts expected;
        expected.applyModel(model);
        EXPECT_EQ(ws_->archiveCounts().daily, expected.daily) << model;
        EXPECT_EQ(ws_->archiveCounts().monthly, expected.monthly) << model;
        EXPECT_EQ(ws_->archiveCounts().interval, expected.interval) << model;
        EXPECT_EQ(ws_->menu().sensorNamesVisible, model > 1);
    }
}

TEST_F(DemoFolder, ConfigurationSuffixNamesTheListFiles)
{
    std::string ini;
    ASSERT_TRUE(text::readFileBytes((dir_ / "kvarnik.ini").string(), ini));
    const std::string from = "[Parametr]", to = "[Parametr_7]";
    // Renaming the section to [Parametr_7] gives the suffix _7, which the list file names then
    // carry.
    ini.replace(ini.find(from), from.size(), to);
    put("kvarnik.ini", ini);
    put("REPORT_7.FIL", "x");   // written on Windows, in capitals
    ws_->activate();
    EXPECT_EQ(ws_->suffix(), "_7");
    // Group and descriptor names are built by the program in its own mixed case.
    EXPECT_EQ(fs::path(ws_->groupFile()).filename(), "Zakaz_7.fil");
    EXPECT_EQ(fs::path(ws_->descriptorFile(ArchiveKind::Monthly)).filename(), "Ar_Mes_7.Fil");
    // The report file is the one found on disk, keeping its capitals.
    EXPECT_EQ(fs::path(ws_->reportFile()).filename(), "REPORT_7.FIL");
    EXPECT_TRUE(ws_->menu().usbFlashVisible);
}

TEST_F(DemoFolder, ListAreasStartEmptyAndTakeOnlyWholeRecords)
{
    BitSignalTable described;
    BitSignal a;
    a.bit = 1;
    a.name = "Дверь щита";
    described.append(a);
    a.bit = 7;
    a.name = "Насос подпитки";
    described.append(a);
    ASSERT_TRUE(described.save((dir_ / "Matr.Fil").string()));
    put("Ar_Hour.Fil", std::string(100, 'A'));              // damaged: shorter than the record
    std::string daily(kDescriptorAreaSize, '\0');
    daily[0] = 3;
    put("Ar_Day.Fil", daily);
    // Stored in CP1251; the blank middle line yields no sensor name.
    put("DatUsl.txt", text::toCp1251("Датчик наружного воздуха\r\n\r\nУровень в баке\r\n"));
    ws_->activate();

    EXPECT_EQ(ws_->bitSignalCount(), 2);
    const auto& hourly = ws_->descriptorTable(ArchiveKind::Hourly).bytes();
    // The too-short hourly file is rejected whole, leaving the table empty: in each of the 128
    // slots checked, byte 0 is 255 and byte 10 is 0.
    for (std::size_t slot = 0; slot < 128; ++slot) {
        ASSERT_EQ(hourly[slot * kDescriptorSlotSize], 255) << slot;
        ASSERT_EQ(hourly[slot * kDescriptorSlotSize + 10], 0) << slot;
    }
    // A full-size area is taken as it stands, so slot 0's head byte 3 survives.
    EXPECT_EQ(ws_->descriptorTable(ArchiveKind::Daily).head(0), 3);
    EXPECT_EQ(ws_->sensorNames(), (std::vector<std::string>{"Датчик наружного воздуха", "Уровень в баке"}));
}

TEST_F(DemoFolder, DebugModeSwitchesTheEngineToSingleAttemptsAtActivation)
{
    ws_->activate();
    // Three attempts per exchange is what the demo configuration holds.
    EXPECT_EQ(ws_->exchange().state().attemptCount, 3);
    ws_->toggleDebugMode();
    EXPECT_TRUE(ws_->debugMode());
    ws_->activate();
    // Debug mode takes effect at the next activation, which sets single attempts.
    EXPECT_EQ(ws_->exchange().state().attemptCount, 1);
    ws_->toggleDebugMode();
    // Leaving debug mode shows the stored attempt setting was not overwritten by the
    // single-attempt value.
    EXPECT_EQ(ws_->attemptSetting(), 3);
}

TEST_F(DemoFolder, TraceGoesToTheMemoAndWithReportOnToTheDatedFile)
{
    setIniLine("Parametr", "Report", "Yes");
    ws_->activate();
    std::vector<std::string> memo;
    int clears = 0;
    ws_->debugLog().setMemoSink([&](const std::string& line, bool clearFirst) {
        if (clearFirst) {
            memo.clear();
            ++clears;
        }
        memo.push_back(line);
    });
    // 13 h 4 min 5.25 s is 47045.25 seconds, turned into a fraction of a day; the trace stamps it
    // 13:04:05:250.
    clock_.set(text::encodeDate(2026, 3, 5) + (13 * 3600 + 4 * 60 + 5.25) / 86400.0);
    for (int i = 0; i < 502; ++i)
        ws_->debugLog().debugLog(">>05");
    EXPECT_EQ(clears, 1);   // cleared when it held more than 500 lines
    EXPECT_LE(memo.size(), 501u);
    EXPECT_EQ(memo.back(), "13:04:05:250 : >>05");

    std::string file;
    // The trace file is named from the clock's day as dd_mm_yy.Txt; lines end in CR LF, so the
    // 19-character line takes 21 bytes.
    ASSERT_TRUE(text::readFileBytes((dir_ / "05_03_26.Txt").string(), file));
    EXPECT_EQ(file.substr(0, 21), "13:04:05:250 : >>05\r\n");

    // The data log goes to its own dan_ file, name and value separated by a tab, in CP1251.
    ws_->dataLog().dataLog("Отказ", "1");
    ASSERT_TRUE(text::readFileBytes((dir_ / "dan_05_03_26.Txt").string(), file));
    EXPECT_EQ(text::fromCp1251(file), "Отказ\t1\r\n");
}

#include "sim/SimPort.h"

namespace {

// A port opener that refuses every name: what a missing device looks like.
class NoPorts final : public PortOpener {
public:
    std::unique_ptr<SerialPort> open(const std::string&) override { return nullptr; }
};

} // namespace

TEST_F(DemoFolder, FailedOpenNamesThePortAndKeepsNoPort)
{
    ws_->activate();
    NoPorts none;
    ws_->setPortOpener(&none);
    // The message carries the port name from the settings.
    op_.expectMessage("Неверный номер СОМ-порта Com1");
    EXPECT_FALSE(ws_->openPort());
    EXPECT_EQ(ws_->port(), nullptr);
}

TEST_F(DemoFolder, VersionReadAdoptsTheReportedModelAndStoresIt)
{
    setIniLine("Parametr", "Blok1", "3");
    ws_->activate();
    const auto& s = ws_->settings();
    // The controller on the line is a model 2, whatever the configuration says.
    sim::SimPortOpener controller(sim::stationOptionsFromSettings(2, s.setNumber, s.prot, s.crc, s.channel,
                                                                  s.channelType, s.multNumb, ""),
                                  &clock_);
    ws_->setPortOpener(&controller);
    ASSERT_TRUE(ws_->openPort());
    ASSERT_TRUE(ws_->connect());
    ASSERT_EQ(ws_->versionRead(), 0);
    EXPECT_TRUE(ws_->versionDone);
    // The controller's model replaces the configured 3 in the model index, the settings and the
    // archive counts.
    EXPECT_EQ(ws_->modelIndex, 2);
    EXPECT_EQ(ws_->settings().blok1, 2);
    ArchiveCounts model2;
    model2.applyModel(2);
    EXPECT_EQ(ws_->archiveCounts().monthly, model2.monthly);

    IniFile ini((dir_ / "kvarnik.ini").string());
    ini.load();
    EXPECT_EQ(ini.readString("Parametr", "Blok1"), "2");
    EXPECT_EQ(ini.readString("Parametr", "Name"), "Демонстрационный контроллер");   // kept by the save
}

// A saved settings window takes effect at once: the trace-to-file switch, and a new line,
// protocol and network number that no port left open from before carries on.
TEST_F(DemoFolder, SavedSettingsTakeEffectWithoutARestart)
{
    ws_->activate();
    ASSERT_FALSE(ws_->settings().report);
    clock_.set(text::encodeDate(2026, 3, 6) + 0.5);
    ws_->settings().report = true;
    ws_->afterSettingsWindow(true);
    ws_->debugLog().debugLog(">>05");
    // The day's trace file appears at once, without a new activation.
    EXPECT_TRUE(fs::exists(dir_ / "06_03_26.Txt"));

    // The teleindication or the speed detection left the port open on the old controller.
    const auto& s = ws_->settings();
    sim::SimPortOpener before(sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel,
                                                              s.channelType, s.multNumb, ""),
                              &clock_);
    ws_->setPortOpener(&before);
    ASSERT_TRUE(ws_->openPort());
    ASSERT_TRUE(ws_->connect());

    ws_->settings().prot = 1;   // FT1.2
    ws_->settings().setNumber = 7;
    ws_->settings().crc = 1;
    // Saving a changed protocol, network number and CRC mode closes the open port and hands the
    // new values to the exchange engine.
    ws_->afterSettingsWindow(true);
    EXPECT_EQ(ws_->port(), nullptr);
    const ExchangeState& st = ws_->exchange().state();
    EXPECT_EQ(st.protocol, 1);
    EXPECT_EQ(st.networkNumber, 7);
    EXPECT_EQ(st.crcMode, 1);

    // s refers to the live settings, so this station is built with the new protocol, number and
    // CRC mode.
    sim::SimPortOpener after(sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel,
                                                             s.channelType, s.multNumb, ""),
                             &clock_);
    ws_->setPortOpener(&after);
    // Opens a port only if none is held.
    ASSERT_TRUE(ws_->port() || ws_->openPort());
    ASSERT_TRUE(ws_->connect());
    ws_->versionDone = false;
    EXPECT_EQ(ws_->versionRead(), 0);

    // A window closed without saving changes nothing and leaves the line alone.
    ws_->afterSettingsWindow(false);
    EXPECT_NE(ws_->port(), nullptr);
}
