// The nightly collection of one simulated controller at 9600 baud, in virtual time: a month of
// hourly values of 16 archives collected for the first time, then the next night's collection
// a day later. Each beside the least its bytes need on the wire (start, data, parity and stop
// bits of the line), so the difference is what the reads' turns and waits add; and where that
// time goes: the writes, the reads (the controller's turnaround and its reply) and the program
// between the calls. Then a night of 16 controllers on 4 lines, in turn and every line at once.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "app/Workspace.h"
#include "collection/ControllerCollection.h"
#include "collection/ParallelCollection.h"
#include "collection/SqliteArchiveStore.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace {

// Counts what crosses the line, the bits a byte takes on it, and where the line time goes:
// inside the writes (the request on the wire), inside the reads (the controller's turnaround
// and its reply on the wire) and between the calls (the program's own pauses and work).
struct LineTally {
    // Bytes in both directions, counted from the calls' successful results.
    long bytes = 0;
    // A default until a port's parameters are known. Example: 8 data bits, no parity, 2 stop bits
    // gives 1 + 8 + 0 + 2 = 11.
    int bitsPerByte = 11;
    // Virtual microseconds in three buckets: inside write calls, inside read calls, and in the
    // gaps between the end of one call and the start of the next.
    int64_t inWritesUs = 0, inReadsUs = 0, betweenUs = 0;
    long receivedBytes = 0, writes = 0, emptyReads = 0;
    // -1 means no call has been made yet, so the first call adds nothing to betweenUs. firstUs
    // uses the same rule to note when the first call began.
    int64_t lastUs = -1;
    int64_t firstUs = -1;
    // Resets every count and time but keeps the bit count found when the port was opened. Without
    // that, least times after a clear would fall back to 11 bits.
    void clear() { *this = LineTally{0, bitsPerByte}; }
};

// Passes every call to the wrapped port. Reads and writes are timed by the virtual clock that the
// simulated port itself advances, so their durations include the modelled line time.
class CountingPort final : public kv::SerialPort {
public:
    CountingPort(std::unique_ptr<kv::SerialPort> port, LineTally& tally, kv::sim::VirtualClock& clock)
        : port_(std::move(port)), t_(tally), clock_(clock)
    {
    }
    bool setParams(const kv::LineParams& p) override
    {
        // Example: 8 data bits, even parity, 1 stop bit gives 1 + 8 + 1 + 1 = 11.
        t_.bitsPerByte = 1 + p.dataBits + (p.parity == kv::Parity::None ? 0 : 1) + p.stopBits;
        return port_->setParams(p);
    }
    kv::LineParams params() const override { return port_->params(); }
    bool setDtr(bool on) override { return port_->setDtr(on); }
    bool setRts(bool on) override { return port_->setRts(on); }
    bool setBreak(bool on) override { return port_->setBreak(on); }
    kv::ModemStatus modemStatus() override { return port_->modemStatus(); }
    void setTimeouts(int r, int w) override { port_->setTimeouts(r, w); }
    int read(uint8_t* buf, int n) override
    {
        const int64_t start = enter();
        const int got = port_->read(buf, n);
        // Whatever the simulated port waited for, the controller's turnaround and its reply's byte
        // times, lands in inReadsUs.
        t_.inReadsUs += clock_.nowUs() - start;
        // Zero and negative results add no bytes and count as one empty read each.
        t_.bytes += got > 0 ? got : 0;
        t_.receivedBytes += got > 0 ? got : 0;
        t_.emptyReads += got <= 0 ? 1 : 0;
        // Stamped after the call returns, so the gap to the next call is counted as time between
        // calls.
        t_.lastUs = clock_.nowUs();
        return got;
    }
    int write(const uint8_t* buf, int n) override
    {
        const int64_t start = enter();
        const int put = port_->write(buf, n);
        t_.inWritesUs += clock_.nowUs() - start;
        t_.bytes += put > 0 ? put : 0;
        // Every write is counted, including one that put no bytes.
        ++t_.writes;
        t_.lastUs = clock_.nowUs();
        return put;
    }
    void discardInput() override { port_->discardInput(); }

private:
    // Marks the start of a call. The first call ever sets firstUs, and every call after a finished
    // one adds the gap since that call ended.
    int64_t enter()
    {
        const int64_t now = clock_.nowUs();
        if (t_.firstUs < 0)
            t_.firstUs = now;
        if (t_.lastUs >= 0)
            t_.betweenUs += now - t_.lastUs;
        return now;
    }
    std::unique_ptr<kv::SerialPort> port_;
    LineTally& t_;
    kv::sim::VirtualClock& clock_;
};

class CountingOpener final : public kv::PortOpener {
public:
    CountingOpener(kv::PortOpener& inner, kv::sim::VirtualClock& clock) : inner_(inner), clock_(clock) {}
    std::unique_ptr<kv::SerialPort> open(const std::string& name) override
    {
        auto p = inner_.open(name);
        if (!p)
            return nullptr;
        // Each open takes the bit count from the new port's parameters and clears lastUs and
        // firstUs, so the time since the previous port closed is not counted as between calls.
        // Bytes and times keep adding up until clear().
        tally.bitsPerByte = 1 + p->params().dataBits + (p->params().parity == kv::Parity::None ? 0 : 1) + p->params().stopBits;
        tally.lastUs = -1;
        tally.firstUs = -1;
        return std::make_unique<CountingPort>(std::move(p), tally, clock_);
    }
    // One tally is shared by every port this opener makes.
    LineTally tally;

private:
    kv::PortOpener& inner_;
    kv::sim::VirtualClock& clock_;
};

// One simulated controller per network number, on whichever line its settings name; a worker's
// opener reads its own configuration. What crosses each line is tallied per line.
class Fleet {
public:
    Fleet(kv::sim::VirtualClock& clock, std::string sprav) : clock_(clock), sprav_(std::move(sprav)) {}
    std::unique_ptr<kv::SerialPort> open(const kv::ChannelSettings& s, const std::string& name)
    {
        // One simulated controller per network number, made on first open and reused afterwards,
        // so a controller keeps its state across opens and across both runs of the night.
        auto& station = stations_[s.setNumber];
        if (!station)
            station = std::make_unique<kv::sim::SimPortOpener>(
                kv::sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel, s.channelType,
                                                    s.multNumb, sprav_),
                &clock_);
        // The tally is keyed by the device name the settings give for their port. Controllers on
        // the same device add to one tally. lastUs is cleared for the same reason as in
        // CountingOpener.
        LineTally& t = lines[s.ports.device[s.port]];
        t.lastUs = -1;
        return std::make_unique<CountingPort>(station->open(name), t, clock_);
    }
    std::map<std::string, LineTally> lines;

private:
    kv::sim::VirtualClock& clock_;
    std::string sprav_;
    std::map<int, std::unique_ptr<kv::sim::SimPortOpener>> stations_;
};

class FleetOpener final : public kv::PortOpener {
public:
    FleetOpener(Fleet& fleet, const kv::Configuration& config) : fleet_(fleet), config_(config) {}
    // The settings are read at each open, so the opener follows whichever controller its
    // configuration currently names.
    std::unique_ptr<kv::SerialPort> open(const std::string& name) override { return fleet_.open(config_.settings(), name); }

private:
    Fleet& fleet_;
    const kv::Configuration& config_;
};

// A night of 16 controllers, four on each of four lines, each with 16 hourly archives: in turn,
// then from the same moment every line at once.
int nightOfSixteen()
{
    namespace fs = std::filesystem;
    // Each run starts from a fresh copy of the demo data in a fixed temporary folder.
    const fs::path folder = fs::temp_directory_path() / "kv_bench_collect_lines";
    fs::remove_all(folder);
    fs::copy(fs::path(KV_SOURCE_DIR) / "data" / "demo", folder, fs::copy_options::recursive);
    std::string list;
    // n = 1..16 gives Com((n-1)%4+1) and /dev/ttyUSB((n-1)%4). For example, controllers 1, 5, 9
    // and 13 all land on Com1 and /dev/ttyUSB0, four to a line.
    for (int n = 1; n <= 16; ++n)
        list += "[Узел " + std::to_string(n) + "]\r\nPort=Com" + std::to_string((n - 1) % 4 + 1) + "\r\nPorts=/dev/ttyUSB"
              + std::to_string((n - 1) % 4) + "\r\nSpeed=  9600 бод\r\nSetNumber=" + std::to_string(n)
              + "\r\nBlok1=3\r\nHourly=0-15\r\nDaily=none\r\nMonthly=none\r\nInterval=none\r\n";
    const std::string listPath = (folder / "CONTROLLERS.ini").string();
    kv::text::writeFileAtomic(listPath, kv::text::toCp1251(list));

    // Dates count in days, so 2.25 / 24 of a day is 02:15. The clock starts a day earlier so that
    // the night before can be collected first.
    const double night = kv::text::encodeDate(2026, 12, 11) + 2.25 / 24;
    kv::sim::VirtualClock clock(night - 1);
    kv::NullEventPump pump;
    kv::SilentOperator op;
    kv::Workspace ws(folder.string(), clock, pump, op);
    ws.activate();
    kv::ControllerList controllers;
    std::string error;
    if (!kv::loadControllerList(listPath, controllers, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Fleet fleet(clock, (folder / "Sprav.txt").string());
    FleetOpener own(fleet, ws.config());
    ws.setPortOpener(&own);
    kv::StoreStatus st;
    // The night before: the descriptors read and a day stored, so both runs below are a next night.
    {
        // Collects one day back from the night before into before.db, so both measured runs find
        // their descriptors read and a day stored.
        auto store = kv::SqliteArchiveStore::open((folder / "before.db").string(), st);
        kv::CollectionSettings first;
        first.since = clock.now() - 1;
        kv::ControllerCollection collection(ws.link(), ws.descriptors(), *store, first);
        for (const kv::ListedController& c : controllers.controllers)
            collection.collect(controllers, c);
    }
    // Both runs start from identical copies, which keeps their figures comparable.
    for (const char* copy : {"inturn.db", "atonce.db"})
        fs::copy_file(folder / "before.db", folder / copy, fs::copy_options::overwrite_existing);

    std::printf("\na night of 16 controllers on 4 lines, 16 hourly archives each at 9600 baud (virtual time)\n");
    std::printf("%-26s %8s %8s %10s %10s %7s\n", "", "ok", "values", "wall s", "least s", "ratio");
    double inTurnWall = 0;
    for (const bool atOnce : {false, true}) {
        // Both runs start at the same virtual moment, so their wall times are comparable.
        clock.set(night);
        // Only the line tallies are cleared; the simulated controllers in the fleet carry over.
        fleet.lines.clear();
        auto store = kv::SqliteArchiveStore::open((folder / (atOnce ? "atonce.db" : "inturn.db")).string(), st);
        std::vector<kv::ControllerResult> results;
        const int64_t t0 = clock.nowMs();
        if (atOnce) {
            kv::LineWorkerParts parts;
            parts.config = &ws.config();
            parts.descriptors = &ws.descriptors();
            parts.clock = &clock;
            parts.pump = &pump;
            parts.op = &op;
            // Each line worker gets its own opener over its own configuration, and through it the
            // shared fleet.
            parts.openerFor = [&](kv::Configuration& c) { return std::make_unique<FleetOpener>(fleet, c); };
            parts.openStore = [&](kv::StoreStatus& s) -> std::unique_ptr<kv::ArchiveStore> {
                return kv::SqliteArchiveStore::open((folder / "atonce.db").string(), s);
            };
            // The per-controller callback does nothing here; only the returned results are
            // counted.
            results = kv::collectByLines(controllers, {}, parts, [](std::size_t, const kv::ControllerResult&) {});
        } else {
            kv::ControllerCollection collection(ws.link(), ws.descriptors(), *store, {});
            for (const kv::ListedController& c : controllers.controllers)
                results.push_back(collection.collect(controllers, c));
        }
        // Wall time is virtual: the clock only moves as the simulated lines and the collection
        // advance it.
        const double wall = double(clock.nowMs() - t0) / 1000.0;
        long ok = 0, values = 0;
        for (const kv::ControllerResult& r : results) {
            ok += r.ok ? 1 : 0;
            values += r.values;
        }
        double least = 0, longest = 0;
        for (const auto& [line, t] : fleet.lines) {
            // Least seconds per line, bytes × bits ÷ baud. Example: 9600 bytes at 11 bits take 11
            // s.
            const double l = double(t.bytes) * t.bitsPerByte / 9600.0;
            least += l;
            longest = std::max(longest, l);
        }
        // At once, the night is bound by its busiest line; in turn, by all the lines' bytes.
        const double bound = atOnce ? longest : least;
        std::printf("%-26s %8ld %8ld %10.1f %10.1f %7.2f", atOnce ? "every line at once" : "in turn", ok, values, wall,
                    bound, wall / bound);
        // The loop runs in turn first, so inTurnWall is already set when the at-once row is
        // printed.
        if (atOnce)
            std::printf("   %.2f times faster", inTurnWall / wall);
        else
            inTurnWall = wall;
        std::printf("\n");
    }
    fs::remove_all(folder);
    return 0;
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    // A single controller on the "sim" port, with 16 hourly archives, in a fresh copy of the demo
    // data.
    const fs::path folder = fs::temp_directory_path() / "kv_bench_collect";
    fs::remove_all(folder);
    fs::copy(fs::path(KV_SOURCE_DIR) / "data" / "demo", folder, fs::copy_options::recursive);
    const std::string listPath = (folder / "CONTROLLERS.ini").string();
    kv::text::writeFileAtomic(listPath, kv::text::toCp1251("[Котельная]\r\nPort=Com1\r\nPorts=sim\r\nSpeed=  9600 бод\r\n"
                                                           "SetNumber=1\r\nBlok1=3\r\nHourly=0-15\r\nDaily=none\r\n"
                                                           "Monthly=none\r\nInterval=none\r\n"));

    kv::sim::VirtualClock clock(kv::text::encodeDate(2026, 12, 11) + 2.25 / 24);
    kv::NullEventPump pump;
    kv::SilentOperator op;
    kv::Workspace ws(folder.string(), clock, pump, op);
    ws.activate();
    kv::ControllerList list;
    std::string error;
    if (!kv::loadControllerList(listPath, list, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The controller's own section is read over the workspace settings, so the simulated station
    // is built with the same network number, protocol and checksum mode.
    kv::ChannelSettings s = ws.settings();
    kv::readParametr(list.ini, s, list.controllers[0].section);
    kv::sim::SimPortOpener sim(kv::sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel,
                                                                   s.channelType, s.multNumb,
                                                                   (folder / "Sprav.txt").string()),
                               &clock);
    // The workspace opens through the counting wrapper, so every byte to and from the simulated
    // controller is tallied.
    CountingOpener counting(sim, clock);
    ws.setPortOpener(&counting);

    kv::StoreStatus st;
    auto store = kv::SqliteArchiveStore::open((folder / "Archives.db").string(), st);
    if (!store) {
        std::fprintf(stderr, "%s\n", st.message.c_str());
        return 1;
    }
    // The descriptors are read on the first night only; that read is not part of the figures.
    {
        kv::CollectionSettings warm;
        warm.since = clock.now();
        // since is now, so this first pass has almost no archive to fetch.
        kv::ControllerCollection(ws.link(), ws.descriptors(), *store, warm).collect(list, list.controllers[0]);
    }
    // The store is closed before its file is removed and opened again. The first measured night
    // then finds no stored values and has to fetch the whole month.
    store.reset();
    fs::remove(folder / "Archives.db");
    store = kv::SqliteArchiveStore::open((folder / "Archives.db").string(), st);

    std::printf("collection of 16 hourly archives of one controller at 9600 baud (virtual time)\n");
    std::printf("%-34s %8s %8s %8s %12s %12s %7s\n", "", "values", "changed", "bytes", "line time s", "least s", "ratio");
    const struct {
        const char* what;
        double advanceDays;
        bool month;
    } runs[] = {{"first night: a month back", 0, true}, {"next night: a day later", 1, false}};
    for (const auto& r : runs) {
        clock.advanceMs(int64_t(r.advanceDays * 86400e3));
        kv::CollectionSettings cs;
        if (r.month)
            cs.since = kv::text::addMonths(kv::text::truncToDay(clock.now()), -1);
        // Only this run's traffic is counted; the bit count found at open is kept.
        counting.tally.clear();
        const int64_t t0 = clock.nowMs();
        const kv::ControllerResult res = kv::ControllerCollection(ws.link(), ws.descriptors(), *store, cs).collect(list, list.controllers[0]);
        const double line = double(clock.nowMs() - t0) / 1000.0;
        const LineTally& t = counting.tally;
        // The ratio is printed as 0 when no bytes crossed, rather than dividing by zero.
        const double least = double(t.bytes) * t.bitsPerByte / 9600.0;
        std::printf("%-34s %8ld %8ld %8ld %12.1f %12.1f %7.2f%s\n", r.what, res.values, res.changed, t.bytes, line,
                    least, least > 0 ? line / least : 0.0, res.ok ? "" : (" failed: " + res.message).c_str());
        // Only the received bytes' wire time, the part of the read time the controller's replies
        // take on the line.
        const double rxWire = double(t.receivedBytes) * t.bitsPerByte / 9600.0;
        std::printf("    writes %ld: in writes %.3f s, in reads %.3f s (of it the replies on the wire %.3f s, %ld empty reads),"
                    " between calls %.3f s\n",
                    t.writes, t.inWritesUs / 1e6, t.inReadsUs / 1e6, rxWire, t.emptyReads, t.betweenUs / 1e6);
        // t0 is in ms and firstUs in µs, hence t0 * 1000. If the port is reopened during the run,
        // open resets firstUs, and this counts from that open's first call.
        std::printf("    before the first call %.3f s, after the last %.3f s\n", (t.firstUs - t0 * 1000) / 1e6,
                    (clock.nowUs() - t.lastUs) / 1e6);
    }
    fs::remove_all(folder);
    // The exit code is that of the sixteen-controller night.
    return nightOfSixteen();
}
