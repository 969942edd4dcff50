// Speed of a full settings save (eight slots) next to its floor in the same run: one
// SQLite transaction on a file of the same schema that writes the same number of rows
// with one prepared statement. After the table the ratio is printed.

#include "common/registry_store.h"
#include "ostrevo/settings/settings_persistence.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

// Values of one save: eight of the station copy, 25 of each slot.
constexpr int kRowsPerSave = 8 + 8 * 25;

const std::string& BenchRoot()
{
    static const std::string root = [] {
        char pattern[] = "/tmp/store_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : ".");
    }();
    return root;
}

void BM_SaveSettings(benchmark::State& state)
{
    const std::string path = BenchRoot() + "/save.sqlite";
    CRegistryStore store(path);
    StationSettings settings;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        settings.Cameras[slot].StaticPathFile = DefaultStaticPathFile(1, slot);
        settings.Cameras[slot].ArchivePath = DefaultArchivePath(1, slot);
    }
    const StationPersistentState persistent;
    if (!SaveSettings(store, settings, persistent))
        state.SkipWithError("the store did not open");
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveSettings(store, settings, persistent));
    state.counters["rows/save"] = kRowsPerSave;
}

// The floor: BEGIN IMMEDIATE, the same number of rows through one prepared
// INSERT OR REPLACE of 4-byte values, COMMIT.
void BM_PlainTransaction(benchmark::State& state)
{
    const std::string path = BenchRoot() + "/plain.sqlite";
    {
        CRegistryStore schema(path); // the same schema and journal mode
        schema.IsOpen();
    }
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    const SqliteDb db(raw);
    sqlite3_stmt* rawStatement = nullptr;
    sqlite3_prepare_v2(raw, "INSERT OR REPLACE INTO reg_values (root, path, name, type, data) VALUES (?1, ?2, ?3, 3, ?4)",
                       -1, &rawStatement, nullptr);
    const SqliteStatement insert(rawStatement);
    std::string names[kRowsPerSave];
    for (int i = 0; i < kRowsPerSave; ++i)
        names[i] = "Value" + std::to_string(i);
    const std::string key = "Software\\Tolvane Software\\Ostrevo\\Camera1\\MuxedCamA";
    const unsigned char data[4] = {75, 0, 0, 0};
    for (auto _ : state) {
        sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const std::string& name : names) {
            sqlite3_bind_int64(rawStatement, 1, CRegistryStore::kLocalMachine);
            sqlite3_bind_text(rawStatement, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_text(rawStatement, 3, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_bind_blob(rawStatement, 4, data, sizeof data, SQLITE_STATIC);
            sqlite3_step(rawStatement);
            sqlite3_reset(rawStatement);
        }
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.counters["rows/save"] = kRowsPerSave;
}

BENCHMARK(BM_PlainTransaction)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond)->UseRealTime();


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Clock::Real,
                           {{"SaveSettings / plain transaction of " + std::to_string(kRowsPerSave) + " rows",
                             "BM_SaveSettings", "BM_PlainTransaction", 1.5}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(BenchRoot());
    return 0;
}
