#include "reports/ui/ReportChartWindow.h"

#include <QBarCategoryAxis>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

#include "base/Operator.h"
#include "text/Files.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

const QColor kPalette[] = {QColor(0, 90, 181),  QColor(220, 50, 32),  QColor(0, 140, 70),  QColor(150, 60, 170),
                           QColor(230, 130, 0), QColor(0, 150, 160),  QColor(120, 90, 40), QColor(200, 40, 140)};

} // namespace

ReportChartWindow::ReportChartWindow(const ReportTable& table, Operator& op, QWidget* parent)
    : QDialog(parent), table_(table), op_(op)
{
    setObjectName(QStringLiteral("ReportChartWindow"));
    setWindowTitle(QStringLiteral("График: ") + qs(table.title));
    resize(900, 540);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("columnList"));
    list_->setMaximumWidth(230);
    for (const ReportChartSeries& s : reportChart(table).series) {
        auto* item = new QListWidgetItem(qs(s.name), list_);
        item->setData(Qt::UserRole, s.column);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    connect(list_, &QListWidget::itemChanged, this, &ReportChartWindow::redraw);

    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setTitle(qs(table.subtitle));
    view_ = new QChartView(chart_);
    view_->setObjectName(QStringLiteral("reportChart"));
    view_->setRenderHint(QPainter::Antialiasing);

    auto* png = new QPushButton(QStringLiteral("Сохранить &рисунок..."), this);
    png->setObjectName(QStringLiteral("savePngButton"));
    connect(png, &QPushButton::clicked, this, [this] {
        const QString caption = QStringLiteral("Сохранить рисунок");
        const QString filter = QStringLiteral("PNG (*.png)");
        const QString path = choose_ ? choose_(caption, filter) : QFileDialog::getSaveFileName(this, caption, QString(), filter);
        if (!path.isEmpty())
            savePng(path);
    });
    auto* side = new QVBoxLayout;
    side->addWidget(list_, 1);
    side->addWidget(png);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(side);
    layout->addWidget(view_, 1);
    redraw();
}

void ReportChartWindow::redraw()
{
    std::vector<int> columns;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked)
            columns.push_back(list_->item(i)->data(Qt::UserRole).toInt());
    data_ = columns.empty() ? ReportChartData{reportChart(table_).rows, {}} : reportChart(table_, columns);

    chart_->removeAllSeries();
    for (QAbstractAxis* a : chart_->axes())
        chart_->removeAxis(a);
    auto* x = new QBarCategoryAxis;
    QStringList rows;
    for (const std::string& r : data_.rows)
        rows << qs(r);
    x->append(rows);
    x->setLabelsAngle(data_.rows.size() > 6 ? -90 : 0);   // dates stand upright side by side
    auto* y = new QValueAxis;
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    double lo = 0, hi = 0;
    bool known = false;
    std::size_t k = 0;
    for (const ReportChartSeries& s : data_.series) {
        const QColor color = kPalette[k++ % std::size(kPalette)];
        auto* legend = new QLineSeries;
        legend->setName(qs(s.name));
        legend->setPen(QPen(color, 2));
        chart_->addSeries(legend);
        legend->attachAxis(x);
        legend->attachAxis(y);
        // A line between the rows that have values; a row alone between gaps is a dot.
        QLineSeries* piece = nullptr;
        auto* dots = new QScatterSeries;
        dots->setMarkerSize(6);
        dots->setColor(color);
        dots->setBorderColor(color);
        for (std::size_t r = 0; r < s.values.size(); ++r) {
            const double v = s.values[r];
            if (std::isnan(v)) {
                piece = nullptr;
                continue;
            }
            if (!piece) {
                piece = new QLineSeries;
                piece->setPen(QPen(color, 2));
                chart_->addSeries(piece);
                piece->attachAxis(x);
                piece->attachAxis(y);
                for (QLegendMarker* m : chart_->legend()->markers(piece))
                    m->setVisible(false);
            }
            piece->append(double(r), v);
            dots->append(double(r), v);
            lo = known ? std::min(lo, v) : v;
            hi = known ? std::max(hi, v) : v;
            known = true;
        }
        chart_->addSeries(dots);
        dots->attachAxis(x);
        dots->attachAxis(y);
        for (QLegendMarker* m : chart_->legend()->markers(dots))
            m->setVisible(false);
    }
    if (known) {
        const double margin = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::abs(hi) * 0.05);
        y->setRange(lo - margin, hi + margin);
        y->applyNiceNumbers();
    }
}

bool ReportChartWindow::savePng(const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::string error;
    if (!view_->grab().save(&buffer, "PNG") || !text::writeFileAtomic(path.toStdString(), bytes.toStdString(), &error)) {
        op_.message(MessageKind::Error, "Не удалось записать файл " + path.toStdString() + ": " + error);
        return false;
    }
    return true;
}

} // namespace kv
