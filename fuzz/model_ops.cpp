// Fuzz target: the model-based test of the working table, with the fuzzer
// choosing the sequence instead of a seeded generator, so coverage of the
// engine and the data layer steers it into paths random sequences miss.
//
// The first byte picks the start (how many source rows, from none to a few
// thousand; whether the hook judges insertions by their new key), the rest
// is read as operations with their arguments. The real tables and the
// reference model of ModelHarness.h must agree after every op: their whole
// state, the rows near the cursor and a different 64th of the others
// each op, and every row at the end and before each refetch, so that an
// input over thousands of rows still runs in milliseconds. A divergence is
// shrunk (checking every row after every op) and printed, then aborts the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ModelHarness.h"

namespace {

constexpr int kPrims = static_cast<int>(Prim::RevertRecord) + 1;
constexpr int kBursts = 4;
constexpr int kSampleStride = 64;
// What one input may cost, in microseconds of a run under the sanitizers
// as Budget estimates them: room for a source of a few thousand rows to be
// edited, deleted past the purge threshold (1024 dead rows) and applied,
// while no input runs for much more than a tenth of a second. The ops past
// it are not read, so the fuzzer spends its time on inputs it can afford
// and learns that bytes past the budget do nothing.
constexpr long kBudget = 120000;

// Upper bounds of the tables' sizes as a sequence is decoded, and what its
// ops cost so far; the weights are per row, as measured (a row read by a
// comparison costs about 1 us, a change handed to the hook about 15 us).
struct Budget {
    long source = 0;   // rows of the source; the working table never holds fewer
    long rows = 0;     // of the working table
    long pending = 0;  // changes in its log
    long log = 0;      // rows of the log table
    long spent = 0;

    explicit Budget(long sourceRows) : source(sourceRows), rows(sourceRows), spent(3 * sourceRows) {}
    // A comparison of every row, as at the end.
    long Whole() const { return 3 * rows + source + log; }

    // Takes the op's cost; false, with nothing taken, when it does not fit.
    bool Take(const Op& op) {
        Budget next = *this;
        next.spent += 10 + Whole() / kSampleStride;  // the sampled comparison after it
        next.Step(op);
        if (next.spent + next.Whole() > kBudget) return false;
        *this = next;
        return true;
    }

private:
    void Step(const Op& op) {
        const long n = op.count;
        switch (op.burst) {
            case Burst::InsertRows:
            case Burst::AppendRows: rows += n; pending += n; spent += 3 * n; return;
            case Burst::DeleteRows: pending += n; spent += 2 * n; return;
            case Burst::EditRows: pending += n; spent += 5 * n; return;
            case Burst::None: break;
        }
        switch (op.prim) {
            case Prim::Append:
            case Prim::Insert: rows += 1; pending += 1; return;
            case Prim::Edit:
            case Prim::Delete: pending += 1; return;
            // Refused changes stay pending and go to the hook again next time.
            case Prim::Apply: spent += 15 * pending + rows / 4; log += pending; return;
            case Prim::CancelUpdates: spent += rows / 4; pending = 0; return;
            case Prim::ReloadOwnData: spent += rows; pending = 0; return;
            case Prim::EmptyLog: log = 0; return;
            // The comparison in full that may come before it, and the fetch.
            case Prim::Refresh: spent += Whole() + source; return;
            case Prim::Reopen: spent += Whole() + source; rows = source; pending = 0; return;
            default: return;
        }
    }
};

Sequence Decode(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    Sequence seq;
    const std::uint8_t head = next();
    seq.judgeInsertsByNewKey = (head & 0x80) != 0;
    const int shape = head & 0x7f;
    if (shape == 0) {
        seq.source = {0, 1, 2};  // the program's own start
    } else {
        // 1..99 rows, or 100 to 2800 in steps of 100 for leaf splits and purges.
        const int rows = shape < 100 ? shape : (shape - 99) * 100;
        for (int i = 0; i < rows; ++i) seq.source.push_back(BurstKey(head, i) % 13);
    }
    Budget budget(static_cast<long>(seq.source.size()));  // filled and fetched
    while (at < size) {
        const int kind = next() % (kPrims + kBursts);
        Op op;
        if (kind < kPrims) {
            op.prim = static_cast<Prim>(kind);
            const std::uint8_t arg = next();
            if (op.prim == Prim::SetKey)
                op.arg = arg == 0x7f ? INT32_MAX : arg == 0x80 ? INT32_MIN : static_cast<std::int8_t>(arg);
            if (op.prim == Prim::SetRecNo) op.arg = static_cast<int>(arg) - 1;
            if (op.prim == Prim::Apply) op.arg = kLimits[arg % 6];
        } else {
            op.burst = static_cast<Burst>(kind - kPrims + 1);
            op.count = 1 + next() * 2;
            op.seed = next();
        }
        if (!budget.Take(op)) break;
        seq.ops.push_back(op);
    }
    return seq;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Sequence seq = Decode(data, size);
    const Outcome out = Replay(seq, kSampleStride);
    if (out.divergence.empty()) return 0;
    Sequence prefix = seq;
    prefix.ops.resize(out.atOp + 1);
    const Sequence small = Shrink(prefix, 500, [](const Sequence& s) { return !Replay(s).divergence.empty(); });
    std::fprintf(stderr, "divergence: %s\nshortest sequence found, which shows: %s\n%s", out.divergence.c_str(),
                 Replay(small).divergence.c_str(), Describe(small).c_str());
    std::abort();
}
