#pragma once
#include <string>

// The period of an archive report as the period dialog gives it, the reporting hours, the
// month names, and the texts made from a period.

namespace kv {

struct ReportPeriod {
    double start = 0;   // date-time values
    double end = 0;
};

// Kept for the whole run: the hour the period dialog offers, and the controller's.
struct ReportingHours {
    int current = 0;
    int controller = 0;
};

// Blank types: 0 "Общий", 1 "Часовый", 2 "Суточный", 3 "Месячный". Effective kinds: 1 hourly,
// 2 daily, 3 monthly ("Общий" is daily over a day or more, hourly otherwise).
int effectiveKind(int blankType, const ReportPeriod& p);

// What a report of effective kind `kind` covers of the period it was given: an hourly report
// the 24 hours from the start hour, a monthly report whole months from the 1st of the start's
// month (a mid-month start would put each month's value in the next month's row), a daily
// report the days as given.
ReportPeriod coveredPeriod(int kind, ReportPeriod p);

// "Ввод" of the period dialog in date mode: the start at 00:00 and, with two dates, the end at
// 00:00; with one date, or two equal ones, the start takes the hour and the end equals it.
// False when the end date lies before the start date (the dialog stays open).
bool periodFromDates(bool twoDates, double startDate, double endDate, int hour, ReportPeriod& out);
// In month mode: the 1st of each month; false when the end month lies before the start month.
bool periodFromMonths(int startYear, int startMonth, int endYear, int endMonth, ReportPeriod& out);

// The period of a blank of `blankType` from a start and an end as the dialog takes them: months
// for a monthly blank, else dates (an hourly blank takes the start's date and hour). False when
// the end lies before the start.
bool periodOfBlank(int blankType, double from, double to, ReportPeriod& out);

// Month names, 1..12: nominative lower case ("январь") and genitive ("января").
const char* monthNameOf(int month);
const char* monthNameGenitive(int month);

// Dates as day/month/year with the system's date separator.
std::string reportDate(double v);

// The report window's caption after "Дата", by blank type.
std::string periodCaption(int blankType, const ReportPeriod& p);

} // namespace kv
