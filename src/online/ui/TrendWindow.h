#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/Chart.h"
#include "lists/ParamGroup.h"
#include "online/TrendPlot.h"

class QListWidget;
class QToolButton;

namespace kv {

class ChartView;
class Operator;
class TrendHistory;
class TrendRing;

// "График": chosen entries of one polled group over time, drawn from the online session's
// trend history (TrendHistory), so a window opened late still shows every poll since online
// work began. One curve per entry, broken at gaps; an entry with bounds gets its tolerance band
// shaded and its points outside the band marked. The time is the controller's once its clock
// has been read, else the program's (the axis title says which). The window sits beside the
// online view and follows the polls (`refresh` after each tick): the newest poll stays in
// sight, the span moving on in steps (followRange), and each curve holds what its pixel
// columns can show (TrendThinner), so a poll costs the same after a day as after a minute.
//
// Mouse: drag to zoom into a time span, wheel to zoom in time, the right button to zoom out,
// middle button (or Shift with the left) to pan; the pointer on a curve tells its time and
// value. Keys: + and - zoom, Left and Right pan, Home shows everything and follows again, Space
// pauses. Saving: the data as CSV (time;entry;value) and the picture as PNG or SVG, with the
// names of the curves shown.
class TrendWindow final : public QDialog {
    Q_OBJECT
public:
    // `entries`: positions in the group; empty for all of them.
    TrendWindow(const TrendHistory& history, int group, const ParamGroup& definition, std::vector<int> entries,
                char decimal, Operator& op, QWidget* parent = nullptr);
    ~TrendWindow() override;

    // Where a save goes; the default asks with a file dialog. An empty path cancels.
    using FileChooser = std::function<QString(const QString& caption, const QString& filter)>;
    void setFileChooser(FileChooser chooser) { choose_ = std::move(chooser); }
    bool saveCsv(const QString& path);

    ChartView* chartView() const { return view_; }
    // What the window draws now.
    const Chart& chart() const;
    bool following() const { return follow_; }
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    void setFollowing(bool follow);
    // Polls drawn so far (of all ever recorded in the group).
    quint64 drawnPolls() const { return drawn_; }
    // The curve of an entry as drawn: its pieces between gaps and its marked points, as
    // (time, value); the band it is shaded with (entries of the same bounds share one), or none.
    const std::vector<std::vector<CanvasPoint>>& pieces(int k) const;
    const std::vector<CanvasPoint>& marks(int k) const;
    const ChartBand* band(int k) const;
    bool curveShown(int k) const;
    // Hides or shows an entry's curve and marks (the list beside a chart of many curves).
    void showCurve(int k, bool shown);
    // The span shown, in the times the axis labels (the controller's when known).
    TrendRange shownRange() const;
    // Saves the picture: SVG when the name ends in ".svg", else PNG.
    bool savePicture(const QString& path);

public Q_SLOTS:
    // New polls may have come: draws them unless paused.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Curve;
    const TrendRing* ring() const;
    void rebuild();
    void feed(std::size_t from, std::size_t to = SIZE_MAX);
    void thin();
    bool sync(Curve& c);
    void setSpan(double from, double to, double step);
    bool applyRanges();
    bool applyValueRange();
    void zoom(double factor, double anchor = -1);
    void pan(double fraction);
    void chooseAndSave(bool picture);
    Chart picture() const;

    const TrendHistory& history_;
    int group_;
    std::string groupName_;
    char decimal_;
    Operator& op_;
    std::vector<Curve> curves_;
    ChartView* view_ = nullptr;
    QListWidget* legendList_ = nullptr;  // only for more curves than the chart's legend names
    QToolButton* pauseButton_ = nullptr;
    QToolButton* followButton_ = nullptr;
    FileChooser choose_;
    quint64 drawn_ = 0;
    bool follow_ = true;
    bool paused_ = false;
    double spanDays_ = 0;     // shown width while following; 0: everything
    std::optional<TrendRange> followed_;   // the span last chosen while following
    double offset_ = 0;       // the controller's clock less the program's, days
    bool offsetKnown_ = false;
    double thinnedWidth_ = 0; // the plot width the curves were thinned for
    double shownLo_ = 0, shownHi_ = -1;   // the span the value axis was last laid out for
};

} // namespace kv
