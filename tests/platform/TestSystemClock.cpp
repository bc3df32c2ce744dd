// The desktop clock: local civil time in days since 1899-12-30, whatever the zone.
#include <QDate>
#include <QDateTime>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/SystemClock.h"

TEST(SystemClock, GivesLocalTimeInEveryZoneIncludingHalfHoursAndSummerTime)
{
#ifdef _WIN32
    // Windows keeps its zone in the system, not in TZ: the zone the machine has.
    for (const char* zone : {"the system's zone"}) {
#else
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    for (const char* zone : {"UTC", "Europe/Moscow", "Asia/Kolkata", "America/St_Johns", "Pacific/Kiritimati",
                             "America/Los_Angeles"}) {
        setenv("TZ", zone, 1);
        tzset();
#endif
        double got = 0, expected = 0;
        // A thread of its own: the clock keeps what it learned of the zone per thread and minute.
        std::thread([&] {
            kv::SystemClock clock;
            got = clock.now();
            const QDateTime dt = QDateTime::currentDateTime();
            expected = double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
        }).join();
        EXPECT_NEAR(got, expected, 2.0 / 86400) << zone;
    }
#ifndef _WIN32
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
#endif
}
