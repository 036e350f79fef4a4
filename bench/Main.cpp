// The benchmark runner: runs every workload on the platform, the floor and
// the SQLite peer, probes the memory of a working table with a pending
// modification on every row, and prints one table of time per row with the
// ratios to the floor and to the peer. Google Benchmark's own per-run lines
// go to stderr; the table goes to stdout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "WindowProbe.h"
#include "Workloads.h"

namespace {

// Collects the mean time of each repetition while the console reporter
// prints every run; the table reports their median.
class Collector : public benchmark::ConsoleReporter {
public:
    // OO_None turns off colour codes and the tabular layout, so the per-run lines come out as
    // plain text.
    Collector() : benchmark::ConsoleReporter(OO_None) {}
    // Called by the library with batches of finished runs. Each repetition adds one sample to a
    // map under its (operation, implementation) pair and row count; the Print functions later read
    // medians of those samples through PerRow, PerOp and Faults.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // A run that ended in SkipWithError has no time worth keeping. It adds no sample, so
            // its table cell is built from the other repetitions or shows "-", and the message
            // kept here makes main return 1.
            if (r.error_occurred) {
                failures.push_back(r.benchmark_name() + ": " + r.error_message);
                continue;
            }
            // With repetitions the library also reports aggregates (mean, median, deviation) as
            // runs of their own; let in, they would count as extra samples.
            if (r.run_type != Run::RT_Iteration) continue;
            // The adjusted time is per iteration in the run's own unit, and the multiplier is
            // units per second: 2.5 ms / 1e3 = 0.0025 s, which over 1,000 rows becomes 2,500 ns
            // per row below.
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const std::string& fn = r.run_name.function_name;  // "operation/implementation"
            // Names must have the form "operation/implementation". Without a slash, npos + 1 wraps
            // to 0 and both halves would be the whole name, which matches no table key.
            const auto slash = fn.find('/');
            // The benchmark's first argument has to be its row count: stol reads the leading
            // number and throws if there is none.
            const long rows = std::stol(r.run_name.args);
            // Benchmarks of single operations count them in "ops"; the others are per row.
            const auto ops = r.counters.find("ops");
            const bool perOp = ops != r.counters.end();
            // The time is that of one iteration, so "ops" must hold the operations of one
            // iteration: 0.002 s with ops = 1,000 gives 2,000 ns per operation.
            const double ns = seconds * 1e9 / (perOp ? static_cast<double>(ops->second) : static_cast<double>(rows));
            (perOp ? ns_per_op : ns_per_row)[{fn.substr(0, slash), fn.substr(slash + 1)}][rows].push_back(ns);
            // Faults are kept only for the per-row benchmarks, the only ones whose tables show
            // them.
            if (const auto f = r.counters.find("faults"); f != r.counters.end() && !perOp)
                faults_per_run[{fn.substr(0, slash), fn.substr(slash + 1)}][rows].push_back(f->second);
        }
        // The base class prints the whole batch, failed runs and aggregates included, whatever was
        // filtered out above.
        ConsoleReporter::ReportRuns(runs);
    }
    // The median of one benchmark's repetitions, 0 where it did not run.
    static double Median(const std::map<std::pair<std::string, std::string>, std::map<long, std::vector<double>>>& m,
                         const std::string& op, const std::string& impl, long rows) {
        // Looked up with find because the map is const, and a missing entry has to give 0, which
        // Cell turns into "-".
        const auto it = m.find({op, impl});
        if (it == m.end()) return 0;
        const auto jt = it->second.find(rows);
        if (jt == it->second.end() || jt->second.empty()) return 0;
        // Sorted in a copy; the stored samples stay in the order they were run.
        std::vector<double> v = jt->second;
        std::sort(v.begin(), v.end());
        const std::size_t k = v.size() / 2;
        // An odd count has a middle element; an even one takes the mean of the middle two: for {1,
        // 2, 4, 9}, k is 2 and the result is (2 + 4) / 2 = 3.
        return v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
    }
    double PerRow(const std::string& op, const std::string& impl, long rows) const {
        return Median(ns_per_row, op, impl, rows);
    }
    // Only the platform is looked up, so a single operation must be registered as "key/platform"
    // to appear in its table.
    double PerOp(const std::string& op, long rows) const { return Median(ns_per_op, op, "platform", rows); }
    // Minor page faults per timed run, the median of the repetitions' means; -1 where it did not run.
    double Faults(const std::string& op, const std::string& impl, long rows) const {
        // Zero faults is a real result here, so Median's 0 cannot stand for "did not run";
        // presence is checked first and reported as -1.
        const auto it = faults_per_run.find({op, impl});
        if (it == faults_per_run.end() || it->second.find(rows) == it->second.end()) return -1;
        return Median(faults_per_run, op, impl, rows);
    }
    // (operation, implementation) -> rows -> ns per row (or per operation) of each repetition
    std::map<std::pair<std::string, std::string>, std::map<long, std::vector<double>>> ns_per_row, ns_per_op;
    // (operation, implementation) -> rows -> minor page faults per timed run of each repetition
    std::map<std::pair<std::string, std::string>, std::map<long, std::vector<double>>> faults_per_run;
    std::vector<std::string> failures;
};

// One line of a results table. The key must equal the part of the benchmark name before the slash,
// since the lookups go by it; the title is only printed.
struct Operation {
    const char* key;
    const char* title;
    double target = 0;  // the highest ratio to the floor at 1e6 rows aimed at; 0 for none
};
// The order here is the order of the printed rows. A per-row benchmark whose key is missing from
// this list still runs, but its times reach only the per-run lines.
const Operation kOperations[] = {
    {"fetch", "fetch (Open through the provider)", 10},
    {"edit", "edit every row (Edit, set, Post, Next)", 12},
    {"insert", "insert (Append, set, Post) after the fetched rows", 12},
    {"delete", "delete every row", 10},
    {"apply_rule", "apply, program's rule (half refused)", 1.3},
    {"apply_all", "apply, every change accepted", 20},
    {"apply_limit0", "apply, error limit 0 (stops at the second change; the rest not reached)"},
    {"apply_limit0_mixed", "apply, error limit 0, a row inserted first after the edits (every step replayed)"},
    {"apply_nohook", "apply, no hook, every tenth row modified (the provider writes the source)"},
    {"cancel", "cancel (CancelUpdates after the edits)", 4},
    {"packet_read", "data packet read (Data)"},
    {"packet_write", "data packet write (SetData)"},
};

// Single operations on a table of N rows (or an owner of N components),
// whose cost must not grow with N: time per operation.
const Operation kSingleOperations[] = {
    {"cancel_after_insert", "Append, Post, CancelUpdates: undo one insertion"},
    {"cancel_after_delete", "Delete, CancelUpdates: undo one deletion"},
    {"old_value", "OldValue of a modified row, 1% of the rows read (SetRecNo, OldValue)"},
    {"step_change", "a step: SetRecNo, then an edit, an insertion or a deletion in turn (Post included)"},
    {"step_undo", "undo a step (UndoLastChange), newest first, of 1,000 such steps"},
    {"step_redo", "redo a step (RedoLastChange) of those 1,000, once all were undone"},
    {"destroy_owner", "destroy an owner: per component it owns (each watching the next)"},
};

// Formats a time or ratio, with "-" for anything not above zero, the mark of a missing
// measurement. The format must take exactly one double.
std::string Cell(double v, const char* fmt) {
    if (v <= 0) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// A count of page faults; "-" where it was not measured.
std::string FaultCell(double v) {
    // Unlike in Cell, zero is printed, as "0.0"; only the negative mark from Faults becomes "-".
    // Counts below 10 keep one decimal, so 3.25 faults do not lose their fraction.
    if (v < 0) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, v < 10 ? "%.1f" : "%.0f", v);
    return buf;
}

// The sizes of the per-row tables. The largest is added to a copy of RowCounts, so the single
// operations and the memory probes, which loop over RowCounts itself, do not run through it.
std::vector<std::int64_t> AllSizes() {
    std::vector<std::int64_t> sizes = bench::RowCounts();
    sizes.push_back(bench::kLargeRows);
    return sizes;
}

// Prints four views of the collected per-row samples: all sizes, the aims at 1e6 rows, page
// faults, and flatness. It measures nothing itself, so it has to come after the benchmarks have
// run.
void PrintTimes(const Collector& c) {
    std::printf("\nTime per row (ns): the median of %d repetitions' means; x floor = platform / floor,\n"
                "x SQLite = platform / SQLite (the peer runs up to 1e6 rows); faults: minor page faults per\n"
                "timed run (getrusage), the median of the repetitions' means, platform / floor\n\n",
                bench::kRepetitions);
    std::printf("| operation | rows | platform | floor | x floor | SQLite | x SQLite | faults |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Operation& op : kOperations) {
        for (std::int64_t rows : AllSizes()) {
            const double p = c.PerRow(op.key, "platform", rows), f = c.PerRow(op.key, "floor", rows),
                         s = c.PerRow(op.key, "sqlite", rows);
            // Drops sizes at which no implementation ran, as happens with a benchmark filter. If
            // only some ran, the row stays and the gaps show "-".
            if (p <= 0 && f <= 0 && s <= 0) continue;
            std::printf("| %s | %lld | %s | %s | %s | %s | %s | %s / %s |\n", op.title, static_cast<long long>(rows),
                        Cell(p, "%.1f").c_str(), Cell(f, "%.1f").c_str(),
                        p > 0 && f > 0 ? Cell(p / f, "%.2f").c_str() : "-", Cell(s, "%.1f").c_str(),
                        p > 0 && s > 0 ? Cell(p / s, "%.3f").c_str() : "-",
                        FaultCell(c.Faults(op.key, "platform", static_cast<long>(rows))).c_str(),
                        FaultCell(c.Faults(op.key, "floor", static_cast<long>(rows))).c_str());
        }
    }
    std::printf("\nAt 1e6 rows against the floor of the same run (medians), and the aim:\n\n");
    std::printf("| operation | platform | floor | x floor | aim | met | faults per run, platform / floor |\n"
                "|---|---:|---:|---:|---:|---|---:|\n");
    for (const Operation& op : kOperations) {
        if (op.target <= 0) continue;
        const double p = c.PerRow(op.key, "platform", 1000000), f = c.PerRow(op.key, "floor", 1000000);
        // Both times are needed for the ratio, and a floor of 0 would be a division by zero.
        if (p <= 0 || f <= 0) continue;
        // The verdict uses the unrounded ratio: 1.304 against an aim of 1.3 prints as 1.30 and
        // still says "no".
        std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %s | %s / %s |\n", op.title, p, f, p / f, op.target,
                    p / f <= op.target ? "yes" : "no", FaultCell(c.Faults(op.key, "platform", 1000000)).c_str(),
                    FaultCell(c.Faults(op.key, "floor", 1000000)).c_str());
    }
    // The sizes in this heading are fixed text; the values below follow AllSizes, so the two must
    // change together.
    std::printf("\nPage faults of the platform per 10,000 rows (the median of the repetitions' means per timed\n"
                "run; aim: at most 1 in steady work), at 1e3 / 1e4 / 1e5 / 1e6 / 1e7 rows\n\n");
    for (const Operation& op : kOperations) {
        std::string line;
        bool any = false;
        for (std::int64_t rows : AllSizes()) {
            const double f = c.Faults(op.key, "platform", static_cast<long>(rows));
            char buf[32];
            // Scaled to 10,000 rows: 50 faults at 1e6 rows give 0.50, while a single fault at 1e3
            // rows already gives 10.00. For an unmeasured size the text is discarded on the next
            // line.
            std::snprintf(buf, sizeof buf, "%.2f", f * 10000.0 / static_cast<double>(rows));
            line += (line.empty() ? "" : " / ") + (f < 0 ? std::string("-") : std::string(buf));
            any = any || f >= 0;
        }
        if (any) std::printf("- %s: %s\n", op.title, line.c_str());
    }
    std::printf("\nFlatness: platform time per row at 1e6 rows / at 1e3 rows, and at 1e7 / at 1e6 (aim 1.3)\n\n");
    for (const Operation& op : kOperations) {
        // These sizes must be among those benchmarked, or the lookup gives 0. With 12, 15 and 18
        // ns the line reads 1.25, 1.20; without the largest size the second figure is "-".
        const double small = c.PerRow(op.key, "platform", 1000), mid = c.PerRow(op.key, "platform", 1000000),
                     large = c.PerRow(op.key, "platform", bench::kLargeRows);
        if (small <= 0 || mid <= 0) continue;
        std::printf("- %s: %.2f, %s\n", op.title, mid / small, large > 0 ? Cell(large / mid, "%.2f").c_str() : "-");
    }
}

void PrintSingleOperations(const Collector& c) {
    std::printf("\nTime per operation (ns), the median of %d repetitions' means, at N rows (components)\n\n",
                bench::kRepetitions);
    // The four size columns are fixed, so the loop over RowCounts below has to yield exactly these
    // sizes in this order.
    std::printf("| operation | N = 1e3 | 1e4 | 1e5 | 1e6 | 1e6 / 1e3 |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const Operation& op : kSingleOperations) {
        if (c.PerOp(op.key, 1000) <= 0 && c.PerOp(op.key, 1000000) <= 0) continue;
        std::printf("| %s |", op.title);
        for (std::int64_t n : bench::RowCounts())
            std::printf(" %s |", Cell(c.PerOp(op.key, static_cast<long>(n)), "%.1f").c_str());
        // A ratio near 1 means the cost does not depend on N: 200 ns at 1e3 and 210 ns at 1e6 give
        // 1.05.
        const double a = c.PerOp(op.key, 1000), b = c.PerOp(op.key, 1000000);
        std::printf(" %s |\n", a > 0 && b > 0 ? Cell(b / a, "%.2f").c_str() : "-");
    }
}

// Unlike the time tables, this one takes its measurements while printing, by calling the probes
// for each size.
void PrintMemory() {
    std::printf("\nWorking table with a pending modification on every row, bytes per row: peak while fetching and\n"
                "editing / kept afterwards (counted by the executable's own malloc; mallinfo2 in brackets)\n\n");
    std::printf("| rows | platform peak | platform kept | floor peak | floor kept | SQLite peak | SQLite kept |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    for (std::int64_t rows : bench::RowCounts()) {
        const int n = static_cast<int>(rows);
        // Declarators are evaluated left to right, so the probes run one after another. That
        // matters because the allocation counters are shared by the process and FloorMemory resets
        // the peak before it measures.
        const bench::Memory p = bench::PlatformMemory(n), f = bench::FloorMemory(n), s = bench::SqliteMemory(n);
        // Memory holds totals for the whole table; dividing by n makes them bytes per row, with
        // the allocator's own figure in brackets.
        auto kept = [&](const bench::Memory& m) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.1f (%.1f)", m.kept / n, m.mallinfo_kept / n);
            return std::string(buf);
        };
        std::printf("| %d | %.1f | %s | %.1f | %s | %.1f | %s |\n", n, p.peak / n, kept(p).c_str(), f.peak / n,
                    kept(f).c_str(), s.peak / n, kept(s).c_str());
    }
    std::printf("\nKept by the outcome of an apply that refused every change, bytes per change at 1e6\n\n");
    std::printf("| refused modifications | refused deletions |\n|---:|---:|\n");
    std::printf("| %.1f | %.1f |\n", bench::RefusalMemory(1000000, false), bench::RefusalMemory(1000000, true));
    std::printf(
        "\nThe journal's room per pending change (bytes; a step is a 12-byte record, the lists grow by\n"
        "a quarter): every row edited once (a step each), then every row edited again (two steps each)\n\n");
    std::printf("| rows | edited once | edited twice |\n|---:|---:|---:|\n");
    for (std::int64_t rows : bench::RowCounts()) {
        // Printed without dividing by the rows, so these figures must already be bytes per change,
        // unlike the totals in Memory.
        const bench::JournalMemory j = bench::JournalMemoryOf(static_cast<int>(rows));
        std::printf("| %lld | %.1f | %.1f |\n", static_cast<long long>(rows), j.once, j.twice);
    }
}

}  // namespace

// Strips its own flags, registers and runs the benchmarks, then prints the tables and probes.
// Returns 0 on success, 1 if a benchmark failed and 2 for an unknown argument.
int main(int argc, char** argv) {
    // --no_memory and --no_window skip those probes (for profiling one benchmark).
    bool memory = true, window = true;
    // Starts at 1 to keep the program name. Other arguments are moved down in place: "--no_memory
    // --benchmark_filter=edit" leaves the filter in argv[1] and argc at 2. This must precede the
    // check for unrecognized arguments, which would reject these flags.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg(argv[i]);
        if (arg == "--no_memory") memory = false;
        else if (arg == "--no_window") window = false;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // Registration has to come before RunSpecifiedBenchmarks, which runs only what is registered
    // by then.
    bench::RegisterPlatform();
    bench::RegisterFloor();
    bench::RegisterSqlite();
    Collector collector;
    // Per-run lines to stderr, so stdout holds only the table.
    collector.SetOutputStream(&std::cerr);
    collector.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTimes(collector);
    PrintSingleOperations(collector);
    if (memory) PrintMemory();
    if (window) bench::PrintWindowProbes();
    // Repeated after the tables because there a failed benchmark shows at most as "-", or not at
    // all if other repetitions succeeded.
    for (const std::string& f : collector.failures) std::printf("FAILED: %s\n", f.c_str());
    benchmark::Shutdown();
    return collector.failures.empty() ? 0 : 1;
}
