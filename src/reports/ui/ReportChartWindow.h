#pragma once
#include <QDialog>

#include <functional>

#include "reports/ReportChart.h"

class QListWidget;
class QPrinter;

namespace kv {

class ChartView;
class Operator;

// "График" of the report preview: the report's value columns over its rows (hours, days or
// months), the columns ticked in the list beside the chart, the total row left out, cells
// without a number drawn as gaps (ReportChart); the pointer on a point shows its row, column and
// value. The picture, with the report's name and period, saves as PNG or SVG and prints on a
// page across.
class ReportChartWindow final : public QDialog {
    Q_OBJECT
public:
    ReportChartWindow(const ReportTable& table, Operator& op, QWidget* parent = nullptr);

    using FileChooser = std::function<QString(const QString& caption, const QString& filter)>;
    void setFileChooser(FileChooser chooser) { choose_ = std::move(chooser); }
    // The print dialog (tests put a PDF printer in its place); false: cancelled.
    void setPrintDialog(std::function<bool(QPrinter&)> dialog) { printDialog_ = std::move(dialog); }
    // Saves the picture: SVG when the name ends in ".svg", else PNG.
    bool savePicture(const QString& path);
    bool print();
    // The columns ticked now (1 ..).
    std::vector<int> chosenColumns() const;

    QListWidget* columnList() const { return list_; }
    ChartView* chartView() const { return view_; }
    // The data drawn now (the ticked columns).
    const ReportChartData& data() const { return data_; }

public Q_SLOTS:
    void redraw();

private:
    const ReportTable& table_;
    Operator& op_;
    QListWidget* list_ = nullptr;
    ChartView* view_ = nullptr;
    ReportChartData data_;
    FileChooser choose_;
    std::function<bool(QPrinter&)> printDialog_;
};

} // namespace kv
