#pragma once
#include <cmath>
#include <string>

#include "collection/ArchiveStore.h"

// What the stores' tables hold and how, the same in the embedded file and on the server.

namespace kv::stored {

// Time stamps are keyed in whole seconds: the controller's date-time values are reals, and
// the same hour computed twice must land on the same row.
inline long long stampOf(double time) { return std::llround(time * 86400.0); }
inline double timeOf(long long stamp) { return double(stamp) / 86400.0; }

// A value as a table row gives it back.
inline StoredValue valueOf(StoredKind kind, int archive, long long stamp, double value, long long format,
                           double readTime, long long source)
{
    StoredValue v;
    v.kind = kind;
    v.archive = archive;
    v.time = timeOf(stamp);
    v.value = value;
    v.format = format == int(StoredFormat::Integer) ? StoredFormat::Integer : StoredFormat::Floating;
    v.readTime = readTime;
    v.source = source == int(StoredSource::Flash) ? StoredSource::Flash : StoredSource::Line;
    return v;
}

// Why a store with `rows` rows in its version table, the last saying `version`, cannot be
// opened by a program that knows versions up to `known`; "" when it can.
inline std::string versionRefusal(const std::string& shown, int rows, int version, int known)
{
    if (rows > 1)
        return "Хранилище архивов " + shown + ": в таблице schema_version больше одной строки";
    if (version < 0 || version > known)
        return "Хранилище архивов " + shown + ": версия схемы " + std::to_string(version)
             + ", эта программа знает версии до " + std::to_string(known);
    return "";
}

} // namespace kv::stored
