/*
 * Supplies archive values to reports from flash files instead of the line. For each kind 1..3 it
 * caches the found file, its bytes and its channel list. found() fills a cache slot once per
 * report; read() and storedValues() then parse values from the cached bytes. beginReport() clears
 * the cache, so the next access searches the drive again. error_ keeps the last header or
 * channel-list message.
 */
#include "usb/FlashValueSource.h"

#include "protocol/ExchangeResult.h"
#include "text/Files.h"

namespace kv::usb {

void FlashValueSource::beginReport()
{
    files_ = {};
    error_.clear();
}

FlashValueSource::Found& FlashValueSource::found(int kind)
{
    // `kind` counts from 1; every caller checks 1..3 before this indexing.
    Found& f = files_[std::size_t(kind - 1)];
    if (f.looked)
        return f;
    // Marked before the search, so a missing or refused file is not searched for again until
    // beginReport.
    f.looked = true;
    f.path = findFile(root_, serial_, kind - 1, diag_);
    if (f.path.empty())
        return f;
    const FlashHeader h = readHeader(f.path, diag_);
    std::string bytes;
    // A refused header leaves the bytes and channels empty, so reads of this kind return nothing.
    // A failed readFileBytes does the same but leaves error_ unset.
    if (!h.error.empty()) {
        error_ = h.error;
    } else if (text::readFileBytes(f.path, bytes, std::size_t(64) * 1024 * 1024)) {
        f.bytes.assign(bytes.begin(), bytes.end());
        f.channels = parseChannels(f.bytes, f.path, true, diag_);
        if (!f.channels.error.empty())
            error_ = f.channels.error;
    }
    return f;
}

const std::string& FlashValueSource::fileFor(int kind)
{
    // A static empty string, so the returned reference stays valid.
    static const std::string none;
    return kind >= 1 && kind <= 3 ? found(kind).path : none;
}

ArchiveReadResult FlashValueSource::read(const ArchiveReadRequest& request)
{
    ArchiveReadResult r;
    // The default result is "no data" starting at the requested start. Only the first requested
    // archive is looked up.
    r.code = xr::NoDataForPeriod;
    r.firstTime = request.start;
    if (request.kind < 1 || request.kind > 3 || request.archives.empty())
        return r;
    const Found& f = found(request.kind);
    for (const ChannelEntry& e : f.channels.entries) {
        if (e.channel != request.archives.front())
            continue;
        const std::vector<DatedValue> values =
            parseChannelValues(f.bytes, e.channel, request.kind - 1, e.descriptor, request.start, request.end, diag_);
        if (values.empty())
            return r;
        r.code = 0;
        r.firstTime = values.front().time;
        for (const DatedValue& v : values)
            r.values.push_back(v.value);
        return r;
    }
    return r;
}

std::vector<StoredValue> FlashValueSource::storedValues(int kind, double readTime)
{
    std::vector<StoredValue> out;
    if (kind < 1 || kind > 3)
        return out;
    const Found& f = found(kind);
    for (const ChannelEntry& e : f.channels.entries) {
        const bool floating = !e.descriptor.empty() && e.descriptor[0] == 'F';
        // A start of 0 and an end of 0 select every dated value in the file.
        for (const DatedValue& v : parseChannelValues(f.bytes, e.channel, kind - 1, e.descriptor, 0, 0, diag_)) {
            StoredValue s;
            s.kind = StoredKind(kind);
            s.archive = e.channel;
            s.time = v.time;
            s.value = v.value;
            s.format = floating ? StoredFormat::Floating : StoredFormat::Integer;
            s.readTime = readTime;
            s.source = StoredSource::Flash;
            out.push_back(s);
        }
    }
    return out;
}

} // namespace kv::usb
