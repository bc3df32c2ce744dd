#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

#include "app/cli/CliCommands.h"
#include "collection/OpenStore.h"
#include "collection/StoreValueSource.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportExport.h"
#include "text/Cp1251.h"
#include "text/Files.h"
#include "text/DateTime.h"
#include "usb/FlashFiles.h"
#include "usb/FlashReport.h"
#include "usb/FlashValueSource.h"

// The archive reports of a blank: from the line, from the store, from the files of a flash
// drive; written as CSV or through the preview's exports.

namespace kv::cli {

namespace {

ReportExporter& exporter()
{
    static ReportExporter e;
    return e;
}

struct ReportJob {
    int blank = -1;
    ReportPeriod period;
    std::string format = "csv";
    std::string out;
    bool chart = false;              // --chart, --chart-columns: the PDF's chart page
    std::vector<int> chartColumns;
    // --decimal: the separator of the cells' numbers. Scripts read the point the tool keeps
    // unless told otherwise, whatever the operator's locale.
    char decimal = '.';
    // The store ("report" from it, "usb" into it): its spec, the controller's name and identity.
    std::string store;
    std::string controller;
    std::string identity;
    bool fromStore() const { return !controller.empty(); }
};

// The store "--store" names (by default Archives.db in the work folder). Null with the reason
// in `error`.
std::unique_ptr<ArchiveStore> openStoreOption(Workspace& ws, const std::string& spec, std::string& error,
                                              StoreAccess access = StoreAccess::Write)
{
    StoreStatus st;
    auto store = openArchiveStore(spec, ws.filePath("Archives.db"), st, access);
    if (!store)
        error = st.message;
    return store;
}

// The store a report reads: one snapshot from the first read to the last, so a collection that
// commits meanwhile shows in the report whole or not at all. A store that is not there yet or has
// an older schema is first opened for writing, as before, which makes or updates it.
std::unique_ptr<ArchiveStore> openStoreForReport(Workspace& ws, const std::string& spec, std::string& error)
{
    if (auto store = openStoreOption(ws, spec, error, StoreAccess::Snapshot))
        return store;
    if (!openStoreOption(ws, spec, error))
        return nullptr;
    return openStoreOption(ws, spec, error, StoreAccess::Snapshot);
}

// The filled report table as CSV on standard output or in --out, or the preview's exports.
int writeReport(Workspace& ws, const ReportJob& job, std::ostream& out, std::ostream& err)
{
    if (job.format != "csv") {
        // The preview's exports, written to a file (or passed on to standard output).
        const std::string path = job.out.empty() ? ws.filePath("kvarnik-cli-report.tmp") : job.out;
        std::string error;
        const ReportExportRequest request{job.format, path, job.chart, job.chartColumns};
        if (!exporter() || !exporter()(ws, request, error)) {
            err << path << ": " << (exporter() ? error : "no exporter") << "\n";
            return kCliExchangeFailed;
        }
        if (job.out.empty()) {
            std::string bytes;
            text::readFileBytes(path, bytes);
            text::removeFile(path);
            out << bytes;
        }
        return kCliOk;
    }
    const std::string bytes = reportCsv(ws.reportTable());
    if (job.out.empty()) {
        out << bytes;
        return kCliOk;
    }
    std::string error;
    if (!text::writeFileAtomic(job.out, bytes, &error)) {
        err << job.out << ": " << error << "\n";
        return kCliExchangeFailed;
    }
    return kCliOk;
}


// Builds the blank's report from the line with `ctx` and writes it.
int buildAndWriteReport(Workspace& ws, ReportJob& job, const ArchiveReportContext& ctx, std::ostream& out,
                        std::ostream& err)
{
    ReportBlank& blank = ws.blanks().at(job.blank);
    ws.blanks().setCurrent(&blank);
    ArchiveReportBlank view = reportBlankView(blank);
    ReportTable table;
    const ArchiveReportOutcome built = buildArchiveReport(view, job.period, ctx, table);
    takeDroppedOperations(view, blank);
    if (built.build == ReportBuild::NoDescriptors) {
        err << kNoDescriptorsMessage << "\n";
        return kCliExchangeFailed;
    }
    if (built.build == ReportBuild::ReadFailed) {
        err << "Архив " << built.failedArchive << "   " << exchangeMessage(built.code) << "\n";
        return kCliExchangeFailed;
    }
    ws.reportTable() = table;
    return writeReport(ws, job, out, err);
}

// What "Просмотр" builds for the blank, written as CSV (or the preview's exports).
int cmdReport(Session& s, ReportJob& job)
{
    Workspace& ws = s.ws_;
    LineValueSource source(ws.archives(), s.port(), s.type(), ws.clock());
    ArchiveReportContext ctx;
    ctx.source = &source;
    for (int k = 0; k < 3; ++k)
        ctx.tables[k] = &ws.descriptorTable(ArchiveKind(k));
    ctx.channelType = s.type();
    ctx.debugLog = &ws.debugLog();
    ctx.decimal = job.decimal;
    if (s.type() == 7)
        selectSwitchChannel(s.port(), ws.clock(), ws.settings().multNumb);
    return buildAndWriteReport(ws, job, ctx, s.out_, s.err_);
}

// A report of the blank from the controller's values in the store: no line is opened.
int cmdStoreReport(Workspace& ws, ReportJob& job, std::ostream& out, std::ostream& err)
{
    std::string error;
    const std::unique_ptr<ArchiveStore> store = openStoreForReport(ws, job.store, error);
    if (!store) {
        err << error << "\n";
        return kCliExchangeFailed;
    }
    ReportBlank& blank = ws.blanks().at(job.blank);
    ws.blanks().setCurrent(&blank);
    ArchiveReportBlank view = reportBlankView(blank);
    ReportTable table;
    const StoreStatus built = buildStoredReport(*store, job.controller, job.identity, view, job.period, job.decimal,
                                                &ws.debugLog(), table);
    takeDroppedOperations(view, blank);
    if (!built.ok) {
        err << built.message << "\n";
        return kCliExchangeFailed;
    }
    ws.reportTable() = table;
    return writeReport(ws, job, out, err);
}

} // namespace

int writeReportFile(Workspace& ws, int blank, const ReportTable& table, const std::string& format,
                    const std::string& path, std::ostream& err)
{
    ReportJob job;
    job.blank = blank;
    job.format = format;
    job.out = path;
    ws.blanks().setCurrent(&ws.blanks().at(blank));
    ws.reportTable() = table;
    std::ostringstream none;
    return writeReport(ws, job, none, err);
}

namespace {

struct FlashOptions {
    std::string dir;
    std::string serial;
};

// "2,3": value columns numbered from 1 as the CSV's after the row's label.
bool parseColumnList(const std::string& text, std::vector<int>& out)
{
    out.clear();
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string item = text.substr(from, comma - from);
        if (item.empty() || item.size() > 3 || item.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int column = std::stoi(item);
        if (column < 1)
            return false;
        out.push_back(column);
        from = comma + 1;
    }
    return true;
}

// The arguments of "report" and "usb": the blank's name, the period as the period dialog
// makes it, the output; "usb" also takes the folder and the serial number. Returns -1 when
// they are fine, else the exit status.
int parseReportJob(Workspace& ws, const std::vector<std::string>& c, ReportJob& job, std::ostream& err,
                   FlashOptions* flash)
{
    const std::string& name = c[0];
    std::optional<double> from, to;
    std::string blankName;
    bool haveBlank = false, haveStore = false;
    for (std::size_t i = 1; i < c.size(); ++i) {
        if (isDateOption(c, i)) {
            if (!takeDate(c, i, from, to))
                return usage(err, "bad date " + c[i + 1]);
        } else if (c[i] == "--format" && i + 1 < c.size()) {
            job.format = c[++i];
            if (job.format != "csv" && job.format != "pdf" && job.format != "xlsx")
                return usage(err, "unknown report format " + job.format);
        } else if (c[i] == "--out" && i + 1 < c.size()) {
            job.out = c[++i];
        } else if (c[i] == "--decimal" && i + 1 < c.size()) {
            if (c[i + 1] != "." && c[i + 1] != ",")
                return usage(err, "--decimal takes . or ,");
            job.decimal = c[++i][0];
        } else if (c[i] == "--chart") {
            job.chart = true;
        } else if (c[i] == "--chart-columns" && i + 1 < c.size()) {
            job.chart = true;
            if (!parseColumnList(c[++i], job.chartColumns))
                return usage(err, "bad chart columns " + c[i] + " (numbers from 1, separated by commas)");
        } else if (flash && c[i] == "--dir" && i + 1 < c.size()) {
            flash->dir = c[++i];
        } else if (flash && c[i] == "--serial" && i + 1 < c.size()) {
            flash->serial = c[++i];
        } else if (c[i] == "--store" && i + 1 < c.size()) {
            job.store = c[++i];
            if (job.store.empty())
                return usage(err, "--store needs [sqlite:]FILE or postgresql://...");
            haveStore = true;
        } else if (c[i] == "--controller" && i + 1 < c.size() && !c[i + 1].empty()) {
            job.controller = c[++i];
        } else if (c[i] == "--identity" && i + 1 < c.size()) {
            job.identity = c[++i];
        } else if (!haveBlank && !c[i].empty() && c[i][0] != '-') {
            blankName = c[i];
            haveBlank = true;
        } else {
            return usage(err, "unknown " + name + " option " + c[i]);
        }
    }
    if (!haveBlank)
        return usage(err, name + " needs a blank's name");
    if (!flash && haveStore && job.controller.empty())
        return usage(err, "a report from the store needs --controller");
    if ((!job.controller.empty() || !job.identity.empty()) && flash && !haveStore)
        return usage(err, "--controller and --identity name the controller in --store");
    if (!job.identity.empty() && job.controller.empty() && !flash)
        return usage(err, "--identity needs --controller");
    if (flash && flash->dir.empty())
        return usage(err, "usb needs --dir");
    if (flash && !usb::parseSerial(flash->serial))
        return usage(err, "the serial number is 1 to 4 hexadecimal digits: " + flash->serial);
    if (!from || !to)
        return usage(err, name + " needs --from and --to");
    ws.loadBlanksAndTitles();
    for (int b = 0; b < ws.blanks().size(); ++b)
        if (ws.blanks().at(b).name == blankName) {
            job.blank = b;
            break;
        }
    if (job.blank < 0)
        return usage(err, "no report blank named " + blankName);
    const ReportBlank& blank = ws.blanks().at(job.blank);
    if (job.chart && job.format != "pdf")
        return usage(err, "the chart is a page of the PDF: --chart needs --format pdf");
    for (const int column : job.chartColumns)
        if (column > blank.columnCount)
            return usage(err, "blank " + blankName + " has " + std::to_string(blank.columnCount) + " value columns, not "
                                  + std::to_string(column));
    if (!periodOfBlank(blank.type, *from, *to, job.period))
        return usage(err, "--to is before --from");
    return -1;
}

// Every value of the serial number's newest hourly, daily and monthly files under the folder
// into the store, as one write: under the controller named by --controller (by default the
// serial number) and --identity (by default the serial number too).
int importFlash(Workspace& ws, const ReportJob& job, const FlashOptions& flash, std::ostream& err)
{
    std::string error;
    const std::unique_ptr<ArchiveStore> store = openStoreOption(ws, job.store, error);
    if (!store) {
        err << error << "\n";
        return kCliExchangeFailed;
    }
    const std::string serial = text::asciiUpper(flash.serial);
    usb::DatedFileLog diag(ws.clock(), ws.folder());
    usb::FlashValueSource files(flash.dir, *usb::parseSerial(flash.serial), &diag);
    std::vector<StoredValue> values;
    bool found = false;
    for (int kind = 1; kind <= 3; ++kind) {
        const std::vector<StoredValue> got = files.storedValues(kind, ws.clock().now());
        if (!files.error().empty()) {
            err << files.error() << "\n";
            return kCliExchangeFailed;
        }
        found = found || !files.fileFor(kind).empty();
        values.insert(values.end(), got.begin(), got.end());
    }
    if (!found) {
        err << "no .HNS, .SNS or .MNS file of serial number " << serial << " under " << flash.dir << "\n";
        return kCliExchangeFailed;
    }
    const StoredController controller{job.controller.empty() ? serial : job.controller,
                                      job.identity.empty() ? serial : job.identity};
    const StoreStatus w = store->write(controller, values);
    if (!w.ok) {
        err << w.message << "\n";
        return kCliExchangeFailed;
    }
    err << "controller=" << controller.name << " values=" << values.size() << " changed=" << w.changed << " stored\n";
    return kCliOk;
}

// What the import window's "Просмотр" builds from the files under the folder; with --store
// the files' values go into the store first.
int cmdUsb(Workspace& ws, const ReportJob& job, const FlashOptions& flash, std::ostream& out, std::ostream& err)
{
    if (!job.store.empty())
        if (const int rc = importFlash(ws, job, flash, err); rc != kCliOk)
            return rc;
    ReportBlank& blank = ws.blanks().at(job.blank);
    ws.blanks().setCurrent(&blank);
    ArchiveReportBlank view = reportBlankView(blank);
    usb::DatedFileLog diag(ws.clock(), ws.folder());
    ReportTable table;
    const usb::FlashReportOutcome r = usb::buildFlashReport(view, job.period, flash.dir, flash.serial, table, &diag, job.decimal);
    takeDroppedOperations(view, blank);
    switch (r.build) {
    case usb::FlashBuild::Built: break;
    case usb::FlashBuild::NoFile: {
        static const char* const kExt[] = {".HNS", ".SNS", ".MNS"};
        const int kind = effectiveKind(blank.type, job.period);
        err << "no " << kExt[kind - 1] << " file of serial number " << text::asciiUpper(flash.serial) << " under "
            << flash.dir << "\n";
        return kCliExchangeFailed;
    }
    case usb::FlashBuild::FileError:
    case usb::FlashBuild::SerialError:
        err << r.message << "\n";
        return kCliExchangeFailed;
    }
    ws.reportTable() = table;
    return writeReport(ws, job, out, err);
}

int prepareReport(Workspace& ws, const std::vector<std::string>& c, std::ostream& out, std::ostream& err, LineRun& line)
{
    ReportJob job;
    if (const int rc = parseReportJob(ws, c, job, err, nullptr); rc >= 0)
        return rc;
    // The store needs no line: the report is built and written here.
    if (job.fromStore())
        return cmdStoreReport(ws, job, out, err);
    const int kind = effectiveKind(ws.blanks().at(job.blank).type, job.period);
    if (ws.descriptorTable(ArchiveKind(kind - 1)).empty()) {
        err << kNoDescriptorsMessage << "\n";
        return kCliExchangeFailed;
    }
    line.run = [job](Session& s) mutable { return cmdReport(s, job); };
    return -1;
}

int prepareUsb(Workspace& ws, const std::vector<std::string>& c, std::ostream& out, std::ostream& err, LineRun&)
{
    ReportJob job;
    // The flash drive's files need no line: the report is built and written here.
    FlashOptions flash;
    if (const int rc = parseReportJob(ws, c, job, err, &flash); rc >= 0)
        return rc;
    return cmdUsb(ws, job, flash, out, err);
}

const Command kCommands[] = {
    {.name = "report",
     .usage = "  report BLANK --from 'YYYY-MM-DD HH:MM' --to 'YYYY-MM-DD HH:MM' [--format csv|xlsx|pdf] [--out FILE]\n"
              "         [--chart | --chart-columns N,N...] [--decimal .|,]\n"
              "                                   the archive report of a blank over the period the period\n"
              "                                   dialog gives (CSV: captions, then the rows with the total);\n"
              "                                   --chart adds a page with the chart of the value columns (all,\n"
              "                                   or those numbered from 1) after the PDF's table; --decimal ,\n"
              "                                   writes the numbers with a comma (a point otherwise)\n"
              "  report BLANK --controller NAME [--identity ID] [--store [sqlite:]FILE|postgresql://...] --from ... --to ... [...]\n"
              "                                   the same report from the controller's values in the store\n"
              "                                   (default Archives.db in the work folder; no line)\n",
     .prepare = prepareReport},
    {.name = "usb",
     .usage = "  usb --dir ROOT --serial HEX BLANK --from 'YYYY-MM-DD HH:MM' --to 'YYYY-MM-DD HH:MM' [--format csv|xlsx|pdf] [--out FILE]\n"
              "         [--chart | --chart-columns N,N...] [--decimal .|,]\n"
              "      [--store [sqlite:]FILE|postgresql://... [--controller NAME] [--identity ID]]\n"
              "                                   the same report from the files a ЗЕНТАР-20 copied to a flash\n"
              "                                   drive, the newest file of the serial number under ROOT (no line);\n"
              "                                   with --store every value of its files is kept in the store first,\n"
              "                                   under NAME and ID (both by default the serial number)\n",
     .prepare = prepareUsb},
};

} // namespace

std::span<const Command> reportCommands() { return kCommands; }

} // namespace kv::cli

namespace kv {

void setReportExporter(ReportExporter e) { cli::exporter() = std::move(e); }

bool cliCommandDrawsPages(const std::vector<std::string>& command)
{
    // The web view lays report tables out in the preview's font and serves its documents.
    if (!command.empty() && command[0] == "serve")
        return true;
    if (command.empty() || (command[0] != "report" && command[0] != "usb"))
        return false;
    // The last --format counts, as for the report itself.
    bool pages = false;
    for (std::size_t i = 1; i + 1 < command.size(); ++i)
        if (command[i] == "--format")
            pages = command[i + 1] == "pdf" || command[i + 1] == "xlsx";
    return pages;
}

} // namespace kv
