// A collection that never ends, for the web view's load run: rewrites the named controllers'
// values in the store over and over, each controller's in one write as a collection writes it,
// so a reader that is not kept to one snapshot sees a report half of one night and half of the
// other.
//
//   bench_store_writer STORE --scale F [--seconds S [--pause MS]] NAME...
//
// Reads every stored value of each controller, then writes them multiplied by F (integers stay
// integers for F = 2 or 0.5; multiplying by a power of two is exact). Without --seconds once; with
// it, alternately multiplied and as read, controller after controller with a pause between two
// writes, until the time is up, and prints the writes made and their mean time.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "collection/OpenStore.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Controller {
    kv::StoredController who;
    std::vector<kv::StoredValue> values;
};

} // namespace

int main(int argc, char** argv)
{
    std::string spec;
    double scale = 0;
    double seconds = 0;
    double pause = 0;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--scale" && i + 1 < argc)
            scale = std::atof(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--pause" && i + 1 < argc)
            pause = std::atof(argv[++i]);
        else if (spec.empty())
            spec = a;
        else
            names.push_back(a);
    }
    if (spec.empty() || names.empty() || scale == 0) {
        std::fprintf(stderr, "usage: bench_store_writer STORE --scale F [--seconds S [--pause MS]] NAME...\n");
        return 2;
    }
    kv::StoreStatus st;
    auto store = kv::openArchiveStore(spec, "", st);
    if (!store) {
        std::fprintf(stderr, "%s\n", st.message.c_str());
        return 1;
    }

    std::vector<Controller> controllers;
    for (const std::string& name : names) {
        Controller c{{name, ""}, {}};
        std::vector<kv::StoredController> known;
        store->controllers(known);
        for (const auto& k : known)
            if (k.name == name)
                c.who = k;
        for (int kind = 1; kind <= 4; ++kind)
            for (int archive = 0; archive < 64; ++archive) {
                std::vector<kv::StoredValue> part;
                st = store->read(c.who, static_cast<kv::StoredKind>(kind), archive, 0, 1e9, part);
                if (!st.ok) {
                    std::fprintf(stderr, "%s: %s\n", name.c_str(), st.message.c_str());
                    return 1;
                }
                c.values.insert(c.values.end(), part.begin(), part.end());
            }
        if (c.values.empty()) {
            std::fprintf(stderr, "%s: the store holds nothing of it\n", name.c_str());
            return 1;
        }
        controllers.push_back(std::move(c));
    }
    auto scaled = [scale](std::vector<kv::StoredValue> values) {
        for (auto& v : values)
            if (!std::isnan(v.value))
                v.value *= scale;
        return values;
    };

    long writes = 0;
    double busy = 0;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (bool flip = true;; flip = !flip) {
        for (const Controller& c : controllers) {
            const auto values = flip ? scaled(c.values) : c.values;
            const auto t0 = Clock::now();
            st = store->write(c.who, values);
            busy += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (!st.ok) {
                std::fprintf(stderr, "%s: %s\n", c.who.name.c_str(), st.message.c_str());
                return 1;
            }
            ++writes;
            if (seconds > 0 && pause > 0)
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pause));
        }
        if (seconds <= 0 || (Clock::now() >= deadline && !flip))
            break;   // a timed run ends on the values as read, so the store is left as it was
    }
    std::printf("writes=%ld values per write=%zu mean write=%.0f ms\n", writes, controllers.front().values.size(),
                busy / static_cast<double>(writes));
    return 0;
}
