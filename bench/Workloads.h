// The workloads every implementation runs, and what they share: the table
// sizes, how many iterations each size gets, and the memory probes that the
// report calls once per size.
//
// Each implementation (the platform's data layer, the plain-vector floor,
// the SQLite peer) registers one benchmark per operation, named
// "OPERATION/IMPLEMENTATION" with the row count as its argument, timing only
// the operation itself (manual time); set-up such as the fetch before an
// edit runs outside the clock.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace bench {

inline const std::vector<std::int64_t>& RowCounts() {
    static const std::vector<std::int64_t> sizes = {1000, 10000, 100000, 1000000};
    return sizes;
}

// The size past RowCounts that the platform and the floor also run, to show
// whether the per-row cost stays flat; the SQLite peer stops at 1e6.
constexpr std::int64_t kLargeRows = 10000000;

// Enough iterations that every size up to 1e6 handles a million rows or
// more per repetition, at least three at 1e6, and one at 1e7.
inline std::int64_t IterationsFor(std::int64_t rows) {
    if (rows >= kLargeRows) return 1;
    const std::int64_t it = 1000000 / rows;
    return it < 3 ? 3 : it;
}

// Each benchmark runs this many times; the report shows the median of their
// means (and the fastest beside it), so a moment when the machine is busy
// with something else moves neither much.
constexpr int kRepetitions = 5;

// Registers `fn` for every size, with manual timing; `large` adds kLargeRows.
template <class Fn>
void Register(const char* name, Fn fn, bool large = false) {
    std::vector<std::int64_t> sizes = RowCounts();
    if (large) sizes.push_back(kLargeRows);
    for (std::int64_t n : sizes)
        benchmark::RegisterBenchmark(name, fn)
            ->Arg(n)
            ->Iterations(IterationsFor(n))
            ->Repetitions(kRepetitions)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

// Times one stretch of work and hands it to the benchmark's manual clock,
// and counts the minor page faults taken while the clock ran (getrusage,
// read just outside it): the benchmark's "faults" counter is their mean per
// timed run.
class Stopwatch {
public:
    void Start() {
        faults_at_start_ = MinorFaults();
        start_ = std::chrono::steady_clock::now();
    }
    void Stop(benchmark::State& state) {
        const auto d = std::chrono::steady_clock::now() - start_;
        faults_ += MinorFaults() - faults_at_start_;
        state.SetIterationTime(std::chrono::duration<double>(d).count());
        state.counters["faults"] = benchmark::Counter(static_cast<double>(faults_), benchmark::Counter::kAvgIterations);
    }

private:
    static long MinorFaults() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_minflt;
    }
    std::chrono::steady_clock::time_point start_;
    long faults_at_start_ = 0;
    long faults_ = 0;
};

// Memory of a working table of `rows` rows with a pending modification on
// every row: `peak` is the highest heap growth while it was fetched and
// edited, `kept` what it still holds afterwards, `mallinfo_kept` the same as
// glibc's own statistics see it (a check on the counter); all in bytes.
struct Memory {
    double peak = 0;
    double kept = 0;
    double mallinfo_kept = 0;
};
Memory PlatformMemory(int rows);
// Bytes per change that the last apply's outcome keeps when it refused every
// one of `rows` changes: modifications, or deletions (the program's rule
// over odd keys; kept = after the apply less before it, the log emptied).
double RefusalMemory(int rows, bool deletions);
// The journal's room per pending change (bytes) after every one of `rows`
// rows was edited once (one step each), and after each was edited again (two
// steps, still one pending change per row).
struct JournalMemory {
    double once = 0;
    double twice = 0;
};
JournalMemory JournalMemoryOf(int rows);
Memory FloorMemory(int rows);
Memory SqliteMemory(int rows);

// The keys a benchmark writes over key k: never equal to any old key, so
// every edit is a real change.
inline std::int32_t NewKey(std::int32_t k, int rows) { return k + rows; }

void RegisterPlatform();
void RegisterFloor();
void RegisterSqlite();

}  // namespace bench
