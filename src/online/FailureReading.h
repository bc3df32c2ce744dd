#pragma once
#include "online/OnlineParts.h"
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "online/FailureTexts.h"
#include "online/OnlineMenu.h"
#include "protocol/ExchangeResult.h"

// What the failure window does, without the window: the read of the current failure record
// ("Страница отказов") or of the eight history records ("История отказов") into the failure
// store, the lists of one group at the record level shown, the level arrows, and the export
// of everything read to the data log ("Save as Txt").
//
// The line, the clock, the model index and the data log come from the link, the failure texts
// from the online parts, so the whole window runs against the simulated controller in virtual time.

namespace kv {

class Operator;

enum class FailureMode { Page, Stack };

// The lines "Save as Txt" writes (text, data) for the entries of a mode: entry 0 in page
// mode, 0..7 in stack mode.
std::vector<std::pair<std::string, std::string>> failureExport(const FailureStore& store, FailureMode mode,
                                                               int model, const std::vector<std::string>& texts,
                                                               Operator& op);

inline constexpr const char* kLastFailurePrefix = " Дата последнего отказа ";
inline constexpr const char* kRecordLevelPrefix = "Уровень записи ";

class FailureReading {
public:
    // The progress bar: shown with its step at the start of a read, advanced per record.
    struct Progress {
        std::function<void(int step)> start;
        std::function<void()> advance;
    };

    explicit FailureReading(OnlineParts parts);

    // The opener's choice; the preselected page is the group (0..2) to show after a page
    // read, -1 for none.
    void setMode(FailureMode mode, int preselectedPage);
    FailureMode mode() const { return mode_; }
    int preselectedPage() const { return preselected_; }
    // Closing the window forgets the preselected page.
    void closed() { preselected_ = -1; }

    // The read of an activation. Afterwards text() holds the period text or the exchange
    // message, level() the record level (-1 after a failure) and levelPanel() whether the
    // level arrows are shown.
    void read(const Progress& progress = {});

    const std::string& text() const { return text_; }
    int level() const { return level_; }
    bool levelPanel() const { return levelPanel_; }
    std::string levelText() const { return kRecordLevelPrefix + std::to_string(level_); }
    // The last exchange result of the read (0 when it succeeded or was skipped).
    ExchangeResult result() const { return result_; }

    // The lines of a list for group 0..2 of `area` (0 accumulated, 1 current) at the current
    // level: one per failure, or the single "Отказы отсутствуют". Empty while the level is -1.
    std::vector<std::string> listLines(int area, int group);

    // The level arrows: down goes one record further back (7 wraps to 0), up one record
    // nearer (0 wraps to 7). The text becomes the period of the new level.
    void levelDown();
    void levelUp();

    // "Save as Txt": every entry read in this mode, to the data log; the operator is told the
    // file. False when it could not be written.
    bool saveAsTxt();

private:
    void setLevel(int level);
    std::vector<std::string> decode(int entry, int area, int group);

    ControllerLink& ws_;
    Failures& failures_;
    FailureMode mode_ = FailureMode::Page;
    int preselected_ = -1;
    int level_ = -1;
    bool levelPanel_ = false;
    std::string text_;
    ExchangeResult result_ = 0;
};

} // namespace kv
