/*
 * Holds the editing logic behind the report-blank dialogs, with no widgets involved. BlankEditing
 * edits a ReportBlank's columns in place through a selected 1-based row and writes its header on
 * save. ColumnUnionEditing works on a copy of the merged groups, asks the operator through
 * Operator about overlaps, and writes the groups back sorted only on commit. The title chooser
 * maps the blank's title and signature byte indexes to list items built from a TitleFile and back,
 * and titleEditSave validates a title entry before storing it. Dialog fields travel as
 * ColumnFields and UnionFields and are clamped into byte ranges when stored.
 */
#include "reports/BlankEditing.h"

#include <algorithm>

#include "text/Cp1251.h"

namespace kv {

// ---- blank editor ----

ColumnFields fieldsOf(const BlankColumn& c)
{
    ColumnFields f;
    f.name = c.name;
    f.totalKind = c.totalKind;
    f.archive = c.archive;
    f.operation = c.operation;
    f.operand = c.operand;
    f.decimals = c.decimals;
    f.width = std::to_string(c.width);
    return f;
}

BlankColumn columnOf(const ColumnFields& f)
{
    BlankColumn c;
    // Leading '&' characters are removed before the name is cut to the blank's length.
    std::string name = f.name;
    while (!name.empty() && name[0] == '&')
        name.erase(0, 1);
    c.name = text::leftChars(name, kBlankNameChars);
    // Each field is clamped into its stored range; an archive of 70 is stored as 63, and -1 as 0.
    c.totalKind = uint8_t(std::clamp(f.totalKind, 0, 3));
    c.archive = uint8_t(std::clamp(f.archive, 0, 63));
    c.operation = uint8_t(std::clamp(f.operation, 0, 3));
    c.operand = uint8_t(std::clamp(f.operand, 0, 63));
    c.decimals = uint8_t(std::clamp(f.decimals, 0, 4));
    int width = 0;
    // Only the leading digits count, capped at 1000 while reading so long input cannot overflow,
    // then at 255: "12a" gives 12, "99999" gives 255, "" or "x5" gives 0.
    for (char ch : f.width) {
        if (ch < '0' || ch > '9')
            break;
        width = std::min(width * 10 + (ch - '0'), 1000);
    }
    c.width = uint8_t(std::min(width, 255));
    return c;
}

BlankEditing::BlankEditing(ReportBlank& blank) : blank_(blank), entryName_(blank.name)
{
    // Slots past the count are cleared, so add and insert, which only raise the count, never bring
    // back an old column.
    blank_.columnCount = uint8_t(std::min<int>(blank_.columnCount, kMaxBlankColumns));
    for (int i = blank_.columnCount; i < kMaxBlankColumns; ++i)
        blank_.columns[std::size_t(i)] = BlankColumn{};
}

std::string BlankEditing::rowName(int row) const
{
    // Rows are 1-based; rows outside the columns give an empty name.
    if (row < 1 || row > blank_.columnCount)
        return {};
    return blank_.columns[std::size_t(row - 1)].name;
}

ColumnFields BlankEditing::select(int row)
{
    // The row may lie past the last column; its fields then come from a cleared slot.
    row_ = std::clamp(row, 1, kMaxBlankColumns);
    return fieldsOf(blank_.columns[std::size_t(row_ - 1)]);
}

void BlankEditing::change(const ColumnFields& f)
{
    // Only a row that holds a column is changed; a selection past the end is ignored.
    if (blank_.columnCount >= 1 && row_ <= blank_.columnCount)
        blank_.columns[std::size_t(row_ - 1)] = columnOf(f);
}

std::string BlankEditing::add(const ColumnFields& f)
{
    if (blank_.columnCount >= kMaxBlankColumns)
        return kTooManyColumnsMessage;
    ++blank_.columnCount;
    row_ = blank_.columnCount;
    blank_.columns[std::size_t(row_ - 1)] = columnOf(f);
    columnsChanged_ = true;
    return {};
}

std::string BlankEditing::insert(const ColumnFields& f)
{
    if (blank_.columnCount >= kMaxBlankColumns)
        return kTooManyColumnsMessage;
    // A row below the last column inserts right after it, never leaving a hole.
    row_ = std::min<int>(row_, blank_.columnCount + 1);
    ++blank_.columnCount;
    // The count is raised first so the last column moves into the freed slot: with three columns
    // and row 2, columns 2 and 3 move to 3 and 4.
    for (int i = blank_.columnCount - 1; i >= row_; --i)
        blank_.columns[std::size_t(i)] = blank_.columns[std::size_t(i - 1)];
    blank_.columns[std::size_t(row_ - 1)] = columnOf(f);
    columnsChanged_ = true;
    return {};
}

ColumnFields BlankEditing::remove()
{
    // With no column at the selected row, nothing is removed and the row is selected again.
    if (blank_.columnCount == 0 || row_ > blank_.columnCount)
        return select(row_);
    // Later columns move up one slot and the tail is cleared; the same row is then selected, now
    // holding the next column, or empty fields if the last column was removed.
    for (int i = row_; i < blank_.columnCount; ++i)
        blank_.columns[std::size_t(i - 1)] = blank_.columns[std::size_t(i)];
    --blank_.columnCount;
    for (int i = blank_.columnCount; i < kMaxBlankColumns; ++i)
        blank_.columns[std::size_t(i)] = BlankColumn{};
    columnsChanged_ = true;
    return select(row_);
}

bool BlankEditing::storeForSave(const ColumnFields& f)
{
    // A column without a name is not stored, and the save points at the column name.
    if (f.name.empty())
        return false;
    change(f);
    return true;
}

void BlankEditing::write(const BlankHeaderFields& h)
{
    blank_.name = text::leftChars(h.name, kBlankNameChars);
    blank_.type = uint8_t(std::clamp(h.type, 0, 3));
    blank_.titleIndex = uint8_t(std::clamp(h.titleIndex, 0, 255));
    blank_.signatureIndex = uint8_t(std::clamp(h.signatureIndex, 0, 255));
    blank_.side = 0;
}

BlankSaveResult BlankEditing::save(const ColumnFields& f, const BlankHeaderFields& h)
{
    BlankSaveResult r;
    if (!storeForSave(f))
        r.focus = BlankFocus::ColumnName;
    // The report name is checked after the column, so its focus wins when both are empty; a blank
    // without columns is not written.
    if (h.name.empty()) {
        r.focus = BlankFocus::ReportName;
        return r;
    }
    if (blank_.columnCount == 0) {
        r.focus = BlankFocus::ColumnName;
        return r;
    }
    write(h);
    r.closed = true;
    return r;
}

BlankSaveResult BlankEditing::saveAs(const ColumnFields& f, const BlankHeaderFields& h,
                                     const std::function<void()>& openUnion)
{
    BlankSaveResult r;
    if (!storeForSave(f))
        r.focus = BlankFocus::ColumnName;
    if (h.name.empty()) {
        r.focus = BlankFocus::ReportName;
        return r;
    }
    if (blank_.columnCount == 0) {
        r.focus = BlankFocus::ColumnName;
        return r;
    }
    // Save-as needs a name other than the one the blank had when editing began.
    if (h.name == entryName_) {
        r.message = kSaveAsNeedsNewNameMessage;
        r.focus = BlankFocus::ReportName;
        return r;
    }
    // When columns were added, inserted or removed and the blank has groups, the group editor
    // opens before the header is written, because group ranges are column numbers.
    if (columnsChanged_ && blank_.groupCount > 0 && openUnion)
        openUnion();
    write(h);
    r.closed = true;
    return r;
}

// ---- merged-column editor ----

const std::array<Rgb, 20>& groupColours()
{
    // Built once on first call and returned by reference.
    static const std::array<Rgb, 20> colours = {{
        {253, 238, 223}, {230, 247, 255}, {255, 255, 225}, {200, 198, 221}, {255, 210, 233},
        {174, 203, 238}, {241, 245, 245}, {0, 247, 255},   {0, 198, 221},   {0, 210, 233},
        {0, 203, 238},   {0, 245, 245},   {0, 248, 255},   {0, 199, 221},   {0, 210, 233},
        {0, 204, 238},   {0, 246, 245},   {0, 248, 255},   {0, 199, 221},   {0, 211, 233},
    }};
    return colours;
}

ColumnUnionEditing::ColumnUnionEditing(ReportBlank& blank, Operator& op) : blank_(blank), op_(op)
{
    // The blank's groups change only in commit; edits go to this copy.
    const int n = std::min<int>(blank_.groupCount, kMaxMergedGroups);
    groups_.assign(blank_.groups.begin(), blank_.groups.begin() + n);
}

bool ColumnUnionEditing::overlapping() const
{
    // Every possible column row is checked, not only the existing ones.
    for (int row = 1; row <= kMaxBlankColumns; ++row)
        if (colourOfRow(row) == -2)
            return true;
    return false;
}

std::string ColumnUnionEditing::groupNameOfRow(int row) const
{
    // Searched from the last group, so where groups overlap the latest one names the row.
    for (auto g = groups_.rbegin(); g != groups_.rend(); ++g)
        if (g->first <= row && row <= g->last)
            return g->name;
    return {};
}

int ColumnUnionEditing::colourOfRow(int row) const
{
    int covering = 0;
    int which = -1;
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i].first <= row && row <= groups_[i].last) {
            ++covering;
            which = int(i);
        }
    }
    // Gives -1 when no group covers the row, the group's index when one does, and -2 when several
    // do: with groups 1..3 and 3..5, row 3 gives -2 and row 4 gives 1.
    return covering == 0 ? -1 : covering == 1 ? which : -2;
}

UnionFields ColumnUnionEditing::select(int row, bool* deleteEnabled)
{
    UnionFields f;
    // By default the fields offer the whole column range; a covering group, latest first, supplies
    // its own range and becomes the selection.
    f.first = 1;
    f.last = blank_.columnCount;
    f.name = groupNameOfRow(row);
    selected_ = -1;
    for (int i = int(groups_.size()) - 1; i >= 0; --i) {
        if (groups_[std::size_t(i)].first <= row && row <= groups_[std::size_t(i)].last) {
            selected_ = i;
            f.first = groups_[std::size_t(i)].first;
            f.last = groups_[std::size_t(i)].last;
            break;
        }
    }
    // An uncovered row starts a new group at itself, ending at the last column.
    if (selected_ < 0)
        f.first = row;
    if (deleteEnabled)
        *deleteEnabled = selected_ >= 0;
    return f;
}

bool ColumnUnionEditing::refreshAsks()
{
    if (!overlapping())
        return false;
    return op_.askYesNo("Некоторые объединенные колонки пересекаются между собой .\nБудете исправлять ?");
}

int ColumnUnionEditing::place(const UnionFields& f, bool asking)
{
    placeFocus_ = 0;
    if (groups_.empty() && f.name.empty()) {
        // Nothing to place; an edit left pending here could never be placed, and would keep
        // every row from being chosen and the window from closing.
        pending_ = false;
        modified_ = true;
        return 0;
    }
    // Returns the focus for the dialog: 1 for the name and 2 for the range, which needs first
    // below last, so 3..3 gives 2.
    if (f.name.empty())
        return placeFocus_ = 1;
    if (f.first >= f.last)
        return placeFocus_ = 2;
    if (asking
        && !op_.askYesNo("Сохранить объединение колонок с номера " + std::to_string(f.first) + " по номер "
                         + std::to_string(f.last) + "?")) {
        pending_ = false;
        return 0;
    }
    const MergedGroup g{text::leftChars(f.name, kNameChars), uint8_t(std::clamp(f.first, 0, 255)),
                        uint8_t(std::clamp(f.last, 0, 255))};
    if (selected_ >= 0 && selected_ < int(groups_.size())) {
        groups_[std::size_t(selected_)] = g;
    } else if (int(groups_.size()) >= kMaxMergedGroups) {
        op_.message(MessageKind::Warning, kTooManyMergedGroupsMessage);
        pending_ = false;
        return 0;
    } else {
        // The new group is the one the fields now stand for, so that correcting an overlap
        // changes it instead of adding yet another group.
        groups_.push_back(g);
        selected_ = int(groups_.size()) - 1;
    }
    if (refreshAsks())
        return 0;   // the operator corrects the overlap: the edit stays pending
    pending_ = false;
    modified_ = true;
    return 0;
}

UnionFields ColumnUnionEditing::removeSelected(int currentRow)
{
    if (selected_ < 0 || selected_ >= int(groups_.size()))
        return select(currentRow);
    const MergedGroup& g = groups_[std::size_t(selected_)];
    if (!op_.askYesNo("Удалить объединение колонок с номера " + std::to_string(g.first) + " по номер "
                      + std::to_string(g.last) + "?"))
        return select(currentRow);
    groups_.erase(groups_.begin() + selected_);
    modified_ = true;
    // The selection is recomputed for the current row, which may now fall in another group or in
    // none.
    const UnionFields f = select(currentRow);
    pending_ = false;
    return f;
}

bool ColumnUnionEditing::commit(const UnionFields& f, bool asking)
{
    // Declining the save question reports success without writing anything to the blank.
    if (asking && !op_.askYesNo("Сохранить введеную информацию ?"))
        return true;
    if (pending_) {
        // A pending edit is placed first; if it stays pending because the operator chose to
        // correct an overlap, the commit does not close.
        place(f, true);
        if (pending_)
            return false;
    }
    if (refreshAsks())
        return false;
    std::vector<MergedGroup> sorted = groups_;
    // Groups are written in order of first column, and the stable sort keeps edit order among
    // groups with the same start; all slots are written and unused ones cleared.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MergedGroup& a, const MergedGroup& b) { return a.first < b.first; });
    const std::size_t n = std::min<std::size_t>(sorted.size(), kMaxMergedGroups);
    for (std::size_t i = 0; i < std::size_t(kMaxMergedGroups); ++i)
        blank_.groups[i] = i < n ? MergedGroup{text::leftChars(sorted[i].name, kBlankNameChars), sorted[i].first,
                                               sorted[i].last}
                                 : MergedGroup{};
    blank_.groupCount = uint8_t(n);
    modified_ = false;
    return true;
}

// ---- title chooser ----

TitleChoice titleChoiceOnEntry(const TitleFile& file, int titleIndex, int signatureIndex)
{
    TitleChoice c;
    // Titles begin with two fixed items and signatures with one, so title index n from 2 up names
    // file position n - 2 and signature index n from 1 up names position n - 1; entries title,
    // signature, title with title index 4 give title item 3.
    c.titles = {kNoTitle, kCustomerTitle};
    c.signatures = {kNoTitle};
    for (int pos = 0; pos < file.entryCount(); ++pos) {
        const bool isTitle = file.kind(pos) == TitleKind::Title;
        if (isTitle && pos == titleIndex - 2)
            c.titleItem = int(c.titles.size());
        if (!isTitle && pos == signatureIndex - 1)
            c.signatureItem = int(c.signatures.size());
        (isTitle ? c.titles : c.signatures).push_back(file.name(pos));
    }
    // Indexes 0 and 1 name the fixed items directly.
    if (titleIndex == 0 || titleIndex == 1)
        c.titleItem = titleIndex;
    if (signatureIndex == 0)
        c.signatureItem = 0;
    return c;
}

void titleChoiceSave(const TitleFile& file, const TitleChoice& choice, int titleItem, int signatureItem,
                     int& titleIndex, int& signatureIndex)
{
    // The fixed items store their item number; other items are found again by name in the file
    // below.
    if (titleItem == 0 || titleItem == 1)
        titleIndex = titleItem;
    if (signatureItem == 0)
        signatureIndex = 0;
    const bool titleChosen = titleItem >= 0 && titleItem < int(choice.titles.size());
    const bool signatureChosen = signatureItem >= 0 && signatureItem < int(choice.signatures.size());
    const std::string titleText = titleChosen ? choice.titles[std::size_t(titleItem)] : std::string();
    const std::string signatureText = signatureChosen ? choice.signatures[std::size_t(signatureItem)] : std::string();
    // Every entry is compared, so with repeated names the last one wins; positions that a
    // blank's byte cannot hold are passed over.
    for (int pos = 0; pos < file.entryCount(); ++pos) {
        const std::string name = file.name(pos);
        if (titleChosen && name == titleText) {
            if (pos + 2 <= 255)
                titleIndex = pos + 2;
        } else if (signatureChosen && name == signatureText) {
            if (pos + 1 <= 255)
                signatureIndex = pos + 1;
        }
    }
}

// ---- title editor ----

TitleEditFocus titleEditSave(TitleFile& file, TitleEditMode mode, int pos, TitleKind kind, const std::string& name,
                             const std::vector<std::string>& text)
{
    // Checks run name, then text, then entry lines, each returning its own focus; the file changes
    // only when all of them pass.
    if (name.empty())
        return TitleEditFocus::Name;
    // All-empty lines, or no lines at all, count as no text.
    const bool noText = std::all_of(text.begin(), text.end(), [](const std::string& l) { return l.empty(); });
    if (noText)
        return TitleEditFocus::Text;
    if (std::any_of(text.begin(), text.end(), [](const std::string& l) { return isEntryLine(l); }))
        return TitleEditFocus::TextStartsAnEntry;
    // Change replaces the entry at pos; otherwise the new entry is inserted at pos.
    if (mode == TitleEditMode::Change)
        file.replace(pos, kind, name, text);
    else
        file.insert(pos, kind, name, text);
    return TitleEditFocus::None;
}

} // namespace kv
