#pragma once
#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

#include "platform/DocumentOutput.h"
#include "reports/ReportDocument.h"
#include "reports/ReportExportRequest.h"
#include "document/TextMeasure.h"

class QAction;
class QEventLoop;
class QTableWidget;

namespace kv {

class ControllerLink;
struct ReportsState;
class PrintOptionsDialog;
struct ReportBlank;

// The report preview: the report table in a grid with one header row (or two when the table
// has merged headers), column widths the operator may change and keep in the blank, the print
// options, and the paged document built from the grid with its print preview, from which the
// operator prints and exports PDF, XLSX and CSV. When the print options ask for it, the
// document ends in a page with the report's chart (the columns last ticked in "График").
class ReportPreview final : public QMainWindow {
    Q_OBJECT
public:
    ReportPreview(ControllerLink& link, ReportsState& reports, QWidget* parent = nullptr);

    // Shows the filled report table of the current blank; returns when the window closes.
    void run();

    // The grid and the blocks laid out as the shown window would have them, without showing it
    // (the command-line tool's exports).
    void prepareWithoutDisplay();

    QTableWidget* grid() { return grid_; }
    PrintOptions& options() { return options_; }
    PrintOptionsDialog* optionsDialog() { return optionsDialog_; }
    int headerRows() const { return headerRows_; }
    // The chart page's value columns (1 ..); empty: all of them.
    const std::vector<int>& chartColumns() const { return chartColumns_; }
    void setChartColumns(std::vector<int> columns) { chartColumns_ = std::move(columns); }

    // The grids the document is built from, as the document builder takes them.
    DocumentGrid tableGrid() const;
    DocumentGrid titleGrid() const;
    DocumentGrid signatureGrid() const;
    // Builds the document; false (with the warning) when its layout cannot be placed.
    bool buildDocument(ReportDocument& doc);
    // The document's print preview is shown through this hook when set (tests), else by a
    // print preview dialog.
    void setDocumentViewer(std::function<void(const ReportDocument&)> v) { viewer_ = std::move(v); }

public Q_SLOTS:
    void rebuild();
    void storeWidths();       // "Сохранить ширину колонок"
    void editOptions();       // "Настройки для печати"
    void showDocument();      // "Предварительный просмотр и печать документа"
    // False (with the message) when the file was not written.
    bool exportPdf(const QString& path);
    bool exportXlsx(const QString& path);
    bool exportCsv(const QString& path);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    ReportBlank* blank() const;
    // The chart page after the table's, when the options ask for it.
    MorePages chartPage() const;

    ControllerLink& ws_;
    ReportsState& reports_;
    QTableWidget* grid_;
    QAction* storeAction_;
    PrintOptionsDialog* optionsDialog_;
    PrintOptions options_;
    bool prepared_ = false;
    bool rebuilding_ = false;
    int headerRows_ = 1;
    QEventLoop* loop_ = nullptr;
    std::function<void(const ReportDocument&)> viewer_;
    std::vector<int> chartColumns_;
};

// What the preview's grid measures its texts with (its font), for a page that lays the report
// table out as the grid does. Usable on any thread; one per thread.
std::unique_ptr<TextMeasure> previewGridMeasure();

// The preview's exports without a window on the screen (the command-line tool): the preview
// laid out, then the request's export written.
bool exportReportWithoutDisplay(ControllerLink& link, ReportsState& reports, const ReportExportRequest& request,
                                std::string& error);

} // namespace kv
