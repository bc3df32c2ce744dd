#include "app/cli/CliCommands.h"

#include <cstdio>

#include "text/DateTime.h"

namespace kv::cli {

int usage(std::ostream& err, const std::string& why)
{
    if (!why.empty())
        err << "kvarnik-cli: " << why << "\n";
    err << cliUsage();
    return kCliUsage;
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

} // namespace kv::cli
