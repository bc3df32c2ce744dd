#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "protocol/Commands.h"
#include "protocol/PortHolder.h"
#include "protocol/SerialPort.h"
#include "telecontrol/Telecontrol.h"

// Executing telecontrol commands, and the journal of what was executed.
//
// Journal: four text lines per execution — the dispatcher's name, the date and time, the
// command name and the result — one line per file line in "MagTu.Txt" (cp1251, CR LF). Each
// execution is appended to the file as soon as it completes and the file is flushed to the
// disk before the next command can start, so a crash never loses the record of a command sent
// to the plant. The telecontrol window also rewrites the whole file when it closes (after
// "Очистить журнал" that is what empties it).
//
// Entry points for the telecontrol window:
//     TelecontrolJournal journal;  journal.load(ws.filePath(kJournalFileName));
//     TelecontrolRun run(ws.commands(), ws.clock(), ws.modelIndex);
//     std::string result = run.execute(command, host);          // host: the window
//     journal.append({dispatcher, run.lastTime(), command.name, result}, journalPath);
//     ... on close: journal.save(journalPath);

namespace kv {

class TelecontrolJournal {
public:
    // Reads the file's lines; a missing file gives an empty journal.
    void load(const std::string& path);
    const std::vector<std::string>& lines() const { return lines_; }
    // Complete groups of four lines; a trailing incomplete group is kept but not shown.
    int rowCount() const { return int(lines_.size() / 4); }
    std::array<std::string, 4> row(int r) const;

    // Adds one execution at the end and appends its four lines to the file, flushed to the
    // disk. False (the lines stay in memory) when the file could not be written.
    bool append(const std::array<std::string, 4>& entry, const std::string& path, std::string* error = nullptr);
    // "Очистить журнал": the lines go; the file follows at the next save.
    void clear() { lines_.clear(); }
    // Rewrites the file (atomically) with every line.
    bool save(const std::string& path, std::string* error = nullptr) const;

    // The file's bytes for a set of lines (cp1251, every line ended by CR LF). A line break
    // inside a line (a name or text with CR or LF) becomes a blank, so that every execution
    // stays four lines of the file.
    static std::string encode(const std::vector<std::string>& lines);
    // A text as one journal line: every run of CR and LF a blank, none at either end.
    static std::string oneLine(const std::string& text);

private:
    std::vector<std::string> lines_;
};

// What the executing command shows on the window.
class TelecontrolHost {
public:
    virtual ~TelecontrolHost() = default;
    virtual SerialPort* port() = 0;
    virtual PortHolder::Lease holdLine() { return {}; }
    virtual int channelType() const = 0;
    virtual int switchChannel() const = 0;
    virtual void setBusy(bool) {}
    // The feedback wait: shown with its maximum, stepped once per 0.864-second unit, hidden.
    virtual void showProgress(int /*maximum*/) {}
    virtual void stepProgress(int /*position*/) {}
    virtual void hideProgress() {}
    virtual void processEvents() {}
};

class TelecontrolRun {
public:
    TelecontrolRun(Commands& commands, Clock& clock, int model) : commands_(commands), clock_(clock), model_(model) {}

    // Executes one command and returns the result text: the cannot-execute text when the
    // feedback already has its value (nothing is sent), "Команда управления не выполнена"
    // when the switch failed, "Команда управления выполнена" when it took effect and no
    // feedback is awaited, else the success or failure text of the feedback wait. With the
    // restore flag the control bit is switched back afterwards, whatever the first switch did.
    // Where the line failed, the text claims only what is known: kCommandUnconfirmedText when
    // the controller took the switch but it could not be read back, kFeedbackUnreadText when
    // the feedback could not be read at the end of its wait, kRestoreUnconfirmedSuffix added
    // when the switch back failed. A command whose signal numbers the controller model does not
    // have is not sent (kCommandOutOfRangeText).
    std::string execute(const Tu_CL& command, TelecontrolHost& host);
    // The date and time taken when the last execution started ("dd.mm.yyyy hh:nn:ss").
    const std::string& lastTime() const { return time_; }

    // The steps, public for the tests: read one bit (class 'G' inputs, 'I' outputs) and
    // compare it with `value`; switch the control bit (to the control value, or back).
    enum class BitRead { Equal, Differs, Failed };   // Failed: the exchange failed
    BitRead readBitState(SerialPort& port, int channelType, char cls, int bit, int value, int module);
    bool readBit(SerialPort& port, int channelType, char cls, int bit, int value, int module)
    {
        return readBitState(port, channelType, cls, bit, value, module) == BitRead::Equal;
    }
    // Unconfirmed: the controller took the switch, then the line failed before it was seen done.
    enum class Switch { Done, Failed, Unconfirmed };
    Switch switchControl(SerialPort& port, int channelType, const Tu_CL& command, bool restoring);

private:
    uint8_t operationIndex(int module) const { return (model_ == 2 || model_ == 3) ? uint8_t(module & 3) : 0; }

    Commands& commands_;
    Clock& clock_;
    int model_;
    std::string time_;
};

// The telecontrol window's state from "Ввод" on: the dispatcher, the journal and its file.
// Each execution is journalled (and on the disk) before execute() returns.
class TelecontrolSession {
public:
    TelecontrolSession(Commands& commands, Clock& clock, int model) : commands_(commands), clock_(clock), model_(model) {}

    std::string dispatcher;
    std::string journalPath;
    TelecontrolJournal journal;
    // The reason of the last failed journal write ("" while every write went through).
    std::string journalError;

    void setModel(int model) { model_ = model; }
    std::string execute(const Tu_CL& command, TelecontrolHost& host);

private:
    Commands& commands_;
    Clock& clock_;
    int model_;
};

} // namespace kv
