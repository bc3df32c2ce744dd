#pragma once
#include <optional>
#include <string>

#include "document/ReportTable.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportPeriod.h"

// A report built from the files a ЗЕНТАР-20 copied to a flash drive instead of from the line:
// the newest file of the report's kind for the controller's serial number, the channels the
// blank's columns name, filled with the same rules as the archive report.

namespace kv {
class TraceLog;
}

namespace kv::usb {

constexpr const char* kChooseBlankMessage = "Необходимо выбрать отчетный бланк";
constexpr const char* kChoosePeriodMessage = "Необходимо указать дату для составления отчета";
constexpr const char* kChooseDriveMessage = "Необходимо указать устройство usb-flash";
constexpr const char* kSerialErrorMessage = "Ошибка заводского номера";
constexpr const char* kNoSerialMessage = "Не указан заводской номер";

// The serial number field takes the digits, A..F in either case, a blank, and the Cyrillic
// letters on the A..F keys of the Russian layout (Ф И С В У А), all as the upper-case Latin
// hexadecimal letter. `key` is one character (UTF-8); nothing when the key is refused.
std::optional<char> serialKeyChar(const std::string& key);

// The field's text as a serial number: one to four hexadecimal digits.
std::optional<unsigned> parseSerial(const std::string& text);

enum class FlashBuild {
    Built,         // the table is filled (rows > 0)
    NoFile,        // no file of the kind for the serial number under the root: `message` says so
    FileError,     // the header (or the channels) refused: `message`
    SerialError,   // the serial number is empty or not hexadecimal: `message`
};

struct FlashReportOutcome {
    FlashBuild build = FlashBuild::Built;
    std::string message;
    std::string path;   // the file the report was built from
};

// Builds the report of `blank` over `period` from the files under `root` into `table`, its
// numbers with the decimal separator `decimal`. An operation whose operand channel does not
// match the main one is set to 0 in `blank`.
FlashReportOutcome buildFlashReport(ArchiveReportBlank& blank, ReportPeriod period, const std::string& root,
                                    const std::string& serialText, ReportTable& table, TraceLog* diag = nullptr,
                                    char decimal = '.');

} // namespace kv::usb
