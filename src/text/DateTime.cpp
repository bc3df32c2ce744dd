/*
 * Converts between the day-count double and civil dates with integer arithmetic. split turns a
 * value into a whole day number and a rounded millisecond of that day, and join builds a value
 * back from the two; the truncations, addMonths and dayOfWeek all go through split, an integer
 * step and join. daysFromCivil and civilFromDays map dates to and from days since 1970-01-01, and
 * kEpochShift moves those counts to the 1899-12-30 origin. formatDateTime decodes the value once
 * into a CivilDateTime and then walks the pattern.
 */
#include "text/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace kv::text {
namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMinDay = -693593;   // 0001-01-01
constexpr int64_t kMaxDay = 2958465;   // 9999-12-31
constexpr int64_t kEpochShift = 25569; // 1899-12-30 .. 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d)
{
    // Counting the year from March puts the leap day last, so 400-year eras of 146097 days reduce
    // the rest to integer division. Example: 1970-01-01 gives y = 1969, era 4, yoe 369, doy 306,
    // doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    // Floor division, so negative years fall into the right era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d)
{
    // 719468 is the day count from 0000-03-01 to 1970-01-01, the constant daysFromCivil subtracts.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Removes the leap days already passed in the era before dividing by 365, so the last day of a
    // leap year still counts in that year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 10 and 11 are January and February, which belong to the next
    // year; hence the bump on m <= 2.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// The day number and the milliseconds of the day, rounded, with the carry into the next day.
void split(DateTimeValue v, int64_t& day, int64_t& ms)
{
    // NaN and infinities become day 0, 1899-12-30 00:00.
    if (!std::isfinite(v))
        v = 0;
    // Keeps the day inside kMinDay..kMaxDay before truncation; the bounds sit just under a whole
    // day past each end, so the time of day survives.
    v = std::clamp(v, double(kMinDay) - 0.999999999, double(kMaxDay) + 0.999999999);
    const double whole = std::trunc(v);
    day = int64_t(whole);
    // The fraction's magnitude is the time of day even for negative values: -1.25 gives day -1 and
    // 21600000 ms (06:00). Rounding can reach a whole day: -1.9999999999 rounds to 86400000 ms,
    // which carries into day 0 at 00:00.
    ms = std::llround(std::fabs(v - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++day;
    }
    // The carry can pass kMaxDay; then the result is the last millisecond of 9999-12-31.
    if (day > kMaxDay) {
        day = kMaxDay;
        ms = kMsPerDay - 1;
    }
}

DateTimeValue join(int64_t day, int64_t ms)
{
    const double frac = double(ms) / double(kMsPerDay);
    // Mirrors split: a negative day subtracts the fraction, so join(-1, 21600000) is -1.25.
    return day >= 0 ? double(day) + frac : double(day) - frac;
}

void appendNumber(std::string& out, long v, int width)
{
    char buf[32];
    // Zero-padded to width digits; a longer number is printed in full, and width 1 means no
    // padding.
    std::snprintf(buf, sizeof buf, "%0*ld", width, v);
    out += buf;
}

} // namespace

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1
        && day <= daysInMonth(year, month);
}

bool encodeDateTime(const CivilDateTime& c, DateTimeValue& out)
{
    if (!isValidDate(c.year, c.month, c.day))
        return false;
    if (c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0
        || c.second > 59 || c.msec < 0 || c.msec > 999)
        return false;
    // Example: 2000-01-01 12:00 is day 10957 + 25569 = 36526 and 43200000 ms, so the value is
    // 36526.5.
    const int64_t day = daysFromCivil(c.year, c.month, c.day) + kEpochShift;
    const int64_t ms = ((int64_t(c.hour) * 60 + c.minute) * 60 + c.second) * 1000 + c.msec;
    out = join(day, ms);
    return true;
}

DateTimeValue encodeDate(int year, int month, int day)
{
    DateTimeValue v = 0;
    return encodeDateTime({year, month, day}, v) ? v : 0;
}

DateTimeValue encodeTime(int hour, int minute, int second, int msec)
{
    DateTimeValue v = 0;
    // 1899-12-30 is day 0, so the value is only the fraction of the day.
    return encodeDateTime({1899, 12, 30, hour, minute, second, msec}, v) ? v : 0;
}

// Milliseconds are dropped; tm_isdst = -1 lets mktime decide whether daylight time applies, and
// mktime's -1 for a time it cannot represent is returned unchanged.
long long secondsSinceEpochOfLocal(DateTimeValue v)
{
    const CivilDateTime c = decodeDateTime(v);
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
}

CivilDateTime decodeDateTime(DateTimeValue v)
{
    int64_t day = 0, ms = 0;
    split(v, day, ms);
    CivilDateTime c;
    civilFromDays(day - kEpochShift, c.year, c.month, c.day);
    c.msec = int(ms % 1000);
    c.second = int(ms / 1000 % 60);
    c.minute = int(ms / 60000 % 60);
    // At most 23, since split keeps ms below one day.
    c.hour = int(ms / 3600000);
    return c;
}

DateTimeValue truncToDay(DateTimeValue v)
{
    int64_t day = 0, ms = 0;
    split(v, day, ms);
    // For a negative day this is the day itself: -1.25 becomes -1.0, midnight of 1899-12-29.
    return join(day, 0);
}

DateTimeValue truncToHour(DateTimeValue v)
{
    int64_t day = 0, ms = 0;
    split(v, day, ms);
    // Drops the minutes and seconds: 0.75 + 1 ms becomes 0.75 (18:00).
    return join(day, ms - ms % 3600000);
}

DateTimeValue addMonths(DateTimeValue v, int n)
{
    int64_t day = 0, ms = 0;
    split(v, day, ms);
    // split and decodeDateTime round the same value, so ms and c's date agree.
    CivilDateTime c = decodeDateTime(v);
    int64_t months = int64_t(c.year) * 12 + (c.month - 1) + n;
    // The month index year × 12 + month − 1 is clamped to January of year 1 through December 9999.
    // Example: 2024-01-31 plus 1 gives 24289, i.e. 2024-02, and the day becomes min(31, 29) = 29.
    months = std::clamp<int64_t>(months, 12, 9999 * 12 + 11);
    const int year = int(months / 12);
    const int month = int(months % 12) + 1;
    const int d = std::min(c.day, daysInMonth(year, month));
    return join(daysFromCivil(year, month, d) + kEpochShift, ms);
}

int dayOfWeek(DateTimeValue v)
{
    int64_t day = 0, ms = 0;
    split(v, day, ms);
    // Day 0, 1899-12-30, was a Saturday.
    const int64_t r = ((day % 7) + 7) % 7;
    // The double modulo keeps r in 0..6 for negative days; r = 0, a Saturday, maps to 7 and r = 1
    // to 1, Sunday.
    return int((r + 6) % 7 + 1);
}

int64_t waitUnits(DateTimeValue from, DateTimeValue to)
{
    // Example: half a day gives 50000 units. The limits below keep the int64 conversion in range;
    // infinities hit them and NaN gives 0.
    const double units = std::trunc((to - from) * 100000.0);
    if (std::isnan(units))
        return 0;
    if (units >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (units <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return int64_t(units);
}

std::string formatDateTime(const char* pattern, DateTimeValue v)
{
    std::string out;
    if (!pattern)
        return out;
    const CivilDateTime c = decodeDateTime(v);
    const std::string_view p(pattern);
    std::size_t i = 0;
    while (i < p.size()) {
        const char ch = p[i];
        // Letters are matched in either case: ch is folded to lower case, and run counts how many
        // copies of that letter, in either case, follow.
        const char lc = char(ch >= 'A' && ch <= 'Z' ? ch + 0x20 : ch);
        std::size_t run = 1;
        if (lc >= 'a' && lc <= 'z') {
            const char uc = char(lc - 0x20);
            while (i + run < p.size() && (p[i + run] == lc || p[i + run] == uc))
                ++run;
        }
        switch (lc) {
        case '"': {
            // An unclosed quote copies the rest of the pattern.
            const std::size_t close = p.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? p.size() : close;
            out.append(p.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? p.size() : close + 1;
            continue;
        }
        case 'y':
            // Three y print four digits like yyyy; a single y prints two like yy.
            if (run >= 3)
                appendNumber(out, c.year, 4);
            else
                appendNumber(out, c.year % 100, 2);
            i += run;
            continue;
        case 'z':
            // Three or more z consume exactly three, so "zzzz" is zzz followed by z.
            if (run >= 3) {
                appendNumber(out, c.msec, 3);
                i += 3;
            } else {
                appendNumber(out, c.msec, 1);
                i += run;
            }
            continue;
        case 'd':
        case 'm':
        case 'h':
        case 'n':
        case 's': {
            const int value = lc == 'd' ? c.day : lc == 'm' ? c.month : lc == 'h' ? c.hour
                            : lc == 'n' ? c.minute : c.second;
            // At most two letters are consumed per field, so "ddd" prints dd and then d; m is
            // always the month, minutes use n.
            const std::size_t take = std::min<std::size_t>(run, 2);
            appendNumber(out, value, int(take));
            i += take;
            continue;
        }
        default:
            // Other characters, letters not listed among them, are copied one at a time.
            out += ch;
            ++i;
            continue;
        }
    }
    return out;
}

} // namespace kv::text
