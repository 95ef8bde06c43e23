// How long a frame's preferences commit takes on a real file, and how fast cached reads
// are, each against a baseline measured in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/storage/SqlitePreferences.h"
#include "saved/SaveKeys.h"

namespace fs = std::filesystem;

namespace {

// Times preference writes and reads against SQLite files in a temporary directory. The write
// benchmarks store sorted frame times through RecordFrames, while the read benchmarks publish a
// rate counter that SummaryReporter picks up as the library reports each run. Both end in maps
// keyed by name, from which main computes its summary. main has to set this directory before any
// benchmark runs, because FreshFile builds its paths from it, and deletes the directory at the
// end.
fs::path& BenchDir() {
    static fs::path dir;
    return dir;
}

// Median and 99th percentile of one benchmark's per-frame times, for the summary.
std::map<std::string, std::pair<double, double>>& FrameTimes() {
    static std::map<std::string, std::pair<double, double>> times;
    return times;
}
// Filled by SummaryReporter and not by the benchmarks, because the library works out the rate only
// after a run has ended.
std::map<std::string, double>& ReadRates() {
    static std::map<std::string, double> rates;
    return rates;
}

// SQLite keeps recent commits in the -wal file and its index in -shm, so leftovers from an earlier
// run must go along with the database. Removing a file that doesn't exist is no error here.
std::string FreshFile(const std::string& name) {
    fs::path file = BenchDir() / (name + ".sqlite3");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    return file.string();
}

// Sorts the caller's samples in place and needs at least one. With 2,000 frames the median is
// element 1000 and the 99th percentile element 1980; with 300 they are 150 and 297.
void RecordFrames(benchmark::State& state, const std::string& name, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    double median = micros[micros.size() / 2];
    double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    FrameTimes()[name] = {median, p99};
}

// One frame of a busy screen: ten writes, committed together at the end of the frame.
void FrameOfTenWrites(benchmark::State& state, SqlitePreferences::Sync sync, const std::string& name) {
    auto prefs = SqlitePreferences::Open(FreshFile(name), sync);
    std::vector<double> micros;
    int32_t n = 0;
    for (auto _ : state) {
        // The clock starts before BeginFrame and stops after EndFrame, so each sample holds both
        // the writes and their commit.
        auto start = std::chrono::steady_clock::now();
        prefs->BeginFrame();
        ++n;  // fresh values each frame, or the store would rightly skip the writes
        for (int k = 0; k < 5; ++k) prefs->SetInt(SaveKeys::BuyItem(k), n + k);
        prefs->SetInt(SaveKeys::Cash, n);
        prefs->SetInt(SaveKeys::LevelNumber, n % 18 + 1);
        // The key cycles through 18 levels, so each one comes round again after 18 frames with a
        // value 18 higher and still counts as a change.
        prefs->SetInt(SaveKeys::LevelUnlock(0, n % 18), 1 + n);
        prefs->SetFloat(SaveKeys::GSound, static_cast<float>(n) * 0.001f);
        prefs->SetFloat(SaveKeys::GMusic, static_cast<float>(n) * 0.002f);
        prefs->EndFrame();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    RecordFrames(state, name, micros);
}

// The string names both the file and the FrameTimes entry, and main looks the entry up by the same
// text.
void BM_FrameCommitFull(benchmark::State& state) {
    FrameOfTenWrites(state, SqlitePreferences::Sync::Full, "frame_full");
}
void BM_FrameCommitNormal(benchmark::State& state) {
    FrameOfTenWrites(state, SqlitePreferences::Sync::Normal, "frame_normal");
}

// Baseline: the same ten writes made outside a frame, each its own transaction.
void BM_TenUnbatchedWritesFull(benchmark::State& state) {
    auto prefs = SqlitePreferences::Open(FreshFile("unbatched_full"), SqlitePreferences::Sync::Full);
    std::vector<double> micros;
    int32_t n = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ++n;
        // No BeginFrame surrounds these calls, so one sample here spans ten commits.
        for (int k = 0; k < 10; ++k) prefs->SetInt(SaveKeys::BuyItem(k), n + k);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    RecordFrames(state, "unbatched_full", micros);
}

// Thirty keys, built once and kept for the life of the process. The last must stay the unwritten
// one: both read benchmarks fill all but the final key, so that each pass includes one miss.
const std::vector<std::string>& ReadKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = {std::string(SaveKeys::LevelNumber), std::string(SaveKeys::Cash),
                                      std::string(SaveKeys::EquipedItem), std::string(SaveKeys::Privacy),
                                      std::string(SaveKeys::ConsentSet)};
        for (int i = 0; i < 6; ++i) k.push_back(SaveKeys::BuyItem(i));
        for (int i = 0; i < 18; ++i) k.push_back(SaveKeys::LevelUnlock(0, i));
        k.push_back("NeverWritten");
        return k;
    }();
    return keys;
}

void BM_CachedReads(benchmark::State& state) {
    auto prefs = SqlitePreferences::Open(FreshFile("reads"), SqlitePreferences::Sync::Normal);
    prefs->BeginFrame();
    for (size_t i = 0; i + 1 < ReadKeys().size(); ++i) prefs->SetInt(ReadKeys()[i], static_cast<int32_t>(i));
    prefs->EndFrame();
    // The views point into the static key strings, so no string is built inside the timed loop.
    std::vector<std::string_view> keys(ReadKeys().begin(), ReadKeys().end());
    int64_t reads = 0;
    for (auto _ : state) {
        for (std::string_view key : keys) benchmark::DoNotOptimize(prefs->GetInt(key));
        reads += static_cast<int64_t>(keys.size());
    }
    state.SetItemsProcessed(reads);
    state.counters["reads_per_s"] =
        benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kIsRate);
}

// Baseline: each read asked of SQLite through one reused prepared statement.
void BM_SqliteSelectReads(benchmark::State& state) {
    std::string file = FreshFile("select_reads");
    {
        // The inner block destroys the store before the raw connection below opens the same file.
        auto prefs = SqlitePreferences::Open(file, SqlitePreferences::Sync::Normal);
        prefs->BeginFrame();
        for (size_t i = 0; i + 1 < ReadKeys().size(); ++i)
            prefs->SetInt(ReadKeys()[i], static_cast<int32_t>(i));
        prefs->EndFrame();
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT ivalue FROM prefs WHERE key = ?1", -1, &select, nullptr);
    int64_t reads = 0;
    for (auto _ : state) {
        for (const std::string& key : ReadKeys()) {
            // SQLITE_STATIC tells SQLite not to copy the text, which holds because the keys
            // outlive the statement.
            sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            int value = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int(select, 0) : 0;
            benchmark::DoNotOptimize(value);
            // A statement that has been stepped must be reset before the next key can be bound to
            // it.
            sqlite3_reset(select);
        }
        reads += static_cast<int64_t>(ReadKeys().size());
    }
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(reads);
    state.counters["reads_per_s"] =
        benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FrameCommitFull)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameCommitNormal)->Iterations(2000)->Unit(benchmark::kMicrosecond);
// At ten writes an iteration, 300 iterations already make 3,000 transactions.
BENCHMARK(BM_TenUnbatchedWritesFull)->Iterations(300)->Unit(benchmark::kMicrosecond);
// Without a fixed count the library calls the function several times to find one, and each call
// starts from a fresh file.
BENCHMARK(BM_CachedReads);
BENCHMARK(BM_SqliteSelectReads);

// Keeps the read rates for the summary below the table.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Runs without the counter, such as the frame benchmarks, are passed over. The base class
    // still prints all of them.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("reads_per_s");
            if (it != run.counters.end()) ReadRates()[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

int main(int argc, char** argv) {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern then
    // holds the real directory name.
    std::string pattern = (fs::temp_directory_path() / "bench-prefs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    BenchDir() = pattern;

    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A benchmark that was filtered out yields 0, which the divisions below test for, so its ratio
    // prints as 0 too.
    auto frame = [](const char* name) { return FrameTimes().count(name) ? FrameTimes()[name].first : 0.0; };
    auto rate = [](const char* name) { return ReadRates().count(name) ? ReadRates()[name] : 0.0; };
    double full = frame("frame_full"), normal = frame("frame_normal"), unbatched = frame("unbatched_full");
    std::printf(
        "\nframe of 10 writes, median: synchronous=FULL %.1f us (target <= 1000), NORMAL %.1f us; "
        "FULL/NORMAL = %.2f; unbatched FULL = %.1f us (%.1fx the batched frame)\n",
        full, normal, normal > 0 ? full / normal : 0.0, unbatched, full > 0 ? unbatched / full : 0.0);
    double cached = rate("BM_CachedReads"), select = rate("BM_SqliteSelectReads");
    std::printf(
        "cached reads: %.1f million/s (target >= 10); SQLite SELECT per read: %.2f million/s; "
        "cache is %.0fx faster\n",
        cached / 1e6, select / 1e6, select > 0 ? cached / select : 0.0);

    std::error_code ec;
    // The error_code form doesn't throw, so a failed clean-up can't spoil a finished run.
    fs::remove_all(BenchDir(), ec);
    return 0;
}
