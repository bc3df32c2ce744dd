// Telecontrol commands: the command file, the editor's rules, the journal, and executions
// against the simulated controller on virtual time.
#include <gtest/gtest.h>


#include <functional>
#include <memory>

#include "TempFolder.h"
#include "protocol/LineControl.h"
#include "sim/Line.h"
#include "sim/SimPort.h"
#include "telecontrol/TelecontrolRun.h"
#include "text/Cp1251.h"
#include "text/Files.h"

using namespace kv;
using Buffer = sim::Controller::Buffer;

namespace {

std::string readAll(const std::string& path)
{
    std::string s;
    text::readFileBytes(path, s);
    return s;
}

Tu_CL pumpCommand()
{
    Tu_CL c;
    c.name = "Насос 1 пуск";
    c.restore = 0;
    c.feedback = 1;
    c.controlBit = 3;
    c.controlValue = 1;
    c.outputModule = 2;
    c.feedbackBit = 4;
    c.feedbackValue = 1;
    c.inputModule = 1;
    c.waitTime = 0x0102;
    c.cannotText = "Уже работает";
    c.successText = "Насос запущен";
    c.failureText = "Насос не запустился";
    return c;
}

} // namespace

TEST(TelecontrolFile, RecordHasTheFieldsAtTheirOffsets)
{
    const std::string r = encodeCommand(pumpCommand());
    ASSERT_EQ(r.size(), 146u);
    auto at = [&](std::size_t i) { return uint8_t(r[i]); };
    EXPECT_EQ(at(0), 12);
    EXPECT_EQ(r.substr(1, 12), text::toCp1251("Насос 1 пуск"));
    EXPECT_EQ(at(13), 0);   // the rest of the name field is zero
    const uint8_t mid[] = {0, 1, 3, 1, 2, 4, 1, 1, 0, 0x02, 0x01};
    for (std::size_t i = 0; i < sizeof mid; ++i)
        EXPECT_EQ(at(41 + i), mid[i]) << "offset " << 41 + i;
    EXPECT_EQ(at(52), 12);
    EXPECT_EQ(r.substr(53, 12), text::toCp1251("Уже работает"));
    EXPECT_EQ(at(83), 13);
    EXPECT_EQ(at(114), 19);
    EXPECT_EQ(r.substr(115, 19), text::toCp1251("Насос не запустился"));
    EXPECT_EQ(at(145), 0);
    EXPECT_EQ(decodeCommand({reinterpret_cast<const uint8_t*>(r.data()), r.size()}), pumpCommand());
}

TEST(TelecontrolFile, LoadKeepsEveryCompleteRecordAndSaveRewritesThem)
{
    const test::TempFolder folder("kv_tu_file");
    const std::string dir = folder.string() + "/";
    TelecontrolCommands cmds;
    Tu_CL pump = pumpCommand();
    pump.waitTime = 120;   // a wait the editor allows: the record comes back as it was
    cmds.list.assign(3, pump);
    cmds.list[1].name = "Задвижка";
    ASSERT_TRUE(cmds.save(dir + "Tupr.fil"));
    EXPECT_EQ(readAll(dir + "Tupr.fil").size(), 3u * 146);

    // A torn last record is dropped, a missing file gives an empty list.
    text::appendFile(dir + "Tupr.fil", std::string(100, 'x'));
    TelecontrolCommands back;
    back.list.push_back(pumpCommand());
    back.load(dir + "Tupr.fil");
    EXPECT_EQ(back.list, cmds.list);
    back.load(dir + "missing.fil");
    EXPECT_TRUE(back.list.empty());

    // More than the list window's limit are all kept, so a save drops none.
    cmds.list.assign(53, pump);
    ASSERT_TRUE(cmds.save(dir + "Tupr.fil"));
    back.load(dir + "Tupr.fil");
    EXPECT_EQ(back.list.size(), 53u);
}

// A damaged record used to be read one way by the editor (a module of 5 showed as ККД3, a
// feedback value of 2 as 1) and another by the executor (ККД1, 0): the file is read one way.
TEST(TelecontrolFile, ADamagedRecordIsReadAsTheEditorShowsIt)
{
    const test::TempFolder folder("kv_tu_damaged");
    const std::string dir = folder.string() + "/";
    std::string record = encodeCommand(pumpCommand());
    struct Byte { std::size_t at; uint8_t stored; int read; uint8_t Tu_CL::*field; };
    const Byte bytes[] = {
        {41, 9, 1, &Tu_CL::restore},      {42, 3, 1, &Tu_CL::feedback},       {43, 200, 127, &Tu_CL::controlBit},
        {44, 7, 1, &Tu_CL::controlValue}, {45, 5, 3, &Tu_CL::outputModule},   {46, 100, 63, &Tu_CL::feedbackBit},
        {47, 2, 1, &Tu_CL::feedbackValue},{48, 4, 3, &Tu_CL::inputModule},
    };
    for (const Byte& b : bytes)
        record[b.at] = char(b.stored);
    record[50] = char(0xE7);   // a wait of 999 units
    record[51] = char(0x03);
    ASSERT_TRUE(text::writeFileAtomic(dir + "Tupr.fil", record));
    TelecontrolCommands cmds;
    cmds.load(dir + "Tupr.fil");
    ASSERT_EQ(cmds.list.size(), 1u);
    const Tu_CL& c = cmds.list[0];
    for (const Byte& b : bytes)
        EXPECT_EQ(int(c.*b.field), b.read) << "offset " << b.at;
    EXPECT_EQ(c.waitTime, 200);
    EXPECT_EQ(c.name, "Насос 1 пуск");
    // What was read is what the editor writes back.
    Tu_CL form = c;
    Tu_CL saved;
    ASSERT_EQ(saveTuForm(form, 3, saved), TuFocus::None);
    saved.controlBit = c.controlBit;   // the editor keeps model 3's control bits to 0..63
    saved.feedbackBit = c.feedbackBit;
    EXPECT_EQ(saved, c);
}

TEST(TelecontrolEditor, RangesAndModulesFollowTheModel)
{
    struct Case { int model; int control; int feedback; bool modules; };
    for (const Case c : {Case{0, 127, 63, false}, Case{1, 7, 7, false}, Case{2, 63, 63, true},
                         Case{3, 63, 63, true}, Case{7, 127, 63, false}}) {
        const TuRanges r = tuRanges(c.model);
        EXPECT_EQ(r.controlMax, c.control) << c.model;
        EXPECT_EQ(r.feedbackMax, c.feedback) << c.model;
        EXPECT_EQ(r.modules, c.modules) << c.model;
    }
    EXPECT_EQ(wrapField(8, 7), 0);
    EXPECT_EQ(wrapField(-1, 7), 7);
    EXPECT_EQ(wrapField(-1, 1), 1);
    EXPECT_EQ(wrapField(128, 127), 0);
}

TEST(TelecontrolEditor, SaveFocusesTheMissingFieldAndWritesNothing)
{
    const Tu_CL before = pumpCommand();
    struct Case { void (*clear)(Tu_CL&); TuFocus focus; };
    const Case cases[] = {
        {[](Tu_CL& c) { c.name.clear(); }, TuFocus::Name},
        {[](Tu_CL& c) { c.cannotText.clear(); }, TuFocus::CannotText},
        {[](Tu_CL& c) { c.successText.clear(); }, TuFocus::SuccessText},
        {[](Tu_CL& c) { c.failureText.clear(); }, TuFocus::FailureText},
    };
    for (const Case& c : cases) {
        Tu_CL form = before;
        form.name = "Новое";
        c.clear(form);
        Tu_CL target = before;
        EXPECT_EQ(saveTuForm(form, 3, target), c.focus);
        EXPECT_EQ(target, before);
    }
    // Without the feedback check its texts may stay empty.
    Tu_CL form;
    form.name = "Только выход";
    Tu_CL target = before;
    EXPECT_EQ(saveTuForm(form, 3, target), TuFocus::None);
    EXPECT_EQ(target.name, "Только выход");
    EXPECT_EQ(target.feedback, 0);
}

TEST(TelecontrolEditor, ModulesAreWrittenOnlyOnMatrixModels)
{
    Tu_CL form = pumpCommand();
    form.outputModule = 3;
    form.inputModule = 2;
    Tu_CL target;
    target.outputModule = 1;
    target.inputModule = 1;
    ASSERT_EQ(saveTuForm(form, 0, target), TuFocus::None);
    EXPECT_EQ(target.outputModule, 1);
    EXPECT_EQ(target.inputModule, 1);
    ASSERT_EQ(saveTuForm(form, 2, target), TuFocus::None);
    EXPECT_EQ(target.outputModule, 3);
    EXPECT_EQ(target.inputModule, 2);
    // A bit beyond the model's range is brought into it.
    form.controlBit = 100;
    form.waitTime = 999;
    ASSERT_EQ(saveTuForm(form, 1, target), TuFocus::None);
    EXPECT_EQ(target.controlBit, 7);
    EXPECT_EQ(target.waitTime, 200);
}

TEST(TelecontrolJournal, NineLinesShowTwoRowsAndTheNinthIsKept)
{
    const test::TempFolder folder("kv_tu_journal9");
    const std::string dir = folder.string() + "/";
    std::string bytes;
    for (int i = 1; i <= 9; ++i)
        bytes += text::toCp1251("строка " + std::to_string(i)) + "\r\n";
    ASSERT_TRUE(text::writeFileAtomic(dir + "MagTu.Txt", bytes));
    TelecontrolJournal j;
    j.load(dir + "MagTu.Txt");
    ASSERT_EQ(j.rowCount(), 2);
    EXPECT_EQ(j.row(1)[3], "строка 8");
    ASSERT_TRUE(j.save(dir + "MagTu.Txt"));
    EXPECT_EQ(readAll(dir + "MagTu.Txt"), bytes);

    // A new execution starts a row of its own: the ninth line is filled up to a group.
    ASSERT_TRUE(j.append({"Иванов И.И.", "01.02.2026 10:00:00", "Пуск", "Команда управления выполнена"},
                         dir + "MagTu.Txt"));
    EXPECT_EQ(j.rowCount(), 4);
    EXPECT_EQ(j.row(2)[0], "строка 9");
    EXPECT_EQ(j.row(3)[0], "Иванов И.И.");
    TelecontrolJournal disk;
    disk.load(dir + "MagTu.Txt");
    EXPECT_EQ(disk.lines(), j.lines());
}

// A CR or LF in a name or text used to go into the file as a line of its own, and every later
// execution was read shifted by it.
TEST(TelecontrolJournal, LineBreaksInNamesAndTextsKeepFourLinesAnExecution)
{
    const test::TempFolder folder("kv_tu_journalbreaks");
    const std::string dir = folder.string() + "/";
    TelecontrolJournal j;
    ASSERT_TRUE(j.append({"Иванов\r", "01.02.2026 10:00:00", "Насос\r\nпуск", "Уже\nработает\r\n"}, dir + "MagTu.Txt"));
    ASSERT_TRUE(j.append({"Петров", "01.02.2026 10:05:00", "Стоп", "Команда управления выполнена"}, dir + "MagTu.Txt"));
    TelecontrolJournal disk;
    disk.load(dir + "MagTu.Txt");
    ASSERT_EQ(disk.lines().size(), 8u);
    EXPECT_EQ(disk.row(0), (std::array<std::string, 4>{"Иванов", "01.02.2026 10:00:00", "Насос пуск", "Уже работает"}));
    EXPECT_EQ(disk.row(1)[0], "Петров");
    EXPECT_EQ(disk.lines(), j.lines());
    // The whole file rewritten holds one line per line, whatever a line holds.
    EXPECT_EQ(TelecontrolJournal::encode({"а\r\n\r\nб", "\nв", "г\r"}), text::toCp1251("а б\r\nв\r\nг\r\n"));
}

TEST(TelecontrolJournal, AppendEndsAnUnendedLastLineAndCreatesAMissingFile)
{
    const test::TempFolder folder("kv_tu_journalend");
    const std::string dir = folder.string() + "/";
    ASSERT_TRUE(text::writeFileAtomic(dir + "MagTu.Txt", "a\r\nb\r\nc\r\nd"));
    TelecontrolJournal j;
    j.load(dir + "MagTu.Txt");
    ASSERT_EQ(j.rowCount(), 1);
    ASSERT_TRUE(j.append({"e", "f", "g", "h"}, dir + "MagTu.Txt"));
    EXPECT_EQ(readAll(dir + "MagTu.Txt"), "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");

    TelecontrolJournal fresh;
    fresh.load(dir + "none.txt");
    EXPECT_EQ(fresh.rowCount(), 0);
    ASSERT_TRUE(fresh.append({"1", "2", "3", "4"}, dir + "new.txt"));
    EXPECT_EQ(readAll(dir + "new.txt"), "1\r\n2\r\n3\r\n4\r\n");
    // A folder that cannot take the file says so; the lines stay in memory.
    std::string error;
    EXPECT_FALSE(fresh.append({"5", "6", "7", "8"}, dir + "no/such/folder/x.txt", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fresh.rowCount(), 2);
}

// ---- executions on the simulated controller -------------------------------------------------

namespace {

class Host final : public TelecontrolHost {
public:
    SerialPort* port() override { return port_; }
    int channelType() const override { return 0; }
    int switchChannel() const override { return 0; }
    void setBusy(bool busy) override
    {
        if (busy && onStart)
            onStart();
    }
    void showProgress(int maximum) override
    {
        progressMax = maximum;
        shownAt = clock->nowUs();
        if (onWait)
            onWait();
    }
    void stepProgress(int position) override { steps.push_back(position); }
    void hideProgress() override { hiddenAt = clock->nowUs(); }

    SerialPort* port_ = nullptr;
    sim::VirtualClock* clock = nullptr;
    std::function<void()> onStart;
    std::function<void()> onWait;   // the feedback wait begins
    int progressMax = -1;
    int64_t shownAt = -1, hiddenAt = -1;
    std::vector<int> steps;
};

// Lets a test act at the points where an exchange lets messages through (each frame traced).
class HookPump final : public EventPump {
public:
    void processEvents() override
    {
        if (hook)
            hook();
    }
    std::function<void()> hook;
};

struct Rig {
    explicit Rig(int model = 0) : exchange(clock, pump, trace), can(exchange), cmds(exchange, can),
                                  session(cmds, clock, model), folder("kv_tu_run" + std::to_string(model))
    {
        sim::StationOptions o;
        o.controller.model = model;
        opener = std::make_unique<sim::SimPortOpener>(o, &clock);
        exchange.state().attemptCount = 1;
        port = openLine(*opener, "Com1", 5, 0, exchange, {});
        host.port_ = port.get();
        host.clock = &clock;
        session.dispatcher = "Петров П.П.";
        session.journalPath = dir + "MagTu.Txt";
    }
    sim::Controller& ctl() { return opener->station().controller(); }
    sim::Faults& faults() { return opener->station().faults(); }
    std::string run(const Tu_CL& c) { return session.execute(c, host); }

    sim::Line& line() { return dynamic_cast<sim::Line&>(*port); }

    sim::VirtualClock clock;
    HookPump pump;
    NullTraceLog trace;
    Exchange exchange;
    CanLink can;
    Commands cmds;
    TelecontrolSession session;
    std::unique_ptr<sim::SimPortOpener> opener;
    std::unique_ptr<SerialPort> port;
    Host host;
    const test::TempFolder folder;
    const std::string dir = folder.string() + "/";
};

Tu_CL command(int wait)
{
    Tu_CL c = pumpCommand();
    c.outputModule = 0;
    c.inputModule = 0;
    c.waitTime = uint16_t(wait);
    return c;
}

} // namespace

TEST(TelecontrolRun, FeedbackAlreadyPresentSendsNothingAndJournalsTheCannotText)
{
    Rig r;
    r.ctl().setBit(Buffer::Input, 0, 4, true);
    EXPECT_EQ(r.run(command(10)), "Уже работает");
    EXPECT_FALSE(r.ctl().bit(Buffer::Output, 0, 3));
    EXPECT_EQ(r.host.progressMax, -1);
    ASSERT_EQ(r.session.journal.rowCount(), 1);
    const auto row = r.session.journal.row(0);
    EXPECT_EQ(row[0], "Петров П.П.");
    EXPECT_EQ(row[2], "Насос 1 пуск");
    EXPECT_EQ(row[3], "Уже работает");
    EXPECT_EQ(readAll(r.session.journalPath), TelecontrolJournal::encode(r.session.journal.lines()));
}

TEST(TelecontrolRun, FeedbackArrivingInTimeGivesTheSuccessText)
{
    Rig r;
    r.ctl().linkFeedback(0, 3, 0, 4, 2000);
    EXPECT_EQ(r.run(command(10)), "Насос запущен");
    EXPECT_TRUE(r.ctl().bit(Buffer::Output, 0, 3));
    EXPECT_EQ(r.host.progressMax, 10);
    const double waited = double(r.host.hiddenAt - r.host.shownAt) / 1e6;
    EXPECT_GE(waited, 1.8);
    EXPECT_LT(waited, 2.4);
    EXPECT_EQ(r.host.steps, (std::vector<int>{1, 2}));
}

TEST(TelecontrolRun, FeedbackNeverArrivingWaitsAtMostTheWaitTime)
{
    Rig r;
    EXPECT_EQ(r.run(command(10)), "Насос не запустился");
    const double waited = double(r.host.hiddenAt - r.host.shownAt) / 1e6;
    // No pause runs past the tenth unit; only a read begun just before it may end after it.
    EXPECT_GE(waited, 8.64 - 0.001);
    EXPECT_LE(waited, 8.64 + 0.015);
    EXPECT_EQ(r.host.steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(r.ctl().bit(Buffer::Output, 0, 3));   // the output stays switched
}

TEST(TelecontrolRun, WaitTimeZeroDoesNotWaitForTheFeedback)
{
    Rig r;
    r.ctl().linkFeedback(0, 3, 0, 4, 2000);
    const int64_t t0 = r.clock.nowUs();
    EXPECT_EQ(r.run(command(0)), "Команда управления выполнена");
    EXPECT_EQ(r.host.progressMax, -1);
    EXPECT_LT(r.clock.nowUs() - t0, 1'000'000);
}

TEST(TelecontrolRun, RestoreSwitchesBackEvenAfterAFailedFirstSwitch)
{
    Rig r;
    Tu_CL c = command(0);
    c.feedback = 0;
    c.restore = 1;
    r.ctl().setBit(Buffer::Output, 0, 3, true);
    r.faults().once(sim::Fault::NoAnswer);   // the switch itself goes unanswered
    EXPECT_EQ(r.run(c), "Команда управления не выполнена");
    EXPECT_FALSE(r.ctl().bit(Buffer::Output, 0, 3));   // restored to the opposite value

    // A good switch is restored too, and the result is still the switch's own.
    EXPECT_EQ(r.run(c), "Команда управления выполнена");
    EXPECT_FALSE(r.ctl().bit(Buffer::Output, 0, 3));
}

TEST(TelecontrolRun, ExchangeErrorsFailTheCommand)
{
    Rig r;
    r.faults().always(sim::Fault::NoAnswer);
    // The failing feedback read counts as no feedback; the switch then fails.
    EXPECT_EQ(r.run(command(10)), "Команда управления не выполнена");
    EXPECT_EQ(r.host.progressMax, -1);
    r.faults().clearAll();
    EXPECT_EQ(r.session.journal.row(0)[3], "Команда управления не выполнена");
}

TEST(TelecontrolRun, TheSwitchWaitsForTheStatusBitForOneUnit)
{
    struct Case { int bitOpMs; const char* result; };
    for (const Case c : {Case{400, "Команда управления выполнена"}, Case{5000, "Команда управления не выполнена"}}) {
        Rig r;
        // The status shows the switch done only after `bitOpMs`.
        r.ctl().setBitOpMs(c.bitOpMs);
        const int64_t t0 = r.clock.nowUs();
        Tu_CL cmd = command(0);
        cmd.feedback = 0;
        EXPECT_EQ(r.run(cmd), c.result) << c.bitOpMs;
        EXPECT_LT(r.clock.nowUs() - t0, 2'000'000) << c.bitOpMs;
    }
}

TEST(TelecontrolRun, MatrixModelsAddressTheModules)
{
    Rig r(3);
    Tu_CL c = command(5);
    c.outputModule = 2;
    c.inputModule = 1;
    r.ctl().linkFeedback(2, 3, 1, 4, 500);
    EXPECT_EQ(r.run(c), "Насос запущен");
    EXPECT_TRUE(r.ctl().bit(Buffer::Output, 2, 3));
    EXPECT_FALSE(r.ctl().bit(Buffer::Output, 0, 3));
}

TEST(TelecontrolRun, EachExecutionIsOnDiskBeforeTheNextStarts)
{
    Rig r;
    std::vector<std::size_t> linesOnDisk;
    r.host.onStart = [&] {
        TelecontrolJournal disk;
        disk.load(r.session.journalPath);
        linesOnDisk.push_back(disk.lines().size());
    };
    Tu_CL c = command(0);
    c.feedback = 0;
    for (int i = 0; i < 3; ++i)
        r.run(c);
    EXPECT_EQ(linesOnDisk, (std::vector<std::size_t>{0, 4, 8}));
    TelecontrolJournal disk;
    disk.load(r.session.journalPath);
    EXPECT_EQ(disk.rowCount(), 3);
    EXPECT_TRUE(r.session.journalError.empty());
}

TEST(TelecontrolRun, ADamagedRecordSwitchesTheOutputTheEditorShows)
{
    Rig r(3);
    std::string record = encodeCommand(command(5));
    record[45] = 5;   // output module 5: the editor shows ККД3
    record[47] = 2;   // feedback value 2: the editor shows 1
    record[48] = 1;
    ASSERT_TRUE(text::writeFileAtomic(r.dir + "Tupr.fil", record));
    TelecontrolCommands cmds;
    cmds.load(r.dir + "Tupr.fil");
    ASSERT_EQ(cmds.list.size(), 1u);
    r.ctl().linkFeedback(3, 3, 1, 4, 500);
    // The feedback (input 1/4) is 0: a check against 0 would call the command impossible.
    EXPECT_EQ(r.run(cmds.list[0]), "Насос запущен");
    EXPECT_TRUE(r.ctl().bit(Buffer::Output, 3, 3));
    EXPECT_FALSE(r.ctl().bit(Buffer::Output, 1, 3));
}

TEST(TelecontrolRun, SignalNumbersTheModelLacksAreNotSent)
{
    Rig r(1);   // inputs and outputs 0..7
    Tu_CL c = command(5);
    c.inputModule = 0;
    r.line().clearSent();
    for (auto [control, feedback] : {std::pair{20, 4}, std::pair{3, 12}}) {
        c.controlBit = uint8_t(control);
        c.feedbackBit = uint8_t(feedback);
        EXPECT_EQ(r.run(c), kCommandOutOfRangeText) << control << " " << feedback;
    }
    EXPECT_TRUE(r.line().sent().empty());
    EXPECT_EQ(r.session.journal.rowCount(), 2);
    EXPECT_EQ(r.session.journal.row(1)[3], kCommandOutOfRangeText);
}

// A link that dies after the controller took the switch, or while the feedback is awaited:
// the journal says what is known (before, "не выполнена" although the output had switched,
// and the failure text although the plant may well have answered).
TEST(TelecontrolRun, ALinkThatDiesRecordsWhatIsKnown)
{
    enum class Dies { AfterTheSwitch, DuringTheWait };
    struct Case { Dies when; uint8_t restore; std::string result; };
    const Case cases[] = {
        {Dies::AfterTheSwitch, 0, kCommandUnconfirmedText},
        {Dies::DuringTheWait, 0, kFeedbackUnreadText},
        {Dies::DuringTheWait, 1, std::string(kFeedbackUnreadText) + kRestoreUnconfirmedSuffix},
    };
    for (const Case& k : cases) {
        Rig r;
        r.exchange.state().attemptCount = 3;
        Tu_CL c = command(10);
        c.restore = k.restore;
        auto die = [&] { r.faults().always(sim::Fault::NoAnswer); };
        if (k.when == Dies::AfterTheSwitch)
            r.pump.hook = [&] {   // once the controller has switched the output
                if (r.ctl().bit(Buffer::Output, 0, 3))
                    die();
            };
        else
            r.host.onWait = die;
        EXPECT_EQ(r.run(c), k.result);
        EXPECT_TRUE(r.ctl().bit(Buffer::Output, 0, 3));   // the output did switch
        TelecontrolJournal disk;
        disk.load(r.session.journalPath);
        ASSERT_EQ(disk.rowCount(), 1);
        EXPECT_EQ(disk.row(0)[3], k.result);
    }
}
