/*
 * Writes debug lines, each stamped with the time, to an optional memo callback, an optional echo
 * callback and, when enabled, a per-day file. Data lines go to a separate per-day file. Both logs
 * pump events after each write. saveToDataLog writes a batch and tells the operator which file was
 * used.
 */
#include "config/Logs.h"

#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace kv {

namespace {
constexpr int kMemoLimit = 500;
} // namespace

std::string DebugLog::fileNameFor(double dateTime) const
{
    return text::joinPath(folder_, text::formatDateTime("dd_mm_yy", dateTime) + ".Txt");
}

void DebugLog::debugLog(const std::string& text)
{
    const double now = clock_.now();
    last_ = text::formatDateTime("hh:nn:ss:zzz", now) + " : " + text;
    if (memo_) {
        // Once more than 500 lines have been counted, the next line is sent with the clear flag
        // and the count restarts, so that line is counted as 1.
        const bool clearFirst = memoLines_ > kMemoLimit;
        if (clearFirst)
            memoLines_ = 0;
        memo_(last_, clearFirst);
        ++memoLines_;
    }
    if (echo_)
        echo_(last_);
    if (toFile_)
        text::appendFile(fileNameFor(now), text::toCp1251(last_) + "\r\n");
    pump_.processEvents();
}

std::string DataLog::fileNameFor(double dateTime) const
{
    return text::joinPath(folder_, "dan_" + text::formatDateTime("dd_mm_yy", dateTime) + ".Txt");
}

bool DataLog::dataLog(const std::string& text, const std::string& data)
{
    const bool written = text::appendFile(fileNameFor(clock_.now()), text::toCp1251(text + "\t" + data) + "\r\n");
    pump_.processEvents();
    return written;
}

bool saveToDataLog(DataLog& log, Operator& op, const std::vector<std::pair<std::string, std::string>>& lines)
{
    bool written = true;
    for (const auto& [text, data] : lines)
        written = log.dataLog(text, data) && written;
    // The path is taken from the clock again, so a batch written across midnight can be reported
    // under the next day's file name.
    const std::string path = log.fileNameFor(log.clock().now());
    if (written)
        op.message(MessageKind::Information, "Записано в файл " + path);
    else
        op.message(MessageKind::Error, "Не удалось записать файл " + path);
    return written;
}

} // namespace kv
