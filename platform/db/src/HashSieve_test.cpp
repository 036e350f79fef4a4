// HashSieve against std::unordered_set: no hash it holds ever reads as
// absent, and about one in eight of those it does not hold reads "perhaps".
#include "HashSieve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>

namespace {

// Fills sieves of three sizes with distinct random hashes, requires each to be found again, then
// counts how many absent hashes read as present. A second test checks that Reset clears the bits.
TEST(HashSieve, HoldsWhatItWasGivenAndMissesTheRestMostly) {
    std::mt19937_64 random(11);
    for (const std::size_t n : {std::size_t{1}, std::size_t{100}, std::size_t{20000}}) {
        db_p::HashSieve sieve;
        sieve.Reset(n);
        std::unordered_set<std::uint64_t> ref;
        while (ref.size() < n) {
            const std::uint64_t h = random();
            ref.insert(h);
            sieve.Insert(h);
        }
        for (const std::uint64_t h : ref) ASSERT_TRUE(sieve.MayContain(h)) << n;
        int perhaps = 0;
        constexpr int kOthers = 40000;
        for (int i = 0; i < kOthers;) {
            const std::uint64_t h = random();
            if (ref.count(h)) continue;
            perhaps += sieve.MayContain(h);
            ++i;
        }
        // With 20000 held the table has 262144 bits, so at most about 7.6 percent are set; the
        // limit of a fifth leaves room for chance.
        EXPECT_LT(perhaps, kOthers / 5) << "of " << kOthers << " not held, with " << n << " held";
    }
}

TEST(HashSieve, AResetEmptiesIt) {
    db_p::HashSieve sieve;
    sieve.Reset(4);
    for (std::uint64_t h = 0; h < 4; ++h) sieve.Insert(h * 0x123456789ull);
    sieve.Reset(4);
    // An empty sieve has no bit set, so not even a chance "perhaps" can occur here.
    for (std::uint64_t h = 0; h < 4; ++h) EXPECT_FALSE(sieve.MayContain(h * 0x123456789ull));
}

}  // namespace
