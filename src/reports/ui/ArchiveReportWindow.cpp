/*
 * Builds the modal window that lists report blanks and turns the selected one into a filled report
 * table. run() refreshes the list and the stored-controller choices, then reads the reporting hour
 * over the line once the dialog's event loop is running. dateClicked() edits the shared period
 * through PeriodDialog. viewClicked() fills an ArchiveReportContext from either a line value
 * source or a store value source and passes it to buildArchiveReport, which writes reports_.table.
 * All three methods work on the shared ReportsState, so the blank and period chosen with "Дата"
 * are the ones "Просмотр" uses. The preview callback runs only after a build leaves rows in the
 * table.
 */
#include "reports/ui/ArchiveReportWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

#include "archives/DescriptorReader.h"
#include "channels/ControllerLink.h"
#include "reports/Reports.h"
#include "base/ui/LocaleDecimal.h"
#include "protocol/ui/WindowRead.h"
#include "collection/SqliteArchiveStore.h"
#include "collection/StoreValueSource.h"
#include "protocol/LineControl.h"
#include "reports/ArchiveReport.h"
#include "reports/ui/PeriodDialog.h"

namespace kv {

ArchiveReportWindow::ArchiveReportWindow(ControllerLink& ws, ArchiveDescriptorStore& descriptors, ReportsState& reports,
                                         QWidget* parent)
    : QDialog(parent), ws_(ws), descriptors_(descriptors), reports_(reports)
{
    setObjectName(QStringLiteral("TPn11"));
    setModal(true);
    read_ = new WindowRead(this, ws_.exchange());
    period_ = new PeriodDialog(this);
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Отчеты по архивам"), this);
    heading->setObjectName(QStringLiteral("Label2"));
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    outer->addWidget(heading);
    // Where the values come from: the controller on the line, or what was collected from it.
    auto* from = new QHBoxLayout;
    fromLine_ = new QRadioButton(QStringLiteral("С контроллера"), this);
    fromLine_->setObjectName(QStringLiteral("FromLine"));
    fromLine_->setChecked(true);
    fromStore_ = new QRadioButton(QStringLiteral("Из хранилища"), this);
    fromStore_->setObjectName(QStringLiteral("FromStore"));
    // Stays off until loadStoredControllers finds at least one stored controller.
    fromStore_->setEnabled(false);
    auto* fromGroup = new QButtonGroup(this);
    fromGroup->addButton(fromLine_);
    fromGroup->addButton(fromStore_);
    controllers_ = new QComboBox(this);
    controllers_->setObjectName(QStringLiteral("StoredControllers"));
    controllers_->setEnabled(false);
    controllers_->setMinimumContentsLength(18);
    // The controller list can be used only while "Из хранилища" is checked.
    connect(fromStore_, &QRadioButton::toggled, controllers_, &QComboBox::setEnabled);
    from->addWidget(fromLine_);
    from->addWidget(fromStore_);
    from->addWidget(controllers_, 1);
    outer->addLayout(from);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    outer->addWidget(list_, 1);
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    // The build's progress callback sets values on this 0..100 range.
    gauge_->setRange(0, 100);
    outer->addWidget(gauge_);
    trace_ = new QLabel(this);
    trace_->setObjectName(QStringLiteral("Label1"));
    outer->addWidget(trace_);
    auto* row = new QHBoxLayout;
    auto add = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps the button from becoming the default button when it takes focus.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    connect(add("Button1", QStringLiteral("Дата")), &QPushButton::clicked, this, &ArchiveReportWindow::dateClicked);
    connect(add("Button2", QStringLiteral("Просмотр")), &QPushButton::clicked, this, &ArchiveReportWindow::viewClicked);
    connect(add("Button3", QStringLiteral("Выход")), &QPushButton::clicked, this, &QDialog::accept);
    // A double-click on a blank does the same as "Просмотр".
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { viewClicked(); });
    outer->addLayout(row);
    resize(460, 380);
}

void ArchiveReportWindow::refresh()
{
    // Rebuilds the list from the blanks in their stored order, so list row k is blank k;
    // dateClicked and viewClicked rely on this.
    list_->clear();
    for (int b = 0; b < reports_.blanks.size(); ++b)
        list_->addItem(QString::fromStdString(reports_.blanks.at(b).name));
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    // The caption shows only the period start; dateClicked later replaces it with the full period
    // caption.
    setWindowTitle(QString::fromStdString("Просмотр отчетов за " + reportDate(reports_.period.start) + " года"));
    gauge_->setValue(0);
    trace_->clear();
    loadStoredControllers();
}

void ArchiveReportWindow::run()
{
    refresh();
    // The timer has zero delay, so the hour is read after exec() below has shown the window and
    // started its event loop, and the read runs inside that loop.
    QTimer::singleShot(0, this, [this] {
        // Without a link or a port, the lambda only emits ready().
        if (ws_.online && ws_.port()) {
            ws_.op().setBusy(true);
            ReportingSettings rs;
            ExchangeResult r = 0;
            {
                // The braces end the read scope before the busy state is cleared.
                const WindowRead::Scope reading = read_->begin();
                r = ws_.archives().readReportingSettings(*ws_.port(), ws_.settings().channelType, rs);
            }
            ws_.op().setBusy(false);
            // Only a successful exchange (0) sets the hour. Both the working hour and the
            // controller's hour get it, so dateClicked starts from the value that was read.
            if (r == 0) {
                reports_.hours.current = rs.hour;
                reports_.hours.controller = rs.hour;
            }
            if (ws_.debugMode())
                trace_->setText(QStringLiteral("i=") + QString::number(r) + QStringLiteral(" ;")
                                + QString::fromStdString(ws_.debugLog().lastLine()));
        }
        // Emitted whether or not the hour was read.
        Q_EMIT ready();
    });
    exec();
}

void ArchiveReportWindow::loadStoredControllers()
{
    // Keeps the chosen controller's item data (name and identity) so the same controller can be
    // selected again after the list is rebuilt.
    const QVariant chosen = controllers_->currentData();
    controllers_->clear();
    // Opening creates a store: the window only looks at one that is there.
    const std::string path = ws_.filePath("Archives.db");
    // The error_code form keeps exists() from throwing; an error counts as no file.
    std::error_code ec;
    std::vector<StoredController> all;
    if (std::filesystem::exists(path, ec)) {
        StoreStatus st;
        if (const auto store = SqliteArchiveStore::open(path, st))
            store->controllers(all);
    }
    for (const StoredController& c : all) {
        const QString name = QString::fromStdString(c.name), identity = QString::fromStdString(c.identity);
        // Items read "name (identity)", or just the name when the identity is empty. The item data
        // holds both strings, which viewClicked turns back into a StoredController.
        controllers_->addItem(identity.isEmpty() ? name : name + QStringLiteral(" (") + identity + QLatin1Char(')'),
                              QStringList{name, identity});
    }
    // If the previous choice is gone, the first item added stays current.
    if (const int i = controllers_->findData(chosen); i >= 0)
        controllers_->setCurrentIndex(i);
    // With nothing stored, the store source is turned off and the line source is checked, so
    // viewClicked never takes the store path with an empty list.
    fromStore_->setEnabled(!all.empty());
    if (all.empty())
        fromLine_->setChecked(true);
}

void ArchiveReportWindow::dateClicked()
{
    const int row = list_->currentRow();
    // A row of -1 (nothing selected) or a row past the blanks does nothing.
    if (row < 0 || row >= reports_.blanks.size())
        return;
    ReportBlank& blank = reports_.blanks.at(row);
    reports_.blanks.setCurrent(&blank);
    // Each period edit starts from the hour read from the controller, so an earlier edit of the
    // hour is dropped.
    reports_.hours.current = reports_.hours.controller;
    // The period is changed in place only when the dialog is accepted; the caption is then updated
    // to match.
    if (period_->ask(blank.type, reports_.period, reports_.hours.current))
        setWindowTitle(QString::fromStdString(periodCaption(blank.type, reports_.period)));
}

void ArchiveReportWindow::viewClicked()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= reports_.blanks.size())
        return;
    ReportBlank& blank = reports_.blanks.at(row);
    reports_.blanks.setCurrent(&blank);
    ArchiveReportBlank view = reportBlankView(blank);
    ArchiveReportContext ctx;
    std::unique_ptr<LineValueSource> source;
    std::unique_ptr<ArchiveStore> store;
    std::unique_ptr<StoreValueSource> stored;
    // Decided before the branches: busy is set only on the online line path, and it is cleared
    // below on the same condition.
    const bool busy = ws_.online && !fromStore_->isChecked();
    if (fromStore_->isChecked()) {
        const QStringList id = controllers_->currentData().toStringList();
        // The item data must be the two-string list made in loadStoredControllers; otherwise
        // nothing is built.
        if (id.size() != 2)
            return;
        StoreStatus st;
        store = SqliteArchiveStore::open(ws_.filePath("Archives.db"), st);
        // st carries the result of open, or of prepare when the store opened; either failure ends
        // with its message shown as a warning.
        if (store) {
            stored = std::make_unique<StoreValueSource>(*store, StoredController{id[0].toStdString(), id[1].toStdString()});
            st = stored->prepare(ctx);
        }
        if (!st.ok) {
            ws_.op().message(MessageKind::Warning, st.message);
            return;
        }
    } else {
        const int type = ws_.settings().channelType;
        // A line source is attached only when online; offline, ctx.source is left as constructed.
        if (ws_.online) {
            // Online without a port builds nothing, and returns before the busy state is set.
            if (!ws_.port())
                return;
            source = std::make_unique<LineValueSource>(ws_.archives(), *ws_.port(), type, ws_.clock());
            ctx.source = source.get();
            ws_.op().setBusy(true);
            // For channel type 7, the switch channel is selected with multNumb before the build
            // reads any archive.
            if (type == 7)
                selectSwitchChannel(*ws_.port(), ws_.clock(), ws_.settings().multNumb);
        }
        // Sets the descriptor tables of the three archive kinds, indexed by kind 0..2.
        for (int k = 0; k < 3; ++k)
            ctx.tables[k] = &descriptors_.table(ArchiveKind(k));
        ctx.channelType = type;
        // A failed read over the line may be tried again; a store that fails says why below.
        ctx.op = &ws_.op();
    }
    ctx.debugLog = &ws_.debugLog();
    ctx.decimal = localeDecimalSeparator();
    // Called after each read; in debug mode it shows the last debug-log line.
    ctx.afterRead = [this] {
        if (ws_.debugMode())
            trace_->setText(QString::fromStdString(ws_.debugLog().lastLine()));
    };
    // Processing events lets the gauge repaint and lets the window be closed during a long build.
    ctx.progress = [this](int p) {
        gauge_->setValue(p);
        ws_.pump().processEvents();
    };
    ArchiveReportOutcome out;
    {
        const WindowRead::Scope reading = read_->begin();
        // Fills reports_.table from the chosen blank and the shared period.
        out = buildArchiveReport(view, reports_.period, ctx, reports_.table);
    }
    takeDroppedOperations(view, blank);
    // Matches the setBusy(true) above, which ran only when busy is true.
    if (busy)
        ws_.op().setBusy(false);
    // The gauge is reset whatever the outcome.
    gauge_->setValue(0);
    // The window was closed during the read: it stopped there, and no report is wanted.
    if (read_->stopped())
        return;
    if (out.build == ReportBuild::NoDescriptors) {
        ws_.op().message(MessageKind::Warning, kNoDescriptorsMessage);
        return;
    }
    // A store read failure is reported with the store's own status. A failed line read falls
    // through, and any rows already in the table are still previewed.
    if (out.build == ReportBuild::ReadFailed && stored) {
        ws_.op().message(MessageKind::Warning, stored->status().message);
        return;
    }
    // An empty table or a missing preview callback ends here without a message.
    if (reports_.table.rowCount > 0 && preview_)
        preview_();
}

} // namespace kv
