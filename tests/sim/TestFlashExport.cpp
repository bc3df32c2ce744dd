// The simulated controller's flash files read back by the program's own reader: every value
// the reader dates is the value the controller keeps for that hour, day or month.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>


#include "SourceDir.h"
#include "TempFolder.h"
#include "sim/Controller.h"
#include "sim/FlashExport.h"
#include "sim/Values.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"
#include "usb/FlashFiles.h"

namespace kv::sim {
namespace {

namespace fs = std::filesystem;

double at(int y, int m, int d, int hh = 0, int mm = 0) { return dateTimeFromCivil({y, m, d, hh, mm, 0}); }

struct Case {
    double now;
    ReportingSettingsSim reporting;
};

TEST(FlashExport, TheReaderFindsWhatTheArchivesHold)
{
    const test::TempFolder dir("kv_flashexport");
    const Case cases[] = {
        {at(2026, 3, 15, 10, 35), {0, 1, true, true}},
        {at(2026, 3, 1, 5, 20), {10, 25, false, false}},    // the day before the reporting hour
        {at(2024, 3, 31, 23, 40), {0, 31, true, false}},   // a month's last day
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        VirtualClock clock{c.now};
        ControllerOptions o;
        o.model = 3;
        o.spravPath = kv::test::sourceDir().string() + "/data/demo/Sprav.txt";
        Controller ctl(clock, o);
        ctl.archives().setReporting(c.reporting);
        std::vector<std::string> written;
        std::string error;
        ASSERT_TRUE(exportFlashFiles(ctl.archives(), ctl.dateTime(), 0x1A2B, dir.string(), written, error)) << error;
        ASSERT_EQ(written.size(), 3u);

        const struct {
            ArchiveKind kind;
            int archive;
            int atLeast;   // values the file must date
        } reads[] = {
            {ArchiveKind::Hourly, 1, 72},         // a head of 4 days
            {ArchiveKind::Hourly, 0, 44 * 24},    // extended
            {ArchiveKind::Hourly, 4, 72},         // a counter: its head only
            {ArchiveKind::Hourly, 24, 72 + 3 * 96},   // a head with three continuations
            {ArchiveKind::Daily, 3, 28},
            {ArchiveKind::Daily, 28, 28},         // a head and its continuation
            {ArchiveKind::Monthly, 4, 12},
        };
        for (const auto& r : reads) {
            const int kind = int(r.kind);
            const std::string path = usb::findFile(dir.string(), 0x1A2B, kind);
            ASSERT_FALSE(path.empty());
            const usb::ChannelList list = usb::listChannels(path, true);
            const usb::ChannelEntry* entry = nullptr;
            for (const auto& e : list.entries)
                if (e.channel == r.archive)
                    entry = &e;
            ASSERT_TRUE(entry) << r.archive;
            const auto values = usb::readChannelValues(path, r.archive, kind, entry->descriptor, 0, 0);
            int valid = 0;
            for (const usb::DatedValue& v : values) {
                if (v.value >= 3.0e38)
                    continue;
                ++valid;
                const double kept = ctl.archives().value(r.kind, r.archive, v.time);
                EXPECT_NEAR(v.value, kept, std::abs(kept) * 1e-6 + 1e-9)
                    << kind << "/" << r.archive << " " << text::formatDateTime("yyyy-mm-dd hh:nn", v.time)
                    << " at " << text::formatDateTime("yyyy-mm-dd hh:nn", c.now);
            }
            EXPECT_GE(valid, r.atLeast) << kind << "/" << r.archive << " " << entry->descriptor;
        }
    }
}

} // namespace
} // namespace kv::sim
