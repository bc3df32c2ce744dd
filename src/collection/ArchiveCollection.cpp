/*
 * Reads a controller's archives of three kinds (values for an hour, a day and a month) over a span
 * of dates through an ArchiveValueSource and gathers them as StoredValue records. For each kind
 * with a non-empty descriptor table and each slot planRead marks as described, collectOne walks
 * the span in chunks and stamps each value it gets. The first read that fails with a code other
 * than NoDataForPeriod stops the collection, and its code, kind and archive are recorded in the
 * result. The plan-based overload can skip slots, takes a start per slot and keeps only periods
 * that have ended by `to`.
 */
#include "collection/ArchiveCollection.h"

#include <algorithm>

#include "archives/ArchiveDescriptors.h"
#include "reports/ArchiveReport.h"
#include "text/DateTime.h"

namespace kv {

namespace {

// The first day of the month of `t`.
double monthStart(double t)
{
    const auto c = text::decodeDateTime(t);
    return text::encodeDate(c.year, c.month, 1);
}

// The moment the period of a value stamped `t` ends.
double periodEnd(int kind, double t)
{
    // Kind 1 covers an hour, kind 2 a day, and any other kind a month.
    if (kind == 1)
        return t + 1.0 / 24.0;
    if (kind == 2)
        return t + 1;
    return text::addMonths(t, 1);
}

// One archive over the days from `from` to `to`, appended to `out`; false at a failed read.
bool collectOne(ArchiveValueSource& source, int kind, int a, const ArchiveReadRequest& request, double from, double to,
                double readTime, bool endedOnly, CollectedArchives& out)
{
    ArchiveReadRequest rq = request;
    const double firstDay = text::truncToDay(from), lastDay = text::truncToDay(to);
    // Month archives are walked from the first of the month, so a span starting on 15 March reads
    // from 1 March.
    double start = kind == 3 ? monthStart(firstDay) : firstDay;
    const double last = kind == 3 ? monthStart(lastDay) : lastDay;
    while (start <= last) {
        // The spans a report of the kind reads at once: the controller answers a read of
        // these with one reply.
        double end;
        if (kind == 1)
            end = start + 0.99;
        else if (kind == 2)
            end = std::min(start + 30, last);
        else
            end = std::min(text::addMonths(start, 11), last);
        rq.start = start;
        rq.end = end;
        const ArchiveReadResult r = source.read(rq);
        // A period with no data counts as an empty chunk, so the walk goes on to the next one.
        if (r.code != 0 && r.code != xr::NoDataForPeriod) {
            out.code = r.code;
            out.failedKind = StoredKind(kind);
            out.failedArchive = a;
            return false;
        }
        for (int i = 0; i < r.count(); ++i) {
            StoredValue v;
            v.kind = StoredKind(kind);
            v.archive = a;
            v.time = readStamp(kind, r.firstTime, i);
            // A second of slack: stamps are reals, the hour that ended at `to` counts.
            if (endedOnly && periodEnd(kind, v.time) > to + 1.0 / 86400.0)
                continue;
            v.value = r.values[std::size_t(i)];
            v.format = rq.integer ? StoredFormat::Integer : StoredFormat::Floating;
            v.readTime = readTime;
            v.source = StoredSource::Line;
            out.values.push_back(v);
        }
        // Kind 2 steps past its span: a chunk from 1 January ends on 31 January (start + 30), so
        // the next one starts on 1 February.
        start = kind == 1 ? start + 1 : kind == 2 ? end + 1 : text::addMonths(end, 1);
    }
    return true;
}

} // namespace

CollectedArchives collectArchives(ArchiveValueSource& source, const ArchiveDescriptorTable* const tables[3],
                                  int channelType, double from, double to, double readTime)
{
    CollectedArchives out;
    source.beginReport();
    for (int kind = 1; kind <= 3; ++kind) {
        const ArchiveDescriptorTable* t = tables[kind - 1];
        if (!t || t->empty())
            continue;
        for (int a = 0; a < kDescriptorSlots; ++a) {
            const ColumnRead plan = planRead(kind, *t, a, channelType);
            // endedOnly is false here, so values of periods still running at `to` are kept.
            if (plan.described && !collectOne(source, kind, a, plan.request, from, to, readTime, false, out))
                return out;
        }
    }
    return out;
}

CollectedArchives collectArchives(ArchiveValueSource& source, const CollectionPlan& plan)
{
    CollectedArchives out;
    source.beginReport();
    for (int kind = 1; kind <= 3; ++kind) {
        const ArchiveDescriptorTable* t = plan.tables[kind - 1];
        if (!t || t->empty())
            continue;
        for (int a = 0; a < kDescriptorSlots; ++a) {
            if (plan.wanted && !plan.wanted(StoredKind(kind), a))
                continue;
            const ColumnRead column = planRead(kind, *t, a, plan.channelType);
            if (!column.described)
                continue;
            // Without a `from` hook the span is just `to`, so only the day or month holding `to`
            // is read. The min turns a start after `to` into the same case.
            const double from = plan.from ? plan.from(StoredKind(kind), a) : plan.to;
            if (!collectOne(source, kind, a, column.request, std::min(from, plan.to), plan.to, plan.readTime, true, out))
                return out;
        }
    }
    return out;
}

} // namespace kv
