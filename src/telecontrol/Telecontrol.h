#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Telecontrol commands: each switches one output bit of the main controller to a given value
// and may check a feedback input before and after. The operator keeps up to 50 of them per
// configuration in the command file; the dispatcher runs them from the telecontrol window and
// every execution goes into the journal.
//
// Command file ("Tupr" + suffix + ".fil"): 146-byte records, one per command, no header:
//    0 name: length byte + 40 cp1251 characters     41 restore flag     42 feedback flag
//   43 control bit   44 control value   45 output module   46 feedback bit   47 feedback value
//   48 input module  49 unused          50 wait time, 16-bit little-endian (0.864 s units)
//   52 cannot-execute text: length byte + 30   83 success text   114 failure text   145 unused

namespace kv {

inline constexpr std::size_t kTuRecordSize = 146;
inline constexpr int kMaxTelecontrolCommands = 50;
inline constexpr std::size_t kTuNameChars = 40;
inline constexpr std::size_t kTuTextChars = 30;
inline constexpr int kMaxTuWait = 200;

inline constexpr const char* kTelecontrolLimitMessage =
    "Количество команд телеуправления не может быть бльше 50";
inline constexpr const char* kTelecontrolListCaption = "Список команд телеуправления ";
inline constexpr const char* kCommandDoneText = "Команда управления выполнена";
inline constexpr const char* kCommandNotDoneText = "Команда управления не выполнена";
// What the journal says when the line failed where the plain texts would claim more than is
// known: the controller took the switch but its outcome could not be read back; the switch
// is done but the feedback could not be read to the end of the wait; the control bit could
// not be switched back.
inline constexpr const char* kCommandUnconfirmedText = "Команда передана, не подтверждена";
inline constexpr const char* kFeedbackUnreadText = "Выполнена, связь потеряна";
inline constexpr const char* kRestoreUnconfirmedSuffix = "; возврат не подтвержден";
// A command whose signal numbers lie outside what the controller has is not sent.
inline constexpr const char* kCommandOutOfRangeText = "Не выполнена: номер вне допуска";
inline constexpr const char* kJournalFileName = "MagTu.Txt";

// One telecontrol command.
class Tu_CL {
public:
    std::string name;              // UTF-8, up to 40 characters: the caption of its button
    uint8_t restore = 0;           // 1: switch the control bit back afterwards
    uint8_t feedback = 0;          // 1: check the feedback input
    uint8_t controlBit = 0;
    uint8_t controlValue = 0;      // 0 or 1
    uint8_t outputModule = 0;      // ККД module 0..3 (matrix models)
    uint8_t feedbackBit = 0;
    uint8_t feedbackValue = 0;     // the feedback value that means the command took effect
    uint8_t inputModule = 0;
    uint16_t waitTime = 0;         // 0..200 units of 0.864 s
    std::string cannotText;        // the feedback already had its value
    std::string successText;       // the feedback reached its value in time
    std::string failureText;       // it did not

    bool operator==(const Tu_CL&) const = default;
};

using TelecontrolList = std::vector<Tu_CL>;

// One record's bytes, and a command from a record (146 bytes at least), as the bytes stand.
std::string encodeCommand(const Tu_CL& c);
Tu_CL decodeCommand(std::span<const uint8_t> record);
// A command as the editor shows it and the executor sends it: flags and values 0 or 1 (any
// other byte counts as 1), modules at most 3, signal numbers within the widest ranges (control
// 0..127, feedback 0..63) and the wait at most 200. A damaged record is read this one way.
void normaliseCommand(Tu_CL& c);
// Whether the command's signal numbers lie within what a controller model has.
bool fitsModel(const Tu_CL& c, int model);

// The commands of the configuration, read before the list window and the teleindication and
// written after the list window.
class TelecontrolCommands {
public:
    TelecontrolList list;

    // Clears the list and reads one command per complete record, normalised; a missing or
    // unreadable file leaves the list empty. Every record is kept, even past the list window's
    // limit, so that a save never drops a command the operator has.
    void load(const std::string& path);
    // Rewrites the file (atomically) with every command.
    bool save(const std::string& path, std::string* error = nullptr) const;
};

// ---- The command editor's rules ------------------------------------------------------------

// What the editor allows for a controller model.
struct TuRanges {
    int controlMax = 127;
    int feedbackMax = 63;
    bool modules = false;    // the output and input module lists are shown
};
TuRanges tuRanges(int model);

// A bit or value field that wraps around at both ends: one step past `max` gives 0, one below
// 0 gives `max`.
int wrapField(int value, int max);

// What "Сохранить" of the editor found.
enum class TuFocus { None, Name, CannotText, SuccessText, FailureText };

// Checks the editor's fields and, when they pass, writes them into `target`: the module
// fields only on models with modules, every number brought into its range, the texts cut to
// what the file holds. Returns the field to focus when one is missing (nothing written).
TuFocus saveTuForm(const Tu_CL& form, int model, Tu_CL& target);

} // namespace kv
