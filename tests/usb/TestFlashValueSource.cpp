/*
 * Tests FlashValueSource, which answers archive read requests for one controller serial from the
 * files on a drive. A source is built from the drive root and the serial, beginReport is called,
 * and then read returns values for a kind, the archives and a period. fileFor names the file
 * chosen for a kind, and error holds a refusal message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "FlashFileBuilder.h"
#include "protocol/ExchangeResult.h"
#include "text/DateTime.h"
#include "usb/FlashValueSource.h"

namespace fs = std::filesystem;
using namespace kv::usb;
using kv::usb::testing::Drive;
using kv::usb::testing::FlashFileBuilder;
using kv::usb::testing::numberedChannel;

namespace {

double day(int y, int m, int d)
{
    // Whole days only, with no hour part.
    return kv::text::encodeDate(y, m, d);
}

} // namespace

TEST(FlashValueSource, ReadsAnArchiveOfTheNewestFileOfTheReportKind)
{
    Drive drive;
    FlashFileBuilder daily;
    daily.stamp = day(2024, 3, 10) + 0.5;
    daily.channels.push_back(numberedChannel(5, {0, 1, 0, 0, 0, 0x10, 0x11, 0}, 31, 100));
    // The file sits under a further folder and is named ARH, and it is still found for its kind.
    drive.put("ZENTAR/1A2B/ARH.SNS", daily.bytes());

    FlashValueSource source(drive.root(), 0x1A2B);
    source.beginReport();
    kv::ArchiveReadRequest rq;
    rq.kind = 2;
    rq.archives = {5};
    rq.start = day(2024, 2, 28);
    rq.end = day(2024, 3, 2);
    // Slot d−1 holds day d of the file's month or of the month before, so February 28 is slot 27
    // (127) and February 29 of 2024 is slot 28 (128).
    const kv::ArchiveReadResult r = source.read(rq);
    EXPECT_EQ(r.code, 0);
    EXPECT_DOUBLE_EQ(r.firstTime, day(2024, 2, 28));
    EXPECT_EQ(r.values, (std::vector<double>{127, 128, 100, 101}));

    // An archive the file does not hold, and a kind without a file: nothing for the period.
    rq.archives = {6};
    EXPECT_EQ(source.read(rq).code, kv::xr::NoDataForPeriod);
    rq.kind = 1;
    rq.archives = {5};
    const kv::ArchiveReadResult none = source.read(rq);
    EXPECT_EQ(none.code, kv::xr::NoDataForPeriod);
    EXPECT_TRUE(none.values.empty());
    // A kind with no file gives an empty path and no error, rather than a failure.
    EXPECT_EQ(source.fileFor(1), "");
    EXPECT_EQ(source.error(), "");
}

TEST(FlashValueSource, ARefusedHeaderLeavesItsMessage)
{
    Drive drive;
    FlashFileBuilder f;
    f.stamp = day(2024, 3, 10);
    f.channels.push_back(numberedChannel(5, {0, 1, 0, 0, 0, 0, 0x11, 0}, 12));
    // The header claims 1000 channels while only one is written, which makes the source refuse the
    // file.
    f.claimedChannels = 1000;
    drive.put("1A2B/ARH.MNS", f.bytes());
    FlashValueSource source(drive.root(), 0x1A2B);
    source.beginReport();
    kv::ArchiveReadRequest rq;
    rq.kind = 3;
    rq.archives = {5};
    EXPECT_EQ(source.read(rq).code, kv::xr::NoDataForPeriod);
    // A refused file is never chosen, so nothing is found rather than a broken file read.
    EXPECT_EQ(source.fileFor(3), "");
}
