#pragma once
#include <QPrinter>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace kv {

class Operator;

// The start of every message about a print that did not happen.
inline constexpr const char* kPrintFailedStart = "Печать не выполнена: ";

// What keeps a job on `printer` from starting, in the operator's words and with what to do
// about it: no printer at all, or a PDF file whose folder is missing or cannot be written.
// Empty when nothing is known to be wrong.
std::string printerProblem(const QPrinter& printer);
// The operator's message for a job that did not print on `printer`.
std::string failedPrintMessage(const QPrinter& printer);

// Makes every printer a PrinterChoice starts from. Qt's own printer is the system's default
// printer, or a PDF file without a name when the system has no printer. Tests replace it so that
// what they check does not depend on the printers of the machine they run on; an empty function
// restores Qt's.
using PrinterMaker = std::function<std::unique_ptr<QPrinter>(QPrinter::PrinterMode)>;
void setPrinterMaker(PrinterMaker make);

// The printer a window prints on: the one "Выбор принтера" chose, or the system's default
// printer (as it is at the time of each job) until the operator chooses one. A QPrinter that
// failed to start a job stays "active" and refuses every later setting and job; here a job
// that is known to fail is not started, and a printer that failed all the same is replaced by
// a fresh one set up like it, so the next print from the same window can print.
class PrinterChoice {
public:
    explicit PrinterChoice(QPrinter::PrinterMode mode = QPrinter::ScreenResolution);
    ~PrinterChoice();
    PrinterChoice(const PrinterChoice&) = delete;
    PrinterChoice& operator=(const PrinterChoice&) = delete;

    // The chosen printer; a test sets it up directly (that counts as a choice).
    QPrinter& printer();
    bool chosen() const { return chosen_ != nullptr; }
    // The print dialog over `parent` (the window the operator is in); true for OK, which makes
    // the dialog's printer the choice. Cancel keeps the choice as it was.
    bool choose(QWidget* parent);
    // Replaces the print dialog (tests): returns true for OK.
    void setDialog(std::function<bool(QPrinter&)> dialog) { dialog_ = std::move(dialog); }

    // One job: `setUp` may turn the page, `job` paints the pages and returns false when it
    // could not paint on the printer. Empty when the job printed; else the operator's message.
    std::string print(const std::function<bool(QPrinter&)>& job, const std::function<void(QPrinter&)>& setUp = {});
    // The same, the message of a print that did not happen shown to `op`; true when printed.
    bool print(Operator& op, const std::function<bool(QPrinter&)>& job,
               const std::function<void(QPrinter&)>& setUp = {});

private:
    QPrinter::PrinterMode mode_;
    std::unique_ptr<QPrinter> chosen_;
    std::function<bool(QPrinter&)> dialog_;
};

} // namespace kv
