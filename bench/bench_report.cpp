// A 19-column daily report of a month over the line at 9600 baud, in virtual time: its line
// time beside the least the bytes it moves need on the wire (11 bits a byte); then the wall
// time of building its document and writing the PDF (goal: 200 ms or less).
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/Workspace.h"
#include "archives/DescriptorReading.h"
#include "platform/DocumentOutput.h"
#include "reports/ArchiveReport.h"
#include "reports/ui/ReportPreview.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    // An explicitly chosen platform is kept; only an unset one falls back to offscreen, so the run
    // needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path folder = fs::temp_directory_path() / "kv_bench_report";
    fs::remove_all(folder);
    fs::copy(fs::path(KV_SOURCE_DIR) / "data" / "demo", folder, fs::copy_options::recursive);

    // Dates count in days, so 10.5/24 puts the clock at 10:30 on 11 December, after the whole of
    // November that the report asks for.
    kv::sim::VirtualClock clock(kv::text::encodeDate(2026, 12, 11) + 10.5 / 24);
    kv::NullEventPump pump;
    kv::SilentOperator op;
    kv::Workspace ws(folder.string(), clock, pump, op);
    ws.activate();
    const auto& s = ws.settings();
    // The simulated port advances this virtual clock, so the line time measured below is simulated
    // time, not wall time.
    kv::sim::SimPortOpener sim(kv::sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel,
                                                                   s.channelType, s.multNumb,
                                                                   (folder / "Sprav.txt").string()),
                               &clock);
    ws.setPortOpener(&sim);
    // Each step needs the one before it: open the port, connect, read the version, then the daily
    // descriptors. The first failure stops the run.
    if (!ws.openPort() || !ws.connect() || ws.versionRead() != 0
        || kv::readDescriptorsOnline(ws.link(), ws.descriptors(), kv::ArchiveKind::Daily) != kv::DescriptorReader::Outcome::Done) {
        std::fprintf(stderr, "no line to the simulated controller\n");
        return 1;
    }

    long bytes = 0;
    int frames = 0;
    ws.debugLog().setEcho([&](const std::string& line) {
        // Only exchange lines with a ">>" or "<<" marker count as frames; other echoed lines are
        // ignored.
        const auto p = line.find(">>") != std::string::npos ? line.find(">>") : line.find("<<");
        if (p == std::string::npos)
            return;
        ++frames;
        // Assumes three characters per byte, with the +1 covering a last byte that has no
        // separator: 8 characters after the marker, as in "01 02 03", give (8 + 1) / 3 = 3 bytes.
        bytes += long((line.size() - p - 2 + 1) / 3);
    });

    // 19 columns over the daily archives 0..18 for November.
    kv::ArchiveReportBlank blank{"Месячная сводка", 2, 1, 0, {}, {}};
    for (int c = 0; c < 19; ++c)
        blank.columns.push_back({"Архив " + std::to_string(c), c, 0, 0, c % 4 == 0 ? 2 : 1, 2});
    kv::LineValueSource source(ws.archives(), *ws.port(), s.channelType, clock);
    kv::ArchiveReportContext ctx;
    ctx.source = &source;
    for (int k = 0; k < 3; ++k)
        ctx.tables[k] = &ws.descriptorTable(kv::ArchiveKind(k));
    ctx.channelType = s.channelType;
    const double t0 = clock.now();
    const auto out = kv::buildArchiveReport(blank, {kv::text::encodeDate(2026, 11, 1), kv::text::encodeDate(2026, 11, 30)},
                                            ctx, ws.reportTable());
    // The clock is in days, so multiplying by 86400 gives the virtual seconds the whole report
    // spent on the line.
    const double lineSeconds = (clock.now() - t0) * 86400.0;
    // At 11 bits per byte and 9600 baud, 9600 bytes need at least 11 s.
    const double wireSeconds = bytes * 11.0 / 9600.0;
    std::printf("daily report, 19 columns x 30 days at 9600 baud: %s, %d frames, %ld bytes\n",
                out.build == kv::ReportBuild::Built ? "built" : "FAILED", frames, bytes);
    std::printf("  line time %.2f s, wire minimum %.2f s (%.0f %%)\n", lineSeconds, wireSeconds,
                wireSeconds > 0 ? 100.0 * lineSeconds / wireSeconds : 0.0);

    // Document and PDF, as the preview makes them.
    auto blankFile = std::make_unique<kv::ReportBlank>();
    blankFile->name = blank.name;
    // The blank is registered as current so the preview builds from it; only its name is copied
    // from the report blank above.
    ws.blanks().setCurrent(ws.blanks().append(std::move(blankFile)));
    kv::ReportPreview preview(ws.link(), ws.reports());
    // Preparation happens before the timer starts, so the goal covers only building the document
    // and the PDF.
    preview.prepareWithoutDisplay();
    QElapsedTimer timer;
    timer.start();
    kv::ReportDocument doc;
    const bool built = preview.buildDocument(doc);
    int pages = 0;
    const QByteArray pdf = kv::documentAsPdf(doc, QStringLiteral("bench"), &pages);
    const qint64 ms = timer.elapsed();
    std::printf("document and PDF: %s, %d page(s), %lld bytes, %lld ms (goal <= 200 ms)\n", built ? "built" : "FAILED",
                pages, static_cast<long long>(pdf.size()), static_cast<long long>(ms));
    fs::remove_all(folder);
    // Exit status is 0 only when both the line report and the document were built.
    return out.build == kv::ReportBuild::Built && built ? 0 : 1;
}
