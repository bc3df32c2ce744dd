#pragma once
#include <memory>
#include <string>

#include "collection/ArchiveStore.h"

namespace kv {

// How a store is opened. `Snapshot`: for reading only (nothing is created, brought up to date
// or written), and whatever is read through it comes from one consistent state of the store,
// the one of its first read, however a collection writes meanwhile: a reader never sees half a
// night. Meant for one request, not to be kept open.
enum class StoreAccess { Write, Snapshot };

// Opens the store the operator names:
//   ""                         the embedded default, `defaultFile`
//   "FILE" or "sqlite:FILE"    an SQLite file
//   "postgresql://…" or "postgres://…"   a PostgreSQL server (a libpq connection URI)
// Null with the reason in `st` ("Хранилище архивов …: …") when it cannot be opened.
std::unique_ptr<ArchiveStore> openArchiveStore(const std::string& spec, const std::string& defaultFile, StoreStatus& st,
                                               StoreAccess access = StoreAccess::Write);

// The store's name as messages show it: a password in a server's address is replaced by "***",
// as the messages go to logs and terminals others read.
std::string shownStoreSpec(const std::string& spec);

} // namespace kv
