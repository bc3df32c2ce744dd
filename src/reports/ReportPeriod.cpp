/*
 * Derives an archive report's period and kind from the dialog's dates or months, and the caption
 * shown for a period. Periods are date-time values whose whole part is the day, so 1.0 is one day.
 * Month periods start on the 1st; date periods start at midnight or at the chosen hour.
 */
#include "reports/ReportPeriod.h"

#include <algorithm>
#include <cmath>

#include "text/DateTime.h"

namespace kv {

int effectiveKind(int blankType, const ReportPeriod& p)
{
    // Blank type 0 picks by length: a period of one day or more is daily (2), a shorter one hourly
    // (1). Other types are clamped, so 5 becomes 3.
    if (blankType == 0)
        return p.end - p.start >= 1.0 ? 2 : 1;
    return std::clamp(blankType, 1, 3);
}

ReportPeriod coveredPeriod(int kind, ReportPeriod p)
{
    if (kind == 1) {
        // 0.99 of a day is just under 24 hours from the start hour.
        p.end = p.start + 0.99;
    } else if (kind == 3) {
        const text::CivilDateTime c = text::decodeDateTime(p.start);
        p.start = text::encodeDate(c.year, c.month, 1);
    }
    return p;
}

bool periodFromDates(bool twoDates, double startDate, double endDate, int hour, ReportPeriod& out)
{
    const double s = text::truncToDay(startDate);
    const double e = text::truncToDay(endDate);
    if (twoDates && e < s)
        return false;
    out.start = s;
    out.end = twoDates ? e : s;
    // With one date, or two equal ones, the period collapses to a single instant at the chosen
    // hour (clamped to 0..23).
    if (!twoDates || s == e) {
        out.start = s + text::encodeTime(std::clamp(hour, 0, 23), 0, 0);
        out.end = out.start;
    }
    return true;
}

bool periodFromMonths(int startYear, int startMonth, int endYear, int endMonth, ReportPeriod& out)
{
    if (endYear < startYear || (endYear == startYear && endMonth < startMonth))
        return false;
    out.start = text::encodeDate(startYear, std::clamp(startMonth, 1, 12), 1);
    out.end = text::encodeDate(endYear, std::clamp(endMonth, 1, 12), 1);
    return true;
}

bool periodOfBlank(int blankType, double from, double to, ReportPeriod& out)
{
    const text::CivilDateTime f = text::decodeDateTime(from), t = text::decodeDateTime(to);
    if (blankType == 3)
        return periodFromMonths(f.year, f.month, t.year, t.month, out);
    // Only an hourly blank takes one date; the hour always comes from the start.
    return periodFromDates(blankType != 1, from, to, f.hour, out);
}

const char* monthNameOf(int month)
{
    static const char* const names[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                        "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    // Out-of-range months are clamped, so 0 gives "январь" and 13 "декабрь".
    return names[std::clamp(month, 1, 12) - 1];
}

const char* monthNameGenitive(int month)
{
    static const char* const names[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                        "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    return names[std::clamp(month, 1, 12) - 1];
}

std::string reportDate(double v) { return text::formatDateTime("dd.mm.yyyy", v); }

std::string periodCaption(int blankType, const ReportPeriod& p)
{
    // The "c" of "c ... по" is a Latin letter in the program's own caption.
    if (blankType == 3) {
        const auto s = text::decodeDateTime(p.start), e = text::decodeDateTime(p.end);
        if (p.end > p.start)
            return std::string("Просмотр отчетов c ") + monthNameGenitive(s.month) + " " + std::to_string(s.year)
                 + " года по " + monthNameOf(e.month) + " " + std::to_string(e.year) + " года";
        return std::string("Просмотр отчетов за ") + monthNameOf(e.month) + " " + std::to_string(e.year) + " года";
    }
    if (p.end > p.start)
        return "Просмотр отчетов c " + reportDate(p.start) + " года по " + reportDate(p.end) + " года";
    return "Просмотр отчетов за " + reportDate(p.start) + " года";
}

} // namespace kv
