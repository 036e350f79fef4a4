// Fuzz target: the model-based test of the working table, with the fuzzer
// choosing the sequence instead of a seeded generator, so coverage of the
// engine and the data layer steers it into paths random sequences miss.
//
// The first byte picks the start (how many source rows, from none to a few
// thousand; whether the hook judges insertions by their new key), the rest
// is read as operations with their arguments. The real tables and the
// reference model of ModelHarness.h must agree after every op: their whole
// state, the rows near the cursor and a different 64th of the others
// each op, and every row at the end and before a refetch that would hide
// what far-reaching ops did, so that an input over thousands of rows still
// runs in milliseconds. A divergence is shrunk (checking every row after
// every op) and printed, then aborts the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ModelHarness.h"

namespace {

constexpr int kPrims = static_cast<int>(Prim::Redo) + 1;
constexpr int kBursts = 6;
constexpr int kSampleStride = 64;

// Mostly short bursts, some of hundreds of rows: the byte's top three bits
// scale its low five, so that one burst in eight can grow or shrink a table
// by up to 497 rows while the mean stays near 60 (a uniform 1..511 spent
// most of each run in long bursts).
int BurstCount(std::uint8_t b) { return 1 + (((b & 31) << (b >> 5)) >> 3); }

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
        // 1..99 rows, or from 100 up to 2741, each size 13.2% above the one
        // before, for leaf splits and purges: most big starts stay under a
        // thousand rows, which a run pays for at its start and at its end.
        int rows = shape;
        if (shape >= 100) {
            rows = 100;
            for (int k = 100; k < shape; ++k) rows = rows * 1132 / 1000;
        }
        for (int i = 0; i < rows; ++i) seq.source.push_back(BurstKey(head, i) % 13);
    }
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
            op.count = BurstCount(next());
            op.seed = next();
        }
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
