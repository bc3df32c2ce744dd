// The store's write time per 10 000 archive values: new values (a first collection), the same
// values again (a collection rereading its margin) and changed ones, each controller's values in
// one write as a collection writes them. The stores are named as --store names them; without
// arguments an SQLite file in a temporary folder. bench/store_write.sh also starts a PostgreSQL
// server of its own and measures both.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "collection/OpenStore.h"
#include "text/DateTime.h"

namespace {

constexpr int kRows = 10000;
constexpr int kRuns = 5;

// A month of hourly values of 16 archives is 11 520 values; 10 000 of them here.
std::vector<kv::StoredValue> month(double readTime, double shift)
{
    std::vector<kv::StoredValue> rows;
    const double first = kv::text::encodeDate(2026, 11, 1);
    for (int i = 0; i < kRows; ++i) {
        kv::StoredValue v;
        v.archive = i % 16;
        v.time = first + (i / 16) / 24.0;
        v.value = 50 + (i % 97) * 0.37 + shift;
        v.readTime = readTime;
        rows.push_back(v);
    }
    return rows;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<std::string> specs(argv + 1, argv + argc);
    const fs::path tmp = fs::temp_directory_path() / "kv_bench_store";
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    if (specs.empty())
        specs.push_back("sqlite:" + (tmp / "Archives.db").string());

    int failures = 0;
    for (const std::string& spec : specs) {
        kv::StoreStatus st;
        auto store = kv::openArchiveStore(spec, "", st);
        if (!store) {
            std::fprintf(stderr, "%s\n", st.message.c_str());
            ++failures;
            continue;
        }
        std::vector<double> inserted, same, changed;
        const auto stamp = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        for (int run = 0; run < kRuns; ++run) {
            // A controller of its own each run, so every first write adds all its values.
            const kv::StoredController c{"Бенчмарк " + stamp + "/" + std::to_string(run), "1"};
            const struct {
                double shift;
                std::vector<double>* into;
                long expected;
            } steps[] = {{0, &inserted, kRows}, {0, &same, 0}, {1, &changed, kRows}};
            for (const auto& s : steps) {
                const auto rows = month(46330 + run, s.shift);
                const auto t0 = std::chrono::steady_clock::now();
                const kv::StoreStatus w = store->write(c, rows);
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                if (!w.ok || w.changed != s.expected) {
                    std::fprintf(stderr, "%s: changed=%ld, expected %ld %s\n", kv::shownStoreSpec(spec).c_str(), w.changed,
                                 s.expected, w.message.c_str());
                    ++failures;
                }
                s.into->push_back(ms);
            }
        }
        std::printf("%s\n  per %d values, median of %d: new %.1f ms, the same again %.1f ms, changed %.1f ms\n",
                    kv::shownStoreSpec(spec).c_str(), kRows, kRuns, median(inserted), median(same), median(changed));
    }
    fs::remove_all(tmp);
    return failures ? 1 : 0;
}
