#pragma once
#include <QMainWindow>

#include <functional>

#include "reports/ReportDocument.h"

class QAction;
class QEventLoop;
class QTableWidget;

namespace kv {

class Workspace;
class PrintOptionsDialog;
struct ReportBlank;

// The report preview: the report table in a grid with one header row (or two when the table
// has merged headers), column widths the operator may change and keep in the blank, the print
// options, and the paged document built from the grid with its print preview, from which the
// operator prints and exports PDF, XLSX and CSV.
class ReportPreview final : public QMainWindow {
    Q_OBJECT
public:
    explicit ReportPreview(Workspace& ws, QWidget* parent = nullptr);

    // Shows the filled report table of the current blank; returns when the window closes.
    void run();

    // The grid and the blocks laid out as the shown window would have them, without showing it
    // (the command-line tool's exports).
    void prepareWithoutDisplay();

    QTableWidget* grid() { return grid_; }
    PrintOptions& options() { return options_; }
    PrintOptionsDialog* optionsDialog() { return optionsDialog_; }
    int headerRows() const { return headerRows_; }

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
    void exportPdf(const QString& path);
    void exportXlsx(const QString& path);
    void exportCsv(const QString& path);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    ReportBlank* blank() const;

    Workspace& ws_;
    QTableWidget* grid_;
    QAction* storeAction_;
    PrintOptionsDialog* optionsDialog_;
    PrintOptions options_;
    bool prepared_ = false;
    bool rebuilding_ = false;
    int headerRows_ = 1;
    QEventLoop* loop_ = nullptr;
    std::function<void(const ReportDocument&)> viewer_;
};

} // namespace kv
