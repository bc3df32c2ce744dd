#include "app/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/Workspace.h"
#include "archives/DescriptorReading.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportExport.h"
#include "text/Files.h"
#include "archives/Extremes.h"
#include "collection/ArchiveCollection.h"
#include "collection/OpenStore.h"
#include "collection/ControllerCollection.h"
#include "collection/StoreValueSource.h"
#include "archives/IntervalArchive.h"
#include "online/FailureReading.h"
#include "protocol/LineControl.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "usb/FlashFiles.h"
#include "usb/FlashReport.h"
#include "usb/FlashValueSource.h"

namespace kv {

namespace {

std::optional<int> hexByte(const std::string& s)
{
    if (s.empty() || s.size() > 2)
        return std::nullopt;
    int v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * 16 + d;
    }
    return v;
}

std::optional<ParamCode> parseCode(const std::string& s)
{
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (true) {
        const std::size_t slash = s.find('/', pos);
        parts.push_back(s.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    if (parts.size() != 3)
        return std::nullopt;
    const auto a = hexByte(parts[0]), b = hexByte(parts[1]), c = hexByte(parts[2]);
    if (!a || !b || !c)
        return std::nullopt;
    return ParamCode{uint8_t(*a), uint8_t(*b), uint8_t(*c)};
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM".
std::optional<double> parseDate(const std::string& s)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    char tail = 0;
    text::CivilDateTime c;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) == 5
        || (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) == 3 && s.size() == 10)) {
        c.year = y;
        c.month = mo;
        c.day = d;
        c.hour = h;
        c.minute = mi;
        double v = 0;
        if (text::encodeDateTime(c, v))
            return v;
    }
    return std::nullopt;
}

// Whether c[i] is "--from" or "--to" with a value after it.
bool isDateOption(const std::vector<std::string>& c, std::size_t i)
{
    return (c[i] == "--from" || c[i] == "--to") && i + 1 < c.size();
}

// Takes the date after c[i] into `from` or `to` and steps over it; false on a malformed date.
bool takeDate(const std::vector<std::string>& c, std::size_t& i, std::optional<double>& from, std::optional<double>& to)
{
    const auto d = parseDate(c[i + 1]);
    if (!d)
        return false;
    (c[i] == "--from" ? from : to) = d;
    ++i;
    return true;
}

std::string fixed(double v, const char* format = "%.3f")
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

class Session {
public:
    Session(Workspace& ws, std::ostream& out, std::ostream& err) : ws_(ws), out_(out), err_(err) {}

    // 0 when connected; otherwise the exit status.
    int open()
    {
        if (!ws_.openPort())
            return kCliExchangeFailed;
        if (!ws_.connect()) {
            err_ << "Нет связи с ЗЕНТАР\n";
            ws_.hangUpModem();
            ws_.closePort();
            return kCliExchangeFailed;
        }
        ws_.exchange().probeFrameCounter(*ws_.port(), type());
        // Each command is a read session of its own: nothing read for an earlier one is reused.
        ws_.archives().beginSession();
        return kCliOk;
    }

    void close()
    {
        if (ws_.port()) {
            releaseAtEnd(ws_.exchange(), *ws_.port(), type());
            // A modem call is not left running after the tool has ended.
            ws_.hangUpModem();
            ws_.closePort();
        }
    }

    int fail(ExchangeResult r)
    {
        err_ << exchangeMessage(r) << "\n";
        return kCliExchangeFailed;
    }

    int type() const { return ws_.settings().channelType; }
    SerialPort& port() { return *ws_.port(); }

    Workspace& ws_;
    std::ostream& out_;
    std::ostream& err_;
};

int usage(std::ostream& err, const std::string& why)
{
    if (!why.empty())
        err << "kvarnik-cli: " << why << "\n";
    err << cliUsage();
    return kCliUsage;
}

int cmdVersion(Session& s)
{
    VersionInfo info;
    const ExchangeResult r = s.ws_.commands().readVersion(s.port(), s.type(), info);
    if (r != 0)
        return s.fail(r);
    s.out_ << "model=" << info.model << " version=" << int(info.version[0]) << "." << int(info.version[1]) << "\n";
    return kCliOk;
}

int cmdStatus(Session& s)
{
    uint8_t status = 0;
    const ExchangeResult r = s.ws_.commands().readStatus(s.port(), s.type(), 0x18, 0, &status);
    if (r != 0 && r != kStatusDiffers)
        return s.fail(r);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", status);
    s.out_ << "state=" << s.ws_.commands().stateName() << " status=" << hex << "\n";
    return kCliOk;
}

int cmdClock(Session& s)
{
    double t = 0;
    const ExchangeResult r = s.ws_.archives().readClock(s.port(), s.type(), kClockAsRead, t);
    if (r != 0)
        return s.fail(r);
    s.out_ << text::formatDateTime("yyyy-mm-dd hh:nn", t) << "\n";
    return kCliOk;
}

enum class Shape { Auto, Real, Int, Raw };

int cmdRead(Session& s, const ParamCode& code, Shape shape)
{
    Commands& cmd = s.ws_.commands();
    if (shape == Shape::Auto) {
        const auto fmt = s.ws_.catalog().findFormat(code.classIndex, code.number);
        shape = !fmt ? Shape::Raw : (*fmt == 8 || *fmt == 9) ? Shape::Real : *fmt == 2 ? Shape::Int : Shape::Raw;
    }
    if (shape == Shape::Real) {
        double v = 0;
        const ExchangeResult r = cmd.readReal(s.port(), s.type(), code, v);
        if (r != 0)
            return s.fail(r);
        s.out_ << fixed(v) << "\n";
        return kCliOk;
    }
    std::array<uint8_t, 256> buf{};
    int len = 0;
    ExchangeResult r = 0;
    if (shape == Shape::Raw) {
        // Raw bytes of any format: the catalog gives the length, the value is not interpreted.
        const auto fmt = s.ws_.catalog().findFormat(code.classIndex, code.number);
        if (!fmt)
            return s.fail(14);
        len = std::clamp(formatLength(*fmt), 1, int(buf.size()));
        r = cmd.readAddress(s.port(), s.type(), code.address(), std::span<uint8_t>(buf.data(), std::size_t(len)));
    } else {
        r = cmd.readParam(s.port(), s.type(), code, ValueKind::Format2, buf, &len);
    }
    if (r != 0)
        return s.fail(r);
    if (shape == Shape::Int) {
        s.out_ << decodeControllerInteger(std::span<const uint8_t, 4>(buf.data(), 4)) << "\n";
    } else {
        std::string h = hexBytes(std::span<const uint8_t>(buf.data(), std::size_t(std::max(len, 0))));
        if (!h.empty() && h.back() == ' ')
            h.pop_back();
        s.out_ << h << "\n";
    }
    return kCliOk;
}

int cmdArchive(Session& s, const std::string& kind, int number, double from, double to, bool asInt)
{
    ArchiveCommands& a = s.ws_.archives();
    double controllerTime = 0;   // not read yet
    ArchiveRead read;
    ExchangeResult r = 0;
    if (kind == "hourly")
        r = a.readHourly(s.port(), s.type(), number, from, to, controllerTime, read);
    else if (kind == "daily")
        r = a.readDaily(s.port(), s.type(), number, from, to, controllerTime, read);
    else
        r = a.readMonthly(s.port(), s.type(), number, from, to, controllerTime, read);
    if (r != 0)
        return s.fail(r);
    // --int: a counter archive, whole numbers as the line carries them (IEEE singles from a CAN
    // adapter, the controller's integers elsewhere).
    const std::vector<double> values = archiveValues(read, s.type(), asInt);
    for (std::size_t i = 0; i < values.size(); ++i) {
        double t = read.firstTime;
        if (kind == "hourly")
            t += double(i) / 24.0;
        else if (kind == "daily")
            t += double(i);
        else
            t = text::addMonths(read.firstTime, int(i));
        s.out_ << text::formatDateTime("yyyy-mm-dd hh:nn", t) << ";"
               << fixed(values[i], asInt ? "%.0f" : "%.3f") << "\n";
    }
    return kCliOk;
}

// The descriptor read of the online view's menu: the version read first (so the archive counts
// fit the controller), then the table of the kind, saved as its file; one line per described
// archive: number;kind;link;format[;name].
int cmdDescriptors(Session& s, ArchiveKind kind)
{
    if (const ExchangeResult r = s.ws_.versionRead(); r != 0)
        return s.fail(r);
    const auto outcome = readDescriptorsOnline(s.ws_.link(), s.ws_.descriptors(), kind);
    if (outcome != DescriptorReader::Outcome::Done)
        return kCliExchangeFailed;
    ArchiveDescriptorTable& t = s.ws_.descriptorTable(kind);
    const int count = s.ws_.archiveCounts().count(int(kind));
    countDescriptors(t, count);
    if (!s.ws_.saveDescriptors(kind))
        return kCliExchangeFailed;
    for (int n = 0; n < count; ++n) {
        if (!t.described(n))
            continue;
        const SlotDescription d = describeSlot(t, n);
        auto trim = [](const std::string& v) { return std::string(text::trimBlanks(v)); };
        s.out_ << n << ";" << trim(d.kind) << ";" << trim(d.link) << ";" << d.format;
        if (kind == ArchiveKind::Interval)
            s.out_ << ";" << trim(t.name(n));
        s.out_ << "\n";
    }
    return kCliOk;
}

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
std::unique_ptr<ArchiveStore> openStoreOption(Workspace& ws, const std::string& spec, std::string& error)
{
    StoreStatus st;
    auto store = openArchiveStore(spec, ws.filePath("Archives.db"), st);
    if (!store)
        error = st.message;
    return store;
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
            std::remove(path.c_str());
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


// Builds the blank's report with `ctx` and writes it; a failed read of `store` tells the
// store's reason.
int buildAndWriteReport(Workspace& ws, ReportJob& job, const ArchiveReportContext& ctx, std::ostream& out,
                        std::ostream& err, const StoreValueSource* store)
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
        if (store)
            err << store->status().message << "\n";
        else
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
    return buildAndWriteReport(ws, job, ctx, s.out_, s.err_, nullptr);
}

// A report of the blank from the controller's values in the store: no line is opened.
int cmdStoreReport(Workspace& ws, ReportJob& job, std::ostream& out, std::ostream& err)
{
    std::string error;
    const std::unique_ptr<ArchiveStore> store = openStoreOption(ws, job.store, error);
    if (!store) {
        err << error << "\n";
        return kCliExchangeFailed;
    }
    StoredController controller;
    if (const StoreStatus st = findStoredController(*store, job.controller, job.identity, controller); !st.ok) {
        err << st.message << "\n";
        return kCliExchangeFailed;
    }
    StoreValueSource source(*store, controller);
    ArchiveReportContext ctx;
    if (const StoreStatus st = source.prepare(ctx); !st.ok) {
        err << st.message << "\n";
        return kCliExchangeFailed;
    }
    ctx.debugLog = &ws.debugLog();
    ctx.decimal = job.decimal;
    return buildAndWriteReport(ws, job, ctx, out, err, &source);
}

struct CollectJob {
    StoredController controller;
    double from = 0;
    double to = 0;
    std::unique_ptr<ArchiveStore> store;
};

// The arguments of "collect"; the store is opened here, so a store that cannot be written is
// refused before the line is touched. Returns -1 when they are fine, else the exit status.
int parseCollectJob(Workspace& ws, const std::vector<std::string>& c, CollectJob& job, std::ostream& err)
{
    std::optional<double> from, to;
    std::string storeSpec;
    bool haveIdentity = false;
    for (std::size_t i = 1; i < c.size(); ++i) {
        if (isDateOption(c, i)) {
            if (!takeDate(c, i, from, to))
                return usage(err, "bad date " + c[i + 1]);
        } else if (c[i] == "--store" && i + 1 < c.size()) {
            storeSpec = c[++i];
            if (storeSpec.empty())
                return usage(err, "--store needs [sqlite:]FILE or postgresql://...");
        } else if (c[i] == "--identity" && i + 1 < c.size()) {
            job.controller.identity = c[++i];
            haveIdentity = true;
        } else if (job.controller.name.empty() && !c[i].empty() && c[i][0] != '-') {
            job.controller.name = c[i];
        } else {
            return usage(err, "unknown collect option " + c[i]);
        }
    }
    if (job.controller.name.empty())
        return usage(err, "collect needs the controller's name");
    if (!from || !to)
        return usage(err, "collect needs --from and --to");
    if (*to < *from)
        return usage(err, "--to is before --from");
    job.from = *from;
    job.to = *to;
    // Without an identity of its own the controller is told apart by its network number.
    if (!haveIdentity)
        job.controller.identity = std::to_string(ws.settings().setNumber);
    bool described = false;
    for (int k = 0; k < 3; ++k)
        described = described || !ws.descriptorTable(ArchiveKind(k)).empty();
    if (!described) {
        err << kNoDescriptorsMessage << "\n";
        return kCliExchangeFailed;
    }
    StoreStatus st;
    job.store = openArchiveStore(storeSpec, ws.filePath("Archives.db"), st);
    if (!job.store) {
        err << st.message << "\n";
        return kCliExchangeFailed;
    }
    return -1;
}

// Ends a collection: its values (what was read before a failure included) in one write, the
// run in the store's log, one summary line; the failure is shown unless it was already.
int finishCollection(Workspace& ws, CollectJob& job, double started, const std::vector<StoredValue>& values,
                     std::string failure, bool failureShown, std::ostream& out, std::ostream& err)
{
    const StoreStatus w = job.store->write(job.controller, values);
    if (!w.ok && failure.empty())
        failure = w.message;
    const StoreStatus logged = job.store->logCollection(job.controller, {started, ws.clock().now(), failure.empty(), failure});
    out << "controller=" << job.controller.name << " values=" << values.size() << " changed=" << w.changed
        << (failure.empty() ? " ok" : " failed") << "\n";
    if (!logged.ok)
        err << logged.message << "\n";
    if (!failure.empty()) {
        if (!failureShown)
            err << failure << "\n";
        return kCliExchangeFailed;
    }
    return logged.ok ? kCliOk : kCliExchangeFailed;
}

// Every described hourly, daily and monthly archive over the days of the period, read as the
// reports read them, into the store.
int cmdCollect(Session& s, CollectJob& job)
{
    Workspace& ws = s.ws_;
    const double started = ws.clock().now();
    LineValueSource source(ws.archives(), s.port(), s.type(), ws.clock());
    const ArchiveDescriptorTable* tables[3];
    for (int k = 0; k < 3; ++k)
        tables[k] = &ws.descriptorTable(ArchiveKind(k));
    if (s.type() == 7)
        selectSwitchChannel(s.port(), ws.clock(), ws.settings().multNumb);
    const CollectedArchives got = collectArchives(source, tables, s.type(), job.from, job.to, started);
    std::string failure;
    if (got.code != 0)
        failure = "Архив " + std::to_string(got.failedArchive) + "   " + exchangeMessage(got.code);
    return finishCollection(ws, job, started, got.values, failure, false, s.out_, s.err_);
}

// Whether "collect" names a list of controllers rather than one controller over a period.
bool collectsList(const std::vector<std::string>& c)
{
    return std::none_of(c.begin() + 1, c.end(),
                        [](const std::string& a) { return a == "--from" || a == "--to" || a == "--identity"; });
}

// Every controller of the list in turn, from what the store holds up to now; one line per
// controller and a total at the end. Succeeds only when every controller did.
int cmdCollectList(Workspace& ws, const std::vector<std::string>& c, std::ostream& out, std::ostream& err)
{
    std::string storeSpec, listPath;
    CollectionSettings settings;
    for (std::size_t i = 1; i < c.size(); ++i) {
        if (c[i] == "--store" && i + 1 < c.size()) {
            storeSpec = c[++i];
            if (storeSpec.empty())
                return usage(err, "--store needs [sqlite:]FILE or postgresql://...");
        } else if (c[i] == "--margin" && i + 1 < c.size()) {
            if (!parseMargins(c[++i], settings.marginDays))
                return usage(err, "the margin is KIND=DAYS[,KIND=DAYS...], kinds hourly, daily, monthly, interval: " + c[i]);
        } else if (c[i] == "--since" && i + 1 < c.size()) {
            settings.since = parseDate(c[++i]);
            if (!settings.since)
                return usage(err, "bad date " + c[i]);
        } else if (listPath.empty() && !c[i].empty() && c[i][0] != '-') {
            listPath = c[i];
        } else {
            return usage(err, "unknown collect option " + c[i]);
        }
    }
    if (listPath.empty())
        return usage(err, "collect needs the list of controllers or the controller's name with --from and --to");
    ControllerList list;
    std::string error;
    if (!loadControllerList(listPath, list, error))
        return usage(err, error);
    StoreStatus st;
    std::unique_ptr<ArchiveStore> store = openArchiveStore(storeSpec, ws.filePath("Archives.db"), st);
    if (!store) {
        err << st.message << "\n";
        return kCliExchangeFailed;
    }
    ControllerCollection collection(ws.link(), ws.descriptors(), *store, settings);
    std::vector<ControllerResult> results;
    for (const ListedController& controller : list.controllers) {
        results.push_back(collection.collect(list, controller));
        if (!results.back().ok)
            err << controller.section << ": " << results.back().message << "\n";
    }
    int failed = 0;
    for (const ControllerResult& r : results) {
        out << "controller=" << r.name << " values=" << r.values << " changed=" << r.changed;
        if (r.ok)
            out << " ok\n";
        else
            out << " failed: " << r.message << "\n";
        failed += r.ok ? 0 : 1;
    }
    out << "controllers=" << results.size() << " ok=" << int(results.size()) - failed << " failed=" << failed << "\n";
    return failed == 0 ? kCliOk : kCliExchangeFailed;
}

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
    bool ok = false;
    if (blank.type == uint8_t(ReportType::Monthly)) {
        const auto f = text::decodeDateTime(*from), t = text::decodeDateTime(*to);
        ok = periodFromMonths(f.year, f.month, t.year, t.month, job.period);
    } else {
        ok = periodFromDates(blank.type != uint8_t(ReportType::Hourly), *from, *to, text::decodeDateTime(*from).hour,
                             job.period);
    }
    if (!ok)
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

// The current failure record and the history ring, as "Save as Txt" writes them.
int cmdFailures(Session& s)
{
    FailureReading reading(s.ws_);
    for (FailureMode mode : {FailureMode::Page, FailureMode::Stack}) {
        reading.setMode(mode, -1);
        reading.read();
        if (reading.level() < 0)
            return s.fail(reading.result() > 0 ? reading.result() : xr::WriteFailed);
        for (const auto& [text, data] : failureExport(s.ws_.failureStore(), mode, s.ws_.modelIndex,
                                                      s.ws_.failureTexts(), s.ws_.op()))
            s.out_ << text << "\t" << data << "\n";
    }
    return kCliOk;
}

std::string trimmed(const std::string& s)
{
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The 256 five-minute records, oldest first.
int cmdInterval(Session& s)
{
    IntervalReading reading(s.ws_);
    std::vector<IntervalRow> rows;
    if (const ExchangeResult r = reading.readArchive(rows); r != 0)
        return s.fail(r);
    for (const auto& row : rows)
        s.out_ << row.date << ";" << row.time << ";" << trimmed(row.value) << "\n";
    return kCliOk;
}

// The 64 extremes: number;descriptor;maximum;its moment;minimum;its moment.
int cmdExtremes(Session& s)
{
    ExtremesReading reading(s.ws_);
    for (int n = 0; n < kExtremeCount; ++n) {
        ExtremeDescriptor d;
        if (const ExchangeResult r = reading.readDescriptor(n, d); r != 0)
            return s.fail(r);
        const ExtremeRow row = reading.readExtreme(n, d);
        s.out_ << n;
        for (const auto& cell : row)
            s.out_ << ";" << trimmed(cell);
        s.out_ << "\n";
    }
    return kCliOk;
}

} // namespace

void setReportExporter(ReportExporter e) { exporter() = std::move(e); }

const char* cliUsage()
{
    return "usage: kvarnik-cli [--data-dir DIR] [--trace] [--stats] COMMAND ...\n"
           "       kvarnik-cli [--data-dir DIR] --version\n"
           "work folder: DIR, else the program's folder when it may be written there, else\n"
           "  $XDG_DATA_HOME/kvarnik/work (~/.local/share/kvarnik/work), made on first use\n"
           "commands:\n"
           "  version                          controller model and program version\n"
           "  status                           controller state and status byte\n"
           "  clock                            controller date and time\n"
           "  read CLASS/NUMBER/INDEX [--real|--int|--raw]\n"
           "                                   one parameter, code bytes in hexadecimal (00/11/03)\n"
           "  archive hourly|daily|monthly N --from 'YYYY-MM-DD[ HH:MM]' --to 'YYYY-MM-DD[ HH:MM]' [--int]\n"
           "                                   archive N over the period, one 'YYYY-MM-DD HH:MM;VALUE' line per value\n"
           "  report BLANK --from 'YYYY-MM-DD HH:MM' --to 'YYYY-MM-DD HH:MM' [--format csv|xlsx|pdf] [--out FILE]\n"
           "         [--chart | --chart-columns N,N...] [--decimal .|,]\n"
           "                                   the archive report of a blank over the period the period\n"
           "                                   dialog gives (CSV: captions, then the rows with the total);\n"
           "                                   --chart adds a page with the chart of the value columns (all,\n"
           "                                   or those numbered from 1) after the PDF's table; --decimal ,\n"
           "                                   writes the numbers with a comma (a point otherwise)\n"
           "  report BLANK --controller NAME [--identity ID] [--store [sqlite:]FILE|postgresql://...] --from ... --to ... [...]\n"
           "                                   the same report from the controller's values in the store\n"
           "                                   (default Archives.db in the work folder; no line)\n"
           "  usb --dir ROOT --serial HEX BLANK --from 'YYYY-MM-DD HH:MM' --to 'YYYY-MM-DD HH:MM' [--format csv|xlsx|pdf] [--out FILE]\n"
           "         [--chart | --chart-columns N,N...] [--decimal .|,]\n"
           "      [--store [sqlite:]FILE|postgresql://... [--controller NAME] [--identity ID]]\n"
           "                                   the same report from the files a ЗЕНТАР-20 copied to a flash\n"
           "                                   drive, the newest file of the serial number under ROOT (no line);\n"
           "                                   with --store every value of its files is kept in the store first,\n"
           "                                   under NAME and ID (both by default the serial number)\n"
           "  collect [--store [sqlite:]FILE|postgresql://...] [--margin KIND=DAYS,...] [--since 'YYYY-MM-DD']\n"
           "          CONTROLLERS.ini          each listed controller in turn: its archives from the newest\n"
           "                                   stored value minus the margin up to now into the store (default\n"
           "                                   Archives.db in the work folder); one line per controller, a total\n"
           "  collect NAME --from 'YYYY-MM-DD' --to 'YYYY-MM-DD' [--identity ID] [--store [sqlite:]FILE|postgresql://...]\n"
           "                                   every described hourly, daily and monthly archive over the days\n"
           "                                   into the store (default Archives.db in the work folder; a\n"
           "                                   postgresql:// URI names a shared PostgreSQL database)\n"
           "  descriptors hourly|daily|monthly|interval\n"
           "                                   reads the archive descriptors, saves their file, one\n"
           "                                   'N;KIND;LINK;FORMAT[;NAME]' line per described archive\n"
           "  failures                         current failure record and failure history, decoded\n"
           "  interval                         the five-minute interval archive, one 'DD/MM/YYYY;HH:MM;VALUE' line per record\n"
           "  extremes                         the 64 extremes, one 'N;DESCRIPTOR;MAX;MAX MOMENT;MIN;MIN MOMENT' line each\n";
}

bool parseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error)
{
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--data-dir") {
            if (i + 1 >= args.size()) {
                error = "--data-dir needs a folder";
                return false;
            }
            out.dataDir = args[++i];
        } else if (a.rfind("--data-dir=", 0) == 0) {
            out.dataDir = a.substr(11);
        } else if (a == "--trace") {
            out.trace = true;
        } else if (a == "--stats") {
            out.stats = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--help" || a == "-h") {
            error.clear();
            return false;
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            break;
        }
    }
    out.command.assign(args.begin() + std::ptrdiff_t(i), args.end());
    if (out.version) {
        if (out.command.empty())
            return true;
        error = "--version takes no command";
        return false;
    }
    if (out.command.empty()) {
        error = "no command";
        return false;
    }
    return true;
}

bool cliCommandDrawsPages(const std::vector<std::string>& command)
{
    if (command.empty() || (command[0] != "report" && command[0] != "usb"))
        return false;
    // The last --format counts, as for the report itself.
    bool pages = false;
    for (std::size_t i = 1; i + 1 < command.size(); ++i)
        if (command[i] == "--format")
            pages = command[i + 1] == "pdf" || command[i + 1] == "xlsx";
    return pages;
}

bool startupMessageConcerns(const std::vector<std::string>& command, const std::string& message)
{
    if (message == kNoFailureTextsMessage)
        return !command.empty() && command[0] == "failures";
    if (message == kNoReferenceMessage)
        return !command.empty() && command[0] == "read";
    return true;
}

static int runCommand(Workspace& ws, const CliOptions& opts, std::ostream& out, std::ostream& err);

int runCli(Workspace& ws, const CliOptions& opts, std::ostream& out, std::ostream& err)
{
    ws.exchange().stats().clear();
    const int status = runCommand(ws, opts, out, err);
    if (opts.stats)
        for (const std::string& line : ws.exchange().stats().lines())
            err << line << "\n";
    return status;
}

static int runCommand(Workspace& ws, const CliOptions& opts, std::ostream& out, std::ostream& err)
{
    const auto& c = opts.command;
    const std::string& name = c.empty() ? std::string() : c[0];

    // Check the whole command before touching the line.
    std::optional<ParamCode> code;
    Shape shape = Shape::Auto;
    std::string kind;
    int number = 0;
    std::optional<double> from, to;
    bool asInt = false;
    ArchiveKind descriptorKind = ArchiveKind::Hourly;
    ReportJob job;
    CollectJob collect;
    if (name == "version" || name == "status" || name == "clock" || name == "failures"
        || name == "interval" || name == "extremes") {
        if (c.size() != 1)
            return usage(err, name + " takes no arguments");
    } else if (name == "read") {
        if (c.size() < 2 || c.size() > 3 || !(code = parseCode(c[1])))
            return usage(err, "read needs a code CLASS/NUMBER/INDEX in hexadecimal");
        if (c.size() == 3) {
            if (c[2] == "--real") shape = Shape::Real;
            else if (c[2] == "--int") shape = Shape::Int;
            else if (c[2] == "--raw") shape = Shape::Raw;
            else return usage(err, "unknown read option " + c[2]);
        }
    } else if (name == "archive") {
        if (c.size() < 3)
            return usage(err, "archive needs a kind and an archive number");
        kind = c[1];
        if (kind != "hourly" && kind != "daily" && kind != "monthly")
            return usage(err, "archive kind must be hourly, daily or monthly");
        try {
            std::size_t used = 0;
            number = std::stoi(c[2], &used);
            if (used != c[2].size() || number < 0)
                return usage(err, "bad archive number " + c[2]);
        } catch (...) {
            return usage(err, "bad archive number " + c[2]);
        }
        for (std::size_t i = 3; i < c.size(); ++i) {
            if (c[i] == "--int") {
                asInt = true;
            } else if (isDateOption(c, i)) {
                if (!takeDate(c, i, from, to))
                    return usage(err, "bad date " + c[i + 1]);
            } else {
                return usage(err, "unknown archive option " + c[i]);
            }
        }
        if (!from || !to)
            return usage(err, "archive needs --from and --to");
        if (*to < *from)
            return usage(err, "--to is before --from");
    } else if (name == "report") {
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
    } else if (name == "usb") {
        // The flash drive's files need no line: the report is built and written here.
        FlashOptions flash;
        if (const int rc = parseReportJob(ws, c, job, err, &flash); rc >= 0)
            return rc;
        return cmdUsb(ws, job, flash, out, err);
    } else if (name == "collect") {
        // A list of controllers: each connects and is released on its own.
        if (collectsList(c))
            return cmdCollectList(ws, c, out, err);
        if (const int rc = parseCollectJob(ws, c, collect, err); rc >= 0)
            return rc;
    } else if (name == "descriptors") {
        static const char* const kinds[] = {"hourly", "daily", "monthly", "interval"};
        if (c.size() != 2 || std::find(std::begin(kinds), std::end(kinds), c[1]) == std::end(kinds))
            return usage(err, "descriptors needs a kind: hourly, daily, monthly or interval");
        descriptorKind = ArchiveKind(std::find(std::begin(kinds), std::end(kinds), c[1]) - std::begin(kinds));
    } else {
        return usage(err, "unknown command " + name);
    }

    Session s(ws, out, err);
    if (const int rc = s.open(); rc != kCliOk) {
        // A controller that does not answer is a collection of its own, failed.
        if (name == "collect")
            finishCollection(ws, collect, ws.clock().now(), {}, "Нет связи с ЗЕНТАР", true, out, err);
        return rc;
    }
    int rc = kCliOk;
    if (name == "version") rc = cmdVersion(s);
    else if (name == "status") rc = cmdStatus(s);
    else if (name == "clock") rc = cmdClock(s);
    else if (name == "read") rc = cmdRead(s, *code, shape);
    else if (name == "descriptors") rc = cmdDescriptors(s, descriptorKind);
    else if (name == "report") rc = cmdReport(s, job);
    else if (name == "failures") rc = cmdFailures(s);
    else if (name == "interval") rc = cmdInterval(s);
    else if (name == "extremes") rc = cmdExtremes(s);
    else if (name == "collect") rc = cmdCollect(s, collect);
    else rc = cmdArchive(s, kind, number, *from, *to, asInt);
    s.close();
    return rc;
}

} // namespace kv
