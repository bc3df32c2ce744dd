/*
 * Picks the store implementation from the operator's spec. A PostgreSQL URI goes to the server
 * store when the build includes it. Anything else is taken as an SQLite file, with an optional
 * sqlite: prefix stripped and other URI schemes refused. Snapshot access is passed on to either
 * store as a boolean.
 */
#include "collection/OpenStore.h"

#include "collection/SqliteArchiveStore.h"
#include "collection/StoreAddress.h"
#ifndef KV_WITHOUT_POSTGRESQL
#include "collection/PostgresArchiveStore.h"
#endif

namespace kv {

namespace {

// rfind from position 0 can match only at the start, so this is a prefix test.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool isServerUri(const std::string& spec) { return startsWith(spec, "postgresql://") || startsWith(spec, "postgres://"); }

} // namespace

std::string shownStoreSpec(const std::string& spec)
{
    return isServerUri(spec) ? uriWithoutPasswords(spec) : spec;
}

std::unique_ptr<ArchiveStore> openArchiveStore(const std::string& spec, const std::string& defaultFile, StoreStatus& st,
                                               StoreAccess access)
{
    if (isServerUri(spec)) {
#ifdef KV_WITHOUT_POSTGRESQL
        // The Windows build leaves the server's client library out; the embedded file is there.
        st = StoreStatus::failed("Хранилище архивов " + shownStoreSpec(spec)
                                 + ": эта сборка программы не работает с PostgreSQL; укажите файл SQLite"
                                   " (sqlite:FILE)");
        return nullptr;
#else
        return PostgresArchiveStore::open(spec, st, access == StoreAccess::Snapshot);
#endif
    }
    // The default file gets the same prefix handling as a given spec; messages show the spec as
    // written, which is empty for the default.
    std::string file = spec.empty() ? defaultFile : spec;
    if (startsWith(file, "sqlite:")) {
        file.erase(0, 7);
        if (file.empty()) {
            st = StoreStatus::failed("Хранилище архивов " + spec
                                     + ": не указан файл; укажите его после sqlite:, например sqlite:Archives.db");
            return nullptr;
        }
    }
    if (file.find("://") != std::string::npos) {
        st = StoreStatus::failed("Хранилище архивов " + spec
                                 + ": неизвестный вид хранилища; укажите файл SQLite (sqlite:FILE) или сервер"
                                   " PostgreSQL (postgresql://РОЛЬ@СЕРВЕР/БАЗА)");
        return nullptr;
    }
    return SqliteArchiveStore::open(file, st, access == StoreAccess::Snapshot);
}

} // namespace kv
