#pragma once
#include <memory>
#include <string>

#include "collection/ArchiveStore.h"

namespace kv {

// Opens the store the operator names:
//   ""                         the embedded default, `defaultFile`
//   "FILE" or "sqlite:FILE"    an SQLite file
//   "postgresql://…" or "postgres://…"   a PostgreSQL server (a libpq connection URI)
// Null with the reason in `st` ("Хранилище архивов …: …") when it cannot be opened.
std::unique_ptr<ArchiveStore> openArchiveStore(const std::string& spec, const std::string& defaultFile, StoreStatus& st);

// The store's name as messages show it: a password in a server's address is replaced by "***",
// as the messages go to logs and terminals others read.
std::string shownStoreSpec(const std::string& spec);

} // namespace kv
