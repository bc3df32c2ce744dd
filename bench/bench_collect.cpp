// The nightly collection of one simulated controller at 9600 baud, in virtual time: a month of
// hourly values of 16 archives collected for the first time, then the next night's collection
// a day later. Each beside the least its bytes need on the wire (start, data, parity and stop
// bits of the line), so the difference is what the reads' turns and waits add.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/Workspace.h"
#include "collection/ControllerCollection.h"
#include "collection/SqliteArchiveStore.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace {

// Counts what crosses the line, and the bits a byte takes on it.
class CountingPort final : public kv::SerialPort {
public:
    CountingPort(std::unique_ptr<kv::SerialPort> port, long& bytes, int& bitsPerByte)
        : port_(std::move(port)), bytes_(bytes), bits_(bitsPerByte)
    {
    }
    bool setParams(const kv::LineParams& p) override
    {
        bits_ = 1 + p.dataBits + (p.parity == kv::Parity::None ? 0 : 1) + p.stopBits;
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
        const int got = port_->read(buf, n);
        bytes_ += got > 0 ? got : 0;
        return got;
    }
    int write(const uint8_t* buf, int n) override
    {
        const int put = port_->write(buf, n);
        bytes_ += put > 0 ? put : 0;
        return put;
    }
    void discardInput() override { port_->discardInput(); }

private:
    std::unique_ptr<kv::SerialPort> port_;
    long& bytes_;
    int& bits_;
};

class CountingOpener final : public kv::PortOpener {
public:
    explicit CountingOpener(kv::PortOpener& inner) : inner_(inner) {}
    std::unique_ptr<kv::SerialPort> open(const std::string& name) override
    {
        auto p = inner_.open(name);
        if (!p)
            return nullptr;
        bitsPerByte = 1 + p->params().dataBits + (p->params().parity == kv::Parity::None ? 0 : 1) + p->params().stopBits;
        return std::make_unique<CountingPort>(std::move(p), bytes, bitsPerByte);
    }
    long bytes = 0;
    int bitsPerByte = 11;

private:
    kv::PortOpener& inner_;
};

} // namespace

int main()
{
    namespace fs = std::filesystem;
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
    kv::ChannelSettings s = ws.settings();
    kv::readParametr(list.ini, s, list.controllers[0].section);
    kv::sim::SimPortOpener sim(kv::sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel,
                                                                   s.channelType, s.multNumb,
                                                                   (folder / "Sprav.txt").string()),
                               &clock);
    CountingOpener counting(sim);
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
        kv::ControllerCollection(ws.link(), ws.descriptors(), *store, warm).collect(list, list.controllers[0]);
    }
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
        counting.bytes = 0;
        const int64_t t0 = clock.nowMs();
        const kv::ControllerResult res = kv::ControllerCollection(ws.link(), ws.descriptors(), *store, cs).collect(list, list.controllers[0]);
        const double line = double(clock.nowMs() - t0) / 1000.0;
        const double least = double(counting.bytes) * counting.bitsPerByte / 9600.0;
        std::printf("%-34s %8ld %8ld %8ld %12.1f %12.1f %7.2f%s\n", r.what, res.values, res.changed, counting.bytes, line,
                    least, least > 0 ? line / least : 0.0, res.ok ? "" : (" failed: " + res.message).c_str());
    }
    fs::remove_all(folder);
    return 0;
}
