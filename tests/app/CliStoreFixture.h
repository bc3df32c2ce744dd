#pragma once
// kvarnik-cli on the demo folder with the store of collected values at its default place.
#include <memory>
#include <string>

#include "app/CliFixture.h"
#include "collection/SqliteArchiveStore.h"

namespace kv::test {

class CliStoreFixture : public CliFixture {
protected:
    std::string storePath() const { return (dir_ / "Archives.db").string(); }
    std::unique_ptr<SqliteArchiveStore> store()
    {
        StoreStatus s;
        auto st = SqliteArchiveStore::open(storePath(), s);
        EXPECT_TRUE(st) << s.message;
        return st;
    }
};

} // namespace kv::test
