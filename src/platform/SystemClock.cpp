#include "platform/SystemClock.h"

#include <QDateTime>
#include <QThread>

#include <limits>

namespace kv {

namespace {

constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kMsPerMinute = 60000;
constexpr qint64 kDaysTo1970 = 25569;   // 1899-12-30 to 1970-01-01

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b) < 0 ? 1 : 0); }

} // namespace

double SystemClock::now() const
{
    // The line waits ask for the time hundreds of times a second, and each question for local
    // time makes the C library look at the time-zone file again. The offset from UTC is taken
    // once a minute instead: zones change their offset only on whole minutes.
    thread_local qint64 minute = std::numeric_limits<qint64>::min();
    thread_local qint64 offsetMs = 0;
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 thisMinute = floorDiv(utcMs, kMsPerMinute);
    if (thisMinute != minute) {
        minute = thisMinute;
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(thisMinute * kMsPerMinute).offsetFromUtc()) * 1000;
    }
    // Local civil time as days since 1899-12-30, as the controller and the files count it.
    const qint64 local = utcMs + offsetMs;
    const qint64 days = floorDiv(local, kMsPerDay);
    return double(kDaysTo1970 + days) + double(local - days * kMsPerDay) / double(kMsPerDay);
}

void SystemClock::sleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace kv
