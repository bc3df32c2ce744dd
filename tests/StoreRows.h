#pragma once
// Rows for the stores of collected archive values, and questions to an SQLite file past them.
#include <sqlite3.h>

#include <string>

#include "collection/ArchiveStore.h"

namespace kv::test {

inline StoredValue hourly(int archive, double time, double value, double readTime)
{
    StoredValue v;
    v.kind = StoredKind::Hourly;
    v.archive = archive;
    v.time = time;
    v.value = value;
    v.readTime = readTime;
    return v;
}

// The first column of the first row the file answers `sql` with; "?" when none.
inline std::string askSqlite(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string answer = "?";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return answer;
}

} // namespace kv::test
