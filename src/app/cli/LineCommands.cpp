/*
 * Defines the five commands that read the line itself: the controller's version, its state and
 * status byte, its clock, one parameter, and one archive over a period. The version, status and
 * clock commands run directly on a session. The read and archive commands first go through a
 * prepare function that checks the words and stores a closure in line.run. Each command calls the
 * workspace's commands() or archives() on the session's port and type. It prints its result to
 * s.out_, and any nonzero ExchangeResult goes to s.fail.
 */
#include <algorithm>
#include <cstdio>

#include "app/cli/CliCommands.h"
#include "text/DateTime.h"

// The reads of the line itself: the controller's version, state and clock, one parameter, one
// archive over a period.

namespace kv::cli {

namespace {

// Takes one or two hex digits of either case, so the value always fits a byte: "ff" gives 15*16+15
// = 255, "A" gives 10, and "", "123" or "0g" give nullopt.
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

// Splits on every slash and keeps empty pieces, so the code needs exactly three non-empty hex
// bytes: "00/11/03" gives {0x00, 0x11, 0x03}, "00/11" and "0/1/2/3" fail on the count, and
// "00//03" fails in hexByte.
std::optional<ParamCode> parseCode(const std::string& s)
{
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (true) {
        const std::size_t slash = s.find('/', pos);
        // Without a further slash the length is npos, so the last piece runs to the end of the
        // string.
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

// The value is formatted into a 64-byte buffer, and snprintf truncates longer output. The default
// gives three decimals, and archive lines pass "%.0f" for --int.
std::string fixed(double v, const char* format = "%.3f")
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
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
    // kStatusDiffers counts as a completed read, so the state and status byte are still printed.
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
    // Auto takes the shape from the catalog's format: 8 or 9 give Real, 2 gives Int, and any other
    // format, or no catalog entry, gives Raw.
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
        // Raw needs the catalog's format for its length, so a code missing from the catalog fails
        // with result 14 before any exchange.
        if (!fmt)
            return s.fail(14);
        // The length is held within 1..256, so the span never runs past buf. A format length of 0
        // still reads one byte.
        len = std::clamp(formatLength(*fmt), 1, int(buf.size()));
        r = cmd.readAddress(s.port(), s.type(), code.address(), std::span<uint8_t>(buf.data(), std::size_t(len)));
    } else {
        r = cmd.readParam(s.port(), s.type(), code, ValueKind::Format2, buf, &len);
    }
    if (r != 0)
        return s.fail(r);
    if (shape == Shape::Int) {
        // The first four bytes of buf are decoded whatever len came back. Bytes that were not read
        // are zero from buf's initialisation.
        s.out_ << decodeControllerInteger(std::span<const uint8_t, 4>(buf.data(), 4)) << "\n";
    } else {
        // A negative len prints nothing. The trailing blank that hexBytes may leave is dropped.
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
    // Each value's moment counts from read.firstTime. Hourly adds i/24 of a day, daily adds i
    // days, and monthly adds i calendar months. For example, with firstTime at midnight, hourly
    // value 3 prints 03:00.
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

// Needs the code and at most one shape option. Returning -1 means the closure in line.run is set
// and the command runs later on a session; any other return is usage's status.
int prepareRead(Workspace&, const std::vector<std::string>& c, std::ostream&, std::ostream& err, LineRun& line)
{
    std::optional<ParamCode> code;
    Shape shape = Shape::Auto;
    if (c.size() < 2 || c.size() > 3 || !(code = parseCode(c[1])))
        return usage(err, "read needs a code CLASS/NUMBER/INDEX in hexadecimal");
    if (c.size() == 3) {
        if (c[2] == "--real") shape = Shape::Real;
        else if (c[2] == "--int") shape = Shape::Int;
        else if (c[2] == "--raw") shape = Shape::Raw;
        else return usage(err, "unknown read option " + c[2]);
    }
    // Code and shape are copied into the closure, so it does not depend on c after this returns.
    line.run = [code = *code, shape](Session& s) { return cmdRead(s, code, shape); };
    return -1;
}

int prepareArchive(Workspace&, const std::vector<std::string>& c, std::ostream&, std::ostream& err, LineRun& line)
{
    std::string kind;
    int number = 0;
    std::optional<double> from, to;
    bool asInt = false;
    if (c.size() < 3)
        return usage(err, "archive needs a kind and an archive number");
    kind = c[1];
    if (kind != "hourly" && kind != "daily" && kind != "monthly")
        return usage(err, "archive kind must be hourly, daily or monthly");
    try {
        std::size_t used = 0;
        // The used check rejects trailing characters such as "3x". Negative numbers are refused.
        // Text stoi cannot convert throws and lands in the catch.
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
    // Both dates are required. Equal dates pass, since only a --to before --from is refused.
    if (!from || !to)
        return usage(err, "archive needs --from and --to");
    if (*to < *from)
        return usage(err, "--to is before --from");
    // The closure copies the optionals. Dereferencing them is sound because both were checked set
    // above.
    line.run = [=](Session& s) { return cmdArchive(s, kind, number, *from, *to, asInt); };
    return -1;
}

// An entry with .run runs on the session as it is. An entry with .prepare checks its words first
// and sets line.run.
const Command kCommands[] = {
    {.name = "version",
     .usage = "  version                          controller model and program version\n",
     .run = cmdVersion},
    {.name = "status",
     .usage = "  status                           controller state and status byte\n",
     .run = cmdStatus},
    {.name = "clock",
     .usage = "  clock                            controller date and time\n",
     .run = cmdClock},
    {.name = "read",
     .usage = "  read CLASS/NUMBER/INDEX [--real|--int|--raw]\n"
              "                                   one parameter, code bytes in hexadecimal (00/11/03)\n",
     .prepare = prepareRead},
    {.name = "archive",
     .usage = "  archive hourly|daily|monthly N --from 'YYYY-MM-DD[ HH:MM]' --to 'YYYY-MM-DD[ HH:MM]' [--int]\n"
              "                                   archive N over the period, one 'YYYY-MM-DD HH:MM;VALUE' line per value\n",
     .prepare = prepareArchive},
};

} // namespace

std::span<const Command> lineCommands() { return kCommands; }

} // namespace kv::cli
