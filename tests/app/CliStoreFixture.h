#pragma once
// kvarnik-cli on the demo folder with the store of collected values: at its default place, or
// another the test names (a PostgreSQL database, say), which `storeArgs` passes on.
#include <memory>
#include <string>
#include <vector>

#include "app/CliFixture.h"
#include "collection/OpenStore.h"

namespace kv::test {

class CliStoreFixture : public CliFixture {
protected:
    std::string storePath() const { return (dir_ / "Archives.db").string(); }
    std::unique_ptr<ArchiveStore> store()
    {
        StoreStatus s;
        auto st = openArchiveStore(storeSpec_, storePath(), s);
        EXPECT_TRUE(st) << s.message;
        return st;
    }
    // A command's arguments with the store named, when the test names one.
    std::vector<std::string> storeArgs(std::vector<std::string> args) const
    {
        if (!storeSpec_.empty())
            args.insert(args.begin() + 1, {"--store", storeSpec_});
        return args;
    }

    std::string storeSpec_;   // "" for the default file
};

} // namespace kv::test
