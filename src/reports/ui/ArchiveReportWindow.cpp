#include "reports/ui/ArchiveReportWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Workspace.h"
#include "protocol/LineControl.h"
#include "reports/ArchiveReport.h"
#include "reports/ui/PeriodDialog.h"

namespace kv {

ArchiveReportWindow::ArchiveReportWindow(Workspace& ws, QWidget* parent) : QDialog(parent), ws_(ws)
{
    setObjectName(QStringLiteral("TPn11"));
    setModal(true);
    period_ = new PeriodDialog(this);
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Отчеты по архивам"), this);
    heading->setObjectName(QStringLiteral("Label2"));
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    outer->addWidget(heading);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    outer->addWidget(list_, 1);
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    gauge_->setRange(0, 100);
    outer->addWidget(gauge_);
    trace_ = new QLabel(this);
    trace_->setObjectName(QStringLiteral("Label1"));
    outer->addWidget(trace_);
    auto* row = new QHBoxLayout;
    auto add = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    connect(add("Button1", QStringLiteral("Дата")), &QPushButton::clicked, this, &ArchiveReportWindow::dateClicked);
    connect(add("Button2", QStringLiteral("Просмотр")), &QPushButton::clicked, this, &ArchiveReportWindow::viewClicked);
    connect(add("Button3", QStringLiteral("Выход")), &QPushButton::clicked, this, &QDialog::accept);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { viewClicked(); });
    outer->addLayout(row);
    resize(460, 380);
}

void ArchiveReportWindow::run()
{
    list_->clear();
    for (int b = 0; b < ws_.blanks().size(); ++b)
        list_->addItem(QString::fromStdString(ws_.blanks().at(b).name));
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    setWindowTitle(QString::fromStdString("Просмотр отчетов за " + reportDate(ws_.reportPeriod().start) + " года"));
    gauge_->setValue(0);
    trace_->clear();
    QTimer::singleShot(0, this, [this] {
        if (ws_.online && ws_.port()) {
            ws_.op().setBusy(true);
            ReportingSettings rs;
            const ExchangeResult r = ws_.archives().readReportingSettings(*ws_.port(), ws_.settings().channelType, rs);
            ws_.op().setBusy(false);
            if (r == 0) {
                ws_.reportingHours().current = rs.hour;
                ws_.reportingHours().controller = rs.hour;
            }
            if (ws_.debugMode())
                trace_->setText(QStringLiteral("i=") + QString::number(r) + QStringLiteral(" ;")
                                + QString::fromStdString(ws_.debugLog().lastLine()));
        }
        Q_EMIT ready();
    });
    exec();
}

void ArchiveReportWindow::dateClicked()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= ws_.blanks().size())
        return;
    ReportBlank& blank = ws_.blanks().at(row);
    ws_.blanks().setCurrent(&blank);
    ws_.reportingHours().current = ws_.reportingHours().controller;
    if (period_->ask(blank.type, ws_.reportPeriod(), ws_.reportingHours().current))
        setWindowTitle(QString::fromStdString(periodCaption(blank.type, ws_.reportPeriod())));
}

void ArchiveReportWindow::viewClicked()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= ws_.blanks().size())
        return;
    ReportBlank& blank = ws_.blanks().at(row);
    ws_.blanks().setCurrent(&blank);
    ArchiveReportBlank view = reportBlankView(blank);
    ArchiveReportContext ctx;
    std::unique_ptr<LineValueSource> source;
    const int type = ws_.settings().channelType;
    if (ws_.online) {
        if (!ws_.port())
            return;
        source = std::make_unique<LineValueSource>(ws_.archives(), *ws_.port(), type, ws_.clock());
        ctx.source = source.get();
        ws_.op().setBusy(true);
        if (type == 7)
            selectSwitchChannel(*ws_.port(), ws_.clock(), ws_.settings().multNumb);
    }
    for (int k = 0; k < 3; ++k)
        ctx.tables[k] = &ws_.descriptorTable(ArchiveKind(k));
    ctx.channelType = type;
    ctx.op = &ws_.op();
    ctx.debugLog = &ws_.debugLog();
    ctx.afterRead = [this] {
        if (ws_.debugMode())
            trace_->setText(QString::fromStdString(ws_.debugLog().lastLine()));
    };
    ctx.progress = [this](int p) {
        gauge_->setValue(p);
        ws_.pump().processEvents();
    };
    const ArchiveReportOutcome out = buildArchiveReport(view, ws_.reportPeriod(), ctx, ws_.reportTable());
    takeDroppedOperations(view, blank);
    if (ws_.online)
        ws_.op().setBusy(false);
    gauge_->setValue(0);
    if (out.build == ReportBuild::NoDescriptors) {
        ws_.op().message(MessageKind::Warning, kNoDescriptorsMessage);
        return;
    }
    if (ws_.reportTable().rowCount > 0 && preview_)
        preview_();
}

} // namespace kv
