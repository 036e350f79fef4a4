// Model-based random test of the working table.
//
// Seeded random sequences of edits, navigation, applies, cancels,
// refreshes, reopens, undos and redos, and writes of the table's own Data run against the
// real tables (source, provider with the program's hook, working table,
// log table) and against a plain reference model side by side
// (ModelHarness.h); after every step the two must agree on the rows, the
// pending changes, the cursor and state, the log and the source. A
// divergence is shrunk to a short sequence and printed with its seed.
//
// Knobs, for long runs: MODEL_SEQUENCES (small-table sequences),
// MODEL_LARGE_SEQUENCES (sequences over thousands of rows), MODEL_SEED
// (first seed), MODEL_STEPS (length factor of the large sequences).
// Defaults keep the run to seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

#include "ModelHarness.h"

namespace {

class Gen {
public:
    explicit Gen(std::uint64_t seed) : rng_(seed) {}
    std::uint64_t Next() { return rng_(); }
    int Below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

    std::int64_t KeyValue() {
        switch (Below(20)) {
            case 0: return INT32_MIN;
            case 1: return INT32_MAX;
            case 2: return -1;
            default: return Below(16) - 6;
        }
    }

private:
    std::mt19937_64 rng_;
};


Op RandomSingle(Gen& g, int rowsGuess) {
    // Weights: editing is the bulk, with applies and cancels often enough that
    // the log goes through many partial applies.
    static const std::pair<Prim, int> kWeights[] = {
        {Prim::Append, 8},   {Prim::Insert, 6},   {Prim::Edit, 10},     {Prim::SetKey, 14},
        {Prim::ClearKey, 3}, {Prim::Post, 10},    {Prim::Cancel, 4},    {Prim::Delete, 8},
        {Prim::First, 3},    {Prim::Next, 5},     {Prim::Prior, 4},     {Prim::Last, 3},
        {Prim::SetRecNo, 4}, {Prim::Apply, 6},    {Prim::CancelUpdates, 2}, {Prim::Refresh, 2},
        {Prim::EmptyLog, 3}, {Prim::Reopen, 1}, {Prim::ReloadOwnData, 1}, {Prim::RevertRecord, 2},
        {Prim::Undo, 6},     {Prim::Redo, 4}};
    int total = 0;
    for (const auto& [p, w] : kWeights) total += w;
    int pick = g.Below(total);
    Op op;
    for (const auto& [p, w] : kWeights) {
        if (pick < w) {
            op.prim = p;
            break;
        }
        pick -= w;
    }
    if (op.prim == Prim::SetKey) op.arg = g.KeyValue();
    if (op.prim == Prim::SetRecNo) op.arg = g.Below(rowsGuess + 4) - 1;
    if (op.prim == Prim::Apply) op.arg = kLimits[g.Below(6)];
    return op;
}

Sequence RandomSmall(std::uint64_t seed) {
    Gen g(seed);
    Sequence seq;
    seq.judgeInsertsByNewKey = g.Chance(30);
    if (g.Chance(60)) {
        seq.source = {0, 1, 2};  // the program's own start
    } else {
        const int n = g.Below(25);
        for (int i = 0; i < n; ++i) seq.source.push_back(static_cast<std::int32_t>(g.KeyValue()));
    }
    const int len = 20 + g.Below(280);
    for (int i = 0; i < len; ++i) seq.ops.push_back(RandomSingle(g, static_cast<int>(seq.source.size()) + 4));
    return seq;
}

// Thousands of rows, grown and shrunk in bursts, so that leaves and inner
// nodes of the row order split and dead rows pile up past the purge threshold.
Sequence RandomLarge(std::uint64_t seed, int lengthScale) {
    Gen g(seed);
    Sequence seq;
    seq.judgeInsertsByNewKey = g.Chance(30);
    // Every third seed is big enough that inner nodes are full from the
    // start, so the first leaf split also splits an inner node.
    const int n = seed % 3 == 0 ? 16000 + g.Below(4000) : 1000 + g.Below(4000);
    for (int i = 0; i < n; ++i) seq.source.push_back(BurstKey(static_cast<std::uint32_t>(seed), i));
    const int len = (60 + g.Below(120)) * lengthScale;
    for (int i = 0; i < len; ++i) {
        if (g.Chance(45)) {
            Op op;
            const int kind = g.Below(6);
            static const Burst kBursts[] = {Burst::InsertRows, Burst::AppendRows, Burst::DeleteRows,
                                            Burst::EditRows,   Burst::UndoSteps,  Burst::RedoSteps};
            op.burst = kBursts[kind];
            op.count = 1 + g.Below(kind == 2 ? 600 : 400);
            op.seed = static_cast<std::uint32_t>(g.Next());
            seq.ops.push_back(op);
        } else {
            Op op = RandomSingle(g, n);
            if (op.prim == Prim::Apply && g.Chance(50)) op.arg = -1;  // let whole logs through
            seq.ops.push_back(op);
        }
    }
    return seq;
}

long long Knob(const char* name, long long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtoll(v, nullptr, 10);
}

void RunMany(const char* kind, long long count, std::uint64_t firstSeed,
             const std::function<Sequence(std::uint64_t)>& make, const char* filter) {
    long long steps = 0;
    int failures = 0;
    for (long long i = 0; i < count && failures < 3; ++i) {
        const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(i);
        Sequence seq = make(seed);
        const Outcome out = Replay(seq);
        steps += out.steps;
        if (out.divergence.empty()) continue;
        ++failures;
        seq.ops.resize(out.atOp + 1);
        const std::string scaled =
            Knob("MODEL_STEPS", 1) > 1 ? " MODEL_STEPS=" + std::to_string(Knob("MODEL_STEPS", 1)) : "";
        const std::string replay = "replay with: MODEL_SEED=" + std::to_string(seed) + scaled +
                                   " MODEL_SEQUENCES=1 MODEL_LARGE_SEQUENCES=1 model_test --gtest_filter=" + filter;
        // Shrinking a large sequence can take longer than the test may run
        // (ctest ends it at 300 s): it stops in time, with what it has.
        const long long seconds = Knob("MODEL_SHRINK_SECONDS", 60);
        std::cout << "[ model    ] " << kind << " sequence with seed " << seed << " diverged at op " << out.atOp + 1
                  << "; shrinking it for at most " << seconds << " s; " << replay << std::endl;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        bool cut = false;
        const Sequence small = Shrink(
            seq, 3000, [](const Sequence& s) { return !Replay(s).divergence.empty(); },
            [&] { return cut = cut || std::chrono::steady_clock::now() >= deadline; });
        const Outcome again = Replay(small);
        ADD_FAILURE() << kind << " sequence with seed " << seed << " diverged: " << out.divergence << "\n"
                      << "shortest sequence found" << (cut ? " before the shrinking's time was up" : "") << " ("
                      << small.ops.size() << " of " << out.atOp + 1 << " ops), which shows: " << again.divergence
                      << "\n"
                      << Describe(small) << replay;
    }
    std::cout << "[ model    ] " << count << ' ' << kind << " sequences from seed " << firstSeed << ", " << steps
              << " steps" << (failures ? "" : ", no divergence") << std::endl;
}

}  // namespace

// Tables of a few to a few dozen rows: every rule of editing, the change
// log, the apply loop and its limits, cancel and refresh, in any order.
TEST(Model, SmallTablesAgreeWithTheReferenceModel) {
    RunMany("small-table", Knob("MODEL_SEQUENCES", 300), static_cast<std::uint64_t>(Knob("MODEL_SEED", 1)),
            RandomSmall, "Model.SmallTables*");
}

// Tables of a few thousand rows: leaf and inner-node splits of the row
// order, compaction of the log and the purge of dead rows.
TEST(Model, LargeTablesAgreeWithTheReferenceModel) {
    const int scale = static_cast<int>(std::max(1LL, Knob("MODEL_STEPS", 1)));
    RunMany("large-table", Knob("MODEL_LARGE_SEQUENCES", 3), static_cast<std::uint64_t>(Knob("MODEL_SEED", 1)),
            [scale](std::uint64_t seed) { return RandomLarge(seed, scale); }, "Model.LargeTables*");
}

// The shrinker: of a long random sequence, a failure that needs two
// particular ops in order (an EditRows burst of at least 3, later a Refresh)
// comes back as exactly those two, the burst cut down to 3.
TEST(Model, ShrinkingKeepsOnlyWhatTheFailureNeeds) {
    Sequence seq = RandomSmall(7);
    Op burst;
    burst.burst = Burst::EditRows;
    burst.count = 40;
    burst.seed = 9;
    Op refresh;
    refresh.prim = Prim::Refresh;
    seq.ops.insert(seq.ops.begin() + 5, burst);
    seq.ops.push_back(refresh);
    auto needsBoth = [](const Sequence& s) {
        bool sawBurst = false;
        for (const Op& op : s.ops) {
            if (op.burst == Burst::EditRows && op.count >= 3) sawBurst = true;
            if (sawBurst && op.prim == Prim::Refresh && op.burst == Burst::None) return true;
        }
        return false;
    };
    const Sequence small = Shrink(seq, 5000, needsBoth);
    ASSERT_EQ(small.ops.size(), 2u) << Describe(small);
    EXPECT_EQ(OpText(small.ops[0]), "EditRows(3, seed 9)");
    EXPECT_EQ(OpText(small.ops[1]), "Refresh");
}

// Out of time, the shrinker tries no more and gives the shortest failing
// sequence it has found (time here is the number of tries).
TEST(Model, ShrinkingStopsWhenItsTimeIsUpWithTheShortestFoundSoFar) {
    Sequence seq = RandomSmall(7);
    Op refresh;
    refresh.prim = Prim::Refresh;
    seq.ops.push_back(refresh);
    auto endsInRefresh = [](const Sequence& s) { return !s.ops.empty() && s.ops.back().prim == Prim::Refresh; };
    int tries = 0;
    const Sequence small = Shrink(
        seq, 5000,
        [&](const Sequence& s) {
            ++tries;
            return endsInRefresh(s);
        },
        [&] { return tries >= 3; });
    EXPECT_EQ(tries, 3);
    EXPECT_TRUE(endsInRefresh(small));
    EXPECT_LT(small.ops.size(), seq.ops.size()) << "what the tries before took away stays away";
}

// A printed seed must give back the same sequence.
TEST(Model, SeedsGiveBackTheirSequence) {
    EXPECT_EQ(Describe(RandomSmall(42)), Describe(RandomSmall(42)));
    EXPECT_EQ(Describe(RandomLarge(42, 1)), Describe(RandomLarge(42, 1)));
    EXPECT_NE(Describe(RandomSmall(42)), Describe(RandomSmall(43)));
}
