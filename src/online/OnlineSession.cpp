/*
 * Runs the online view on a timer. While online, each tick counts down per-group periods and reads
 * the groups that are due, reads the failure record when its countdown ends, and steps the
 * telesignal watch. On a Hayes channel it also redials once no exchange has succeeded within the
 * redial minutes. activate() resets lamps, rows and counters and starts the timer, and close()
 * stops it, saves tolerance bounds and releases the line. Every exchange runs under an Activity
 * guard, so a re-entrant tick starts nothing. pollAllowed_ is cleared during each poll and by
 * child windows that suspend polls.
 */
#include "online/OnlineSession.h"

#include <algorithm>
#include <cstdio>

#include "protocol/LineControl.h"
#include "text/DateTime.h"

namespace kv {

namespace {

// Tick interval after a failed redial, so the next attempt comes 30 s later.
constexpr int kRetryTickMs = 30000;
// readGroup refuses any group whose reply length exceeds this, before sending anything.
constexpr int kReplyCapacity = 199;          // what one group reply may hold
constexpr ExchangeResult kNoPort = 8;        // the port is gone: nothing can be sent
constexpr ExchangeResult kReplyTooLong = 15; // a damaged group file: the reply cannot fit
// Control codes sent to the CAN link: 2 before a frame-by-frame group read, 1 when the extra menu
// opens.
constexpr uint8_t kCanGroupControl = 2;
constexpr uint8_t kCanMenuControl = 1;

// Both plain CAN and Hayes CAN count here; the frame-by-frame group read is used only for plain
// CanBus.
bool isCan(int ct) { return ct == channel::CanBus || ct == channel::HayesCanBus; }

// Counts the session's own exchanges, so that a tick arriving while one of them lets messages
// through starts nothing, and holds the line meanwhile, so that nothing closes the port
// under them.
class Activity {
public:
    // The destructor body lowers the depth first; the lease member is destroyed after that, so the
    // line is held until the very end.
    Activity(int& depth, ControllerLink& ws) : depth_(depth), held_(ws.holdLine()) { ++depth_; }
    ~Activity() { --depth_; }
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

private:
    int& depth_;
    PortHolder::Lease held_;
};

} // namespace

std::string lampText(Lamp lamp, int state)
{
    // Normal and alarm each give the lamp's pair of texts: tolerance texts for the parameters
    // lamp, failure texts for any other lamp. Every other state gives an empty text.
    if (state == kLampNormal)
        return lamp == Lamp::Parameters ? kInToleranceText : kNoFailuresText;
    if (state == kLampAlarm)
        return lamp == Lamp::Parameters ? kOutOfToleranceText : kFailuresPresentText;
    return {};
}

// signals_ is built on *signalTable_, which points at emptySignals_ when no table was linked.
OnlineSession::OnlineSession(OnlineParts parts, const OnlineLinks& links, OnlineDisplay& display, AlarmSound* player)
    : ws_(parts.link), failureState_(parts.failures),
      links_(links),
      display_(display),
      signalTable_(links.signals ? links.signals : &emptySignals_),
      sound_(parts.link.settings().avarYes),
      signals_(parts.link.commands(), parts.link.clock(), *signalTable_)
{
    // An unlinked group list or modem state is replaced by a member of the session, so later code
    // dereferences both without checks.
    if (!links_.groups)
        links_.groups = &emptyGroups_;
    if (!links_.modem)
        links_.modem = &ownModem_;
    sound_.setPlayer(player);
    // Every row starts in tolerance and every group in state 1, so no shade or alarm shows before
    // the first reply.
    rowInTol_.fill(true);
    groupState_.fill(1);
}

OnlineSession::~OnlineSession() = default;

// The groups of this online work: those the list held at activation (a window may add a
// temporary group of its own meanwhile, which is no group of the controller).
int OnlineSession::groupCount() const { return std::min(lastGroup_ + 1, links_.groups->size()); }

SerialPort* OnlineSession::port() { return ws_.port(); }
PortHolder::Lease OnlineSession::holdLine() { return ws_.holdLine(); }
int OnlineSession::channelType() const { return ws_.settings().channelType; }
int OnlineSession::switchChannel() const { return ws_.settings().multNumb; }

ValueStyle OnlineSession::style() const
{
    ValueStyle s;
    s.legacy = legacy();
    s.decimal = decimal_;
    s.trace = &ws_.debugLog();
    return s;
}

// Groups count only when setup enables them and the list is non-empty.
bool OnlineSession::groupsOn() const { return setup_.groupsEnabled && !links_.groups->empty(); }

// True for the whole tick and while any Activity guard is alive.
bool OnlineSession::exchanging() const { return inTick_ || activity_ > 0; }

// ---- activation --------------------------------------------------------------------------

void OnlineSession::activate()
{
    // Redial is allowed on every activation. The rest runs only while init_ is set, as close()
    // leaves it.
    redialAllowed_ = true;
    if (!init_)
        return;
    // Dividing by 1440 turns minutes into the clock's day fractions; for example, 30 minutes is
    // about 0.0208.
    deadline_ = ws_.clock().now() + setup_.redialMinutes / 1440.0;
    init_ = false;
    pollAllowed_ = true;

    // The alarm monitoring starts afresh.
    sound_.setFiles(ws_.settings().voice, ws_.config().soundOk);
    display_.showSoundState(sound_.stateText(), sound_.menuText(), sound_.on());
    failures_.start(ws_.settings().timotk);
    signals_.start(ws_.settings().timTc);
    facts_.channelType = channelType();
    facts_.protocol = ws_.settings().prot;
    facts_.configuredModel = ws_.settings().blok1;
    facts_.modelIndex = ws_.modelIndex;
    facts_.bitSignals = signals_.shown();
    facts_.failureTexts = !failureState_.texts.empty();

    const bool on = groupsOn();
    // One visibility flag per lamp index; both failure lamps follow the failure watch's enabled
    // flag.
    lampVisible_ = {on, failures_.enabled(), failures_.enabled(), signals_.shown()};
    for (int l = 0; l < kLampCount; ++l) {
        display_.setLampVisible(Lamp(l), lampVisible_[std::size_t(l)]);
        drawLamp(Lamp(l), 0);
    }

    // Group states, row lamps, tolerance changes and shades are cleared before any group shows, so
    // nothing from an earlier session stays on screen.
    groupState_.fill(1);
    rowLamp_.fill(0);
    rowTolChange_.fill(0);
    for (int k = 1; k <= kRowLamps; ++k)
        display_.drawRowLamp(k, 0);
    display_.scrollTo(1);
    rowInTol_.fill(true);
    applyRowShades();

    display_.applyMenu(facts_);

    display_.selectGroupRow(1);
    display_.selectFirstCell();
    // -1 means no group is displayed, which stays so when groups are off.
    displayed_ = -1;
    display_.setHeaderName("");
    showStatus("");

    // Fixes the group count at activation, so a group that a window adds later is never polled.
    lastGroup_ = on ? links_.groups->size() - 1 : -1;
    const int n = groupCount();
    if (on) {
        // The table gets as many rows as the largest group has entries.
        int largest = 0;
        for (int i = 0; i < n; ++i) {
            display_.setGroupRow(i + 1, groups().at(i).name());
            largest = std::max(largest, groups().at(i).count());
        }
        // Countdowns at 0 make every group due on the first tick. With received_ cleared, value
        // cells stay blank until a reply arrives.
        countdown_.fill(0);
        received_.fill(0);
        std::vector<TrendHistory::GroupShape> shapes;
        for (int i = 0; i < n; ++i)
            shapes.push_back({groups().at(i).period(), groups().at(i).count()});
        trends_.start(shapes);
        display_.setTableRows(largest);
        displayed_ = 0;
        redrawAll_ = true;
        showGroup(true);
    } else {
        trends_.clear();
        for (int r = 1; r <= kTableRows; ++r) {
            setName(r, "");
            setValue(r, "");
        }
    }
    // Clears the list rows below the last group; for example, 3 groups clear rows 4 to
    // kGroupListRows - 1.
    for (int r = on ? n + 1 : 1; r < kGroupListRows; ++r)
        display_.setGroupRow(r, "");

    // The first tick counts its units from this stamp.
    stamp_ = ws_.clock().now();
    setTimer(true, kTickMs);
}

// ---- the tick ----------------------------------------------------------------------------

void OnlineSession::tick()
{
    // Without the online flag the tick does nothing, but the timer keeps running.
    if (!ws_.online)
        return;
    // A tick that comes while an exchange lets messages through waits for the next one; its
    // time is not lost, since the next tick accounts for every unit since the last.
    if (exchanging() || (links_.exchangeBusy && links_.exchangeBusy()))
        return;
    // exchanging() stays true for the whole tick, so a tick delivered during processEvents returns
    // at once.
    inTick_ = true;
    const PortHolder::Lease held = ws_.holdLine();
    const double now = ws_.clock().now();
    // Units since the last counted tick are clamped to half the int range, so subtracting them
    // from countdowns cannot overflow. With zero units stamp_ keeps its old value, and partial
    // units go on building up.
    const auto units = int(std::clamp<int64_t>(text::waitUnits(stamp_, now), INT32_MIN / 2, INT32_MAX / 2));
    if (units > 0) {
        stamp_ = now;
        if (groupsOn()) {
            for (int i = 0; i < groupCount(); ++i)
                if (countdown_[std::size_t(i)] > 0)
                    countdown_[std::size_t(i)] -= units;
            // Countdowns keep running while polling is suspended, so a due group is read on the
            // first tick after polling is allowed again.
            if (pollAllowed_)
                pollGroups(true);
        }
        // The failure countdown runs even while polling is suspended, but the record is read only
        // when polling is allowed.
        if (failures_.countDown(units) && pollAllowed_)
            pollFailures();
        signals_.tickStep(units, *this);
    }
    // Debug mode writes the poll flag, the current time and the redial deadline into group list
    // rows 3, 5 and 6.
    if (debug() && setup_.redialMinutes > 0) {
        display_.setGroupRow(3, pollAllowed_ ? "T" : "F");
        display_.setGroupRow(5, text::formatDateTime("hh:nn:ss", ws_.clock().now()));
        display_.setGroupRow(6, text::formatDateTime("hh:nn:ss", deadline_));
    }
    // Redial happens only on a Hayes channel, only after the deadline has passed without renewal,
    // not while a child window holds redial off, and not after close().
    if (setup_.redialMinutes > 0 && ws_.clock().now() > deadline_ && channelType() == channel::Hayes &&
        redialAllowed_ && !init_)
        redial();
    inTick_ = false;
}

void OnlineSession::redial()
{
    Activity a(activity_, ws_);
    // The timer stops so no tick runs while connecting; timerMs_ keeps the interval it had.
    setTimer(false, timerMs_);
    ModemState& modem = *links_.modem;
    modem.redialInProgress = true;
    // With protocol 0 on a serial channel, the controller is released before the modem hangs up.
    if (ws_.settings().prot == 0 && channelType() <= 10 && port())
        ws_.commands().release(*port(), channelType());
    // The modem is hung up only if it is marked connected.
    if (modem.connected) {
        if (links_.hangUp)
            links_.hangUp();
        modem.connected = false;
    }
    // A linked connect function takes precedence over the link's own.
    const bool ok = links_.connect ? links_.connect() : ws_.connect();
    if (ok) {
        // Success pushes the deadline a full redial period away and resumes the normal tick.
        renewRedialDeadline();
        setTimer(true, kTickMs);
    } else {
        // The deadline stays past: the next tick, 30 s on, tries again.
        setTimer(true, kRetryTickMs);
    }
}

// ---- group polling -----------------------------------------------------------------------

ExchangeResult OnlineSession::readGroup(int i, ParamGroup& g)
{
    SerialPort* p = port();
    if (!p)
        return kNoPort;
    const int len = g.replyLength();
    // A negative length or one over 199 bytes counts as a damaged group file, and nothing is sent.
    if (len < 0 || len > kReplyCapacity)
        return kReplyTooLong;
    // The reply goes to a scratch copy first: a failed read never leaves part of a reply on
    // the screen.
    ParamGroup::Buffer scratch = g.reply();
    ExchangeResult r;
    // Plain CAN reads entry by entry; every other channel reads the whole group by its index in
    // one descriptor exchange.
    if (channelType() == channel::CanBus)
        r = readGroupCan(g, scratch);
    else
        r = ws_.commands().readGroupDescriptor(*p, channelType(), i,
                                               std::span<uint8_t>(scratch.data(), std::size_t(len)));
    // Only a full success replaces the reply.
    if (r == 0)
        g.reply() = scratch;
    return r;
}

ExchangeResult OnlineSession::readGroupCan(ParamGroup& g, ParamGroup::Buffer& into)
{
    SerialPort& p = *port();
    CanLink& can = ws_.canLink();
    // Control frame 2 goes out before the entry reads.
    can.control(p, channel::CanBus, kCanGroupControl);
    std::size_t offset = 0;
    for (int e = 0; e < g.count(); ++e) {
        const ParamCode3 code = g.getCode(e);
        // High byte code[0] + code[2] wrapping at 256, low byte code[1]; for example, code {0x10,
        // 0x05, 0x02} gives address 0x1205.
        const auto address = uint16_t(uint8_t(code[0] + code[2]) << 8 | code[1]);
        const auto len = std::size_t(g.paramLen(e));
        // Entries are packed back to back. A total larger than the buffer aborts with the too-long
        // result before that entry is read.
        if (offset + len > into.size())
            return kReplyTooLong;
        // Any positive result ends the group read; entries read before it stay in the scratch,
        // which readGroup then discards.
        if (const ExchangeResult r = can.read(p, channel::CanBus, address, std::span<uint8_t>(into.data() + offset, len));
            r > 0)
            return r;
        offset += len;
    }
    return 0;
}

void OnlineSession::pollGroups(bool fromTimer)
{
    Activity a(activity_, ws_);
    // Cleared for the whole poll, so a nested call cannot start another poll; it is set again at
    // the end.
    pollAllowed_ = false;
    debugMark("F+ MyId");
    bool polled = false;
    for (int i = 0; i < groupCount(); ++i) {
        // close() sets init_, and it may run during processEvents below.
        if (init_)
            break;   // the view was closed while a read let messages through
        // Groups not yet due are skipped; a countdown of 0 or less is due.
        if (countdown_[std::size_t(i)] > 0)
            continue;
        polled = true;
        ParamGroup& g = groups().at(i);
        display_.setBusy(true);
        showStatus(kGroupReadText + g.name());
        // Lets the status text paint. A tick or close delivered here is handled by the Activity
        // guard and the init_ check.
        display_.processEvents();
        // On Mux2 the switch channel is selected again before each group.
        if (channelType() == channel::Mux2 && port())
            selectSwitchChannel(*port(), ws_.clock(), ws_.settings().multNumb);
        // The previous reply is kept before the read, so tolChanged compares the new reply with
        // it.
        g.savePrev();
        const ExchangeResult r = readGroup(i, g);
        showStatus(kGroupReadText + g.name() + "  " + exchangeMessage(r));
        if (debug())
            display_.showTrace(ws_.debugLog().lastLine());
        display_.setBusy(false);
        // Every attempt goes into the trend; a failed one records a gap.
        recordTrend(i, r);
        if (r == 0) {
            renewRedialDeadline();
            // Every group that was read compares its reply with the previous one, so that the
            // crossings its rows show are never those of an older reply.
            g.tolChanged(style());
            received_[std::size_t(i)] = 1;
            if (i == displayed_) {
                // The displayed group is redrawn in full, and its state becomes 1 only if every
                // shown row is in tolerance.
                groupState_[std::size_t(i)] = showGroup(false) ? 1 : 0;
            } else {
                // A group out of sight can only fall out of tolerance; it is judged afresh
                // while it is displayed.
                for (int e = 0; e < g.count(); ++e) {
                    g.valueStr(e, style());
                    if (groupState_[std::size_t(i)] == 1)
                        groupState_[std::size_t(i)] = g.inTol() ? 1 : 0;
                }
            }
        }
        // A manual read of the displayed group (fromTimer false) leaves its countdown alone, and
        // pollDisplayedNow restores it. Every other group read here gets its full period.
        if (fromTimer || i != displayed_)
            countdown_[std::size_t(i)] = g.period();
    }
    // The lamp is judged only if some group was read. Any group in state 0 turns it to alarm and
    // plays sound 1 when sound is on; a group whose read failed keeps its earlier state.
    if (polled) {
        int state = kLampNormal;
        for (int i = 0; i < groupCount(); ++i)
            if (groupState_[std::size_t(i)] == 0)
                state = kLampAlarm;
        drawLamp(Lamp::Parameters, state);
        if (state == kLampAlarm && sound_.on())
            sound_.play(1);
    }
    debugMark("T+ MyId");
    pollAllowed_ = true;
}

void OnlineSession::recordTrend(int group, ExchangeResult r)
{
    // A group without a ring records no trend.
    TrendRing* ring = trends_.ring(group);
    if (!ring)
        return;
    const double now = ws_.clock().now();
    if (r != 0) {
        ring->pushGap(now);
        return;
    }
    const ParamGroup& g = groups().at(group);
    std::vector<double> values(std::size_t(g.count()));
    // One plotted value per entry, all stamped with the same time.
    for (int e = 0; e < g.count(); ++e)
        values[std::size_t(e)] = g.plotValue(e, legacy());
    ring->push(now, values);
}

bool OnlineSession::readTrendClock()
{
    // Once the controller clock offset is known, it is reused without an exchange.
    if (trends_.clockOffset())
        return true;
    if (!port() || !ws_.online)
        return false;
    Activity a(activity_, ws_);
    const int ct = channelType();
    double controller = 0;
    ExchangeResult r;
    if (isCan(ct)) {
        // Plain CAN reads the clock in frames; Hayes CAN reads it through the gateway form.
        r = ws_.archives().readCanClock(*port(), ct, ct == channel::CanBus ? CanClockForm::Frames : CanClockForm::Gateway,
                                        true, controller);
    } else {
        display_.setBusy(true);
        if (ct == channel::Mux2)
            selectSwitchChannel(*port(), ws_.clock(), ws_.settings().multNumb);
        r = ws_.archives().readClock(*port(), ct, kClockAsRead, controller);
        display_.setBusy(false);
    }
    if (r != 0)
        return false;
    renewRedialDeadline();
    trends_.setClockOffset(TrendHistory::offsetFromReading(controller, ws_.clock().now(), isCan(ct) ? 1 : 60));
    return true;
}

bool OnlineSession::showGroup(bool rewriteNames)
{
    // With no valid displayed group the result is true, so the caller's state stays 1.
    if (displayed_ < 0 || displayed_ >= groupCount())
        return true;
    ParamGroup& g = groups().at(displayed_);
    rowInTol_.fill(true);
    bool allIn = true;
    display_.setHeaderName(g.name());
    // At most kTableRows rows are filled, even for a larger group.
    const int count = std::min(g.count(), kTableRows);
    if (rewriteNames) {
        for (int e = 0; e < count; ++e) {
            names_[std::size_t(e + 1)] = g.getName(e);
            display_.setNameCell(e + 1, names_[std::size_t(e + 1)]);
        }
        // Leftover names below the group are cleared down to the first row already empty.
        for (int r = count + 1; r <= kTableRows && !names_[std::size_t(r)].empty(); ++r) {
            setName(r, "");
            setValue(r, "");
        }
        // Scrolls only when fewer than 14 rows lie below the top row. For example, 20 entries with
        // top row 10 scroll to 6, and 10 entries scroll to 1.
        if (count - 14 < display_.topRow())
            display_.scrollTo(count > 14 ? count - 14 : 1);
    }
    // Before the first reply, value cells are written empty and row lamps keep their state.
    const bool got = received_[std::size_t(displayed_)] != 0;
    for (int e = 0; e < count; ++e) {
        const auto row = std::size_t(e + 1);
        std::string text;
        if (got) {
            text = g.valueStr(e, style());
            const bool in = g.inTol();
            rowInTol_[row] = in;
            // allIn turns false at the first row out of tolerance and stays so.
            if (allIn)
                allIn = in;
            rowTolChange_[row] = g.entry(e)->tolChanged ? 1 : 0;
            // Names are rewritten only for rows whose tolerance state changed, or on a full
            // redraw.
            if (rowTolChange_[row] || redrawAll_) {
                names_[row] = g.getName(e);
                display_.setNameCell(int(row), names_[row]);
            }
            rowLamp_[row] = uint8_t(in ? kLampNormal : kLampAlarm);
        }
        setValue(int(row), text);
    }
    applyRowShades();
    // Rows that crossed a bound are redrawn even when everything is back in tolerance, so that
    // no red lamp outlives its value.
    redrawRowLamps(!allIn || redrawAll_);
    // A full redraw is used up only when values were actually shown.
    if (got)
        redrawAll_ = false;
    display_.processEvents();
    return allIn;
}

void OnlineSession::redrawRowLamps(bool full)
{
    if (!groupsOn())
        return;
    // Lamp position k shows table row top + k - 1, for one position more than the visible rows,
    // capped at kRowLamps.
    const int count = (displayed_ >= 0 && displayed_ < groupCount()) ? groups().at(displayed_).count() : 0;
    const int top = std::max(1, display_.topRow());
    const int positions = std::min(display_.visibleRows() + 1, kRowLamps);
    for (int k = 1; k <= positions; ++k) {
        const int r = top + k - 1;
        const bool inTable = r >= 1 && r <= kTableRows;
        // A partial redraw touches only rows whose tolerance changed.
        if (!full && !(inTable && rowTolChange_[std::size_t(r)]))
            continue;
        // Positions past the table or past the group's entries show state 0.
        const int state = (!inTable || r > count) ? 0 : rowLamp_[std::size_t(r)];
        display_.drawRowLamp(k, state);
    }
}

void OnlineSession::selectGroupRow(int row)
{
    // Rows are 1-based, and a row outside the groups is ignored.
    if (!groupsOn() || row < 1 || row > groupCount())
        return;
    displayed_ = row - 1;
    redrawAll_ = true;
    showGroup(true);
}

void OnlineSession::pollDisplayedNow()
{
    redrawAll_ = true;
    // When a read cannot start now, the group is only redrawn from its last reply.
    if (!groupsOn() || displayed_ < 0 || displayed_ >= groupCount() || !pollAllowed_ || exchanging()) {
        showGroup(true);
        return;
    }
    const auto d = std::size_t(displayed_);
    const int saved = countdown_[d];
    // A countdown of 0 makes this group due; any other group already at 0 or below is read too.
    // The saved value is put back, so the manual read does not shift this group's schedule.
    countdown_[d] = 0;
    pollGroups(false);
    countdown_[d] = saved;
}

void OnlineSession::tableScrolled()
{
    // Scrolling moves every lamp position onto another row, so all of them are redrawn.
    redrawRowLamps(true);
}

// ---- the failure watch and the telesignal host -------------------------------------------

void OnlineSession::pollFailures()
{
    Activity a(activity_, ws_);
    pollAllowed_ = false;
    debugMark("F+ MyOtk");
    failures_.pollStarted();
    FailureWatch::Record record{};
    // The record is read only when a port exists; a failed read leaves the lamps as they were.
    if (SerialPort* p = port(); p && FailureWatch::read(ws_.commands(), *p, channelType(), record) == 0) {
        renewRedialDeadline();
        display_.processEvents();
        // The result of evaluate decides whether sound 2 plays.
        const bool sound = failures_.evaluate(record);
        drawLamp(Lamp::BlockFailures, failures_.blockLamp());
        drawLamp(Lamp::SensorFailures, failures_.sensorLamp());
        if (sound && sound_.on())
            sound_.play(2);
    }
    pollAllowed_ = true;
    debugMark("T+ MyOtk");
}

int OnlineSession::failurePageForLamp(Lamp lamp) const
{
    // The sensor lamp opens the fixed sensor page; any other lamp opens the page the watch
    // reports.
    if (lamp == Lamp::SensorFailures)
        return kSensorFailurePage;
    return failures_.blockPage();
}

void OnlineSession::showStatus(const std::string& text)
{
    status_ = text;
    display_.showStatus(text);
}

void OnlineSession::renewRedialDeadline()
{
    deadline_ = ws_.clock().now() + setup_.redialMinutes / 1440.0;
}

void OnlineSession::debugMark(const std::string& mark)
{
    // Debug marks go to group list row 4: F+ when a poll starts, T+ when it ends.
    if (debug())
        display_.setGroupRow(4, mark);
}

void OnlineSession::drawSignalLamp(int state)
{
    drawLamp(Lamp::Signals, state);
}

void OnlineSession::drawLamp(Lamp l, int state)
{
    // lamps_ keeps the last state drawn for each lamp.
    lamps_[std::size_t(l)] = state;
    display_.drawLamp(l, state);
}

// ---- cells -------------------------------------------------------------------------------

void OnlineSession::setName(int row, const std::string& text)
{
    names_[std::size_t(row)] = text;
    display_.setNameCell(row, text);
}

void OnlineSession::setValue(int row, const std::string& text)
{
    values_[std::size_t(row)] = text;
    display_.setValueCell(row, text);
}

void OnlineSession::applyRowShades()
{
    for (int r = 1; r <= kTableRows; ++r) {
        const bool shade = !rowInTol_[std::size_t(r)];
        // Only shades that changed are sent to the display.
        if (shade != shownShade_[std::size_t(r)]) {
            shownShade_[std::size_t(r)] = shade;
            display_.setRowShaded(r, shade);
        }
    }
}

void OnlineSession::setTimer(bool running, int intervalMs)
{
    // Callers that stop the timer pass timerMs_ back, so the last interval is kept.
    timerOn_ = running;
    timerMs_ = intervalMs;
    display_.setTimer(running, intervalMs);
}

// ---- commands ----------------------------------------------------------------------------

void OnlineSession::extraMenuOpened()
{
    const int ct = channelType();
    // Only CAN channels with a port send control frame 1 when this menu opens.
    if (!isCan(ct) || !port())
        return;
    Activity a(activity_, ws_);
    ws_.canLink().control(*port(), ct, kCanMenuControl);
}

double OnlineSession::clockCaption(std::string& subtitle)
{
    Activity a(activity_, ws_);
    if (!port())
        return 0;
    const bool serial = !isCan(channelType());
    // Only serial channels show the busy state around the clock read.
    if (serial)
        display_.setBusy(true);
    // The free function fills subtitle and returns the date; a successful read renews the redial
    // deadline through the callback.
    const double date = kv::clockCaption(ws_, subtitle, [this] { renewRedialDeadline(); });
    if (serial)
        display_.setBusy(false);
    return date;
}

bool OnlineSession::groupPrintout(GroupPrintout& out)
{
    // On failure the printout stays empty and the operator gets an information message.
    out = {};
    if (!groupsOn() || displayed_ < 0 || displayed_ >= groupCount()) {
        ws_.op().message(MessageKind::Information, kNoGroupsPrintMessage);
        return false;
    }
    ParamGroup& g = groups().at(displayed_);
    out.title = g.name();
    // The clock caption is added after this prefix.
    out.subtitle = "За ";
    clockCaption(out.subtitle);
    for (int e = 0; e < g.count(); ++e) {
        out.names.push_back(g.getName(e));
        out.values.push_back(g.valueStr(e, style()));
    }
    return true;
}

void OnlineSession::close()
{
    Activity a(activity_, ws_);
    // The timer stops first, so no tick runs during the saving and releasing below.
    setTimer(false, timerMs_);
    // Without groups the list in memory is empty (or was dropped for this online work):
    // rewriting the file would throw the stored bounds away.
    if (groupsOn()) {
        std::string error;
        if (!saveTolerances(groups(), ws_.config().toleranceFile(), &error))
            ws_.op().message(MessageKind::Error, error);
    }
    const auto& s = ws_.settings();
    // Channel types up to IsmSwitched with a set number release the line, and only under protocol
    // 0. The exchange makes a single attempt while the guard lives.
    if (s.channelType <= channel::IsmSwitched && s.setNumber != 0 && port()) {
        display_.setBusy(true);
        ScopedAttemptCount once(ws_.exchange(), 1);
        if (s.prot == 0)
            ws_.commands().release(*port(), s.channelType);
        display_.setBusy(false);
    }
    // With init_ set, the next activate() rebuilds everything, and a poll loop still running under
    // processEvents stops at its next group.
    init_ = true;
}

void OnlineSession::childOpened(OnlineCommand command)
{
    // Polls are suspended according to the channel type; redial is suspended according to the
    // command alone.
    if (suspendsPolls(command, channelType()))
        pollAllowed_ = false;
    if (suspendsRedial(command))
        redialAllowed_ = false;
}

void OnlineSession::childClosed(OnlineCommand command)
{
    if (suspendsPolls(command, channelType()))
        pollAllowed_ = true;
    // Redial is allowed again whenever any child closes, also after commands that never held it
    // off.
    redialAllowed_ = true;
    // After a failure reset the record is read at once, so the lamps update without waiting for
    // the countdown.
    if (command == OnlineCommand::ResetFailures && failures_.enabled() && pollAllowed_ && !exchanging())
        pollFailures();
}

void OnlineSession::toggleSound()
{
    sound_.toggle();
    display_.showSoundState(sound_.stateText(), sound_.menuText(), sound_.on());
}

} // namespace kv
