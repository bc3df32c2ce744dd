#pragma once
#include <QDialog>

#include <functional>

#include "document/PagePrinter.h"
#include "document/ReportTable.h"
#include "platform/Printing.h"

class QLabel;
class QMenuBar;
class QScrollArea;
class QTableWidget;

namespace kv {

class Operator;

// The report table on screen (maximised): the drawn header above a grid of the cells, and the
// print of the whole table from its menu. Reads the table only; "Выход" sets its stop flag so
// that a print in progress ends at the next page. Its printer is also the one the producers
// that print directly use; a print that does not happen is explained to the operator.
class TableView final : public QDialog {
    Q_OBJECT
public:
    TableView(ReportTable& table, Operator& op, QWidget* parent = nullptr);

    // The heading and signature texts that the table's indexes stand for.
    void setPrintTexts(PrintTexts texts) { texts_ = std::move(texts); }
    // Shows the table modally.
    int showTable();

    // The printer "Печать документа" uses; the print dialog of "Выбор принтера" sets it up.
    QPrinter& printer() { return printers_.printer(); }
    PrinterChoice& printers() { return printers_; }
    // Prints the whole table on the current printer, orientation chosen by the view.
    PrintResult printDocument();
    // The table as a producer prints it directly (cells at their left edge, the printer's own
    // orientation) in `font`; false, and the operator told why, when nothing was printed.
    bool printDirectly(const QFont& font);

    QTableWidget* grid() const { return grid_; }
    QLabel* headerImage() const { return header_; }
    QMenuBar* menuBar() const { return bar_; }
    int tableLeft() const { return left_; }
    // The print dialog on the view's printer over `over` (the window the operator chose
    // "Выбор принтера" in; the view itself when none); true for OK.
    bool askPrinter(QWidget* over = nullptr);
    // Replaces the print dialog (tests): returns true for OK.
    void setPrintDialog(std::function<bool(QPrinter&)> dialog) { printers_.setDialog(std::move(dialog)); }

protected:
    void showEvent(QShowEvent* e) override;
    // However the view is left: a print in progress stops, the header image goes.
    void done(int result) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void fill();
    void arrange();
    void choosePrinter();
    void leave();

    ReportTable& table_;
    Operator& op_;
    PrintTexts texts_;
    PrinterChoice printers_;
    QMenuBar* bar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* area_ = nullptr;
    QLabel* header_ = nullptr;
    QTableWidget* grid_ = nullptr;
    int left_ = 0;
    int shownWidth_ = 0;
};

} // namespace kv
