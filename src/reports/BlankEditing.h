#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Operator.h"
#include "reports/ReportBlank.h"
#include "reports/TitleFile.h"

// What the blank editor, the merged-column editor, the title chooser and the title editor
// decide, apart from their widgets. Rows and columns are counted from 1 as the operator sees
// them.

namespace kv {

constexpr const char* kTooManyColumnsMessage = "Слишком много колонок ";
constexpr const char* kSaveAsNeedsNewNameMessage =
    "Для выполнения команды \"Сохранить как...\" необходимо ввести новое название";
// A blank keeps 18 merged groups; a 19th placement is refused.
constexpr const char* kTooManyMergedGroupsMessage = "Количество объединений колонок не может быть больше 18";
constexpr const char* kNoTitle = "Отсутствует";
constexpr const char* kCustomerTitle = "По правилам теплоучета";

// ---- blank editor ----

// The column fields of the editor.
struct ColumnFields {
    std::string name;
    int totalKind = 0;
    int archive = 0;
    int operation = 0;
    int operand = 0;
    int decimals = 0;
    std::string width;   // digits; empty is 0
    bool operator==(const ColumnFields&) const = default;
};
ColumnFields fieldsOf(const BlankColumn& c);
// The column the fields describe. A width above 255 is kept as 255 (the file has one byte
// for it); a name never starts with "&", which would make the column a group in the file.
BlankColumn columnOf(const ColumnFields& f);

enum class BlankFocus { None, ReportName, ColumnName };

struct BlankSaveResult {
    bool closed = false;          // saved and the editor closes
    BlankFocus focus = BlankFocus::None;
    std::string message;          // to show first, when not empty
};

// The header fields the editor writes into the blank on save.
struct BlankHeaderFields {
    std::string name;
    int type = 0;
    int titleIndex = 0;
    int signatureIndex = 0;
};

class BlankEditing {
public:
    // On entry: row 1 is current; the blank's name is remembered for "Сохранить как".
    explicit BlankEditing(ReportBlank& blank);

    ReportBlank& blank() { return blank_; }
    int currentRow() const { return row_; }
    bool columnsChanged() const { return columnsChanged_; }
    // The grid's row texts for the 19 rows (empty beyond the column count).
    std::string rowName(int row) const;

    // Makes `row` current and gives its column's fields (empty fields beyond the count).
    ColumnFields select(int row);
    void change(const ColumnFields& f);                  // "Изменить"
    std::string add(const ColumnFields& f);              // "Добавить": message when refused
    std::string insert(const ColumnFields& f);           // "Вставить"
    // "Удалить": the fields of the current row afterwards.
    ColumnFields remove();
    // "Сохранить".
    BlankSaveResult save(const ColumnFields& f, const BlankHeaderFields& h);
    // "Сохранить как": `openUnion` runs first when columns were changed and groups exist.
    BlankSaveResult saveAs(const ColumnFields& f, const BlankHeaderFields& h, const std::function<void()>& openUnion);

private:
    bool storeForSave(const ColumnFields& f);
    void write(const BlankHeaderFields& h);
    ReportBlank& blank_;
    std::string entryName_;
    int row_ = 1;
    bool columnsChanged_ = false;
};

// ---- merged-column editor ----

struct UnionFields {
    int first = 1;
    int last = 1;
    std::string name;
    bool operator==(const UnionFields&) const = default;
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// The colours of groups 1..20; index 2 stands for the system's tooltip background.
const std::array<Rgb, 20>& groupColours();
constexpr int kTooltipColourSlot = 2;

class ColumnUnionEditing {
public:
    static constexpr std::size_t kNameChars = 63;

    ColumnUnionEditing(ReportBlank& blank, Operator& op);

    const std::vector<MergedGroup>& groups() const { return groups_; }
    int columnCount() const { return blank_.columnCount; }
    int selected() const { return selected_; }   // 0-based group, -1 none
    bool pending() const { return pending_; }
    bool modified() const { return modified_; }
    bool overlapping() const;

    // Row texts and colours (rows 1..19).
    std::string groupNameOfRow(int row) const;   // the latest group covering the row
    // -1 white, -2 red (covered twice or more), else the covering group's position (0-based).
    int colourOfRow(int row) const;

    // Selecting a row: the fields shown and whether "Удалить" is enabled.
    UnionFields select(int row, bool* deleteEnabled = nullptr);
    void edited() { pending_ = true; }
    // "Поместить" (asking false) or leaving the lower panel with an edit pending (asking
    // true). The focus hint: 0 none, 1 the name, 2 the first column. With no group and no
    // name there is nothing to place: the edit is over (it is no longer pending).
    int place(const UnionFields& f, bool asking);
    // The focus hint of the last placement, also of the one a commit made.
    int placeFocus() const { return placeFocus_; }
    // "Удалить" (asks first). The fields of the current row afterwards.
    UnionFields removeSelected(int currentRow);
    // "Сохранить": true when the window closes.
    bool save(const UnionFields& f) { return commit(f, false); }
    // "Отменить".
    void cancel() { modified_ = false; }
    // Closing the window by other means: true when it may close.
    bool closeRequested(const UnionFields& f) { return !modified_ || commit(f, true); }

private:
    bool refreshAsks();   // true when the operator wants to correct an overlap
    bool commit(const UnionFields& f, bool asking);
    ReportBlank& blank_;
    Operator& op_;
    std::vector<MergedGroup> groups_;
    int selected_ = -1;
    bool pending_ = false;
    bool modified_ = false;
    int placeFocus_ = 0;
};

// ---- title chooser ----

struct TitleChoice {
    std::vector<std::string> titles;       // "Отсутствует", "По правилам теплоучета", title names
    std::vector<std::string> signatures;   // "Отсутствует", signature names
    int titleItem = -1;                    // -1: nothing selected
    int signatureItem = -1;
};
TitleChoice titleChoiceOnEntry(const TitleFile& file, int titleIndex, int signatureIndex);
// "Сохранить": the indexes after the operator's choice (item -1: nothing selected).
void titleChoiceSave(const TitleFile& file, const TitleChoice& choice, int titleItem, int signatureItem,
                     int& titleIndex, int& signatureIndex);

// ---- title editor ----

enum class TitleEditMode { Change, Add, Insert };
enum class TitleEditFocus { None, Name, Text, TextStartsAnEntry };
// A text line beginning with "@" or "#" and one more character would start an entry of its
// own when the file is read again, moving every later entry (and what blanks point at).
constexpr const char* kTitleTextLineMessage =
    "Строка текста не может начинаться с символа \"@\" или \"#\"";
// "Сохранить": empty name or text keep the editor open with the focus there, and so does a
// text line that would start an entry; otherwise the entry goes in at position p (replacing
// it in change mode).
TitleEditFocus titleEditSave(TitleFile& file, TitleEditMode mode, int pos, TitleKind kind, const std::string& name,
                             const std::vector<std::string>& text);

} // namespace kv
