// The floor: the same workloads done the plainest way, on std::vectors. A
// vector of keys is the table, a vector of (row, old, new) the change log,
// another vector the log table; the apply calls the same decision as a hook
// is called (a std::function from another frame), which refuses by throwing
// the same Exception the hook throws, caught in the loop.
// Whatever the platform costs above this is the price of its generality.
// Each benchmark keeps one table (and log) for all its runs, and every vector
// an operation fills or grows has its room made and written outside the
// clock, so the floor times the work and not page faults: a reserve alone
// leaves the pages untouched, and the first writes would fault them in while
// the clock runs, timing the machine's state rather than the work.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "AllocCounter.h"
#include "Workloads.h"
#include "rtl/Exception.h"

namespace bench {
namespace {

struct Change {
    std::int32_t row;
    std::int32_t old_key;
    std::int32_t new_key;  // unused for a deletion
};

struct Table {
    std::vector<std::int32_t> keys;
    std::vector<std::uint8_t> deleted;  // one flag per row, so deleting keeps positions
    std::vector<Change> changes;
};

const std::vector<std::int32_t>& Source(int rows) {
    static std::map<int, std::vector<std::int32_t>> sources;
    auto& s = sources[rows];
    if (s.empty())
        for (int k = 0; k < rows; ++k) s.push_back(k);
    return s;
}

// Room for `more` elements past the vector's end, every page of it written
// (outside the clock); the size stays as it was.
template <class T>
void Room(std::vector<T>& v, std::size_t more) {
    const std::size_t n = v.size();
    v.resize(n + more);
    v.resize(n);
}

// A fetch into a kept table: its vectors' memory is reused, as a refetch
// reuses memory the program already had.
void Fetch(const std::vector<std::int32_t>& source, Table& t) {
    t.keys.assign(source.begin(), source.end());
    t.deleted.assign(source.size(), 0);
    t.changes.clear();
}
// The fetch's room made and written before the clock.
void PrepareFetch(Table& t, std::size_t n) {
    t.keys.clear();
    t.deleted.clear();
    t.changes.clear();
    Room(t.keys, n);
    Room(t.deleted, n);
}

void EditAll(Table& t, int rows) {
    for (std::size_t r = 0; r < t.keys.size(); ++r) {
        const std::int32_t old = t.keys[r];
        t.keys[r] = NewKey(old, rows);
        t.changes.push_back(Change{static_cast<std::int32_t>(r), old, t.keys[r]});
    }
}

// The rule as a hook gets it: a std::function, made in another frame (and
// not inlined), that sets `applied` and logs the old key, or refuses by
// throwing the same Exception the program's hook throws.
using Rule = std::function<void(std::int32_t old, std::vector<std::int32_t>& log, bool& applied)>;

[[gnu::noinline]] Rule ProgramRule() {
    return [](std::int32_t old, std::vector<std::int32_t>& log, bool& applied) {
        if (old % 2 != 0) throw Exception("error");
        applied = true;
        log.push_back(old);
    };
}

[[gnu::noinline]] Rule AcceptAll() {
    return [](std::int32_t old, std::vector<std::int32_t>& log, bool& applied) {
        applied = true;
        log.push_back(old);
    };
}

// Returns the number of refused changes; accepted ones leave the log.
// `done` has a zero for every change: room for the verdicts.
int Apply(Table& t, std::vector<std::int32_t>& log, std::vector<std::uint8_t>& done, const Rule& rule) {
    int failed = 0;
    for (std::size_t i = 0; i < t.changes.size(); ++i) {
        try {
            bool applied = false;
            rule(t.changes[i].old_key, log, applied);
            done[i] = applied ? 1 : 0;
        } catch (const Exception&) {
            ++failed;
        }
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < t.changes.size(); ++i)
        if (!done[i]) t.changes[out++] = t.changes[i];
    t.changes.resize(out);
    return failed;
}

void Cancel(Table& t) {
    for (std::size_t i = t.changes.size(); i-- > 0;) {
        const Change& c = t.changes[i];
        t.keys[static_cast<std::size_t>(c.row)] = c.old_key;
        t.deleted[static_cast<std::size_t>(c.row)] = 0;
    }
    t.changes.clear();
}

// The same layout as the platform's packet: a header, then a null map byte
// and a little-endian key per row.
void Encode(const Table& t, std::vector<std::uint8_t>& out) {
    static const std::uint8_t header[] = {'D', 'S', 'P', 'K', 1, 1, 0, 3, 'K', 'e', 'y', 1, 1};
    out.resize(sizeof header + 4 + 5 * t.keys.size());
    std::memcpy(out.data(), header, sizeof header);
    std::uint8_t* p = out.data() + sizeof header;
    const auto n = static_cast<std::uint32_t>(t.keys.size());
    std::memcpy(p, &n, 4);
    p += 4;
    for (std::int32_t k : t.keys) {
        *p++ = 0;
        std::memcpy(p, &k, 4);
        p += 4;
    }
}

void Decode(const std::vector<std::uint8_t>& bytes, Table& t) {
    if (bytes.size() < 17) throw Exception("truncated");
    std::uint32_t n;
    std::memcpy(&n, bytes.data() + 13, 4);
    if (bytes.size() != 17 + 5 * std::size_t{n}) throw Exception("truncated");
    t.keys.resize(n);
    const std::uint8_t* p = bytes.data() + 17;
    for (std::uint32_t r = 0; r < n; ++r, p += 5) {
        if (p[0] != 0) throw Exception("null in a required column");
        std::memcpy(&t.keys[r], p + 1, 4);
    }
    t.deleted.assign(n, 0);
    t.changes.clear();
}

void Expect(benchmark::State& state, bool ok, const char* what) {
    if (!ok) state.SkipWithError(what);
}

void FetchBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto& src = Source(n);
    Table t;
    Stopwatch sw;
    for (auto _ : state) {
        PrepareFetch(t, src.size());
        sw.Start();
        Fetch(src, t);
        sw.Stop(state);
        Expect(state, t.keys.size() == static_cast<std::size_t>(n), "fetch lost rows");
    }
}

void EditBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto& src = Source(n);
    Table t;
    Stopwatch sw;
    for (auto _ : state) {
        Fetch(src, t);
        Room(t.changes, static_cast<std::size_t>(n));
        sw.Start();
        EditAll(t, n);
        sw.Stop(state);
        benchmark::DoNotOptimize(t.changes.data());
        Expect(state, t.changes.size() == static_cast<std::size_t>(n), "edit lost changes");
    }
}

void InsertBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto& src = Source(n);
    Table t;
    Stopwatch sw;
    for (auto _ : state) {
        Fetch(src, t);
        Room(t.keys, t.keys.size());
        Room(t.deleted, t.deleted.size());
        Room(t.changes, static_cast<std::size_t>(n));
        sw.Start();
        for (int k = 0; k < n; ++k) {
            const std::int32_t key = NewKey(k, n);
            t.changes.push_back(Change{static_cast<std::int32_t>(t.keys.size()), 0, key});  // no old key
            t.keys.push_back(key);
            t.deleted.push_back(0);
        }
        sw.Stop(state);
        benchmark::DoNotOptimize(t.changes.data());
        Expect(state, t.changes.size() == static_cast<std::size_t>(n), "insert lost rows");
    }
}

void DeleteBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto& src = Source(n);
    Table t;
    Stopwatch sw;
    for (auto _ : state) {
        Fetch(src, t);
        Room(t.changes, static_cast<std::size_t>(n));
        sw.Start();
        for (std::size_t r = 0; r < t.keys.size(); ++r) {
            t.deleted[r] = 1;
            t.changes.push_back(Change{static_cast<std::int32_t>(r), t.keys[r], 0});
        }
        sw.Stop(state);
        benchmark::DoNotOptimize(t.changes.data());
        Expect(state, t.changes.size() == static_cast<std::size_t>(n), "delete lost changes");
    }
}

void ApplyBench(benchmark::State& state, const Rule& rule, int refused) {
    const int n = static_cast<int>(state.range(0));
    const auto& src = Source(n);
    Table t;
    std::vector<std::int32_t> log;
    std::vector<std::uint8_t> done;
    Stopwatch sw;
    for (auto _ : state) {
        Fetch(src, t);
        Room(t.changes, static_cast<std::size_t>(n));
        EditAll(t, n);
        log.clear();
        Room(log, static_cast<std::size_t>(n));
        done.assign(t.changes.size(), 0);
        sw.Start();
        const int failed = Apply(t, log, done, rule);
        sw.Stop(state);
        Expect(state, failed == refused && log.size() == static_cast<std::size_t>(n - refused), "apply went wrong");
    }
}
void ApplyRuleBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ApplyBench(state, ProgramRule(), n / 2);
}
void ApplyAllBench(benchmark::State& state) {
    ApplyBench(state, AcceptAll(), 0);
}

void CancelBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto& src = Source(n);
    Table t;
    Stopwatch sw;
    for (auto _ : state) {
        Fetch(src, t);
        Room(t.changes, static_cast<std::size_t>(n));
        EditAll(t, n);
        sw.Start();
        Cancel(t);
        sw.Stop(state);
        Expect(state, t.changes.empty() && t.keys.back() == n - 1, "cancel left changes");
    }
}

// The packet is written into a kept buffer, as the platform's client
// dataset reuses its own once no variant holds it.
void PacketReadBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Table t;
    Fetch(Source(n), t);
    std::vector<std::uint8_t> bytes;
    Stopwatch sw;
    for (auto _ : state) {
        bytes.clear();
        Room(bytes, 17 + 5 * t.keys.size());
        sw.Start();
        Encode(t, bytes);
        sw.Stop(state);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void PacketWriteBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Table t;
    Fetch(Source(n), t);
    std::vector<std::uint8_t> bytes;
    Encode(t, bytes);
    Stopwatch sw;
    for (auto _ : state) {
        PrepareFetch(t, static_cast<std::size_t>(n));
        sw.Start();
        Decode(bytes, t);
        sw.Stop(state);
        Expect(state, t.keys.size() == static_cast<std::size_t>(n), "packet lost rows");
    }
}

}  // namespace

Memory FloorMemory(int rows) {
    const auto& src = Source(rows);
    const std::size_t before = alloc_counter::Live();
    const std::size_t before_mi = alloc_counter::MallinfoInUse();
    alloc_counter::ResetPeak();
    Memory m;
    {
        Table t;
        Fetch(src, t);
        EditAll(t, rows);
        m = Memory{static_cast<double>(alloc_counter::Peak() - before),
                   static_cast<double>(alloc_counter::Live() - before),
                   static_cast<double>(alloc_counter::MallinfoInUse()) - static_cast<double>(before_mi)};
    }
    return m;
}

void RegisterFloor() {
    Register("fetch/floor", FetchBench, true);
    Register("edit/floor", EditBench, true);
    Register("insert/floor", InsertBench, true);
    Register("delete/floor", DeleteBench, true);
    Register("apply_rule/floor", ApplyRuleBench, true);
    Register("apply_all/floor", ApplyAllBench, true);
    Register("cancel/floor", CancelBench, true);
    Register("packet_read/floor", PacketReadBench, true);
    Register("packet_write/floor", PacketWriteBench, true);
}

}  // namespace bench
