#pragma once
#include <QDialog>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "lists/ParamGroup.h"
#include "online/TrendPlot.h"

class QAreaSeries;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QListWidget;
class QScatterSeries;
class QToolButton;
class QValueAxis;

namespace kv {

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
// Mouse: drag to zoom into a time span, wheel to zoom in time, middle button (or Shift with
// the left) to pan. Keys: + and - zoom, Left and Right pan, Home shows everything and follows
// again, Space pauses. Saving: the data as CSV (time;entry;value) and the picture as PNG.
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
    bool savePng(const QString& path);

    QChart* chart() const { return chart_; }
    QChartView* chartView() const { return view_; }
    bool following() const { return follow_; }
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    void setFollowing(bool follow);
    // Polls drawn so far (of all ever recorded in the group).
    quint64 drawnPolls() const { return drawn_; }
    // The curves of an entry (its pieces between gaps) and its marked points.
    QList<QLineSeries*> pieces(int k) const;
    QScatterSeries* marks(int k) const;
    // The band an entry's curve is shaded with (entries of the same bounds share one).
    QAreaSeries* band(int k) const;
    // Hides or shows an entry's curve and marks (the list beside a chart of many curves).
    void showCurve(int k, bool shown);
    // The x value, ms since the epoch, of a time shown (days; local time as the axis labels
    // it).
    qint64 msOf(double days) const;
    // The span shown, in the times the axis labels (the controller's when known).
    TrendRange shownRange() const;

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
    void sync(Curve& c);
    void rangeChanged();
    void applyRanges();
    void applyTicks();
    void applyValueRange();
    void zoom(double factor, double anchorMs = -1);
    void pan(double fraction);
    void chooseAndSave(bool picture);

    const TrendHistory& history_;
    int group_;
    char decimal_;
    Operator& op_;
    std::vector<Curve> curves_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QWidget* picture_ = nullptr;         // the chart and the list of curves beside it
    QListWidget* legendList_ = nullptr;  // only for more curves than the chart's legend names
    QDateTimeAxis* xAxis_ = nullptr;
    QValueAxis* yAxis_ = nullptr;
    QToolButton* pauseButton_ = nullptr;
    QToolButton* followButton_ = nullptr;
    FileChooser choose_;
    quint64 drawn_ = 0;
    bool follow_ = true;
    bool paused_ = false;
    bool applying_ = false;   // the window itself moves the axes
    double spanDays_ = 0;     // shown width while following; 0: everything
    double tick_ = 0;         // the label step of the span followed, days
    std::optional<TrendRange> followed_;   // the span last chosen while following
    double offset_ = 0;       // the controller's clock less the program's, days
    bool offsetKnown_ = false;
    double thinnedWidth_ = 0; // the plot width the curves were thinned for
    double shownLo_ = 0, shownHi_ = -1;   // the span the value axis was last laid out for
    qint64 epochOffsetMs_ = 0;
    QPoint panFrom_;
    bool panning_ = false;
};

} // namespace kv
