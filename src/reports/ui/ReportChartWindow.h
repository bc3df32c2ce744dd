#pragma once
#include <QDialog>

#include <functional>

#include "reports/ReportChart.h"

class QChart;
class QChartView;
class QListWidget;

namespace kv {

class Operator;

// "График" of the report preview: the report's value columns over its rows (hours, days or
// months), the columns ticked in the list beside the chart, the total row left out, cells
// without a number drawn as gaps (ReportChart). The picture saves as PNG.
class ReportChartWindow final : public QDialog {
    Q_OBJECT
public:
    ReportChartWindow(const ReportTable& table, Operator& op, QWidget* parent = nullptr);

    using FileChooser = std::function<QString(const QString& caption, const QString& filter)>;
    void setFileChooser(FileChooser chooser) { choose_ = std::move(chooser); }
    bool savePng(const QString& path);

    QListWidget* columnList() const { return list_; }
    QChart* chart() const { return chart_; }
    // The data drawn now (the ticked columns).
    const ReportChartData& data() const { return data_; }

public Q_SLOTS:
    void redraw();

private:
    const ReportTable& table_;
    Operator& op_;
    QListWidget* list_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    ReportChartData data_;
    FileChooser choose_;
};

} // namespace kv
