// The benchmark runner: runs every workload on the platform, the floor and
// the SQLite peer, probes the memory of a working table with a pending
// modification on every row, and prints one table of time per row with the
// ratios to the floor and to the peer. Google Benchmark's own per-run lines
// go to stderr; the table goes to stdout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "WindowProbe.h"
#include "Workloads.h"

namespace {

// Collects the mean time of each repetition, keeping the fastest, while the
// console reporter prints every run.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : benchmark::ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) {
                failures.push_back(r.benchmark_name() + ": " + r.error_message);
                continue;
            }
            if (r.run_type != Run::RT_Iteration) continue;
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const std::string& fn = r.run_name.function_name;  // "operation/implementation"
            const auto slash = fn.find('/');
            const long rows = std::stol(r.run_name.args);
            // Benchmarks of single operations count them in "ops"; the others are per row.
            const auto ops = r.counters.find("ops");
            const bool perOp = ops != r.counters.end();
            const double ns = seconds * 1e9 / (perOp ? static_cast<double>(ops->second) : static_cast<double>(rows));
            auto& best = (perOp ? ns_per_op : ns_per_row)[{fn.substr(0, slash), fn.substr(slash + 1)}][rows];
            if (best == 0 || ns < best) best = ns;  // the fastest repetition
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // (operation, implementation) -> rows -> ns per row, or per operation
    std::map<std::pair<std::string, std::string>, std::map<long, double>> ns_per_row, ns_per_op;
    std::vector<std::string> failures;
};

struct Operation {
    const char* key;
    const char* title;
};
const Operation kOperations[] = {
    {"fetch", "fetch (Open through the provider)"},
    {"edit", "edit every row (Edit, set, Post, Next)"},
    {"delete", "delete every row"},
    {"apply_rule", "apply, program's rule (half refused)"},
    {"apply_all", "apply, every change accepted"},
    {"apply_limit0", "apply, error limit 0 (stops at the second change; the rest not reached)"},
    {"apply_nohook", "apply, no hook, every tenth row modified (the provider writes the source)"},
    {"cancel", "cancel (CancelUpdates after the edits)"},
    {"packet_read", "data packet read (Data)"},
    {"packet_write", "data packet write (SetData)"},
};

// Single operations on a table of N rows (or an owner of N components),
// whose cost must not grow with N: time per operation.
const Operation kSingleOperations[] = {
    {"cancel_after_insert", "Append, Post, CancelUpdates: undo one insertion"},
    {"cancel_after_delete", "Delete, CancelUpdates: undo one deletion"},
    {"old_value", "OldValue of a modified row, 1% of the rows read (SetRecNo, OldValue)"},
    {"destroy_owner", "destroy an owner: per component it owns (each watching the next)"},
};

std::string Cell(double v, const char* fmt) {
    if (v <= 0) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

void PrintTimes(const Collector& c) {
    std::printf("\nTime per row (ns): the fastest of %d repetitions' means; x floor = platform / floor,\n"
                "x SQLite = platform / SQLite\n\n",
                bench::kRepetitions);
    std::printf("| operation | rows | platform | floor | x floor | SQLite | x SQLite |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Operation& op : kOperations) {
        auto get = [&](const char* impl, long rows) {
            auto it = c.ns_per_row.find({op.key, impl});
            if (it == c.ns_per_row.end()) return 0.0;
            auto jt = it->second.find(rows);
            return jt == it->second.end() ? 0.0 : jt->second;
        };
        for (std::int64_t rows : bench::RowCounts()) {
            const double p = get("platform", rows), f = get("floor", rows), s = get("sqlite", rows);
            if (p <= 0 && f <= 0 && s <= 0) continue;
            std::printf("| %s | %lld | %s | %s | %s | %s | %s |\n", op.title, static_cast<long long>(rows),
                        Cell(p, "%.1f").c_str(), Cell(f, "%.1f").c_str(),
                        p > 0 && f > 0 ? Cell(p / f, "%.2f").c_str() : "-", Cell(s, "%.1f").c_str(),
                        p > 0 && s > 0 ? Cell(p / s, "%.3f").c_str() : "-");
        }
    }
    std::printf("\nFlatness: platform time per row at 1e6 rows / at 1e3 rows\n\n");
    for (const Operation& op : kOperations) {
        auto it = c.ns_per_row.find({op.key, "platform"});
        if (it == c.ns_per_row.end() || !it->second.count(1000) || !it->second.count(1000000)) continue;
        std::printf("- %s: %.2f\n", op.title, it->second.at(1000000) / it->second.at(1000));
    }
}

void PrintSingleOperations(const Collector& c) {
    std::printf("\nTime per operation (ns), the fastest of %d repetitions' means, at N rows (components)\n\n",
                bench::kRepetitions);
    std::printf("| operation | N = 1e3 | 1e4 | 1e5 | 1e6 | 1e6 / 1e3 |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const Operation& op : kSingleOperations) {
        auto it = c.ns_per_op.find({op.key, "platform"});
        if (it == c.ns_per_op.end()) continue;
        std::printf("| %s |", op.title);
        for (std::int64_t n : bench::RowCounts()) {
            const auto jt = it->second.find(static_cast<long>(n));
            std::printf(" %s |", Cell(jt == it->second.end() ? 0.0 : jt->second, "%.1f").c_str());
        }
        const bool both = it->second.count(1000) && it->second.count(1000000);
        std::printf(" %s |\n", both ? Cell(it->second.at(1000000) / it->second.at(1000), "%.2f").c_str() : "-");
    }
}

void PrintMemory() {
    std::printf("\nWorking table with a pending modification on every row, bytes per row: peak while fetching and\n"
                "editing / kept afterwards (counted by the executable's own malloc; mallinfo2 in brackets)\n\n");
    std::printf("| rows | platform peak | platform kept | floor peak | floor kept | SQLite peak | SQLite kept |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    for (std::int64_t rows : bench::RowCounts()) {
        const int n = static_cast<int>(rows);
        const bench::Memory p = bench::PlatformMemory(n), f = bench::FloorMemory(n), s = bench::SqliteMemory(n);
        auto kept = [&](const bench::Memory& m) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.1f (%.1f)", m.kept / n, m.mallinfo_kept / n);
            return std::string(buf);
        };
        std::printf("| %d | %.1f | %s | %.1f | %s | %.1f | %s |\n", n, p.peak / n, kept(p).c_str(), f.peak / n,
                    kept(f).c_str(), s.peak / n, kept(s).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --no_memory and --no_window skip those probes (for profiling one benchmark).
    bool memory = true, window = true;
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
    for (const std::string& f : collector.failures) std::printf("FAILED: %s\n", f.c_str());
    benchmark::Shutdown();
    return collector.failures.empty() ? 0 : 1;
}
