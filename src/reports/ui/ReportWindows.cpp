/*
 * Holds the dialogs that edit report blanks and the title file. Each dialog is a Qt shell over an
 * editing object or function that keeps the rules: ColumnUnionWindow over ColumnUnionEditing,
 * BlankEditor over BlankEditing, TitleChooser over titleChoiceOnEntry and titleChoiceSave, and
 * TitleEditor over titleEditSave. A dialog is filled by prepare and run by exec; its commands read
 * the fields back, hand them to the editing side, and then refresh the grid and focus from the
 * answer. BlankEditor opens the title chooser and the merged-column editor on the blank it edits.
 * BlankListItems and TitleListItems connect the list's add and change actions to these editors;
 * changing a blank works on a copy, so an abandoned edit leaves the list as it was.
 */
#include "reports/ui/ReportWindows.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "base/ui/FieldCheck.h"
#include "base/Operator.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // With auto-default off, Enter in a field does not press whichever button has focus.
    b->setAutoDefault(false);
    return b;
}

QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi, bool wrapping)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    // When wrapping is on, stepping past the top of the range goes back to its bottom, and the
    // reverse.
    s->setWrapping(wrapping);
    return s;
}

QComboBox* combo(QWidget* parent, const char* name, std::initializer_list<const char*> items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (const char* i : items)
        c->addItem(QString::fromUtf8(i));
    return c;
}

// Name fields: typing stops once the field holds more than 55 characters; editing keys pass.
class NameTyping final : public QObject {
public:
    NameTyping(QLineEdit* edit, bool noLeadingAmpersand)
        : QObject(edit), edit_(edit), noAmpersand_(noLeadingAmpersand)
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != edit_ || event->type() != QEvent::KeyPress)
            return false;
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Non-printing keys and key events with no text pass through, so Backspace, Delete and the
        // arrows still work in a full field.
        if (typed.isEmpty() || !typed.at(0).isPrint())
            return false;
        // A column name starting with "&" would read back from the file as a merged group.
        if (noAmpersand_ && typed.startsWith(QLatin1Char('&')) && edit_->cursorPosition() == 0)
            return true;
        // Typing stops once the field holds 56 characters or more, unless there is a selection for
        // the typed text to replace. For example, a field of 56 characters with no selection
        // refuses a letter, while one of 55 takes it.
        return edit_->text().size() > 55 && !edit_->hasSelectedText();
    }

private:
    QLineEdit* edit_;
    bool noAmpersand_;
};

QLineEdit* nameEdit(QWidget* parent, const char* name, bool column)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // setMaxLength still caps the text at kBlankNameChars, separately from the filter.
    e->setMaxLength(int(kBlankNameChars));
    // column true forbids a leading '&'. The filter's QObject parent is the edit, so it is deleted
    // with the edit.
    new NameTyping(e, column);
    return e;
}

QTableWidget* columnGrid(QWidget* parent, const QStringList& headers)
{
    // One row for each possible blank column (kMaxBlankColumns); the grid is read-only, one row
    // can be selected at a time, and column 0 holds the number.
    auto* g = new QTableWidget(kMaxBlankColumns, int(headers.size()), parent);
    g->setObjectName(QStringLiteral("STG1"));
    g->setHorizontalHeaderLabels(headers);
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setColumnWidth(0, 30);
    g->horizontalHeader()->setStretchLastSection(true);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return g;
}

void setCell(QTableWidget* g, int row, int column, const QString& text)
{
    // An item is created on first use; after that only its text changes.
    auto* item = g->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        g->setItem(row, column, item);
    }
    item->setText(text);
}

} // namespace

// ---- merged-column editor ----------------------------------------------------------------

ColumnUnionWindow::ColumnUnionWindow(Operator& op, QWidget* parent) : QDialog(parent), op_(op)
{
    setObjectName(QStringLiteral("TAColUnion"));
    setWindowTitle(QStringLiteral("Объединенные колонки отчета"));
    setModal(true);
    check_ = new FieldCheck(this);
    grid_ = columnGrid(this, {QStringLiteral("№"), QStringLiteral("         Наименование колонки отчета"),
                              QStringLiteral("         Объединение колонок отчета")});
    grid_->setColumnWidth(1, 300);
    grid_->setMinimumSize(720, 420);
    // Grid rows count from 0 and the editing object's rows from 1, so grid row 0 selects column 1.
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { selectRow(row + 1); });

    first_ = spin(this, "SpinEdit1", 1, 1, false);
    last_ = spin(this, "SpinEdit2", 1, 1, false);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("Edit1"));
    name_->setMaxLength(int(ColumnUnionEditing::kNameChars));
    // filling_ is set while the window itself writes the fields (in showFields and in prepare's
    // range change), so only the operator's changes mark the edit pending.
    auto pend = [this] {
        if (!filling_ && editing_)
            editing_->edited();
    };
    connect(first_, &QSpinBox::valueChanged, this, pend);
    connect(last_, &QSpinBox::valueChanged, this, pend);
    connect(name_, &QLineEdit::textEdited, this, pend);

    auto* place = button(this, "Button1", "Поместить");
    remove_ = button(this, "Button2", "Удалить");
    auto* save = button(this, "Button3", "Сохранить");
    auto* cancel = button(this, "Button4", "Отменить");
    connect(place, &QPushButton::clicked, this, &ColumnUnionWindow::placeNow);
    connect(remove_, &QPushButton::clicked, this, &ColumnUnionWindow::removeNow);
    connect(save, &QPushButton::clicked, this, &ColumnUnionWindow::saveNow);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (editing_)
            editing_->cancel();
        // After the editing object has dropped its changes, closing_ lets reject and closeEvent
        // close the dialog without the pending-edit check.
        closing_ = true;
        reject();
    });

    auto* panel = new QGridLayout;
    panel->addWidget(new QLabel(QStringLiteral("Объединенить колонки отчета с номера"), this), 0, 0);
    panel->addWidget(first_, 0, 1);
    panel->addWidget(new QLabel(QStringLiteral("по номер"), this), 0, 2);
    panel->addWidget(last_, 0, 3);
    panel->addWidget(new QLabel(QStringLiteral("Общее название колонок"), this), 1, 0);
    panel->addWidget(name_, 1, 1, 1, 3);
    panel->addWidget(place, 0, 4);
    panel->addWidget(remove_, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(panel);
    layout->addLayout(buttons);
}

ColumnUnionWindow::~ColumnUnionWindow() = default;

void ColumnUnionWindow::prepare(ReportBlank& blank)
{
    blank_ = &blank;
    // A fresh ColumnUnionEditing for each blank, so nothing pending carries over from the previous
    // blank.
    editing_ = std::make_unique<ColumnUnionEditing>(blank, op_);
    closing_ = false;
    check_->clear();
    // The range is at least 1..1, so a blank with no columns still gives both spins a valid range.
    const int top = std::max(1, int(blank.columnCount));
    // A blank with fewer columns than the last one moves the fields into the new range: that
    // is the window's doing, no edit of the operator's.
    filling_ = true;
    first_->setRange(1, top);
    last_->setRange(1, top);
    filling_ = false;
    refresh();
    row_ = 1;
    bool del = false;
    // Row 1 is selected first, and Remove is enabled only when select reports that there is
    // something to delete.
    const UnionFields f = editing_->select(1, &del);
    showFields(f, del);
    grid_->selectRow(0);
}

void ColumnUnionWindow::edit(ReportBlank& blank)
{
    prepare(blank);
    exec();
}

UnionFields ColumnUnionWindow::fields() const { return {first_->value(), last_->value(), ss(name_->text())}; }

void ColumnUnionWindow::showFields(const UnionFields& f, bool deleteEnabled)
{
    filling_ = true;
    first_->setValue(f.first);
    last_->setValue(f.last);
    name_->setText(qs(f.name));
    filling_ = false;
    remove_->setEnabled(deleteEnabled);
}

void ColumnUnionWindow::refresh()
{
    const auto& colours = groupColours();
    // All kMaxBlankColumns rows are painted; rows past columnCount show no name, only their number
    // and group.
    for (int row = 1; row <= kMaxBlankColumns; ++row) {
        const bool used = row <= blank_->columnCount;
        setCell(grid_, row - 1, 0, QString::number(row));
        setCell(grid_, row - 1, 1, used ? qs(blank_->columns[std::size_t(row - 1)].name) : QString());
        setCell(grid_, row - 1, 2, qs(editing_->groupNameOfRow(row)));
        // colourOfRow -2 paints the row red, kTooltipColourSlot gives it the tooltip background,
        // and any other non-negative value picks a group colour by c % 20; everything else stays
        // white. For example, c = 23 uses group colour 3.
        const int c = editing_->colourOfRow(row);
        QColor colour = Qt::white;
        if (c == -2)
            colour = QColor(255, 0, 0);
        else if (c >= 0 && c == kTooltipColourSlot)
            colour = QToolTip::palette().color(QPalette::ToolTipBase);
        else if (c >= 0)
            colour = QColor(colours[std::size_t(c % 20)].r, colours[std::size_t(c % 20)].g, colours[std::size_t(c % 20)].b);
        for (int col = 0; col < 3; ++col)
            grid_->item(row - 1, col)->setBackground(colour);
    }
}

void ColumnUnionWindow::focusFor(int hint)
{
    // The edit stays pending until it can be placed: the field at fault says why.
    if (hint == 1)
        check_->refuse(name_, QStringLiteral("Не введено общее название колонок"));
    else if (hint == 2)
        check_->refuse(first_, QStringLiteral("Номер первой колонки должен быть меньше номера последней"));
}

void ColumnUnionWindow::selectRow(int row)
{
    // Leaving the fields with an edit pending places it first (with a question).
    if (editing_->pending()) {
        // place with the question. If the edit is still pending afterwards, the selection goes
        // back to row_ and the typed fields stay.
        focusFor(editing_->place(fields(), true));
        refresh();
        if (editing_->pending()) {
            grid_->selectRow(row_ - 1);   // the fields still belong to the row they came from
            return;
        }
    }
    // row_ is the row the shown fields belong to; removeNow and the early return above rely on it.
    row_ = row;
    bool del = false;
    const UnionFields f = editing_->select(row, &del);
    showFields(f, del);
    grid_->selectRow(row - 1);
}

void ColumnUnionWindow::placeNow()
{
    // Places without the question; Remove becomes available once the editing object has a selected
    // group.
    focusFor(editing_->place(fields(), false));
    remove_->setEnabled(editing_->selected() >= 0);
    refresh();
}

void ColumnUnionWindow::removeNow()
{
    // After removing, the editing object returns the fields to show for row_.
    const UnionFields f = editing_->removeSelected(row_);
    bool del = editing_->selected() >= 0;
    showFields(f, del);
    refresh();
}

void ColumnUnionWindow::saveNow()
{
    // save decides whether the window closes; when it does not, focus goes to the field that
    // placeFocus names.
    const bool closes = editing_->save(fields());
    refresh();
    if (closes) {
        closing_ = true;
        accept();
        return;
    }
    focusFor(editing_->placeFocus());
}

void ColumnUnionWindow::reject()
{
    // Esc and other rejects go through close so closeEvent can check for a pending edit; the
    // dialog really rejects only once closing_ is set.
    if (closing_)
        QDialog::reject();
    else
        close();
}

void ColumnUnionWindow::closeEvent(QCloseEvent* e)
{
    // Without an editing object, or with closing_ set, the window closes at once. Otherwise
    // closeRequested decides, and a refused close keeps the window open with focus on the field at
    // fault.
    if (closing_ || !editing_ || editing_->closeRequested(fields())) {
        e->accept();
        return;
    }
    refresh();
    focusFor(editing_->placeFocus());
    e->ignore();
}

// ---- title chooser -------------------------------------------------------------------------

TitleChooser::TitleChooser(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPn18"));
    setWindowTitle(QStringLiteral("Выбор заголовка и поля подписей"));
    setModal(true);
    titles_ = new QComboBox(this);
    titles_->setObjectName(QStringLiteral("ComboBox1"));
    titles_->setMinimumWidth(360);
    signatures_ = new QComboBox(this);
    signatures_->setObjectName(QStringLiteral("ComboBox2"));
    auto* save = button(this, "Button1", "Сохранить");
    auto* cancel = button(this, "Button2", "Отмена");
    connect(save, &QPushButton::clicked, this, &TitleChooser::saveNow);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Заголовки отчетов"), this));
    layout->addWidget(titles_);
    layout->addWidget(new QLabel(QStringLiteral("Поле подписей"), this));
    layout->addWidget(signatures_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TitleChooser::prepare(const TitleFile& titles, int titleIndex, int signatureIndex)
{
    file_ = &titles;
    title_ = titleIndex;
    signature_ = signatureIndex;
    // titleChoiceOnEntry turns the file and the given indices into the combo texts and the items
    // to select.
    choice_ = titleChoiceOnEntry(titles, titleIndex, signatureIndex);
    titles_->clear();
    for (const std::string& t : choice_.titles)
        titles_->addItem(qs(t));
    signatures_->clear();
    for (const std::string& s : choice_.signatures)
        signatures_->addItem(qs(s));
    titles_->setCurrentIndex(choice_.titleItem);
    signatures_->setCurrentIndex(choice_.signatureItem);
}

bool TitleChooser::choose(const TitleFile& titles, int& titleIndex, int& signatureIndex)
{
    prepare(titles, titleIndex, signatureIndex);
    if (exec() != QDialog::Accepted)
        return false;
    // The caller's indices change only when Save accepted the dialog, and they are handed back as
    // titleChoiceSave left title_ and signature_; Cancel leaves them as they were.
    titleIndex = title_;
    signatureIndex = signature_;
    return true;
}

void TitleChooser::saveNow()
{
    titleChoiceSave(*file_, choice_, titles_->currentIndex(), signatures_->currentIndex(), title_, signature_);
    accept();
}

// ---- blank editor --------------------------------------------------------------------------

BlankEditor::BlankEditor(Operator& op, TitleFile& titles, QWidget* parent)
    : QDialog(parent), op_(op), titles_(titles)
{
    setObjectName(QStringLiteral("TPn12"));
    setWindowTitle(QStringLiteral("Создание отчетов для просмотра архивных данных"));
    setModal(true);
    // The merged-column editor and the title chooser are made once and reused for every blank.
    union_ = new ColumnUnionWindow(op, this);
    chooser_ = new TitleChooser(this);

    reportName_ = nameEdit(this, "Edit1", false);
    grid_ = columnGrid(this, {QStringLiteral("№"), QStringLiteral("         Наименование колонки отчета")});
    grid_->setMinimumSize(420, 420);
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { selectRow(row + 1); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { selectRow(row + 1); });

    columnName_ = nameEdit(this, "Edit2", true);
    total_ = combo(this, "ComboBox1", {"Сумма", "Среднее", "Время наработки", "Нараст.итог"});
    archive_ = spin(this, "SpinEdit1", 0, 63, true);
    operation_ = combo(this, "ComboBox2", {"Нет операции", "Сложить (+)", "Вычесть  (-)", "Нарастающий итог"});
    operand_ = spin(this, "SpinEdit2", 0, 63, true);
    operandLabel_ = new QLabel(QStringLiteral("Номер архива операнда"), this);
    decimals_ = spin(this, "SpinEdit3", 0, 4, false);
    width_ = new QLineEdit(this);
    width_->setObjectName(QStringLiteral("Edit3"));
    width_->setMaxLength(3);
    // The width is up to three digits or empty, and it reaches BlankEditing as text through
    // fields.
    width_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), width_));
    type_ = combo(this, "ComboBox3", {"Общий", "Часовый", "Суточный", "Месячный"});
    // Changing the report type changes the archive ranges, and changing the operation shows or
    // hides the operand.
    connect(type_, &QComboBox::currentIndexChanged, this, &BlankEditor::setArchiveRanges);
    connect(operation_, &QComboBox::currentIndexChanged, this, &BlankEditor::showOperand);

    auto* fieldsBox = new QGridLayout;
    int r = 0;
    fieldsBox->addWidget(new QLabel(QStringLiteral("Наименование колнки отчета"), this), r++, 0, 1, 2);
    fieldsBox->addWidget(columnName_, r++, 0, 1, 2);
    fieldsBox->addWidget(new QLabel(QStringLiteral("Итоговая строка"), this), r, 0);
    fieldsBox->addWidget(total_, r++, 1);
    fieldsBox->addWidget(new QLabel(QStringLiteral("Номер архива"), this), r, 0);
    fieldsBox->addWidget(archive_, r++, 1);
    fieldsBox->addWidget(new QLabel(QStringLiteral("Операция"), this), r, 0);
    fieldsBox->addWidget(operation_, r++, 1);
    fieldsBox->addWidget(operandLabel_, r, 0);
    fieldsBox->addWidget(operand_, r++, 1);
    fieldsBox->addWidget(new QLabel(QStringLiteral("Количество знаков после запятой"), this), r, 0);
    fieldsBox->addWidget(decimals_, r++, 1);
    fieldsBox->addWidget(new QLabel(QStringLiteral("Ширина колонки"), this), r, 0);
    fieldsBox->addWidget(width_, r++, 1);
    fieldsBox->addWidget(new QLabel(QStringLiteral("Тип отчета"), this), r, 0);
    fieldsBox->addWidget(type_, r++, 1);
    auto* columnButtons = new QHBoxLayout;
    // Every button calls command with its 1-based place here, so the order of names and captions
    // is the command numbering: change, add, insert, remove, title, merge, save, save as, cancel.
    const char* names[] = {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Button7", "Button8", "Button9"};
    const char* captions[] = {"Изменить", "Добавить", "Вставить", "Удалить", "Заголовок ", "Объединение",
                              "Сохранить", "Сохранить как", "Отмена"};
    QPushButton* buttons[9];
    for (int i = 0; i < 9; ++i) {
        buttons[i] = button(this, names[i], captions[i]);
        connect(buttons[i], &QPushButton::clicked, this, [this, i] { command(i + 1); });
    }
    // Kept so that prepare can show Save as only when it is offered.
    saveAs_ = buttons[7];
    for (int i = 0; i < 4; ++i)
        columnButtons->addWidget(buttons[i]);
    fieldsBox->addLayout(columnButtons, r++, 0, 1, 2);
    auto* blankButtons = new QHBoxLayout;
    blankButtons->addWidget(buttons[4]);
    blankButtons->addWidget(buttons[5]);
    fieldsBox->addLayout(blankButtons, r++, 0, 1, 2);
    fieldsBox->setRowStretch(r, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Наименование отчета"), this));
    top->addWidget(reportName_, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(grid_, 1);
    middle->addLayout(fieldsBox);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    for (int i = 6; i < 9; ++i)
        bottom->addWidget(buttons[i]);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addLayout(bottom);
}

BlankEditor::~BlankEditor() = default;

void BlankEditor::prepare(ReportBlank& blank, bool offerSaveAs)
{
    blank_ = &blank;
    editing_ = std::make_unique<BlankEditing>(blank);
    saved_ = savedAsNew_ = false;
    // Working copies of the indices: the title chooser changes them, and save and save as receive
    // them in the header.
    titleIndex_ = blank.titleIndex;
    signatureIndex_ = blank.signatureIndex;
    saveAs_->setVisible(offerSaveAs);
    columnName_->clear();
    reportName_->setText(qs(blank.name));
    {
        // The type is set with the combo's signals blocked, so setArchiveRanges runs once,
        // explicitly, afterwards. A stored type outside 0..3 is clamped; for example, 5 shows as
        // index 3.
        const QSignalBlocker block(type_);
        type_->setCurrentIndex(std::clamp<int>(blank.type, 0, 3));
    }
    setArchiveRanges();
    refreshGrid();
    showFields(editing_->select(1));
    grid_->selectRow(0);
}

void BlankEditor::edit(ReportBlank& blank, bool offerSaveAs)
{
    prepare(blank, offerSaveAs);
    exec();
}

ColumnFields BlankEditor::fields() const
{
    ColumnFields f;
    f.name = ss(columnName_->text());
    f.totalKind = total_->currentIndex();
    f.archive = archive_->value();
    f.operation = operation_->currentIndex();
    f.operand = operand_->value();
    f.decimals = decimals_->value();
    f.width = ss(width_->text());
    return f;
}

void BlankEditor::showFields(const ColumnFields& f)
{
    columnName_->setText(qs(f.name));
    total_->setCurrentIndex(f.totalKind);
    archive_->setValue(f.archive);
    operation_->setCurrentIndex(f.operation);
    operand_->setValue(f.operand);
    decimals_->setValue(f.decimals);
    width_->setText(qs(f.width));
    showOperand();
}

void BlankEditor::refreshGrid()
{
    for (int row = 1; row <= kMaxBlankColumns; ++row) {
        setCell(grid_, row - 1, 0, row <= blank_->columnCount ? QString::number(row) : QString());
        // The names come from editing_->rowName, not from the blank directly; numbers appear only
        // on rows up to columnCount.
        setCell(grid_, row - 1, 1, qs(editing_->rowName(row)));
    }
}

void BlankEditor::setArchiveRanges()
{
    // Hourly reports allow archives 0..31 and all other types 0..63. Lowering the maximum also
    // lowers a larger value already set; for example, archive 40 becomes 31 when the type turns
    // hourly.
    const int top = type_->currentIndex() == int(ReportType::Hourly) ? 31 : 63;
    archive_->setMaximum(top);
    operand_->setMaximum(top);
}

void BlankEditor::showOperand()
{
    // Only operations 1 and 2 take an operand archive; "no operation" and running total hide it.
    const bool shown = operation_->currentIndex() == 1 || operation_->currentIndex() == 2;
    operand_->setVisible(shown);
    operandLabel_->setVisible(shown);
}

void BlankEditor::selectRow(int row)
{
    // Edits in the column fields that were not stored with "Изменить" are dropped.
    if (row != editing_->currentRow())
        showFields(editing_->select(row));
    grid_->selectRow(row - 1);
}

void BlankEditor::apply(const BlankSaveResult& r, bool asNew)
{
    // Any message is shown as information first, even when the dialog then closes.
    if (!r.message.empty())
        op_.message(MessageKind::Information, r.message);
    if (r.closed) {
        // BlankListItems reads saved_ and savedAsNew_ after exec returns.
        saved_ = true;
        savedAsNew_ = asNew;
        accept();
        return;
    }
    if (r.focus == BlankFocus::ReportName)
        reportName_->setFocus();
    else if (r.focus == BlankFocus::ColumnName)
        columnName_->setFocus();
}

void BlankEditor::command(int number)
{
    if (!editing_)
        return;
    // The header fields are read for every command, but only save and save as use them.
    const BlankHeaderFields header{ss(reportName_->text()), type_->currentIndex(), titleIndex_, signatureIndex_};
    std::string message;
    switch (number) {
    case 1:
        editing_->change(fields());
        refreshGrid();
        break;
    case 2:
        message = editing_->add(fields());
        refreshGrid();
        break;
    case 3:
        message = editing_->insert(fields());
        refreshGrid();
        break;
    case 4:
        showFields(editing_->remove());
        refreshGrid();
        break;
    case 5:
        // The indices change only when the chooser was saved.
        chooser_->choose(titles_, titleIndex_, signatureIndex_);
        break;
    case 6:
        // Edits the merged columns of the same blank the editor is working on.
        union_->edit(*blank_);
        break;
    case 7:
        apply(editing_->save(fields(), header), false);
        return;
    case 8:
        // The merged-column editor is passed as a callback; BlankEditing decides whether and when
        // to call it.
        apply(editing_->saveAs(fields(), header, [this] { union_->edit(*blank_); }), true);
        return;
    case 9:
        reject();
        return;
    default:
        return;
    }
    // Commands 7 to 9 have already returned because the dialog may be closing; the others show any
    // warning and select the editing object's current row again.
    if (!message.empty())
        op_.message(MessageKind::Warning, message);
    grid_->selectRow(editing_->currentRow() - 1);
}

// ---- title editor --------------------------------------------------------------------------

TitleEditor::TitleEditor(Operator& op, QWidget* parent) : QDialog(parent), op_(op)
{
    setObjectName(QStringLiteral("TPn19"));
    setModal(true);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("Edit1"));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Memo1"));
    text_->setMinimumSize(560, 220);
    // Without wrapping, each visible line is exactly one line as saveNow splits the text.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    title_ = new QRadioButton(QStringLiteral("Заголовок"), this);
    title_->setObjectName(QStringLiteral("RadioButton1"));
    signature_ = new QRadioButton(QStringLiteral("Поле подписей"), this);
    signature_->setObjectName(QStringLiteral("RadioButton2"));
    title_->setChecked(true);
    auto* save = button(this, "Button1", "Сохранить");
    auto* cancel = button(this, "Button2", "Отмена");
    connect(save, &QPushButton::clicked, this, &TitleEditor::saveNow);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Наименование заголовка отчетов / поля подписей"), this));
    layout->addWidget(name_);
    layout->addWidget(text_);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(title_);
    kinds->addWidget(signature_);
    kinds->addStretch();
    kinds->addWidget(save);
    kinds->addWidget(cancel);
    layout->addLayout(kinds);
}

void TitleEditor::prepare(TitleFile& file, TitleEditMode mode, int pos, const QString& caption)
{
    file_ = &file;
    mode_ = mode;
    pos_ = pos;
    done_ = false;
    setWindowTitle(caption);
    // Only Change fills the fields from entry pos; Add and Insert start from the empty fields that
    // hideEvent left.
    if (mode == TitleEditMode::Change) {
        name_->setText(qs(file.name(pos)));
        QStringList lines;
        for (const std::string& l : file.text(pos))
            lines << qs(l);
        text_->setPlainText(lines.join(QLatin1Char('\n')));
        (file.kind(pos) == TitleKind::Signature ? signature_ : title_)->setChecked(true);
    }
}

bool TitleEditor::run(TitleFile& file, TitleEditMode mode, int pos, const QString& caption)
{
    prepare(file, mode, pos, caption);
    exec();
    return done_;
}

void TitleEditor::saveNow()
{
    std::vector<std::string> lines;
    const QString text = text_->toPlainText();
    // An empty text gives no lines, rather than one empty line.
    if (!text.isEmpty())
        for (const QString& l : text.split(QLatin1Char('\n')))
            lines.push_back(ss(l));
    // The answer names the field at fault: Name focuses the name field; Text or TextStartsAnEntry
    // focuses the text, with a warning first for the latter. Any other answer means the entry was
    // saved.
    const TitleEditFocus f = titleEditSave(*file_, mode_, pos_, signature_->isChecked() ? TitleKind::Signature : TitleKind::Title,
                                           ss(name_->text()), lines);
    if (f == TitleEditFocus::Name) {
        name_->setFocus();
        return;
    }
    if (f == TitleEditFocus::TextStartsAnEntry)
        op_.message(MessageKind::Warning, kTitleTextLineMessage);
    if (f == TitleEditFocus::Text || f == TitleEditFocus::TextStartsAnEntry) {
        text_->setFocus();
        return;
    }
    done_ = true;
    accept();
}

void TitleEditor::hideEvent(QHideEvent* e)
{
    // Clearing on every hide, whether after a save or a cancel, is what gives Add and Insert empty
    // fields the next time.
    name_->clear();
    text_->clear();
    title_->setChecked(true);
    QDialog::hideEvent(e);
}

// ---- list items ------------------------------------------------------------------------------

bool BlankListItems::add(int pos, bool /*insert*/)
{
    // The new blank is inserted and made current before editing, because the editor works on it in
    // place; if it is not saved it is removed again. The insert flag plays no part here, only pos.
    ReportBlank* blank = blanks_.insert(pos, std::make_unique<ReportBlank>());
    blanks_.setCurrent(blank);
    editor_.edit(*blank, false);
    if (!editor_.saved()) {
        blanks_.remove(blanks_.indexOf(blank));
        return false;
    }
    return true;
}

bool BlankListItems::change(int pos)
{
    // Edits a copy, with the current blank switched to the copy. Save as appends the copy and
    // makes it current, leaving the original untouched; Save copies it over the blank at pos and
    // makes that current; Cancel restores the previous current blank and leaves the list
    // unchanged.
    auto copy = std::make_unique<ReportBlank>(blanks_.at(pos));
    ReportBlank* previous = blanks_.current();
    blanks_.setCurrent(copy.get());
    editor_.edit(*copy, true);
    if (editor_.savedAsNew()) {
        blanks_.setCurrent(blanks_.append(std::move(copy)));
        return true;
    }
    blanks_.setCurrent(previous);
    if (editor_.saved()) {
        blanks_.at(pos) = *copy;
        blanks_.setCurrent(&blanks_.at(pos));
        return true;
    }
    return false;
}

bool TitleListItems::add(int pos, bool insert)
{
    const QString caption = insert ? QStringLiteral("Вставить новый заголовок или поле подписей")
                                   : QStringLiteral("Добавить новый заголовок или поле подписей");
    // Add always appends at entryCount, whatever pos is; only Insert uses pos.
    return editor_.run(titles_, insert ? TitleEditMode::Insert : TitleEditMode::Add,
                       insert ? pos : titles_.entryCount(), caption);
}

bool TitleListItems::change(int pos)
{
    // True only when the editor saved the entry.
    return editor_.run(titles_, TitleEditMode::Change, pos, QStringLiteral("Изменить заголовок или поле подписей"));
}

} // namespace kv
