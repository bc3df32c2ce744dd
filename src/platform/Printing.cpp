/*
 * Runs print jobs on a QPrinter and keeps the printer usable after a failure. printerProblem
 * checks what can be known beforehand (no printer, a PDF file with a bad path), and
 * PrinterChoice::print runs that check before each job. After a failed job, print builds the
 * message with failedPrintMessage and replaces a chosen printer left in a non-idle state with a
 * copy made by printerLike. Every printer comes from newPrinter, which setPrinterMaker can
 * redirect. Messages are in Russian, with '\r' between their lines.
 */
#include "platform/Printing.h"

#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>

#include "base/Operator.h"

namespace kv {

namespace {

std::string us(const QString& s) { return s.toStdString(); }

// This shared tail ends the first sentence and starts a new line telling the operator what to do.
const std::string kOtherFile = ".\rВыберите другой файл или принтер и повторите печать.";

PrinterMaker& printerMaker()
{
    // A function-local static gives one maker for the whole program; while it is empty, Qt's own
    // QPrinter is made.
    static PrinterMaker make;
    return make;
}

std::unique_ptr<QPrinter> newPrinter(QPrinter::PrinterMode mode)
{
    return printerMaker() ? printerMaker()(mode) : std::make_unique<QPrinter>(mode);
}

// A fresh printer with the settings of one that can no longer be used.
std::unique_ptr<QPrinter> printerLike(const QPrinter& from, QPrinter::PrinterMode mode)
{
    auto p = newPrinter(mode);
    p->setOutputFormat(from.outputFormat());
    // The name is carried only for native output; a PDF printer's destination is the file name
    // copied next.
    if (from.outputFormat() == QPrinter::NativeFormat)
        p->setPrinterName(from.printerName());
    p->setOutputFileName(from.outputFileName());
    p->setPageLayout(from.pageLayout());
    p->setResolution(from.resolution());
    p->setCopyCount(from.copyCount());
    p->setCollateCopies(from.collateCopies());
    p->setColorMode(from.colorMode());
    p->setDuplex(from.duplex());
    p->setPageOrder(from.pageOrder());
    p->setPaperSource(from.paperSource());
    p->setFullPage(from.fullPage());
    p->setDocName(from.docName());
    p->setCreator(from.creator());
    p->setFontEmbeddingEnabled(from.fontEmbeddingEnabled());
    p->setPdfVersion(from.pdfVersion());
    return p;
}

} // namespace

void setPrinterMaker(PrinterMaker make) { printerMaker() = std::move(make); }

std::string printerProblem(const QPrinter& printer)
{
    const QString file = printer.outputFileName();
    if (file.isEmpty()) {
        if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
            return {};
        // Without a printer in the system, Qt's default "printer" is a PDF file without a name.
        return std::string(kPrintFailedStart) + "принтер не выбран, а принтера по умолчанию в системе нет."
               + "\rВыберите принтер или файл PDF командой \"Выбор принтера\".";
    }
    const QFileInfo info(file);
    if (info.isDir())
        return std::string(kPrintFailedStart) + us(QDir::toNativeSeparators(file)) + " - папка, а не файл" + kOtherFile;
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    // The folder must exist before its write permission is tested below.
    if (!QFileInfo(info.absolutePath()).isDir())
        return std::string(kPrintFailedStart) + "нет папки " + us(folder) + " для файла " + us(info.fileName())
               + kOtherFile;
    // An existing file must itself be writable, and a new file needs a writable folder. For a new
    // /tmp/x/report.pdf in a read-only /tmp/x, the message names the folder /tmp/x and the file
    // report.pdf.
    if (info.exists() ? !info.isWritable() : !QFileInfo(info.absolutePath()).isWritable())
        return std::string(kPrintFailedStart) + "в папку " + us(folder) + " нельзя записать файл "
               + us(info.fileName()) + kOtherFile;
    return {};
}

std::string failedPrintMessage(const QPrinter& printer)
{
    if (std::string problem = printerProblem(printer); !problem.empty())
        return problem;
    // With nothing known to be wrong, a file output means the write failed, and otherwise the
    // named printer refused the job.
    if (!printer.outputFileName().isEmpty())
        return std::string(kPrintFailedStart) + "не удалось записать файл "
               + us(QDir::toNativeSeparators(printer.outputFileName())) + kOtherFile;
    return std::string(kPrintFailedStart) + "принтер " + us(printer.printerName()) + " не принял задание."
           + "\rПроверьте, что он включен и подключен, или выберите другой принтер и повторите печать.";
}

PrinterChoice::PrinterChoice(QPrinter::PrinterMode mode) : mode_(mode) {}

PrinterChoice::~PrinterChoice() = default;

QPrinter& PrinterChoice::printer()
{
    // Made on first use, so merely asking for the printer makes it the choice.
    if (!chosen_)
        chosen_ = newPrinter(mode_);
    return *chosen_;
}

bool PrinterChoice::choose(QWidget* parent)
{
    // Until the operator confirms, the dialog works on a printer of its own.
    std::unique_ptr<QPrinter> candidate = chosen_ ? nullptr : newPrinter(mode_);
    // With an existing choice the dialog edits it in place; a candidate is dropped on Cancel.
    QPrinter& p = chosen_ ? *chosen_ : *candidate;
    bool ok = false;
    if (dialog_) {
        ok = dialog_(p);
    } else {
        QPrintDialog dialog(&p, parent);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (ok && candidate)
        chosen_ = std::move(candidate);
    return ok;
}

std::string PrinterChoice::print(const std::function<bool(QPrinter&)>& job, const std::function<void(QPrinter&)>& setUp)
{
    std::unique_ptr<QPrinter> systemDefault;
    QPrinter* p = chosen_.get();
    // Without a choice, each job gets a fresh printer, so it uses the system default as it is now.
    if (!p) {
        systemDefault = newPrinter(mode_);
        p = systemDefault.get();
    }
    if (setUp)
        setUp(*p);
    // The check comes after setUp, which may change the output, and before the job, so a job known
    // to fail never leaves the printer stuck.
    if (std::string problem = printerProblem(*p); !problem.empty())
        return problem;
    if (job(*p) && p->printerState() != QPrinter::Error)
        return {};
    std::string message = failedPrintMessage(*p);
    // The message is taken from the failed printer before it is replaced. Only a chosen printer
    // left in a non-idle state is replaced; a default one is dropped on return anyway.
    if (chosen_ && p->printerState() != QPrinter::Idle)
        chosen_ = printerLike(*chosen_, mode_);
    return message;
}

bool PrinterChoice::print(Operator& op, const std::function<bool(QPrinter&)>& job,
                          const std::function<void(QPrinter&)>& setUp)
{
    const std::string message = print(job, setUp);
    if (!message.empty())
        op.message(MessageKind::Error, message);
    return message.empty();
}

} // namespace kv
