/*
 * Serves two sensor dialogs over the controller's serial line. The change window reads one number
 * from its field and writes it to a sensor through SensorAccess::change, showing the step progress
 * and the result. The list window loads the sensor names file at every opening and works in one of
 * two modes. In Names mode the grid is edited and saved back to the file after a check. In Values
 * mode each sensor's descriptor and value are read once the window is open, and a row's value can
 * be changed through the change window. The list window keeps `list_`, the parallel `entered_`
 * flags and `modified_` in step with the grid, and prepare() must run before the grid is filled or
 * read.
 */
#include "lists/ui/SensorWindows.h"

#include "base/ui/HelpContext.h"
#include "config/HelpContexts.h"
#include "protocol/ui/WindowRead.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "channels/ControllerLink.h"
#include "lists/ToleranceEditing.h"
#include "protocol/ExchangeResult.h"
#include "text/NumberFormat.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// With fewer sensors than this, the grid still shows kMinGridRows - 1 data rows. For example, 4
// sensors give 15 rows, 11 of them blank, which in Names mode leaves room for new lines.
constexpr int kMinGridRows = 16;   // the header included

// The number column takes digits and blanks only.
class NumberDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only a line-edit editor gets the digits-and-blanks validator; any other editor is returned
    // unchanged. The validator is parented to the editor, so it goes away with it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), e));
        return w;
    }
};

// A decimal point that is empty or has no Latin-1 form (toLatin1 gives 0) falls back to '.'. A
// locale with ',' hands ',' to forSystem.
text::DecimalSeparators separators()
{
    const QString d = QLocale().decimalPoint();
    const char point = d.isEmpty() || d.at(0).toLatin1() == 0 ? '.' : d.at(0).toLatin1();
    return text::DecimalSeparators::forSystem(point);
}

} // namespace

// ---- change window -------------------------------------------------------------------------

SensorChangeWindow::SensorChangeWindow(ControllerLink& ws, QWidget* parent) : QDialog(parent), ws_(ws)
{
    setObjectName(QStringLiteral("SensorChangeWindow"));
    setWindowTitle(QStringLiteral("Изменить значение датчика"));
    auto* caption = new QLabel(QStringLiteral("Номер условного датчика"), this);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("SensorName"));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("EditValue"));
    // The filter below rewrites or swallows keys typed into the value field.
    field_->installEventFilter(this);
    auto* change = new QPushButton(QStringLiteral("Изменить"), this);
    change->setObjectName(QStringLiteral("ButtonChange"));
    change->setAutoDefault(false);
    auto* exit = new QPushButton(QStringLiteral("Выход"), this);
    exit->setObjectName(QStringLiteral("ButtonExit"));
    exit->setAutoDefault(false);
    // The result panel stays hidden until a change is attempted; prepare() hides it again at every
    // opening.
    panel_ = new QWidget(this);
    result_ = new QLabel(panel_);
    result_->setObjectName(QStringLiteral("Result"));
    progress_ = new QProgressBar(panel_);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setRange(0, 15);
    progress_->setTextVisible(false);
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->addWidget(result_);
    panelLayout->addWidget(progress_);

    auto* form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("Новое значение"), this));
    form->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(change);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(name_);
    layout->addLayout(form);
    layout->addWidget(panel_);
    layout->addLayout(buttons);
    resize(420, 200);
    connect(change, &QPushButton::clicked, this, &SensorChangeWindow::changeValue);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Resets all per-opening state, so a window reused for another sensor shows no earlier name, text,
// result or value.
void SensorChangeWindow::prepare(int sensor, const QString& name)
{
    sensor_ = sensor;
    shown_.reset();
    name_->setText(name);
    field_->clear();
    panel_->hide();
    progress_->setValue(0);
    field_->setFocus();
}

// Gives the value that the last successful change reported, or nothing when the operator left
// without one.
std::optional<double> SensorChangeWindow::run(int sensor, const QString& name)
{
    prepare(sensor, name);
    exec();
    return shown_;
}

// filterBoundKey decides each single Latin-1 character. An empty result swallows the key, and a
// different character is inserted in its place, for example a substitute decimal separator. Keys
// whose text is not exactly one Latin-1 character reach the field unchanged.
bool SensorChangeWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString t = key->text();
        if (t.size() == 1 && t.at(0).toLatin1() != 0) {
            const auto passed = filterBoundKey(t.at(0).toLatin1(), separators());
            if (!passed)
                return true;
            if (*passed != t.at(0).toLatin1()) {
                field_->insert(QString(QChar::fromLatin1(*passed)));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SensorChangeWindow::changeValue()
{
    // A field that does not parse sends nothing and leaves the panel as it was; focus returns to
    // the field.
    const auto value = readBound(ss(field_->text()), separators());
    if (!value) {
        field_->setFocus();
        return;
    }
    // Without an open port the reason is shown in the panel and no exchange starts.
    SerialPort* port = ws_.port();
    if (!port) {
        result_->setText(QStringLiteral("Порт не открыт"));
        panel_->show();
        return;
    }
    // The lease is kept in a local so that it lasts until the method returns.
    const PortHolder::Lease held = ws_.holdLine();
    ws_.op().setBusy(true);
    panel_->show();
    progress_->setValue(0);
    SensorAccess access(ws_.commands(), ws_.clock(), *port, ws_.settings().channelType);
    // The callback pumps events so that the progress bar repaints during the exchange.
    const SensorAccess::Change c = access.change(sensor_, *value, [this](int step) {
        progress_->setValue(step);
        ws_.pump().processEvents();
    });
    ws_.op().setBusy(false);
    // The message is always shown. The returned value changes only when the change reports one, so
    // a failed retry keeps an earlier success.
    result_->setText(qs(c.message));
    if (c.shown)
        shown_ = c.shown;
}

// ---- list window ---------------------------------------------------------------------------

SensorListWindow::SensorListWindow(ControllerLink& ws, QWidget* parent) : QDialog(parent), ws_(ws)
{
    setObjectName(QStringLiteral("SensorListWindow"));
    setWindowTitle(QString::fromUtf8(kSensorListCaption));
    // readValues uses this to stop its loop when the window is closed.
    read_ = new WindowRead(this, ws_.exchange());
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("StD"));
    grid_->setColumnCount(2);
    grid_->setColumnWidth(0, 300);
    grid_->setColumnWidth(1, 80);
    grid_->verticalHeader()->hide();
    grid_->installEventFilter(this);
    grid_->setItemDelegateForColumn(1, new NumberDelegate(grid_));
    // Only edits in Names mode count as changes. fill() blocks signals, so loading the grid does
    // not mark it.
    connect(grid_, &QTableWidget::cellChanged, this, [this] {
        if (mode_ == Mode::Names)
            modified_ = true;
    });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (mode_ == Mode::Values)
            changeRow(row, true);
    });
    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("ButtonAction"));
    action_->setAutoDefault(false);
    // In Values mode the button changes the current row without the question that a double click
    // asks.
    connect(action_, &QPushButton::clicked, this, [this] {
        if (mode_ == Mode::Names)
            saveNames();
        else
            changeRow(grid_->currentRow(), false);
    });
    auto* exit = new QPushButton(QStringLiteral("Выход"), this);
    exit->setObjectName(QStringLiteral("ButtonExit"));
    exit->setAutoDefault(false);
    // close() rather than reject(), so closeEvent can offer to save unsaved names.
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("Message"));
    message_->setWordWrap(true);   // the lines of the file it names do not widen the window
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setTextVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(message_, 1);
    buttons->addWidget(action_);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    resize(420, 460);
}

// Created on first use and kept as a child, so later changes reuse the same window.
SensorChangeWindow* SensorListWindow::changeWindow()
{
    if (!change_)
        change_ = new SensorChangeWindow(ws_, this);
    return change_;
}

void SensorListWindow::fill()
{
    // The blocker keeps the refilling of the grid from setting `modified_` through cellChanged.
    const QSignalBlocker block(grid_);
    const int rows = std::max<int>(int(list_.size()), kMinGridRows - 1);
    grid_->clearContents();
    grid_->setRowCount(rows);
    grid_->setHorizontalHeaderLabels({QStringLiteral("Название параметра"),
                                      mode_ == Mode::Names ? QStringLiteral("№ датчика") : QStringLiteral("Значение")});
    for (int r = 0; r < int(list_.size()); ++r) {
        grid_->setItem(r, 0, new QTableWidgetItem(qs(list_[std::size_t(r)].name)));
        // Column 1 holds the sensor number in Names mode. In Values mode it stays empty until
        // readValues or a change writes the value.
        grid_->setItem(r, 1, new QTableWidgetItem(mode_ == Mode::Names ? qs(list_[std::size_t(r)].key) : QString()));
    }
    grid_->setEditTriggers(mode_ == Mode::Names ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void SensorListWindow::prepare(Mode mode)
{
    mode_ = mode;
    setHelpContext(this, mode == Mode::Names ? help::SensorNames : help::SensorValues);
    // The file is read again at every opening. Every sensor counts as taking entered values until
    // readValues finds otherwise.
    list_ = loadSensorList(ws_.config().sensorNamesFile());
    entered_.assign(list_.size(), true);
    modified_ = false;
    message_->clear();
    if (mode == Mode::Values) {
        // A line whose number is no sensor is neither read nor written; the window says which.
        QStringList refused;
        // Lines whose key is no sensor number are listed in the message but kept in the grid.
        // changeRow and readValues skip them.
        for (const NamedSensor& s : list_)
            if (!sensorNumber(s.key))
                refused << qs(sensorLineRefusal(s));
        message_->setText(refused.join(QLatin1Char('\n')));
    }
    action_->setText(mode == Mode::Names ? QStringLiteral("Сохранить") : QStringLiteral("Изменить"));
    progress_->setVisible(mode == Mode::Values);
    progress_->setValue(0);
    fill();
}

void SensorListWindow::run(Mode mode)
{
    prepare(mode);
    // The values are read in the open window, whose closing stops the read.
    if (mode == Mode::Values)
        QTimer::singleShot(0, this, &SensorListWindow::readValues);
    exec();
}

void SensorListWindow::readValues()
{
    SerialPort* port = ws_.port();
    // Without a port nothing is read and the value column stays blank.
    if (!port)
        return;
    const PortHolder::Lease held = ws_.holdLine();
    SensorAccess access(ws_.commands(), ws_.clock(), *port, ws_.settings().channelType);
    // The range is at least 1 so that an empty list still gives a valid bar.
    progress_->setRange(0, std::max<int>(1, int(list_.size())));
    ws_.op().setBusy(true);
    const WindowRead::Scope reading = read_->begin();
    for (std::size_t i = 0; i < list_.size() && !read_->stopped(); ++i) {
        const std::optional<int> sensor = sensorNumber(list_[i].key);
        if (!sensor) {
            entered_[i] = false;
            progress_->setValue(int(i) + 1);
            continue;
        }
        const int n = *sensor;
        const std::string quoted = "\r \"" + list_[i].name + "\"\r";
        for (;;) {
            std::vector<uint8_t> d;
            // A zero result means the read succeeded. A descriptor that is not an entered-value
            // sensor clears the row's flag, so changeRow refuses that row. When the operator gives
            // up after a failed read, the flag stays set.
            if (access.readDescriptor(n, d) == 0) {
                if (!isEnteredValueSensor(d))
                    entered_[i] = false;
                break;
            }
            if (read_->stopped() || !ws_.op().askYesNo("Ошибка при чтении описателя датчика " + std::to_string(n) + quoted + "Повторить ?"))
                break;
        }
        for (;;) {
            double v = 0;
            if (access.readValue(n, v) == 0) {
                // The item exists because fill() created both cells for every list row.
                if (auto* item = grid_->item(int(i), 1))
                    item->setText(qs(sensorValueText(v)));
                break;
            }
            if (read_->stopped() || !ws_.op().askYesNo("Ошибка при чтении значения датчика " + std::to_string(n) + quoted + "Повторить ?"))
                break;
        }
        progress_->setValue(int(i) + 1);
        // Lets a close or stop act between sensors; read_->stopped() ends both the outer loop and
        // the retry questions.
        ws_.pump().processEvents();
    }
    ws_.op().setBusy(false);
}

bool SensorListWindow::saveNames()
{
    std::vector<std::pair<std::string, std::string>> rows;
    // Every grid row is collected, blank padding included; checkSensorRows decides which rows form
    // the list.
    for (int r = 0; r < grid_->rowCount(); ++r) {
        auto text = [&](int c) { return grid_->item(r, c) ? ss(grid_->item(r, c)->text()) : std::string(); };
        rows.emplace_back(text(0), text(1));
    }
    const SensorRowsCheck check = checkSensorRows(rows);
    if (!check.ok) {
        message_->setText(qs(check.message));
        // Puts the cursor on the faulty cell. The false result also keeps a closing window open.
        grid_->setCurrentCell(check.row, check.column);
        grid_->setFocus();
        return false;
    }
    std::string error;
    // On a write error `list_` and `modified_` stay as they were, so the window still counts as
    // unsaved.
    if (!saveSensorList(ws_.config().sensorNamesFile(), check.list, &error)) {
        message_->setText(qs("Ошибка записи файла: " + error));
        return false;
    }
    list_ = check.list;
    modified_ = false;
    message_->setText(qs(kSensorDoneMessage));
    return true;
}

void SensorListWindow::changeRow(int row, bool ask)
{
    // Padding rows and a missing current row (-1) lie outside the list and are ignored.
    if (row < 0 || row >= int(list_.size()))
        return;
    const NamedSensor& s = list_[std::size_t(row)];
    const std::optional<int> sensor = sensorNumber(s.key);
    if (!sensor) {
        ws_.op().message(MessageKind::Warning, sensorLineRefusal(s));
        return;
    }
    if (ask && !ws_.op().askYesNo("Изменить значение датчика\r\"" + s.name + "\" ?"))
        return;
    // The flag is cleared only by readValues. Before the read finishes, or when it stopped early,
    // a row still counts as changeable.
    if (!entered_[std::size_t(row)]) {
        ws_.op().message(MessageKind::Information, "Датчик " + s.key + "  \" " + s.name + " \"\r" +
                                                       "не является условным датчиком\r" +
                                                       "с вводимым,по последовательному каналу, значением");
        return;
    }
    // The grid is updated only when the change window returns a value.
    if (const auto v = changeWindow()->run(*sensor, qs(s.name)); v)
        if (auto* item = grid_->item(row, 1))
            item->setText(qs(sensorValueText(*v)));
}

bool SensorListWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only digits, blank, backspace and Enter go into the number column.
    if (watched == grid_ && mode_ == Mode::Names && event->type() == QEvent::KeyPress && grid_->currentColumn() == 1) {
        const QString t = static_cast<QKeyEvent*>(event)->text();
        // Keys with empty or non-printable text, such as Enter, Backspace and the arrows, pass
        // through. This filter covers typing on the grid itself, and the delegate's validator
        // covers the open editor.
        if (!t.isEmpty() && t.at(0).isPrint() && !t.at(0).isDigit() && t.at(0) != QLatin1Char(' '))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SensorListWindow::closeEvent(QCloseEvent* event)
{
    // Answering "no" closes without saving. Answering "yes" keeps the window open only when the
    // save fails.
    if (mode_ == Mode::Names && modified_ && ws_.op().askYesNo("Сохранить изменения ?") && !saveNames()) {
        event->ignore();   // a row at fault keeps the window open with the cursor on it
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kv
