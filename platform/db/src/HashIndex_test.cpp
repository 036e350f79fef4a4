// HashIndex against std::unordered_multimap: random inserts and erases
// over a few hashes that share their tags, in tables small enough that the
// probe chains run into each other.
#include "HashIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using db_p::HashIndex;

std::uint32_t TagOf(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

TEST(HashIndex, FindsEverySlotOfAHashAndOfNoHashWithAnotherTag) {
    std::mt19937_64 random(7);
    // Twelve hashes under three tags: ForEach may give a slot of another
    // hash of the same tag, never one of another tag.
    std::vector<std::uint64_t> hashes;
    for (std::uint64_t tag : {1u, 2u, 0xFFFFFFFFu})
        for (int i = 0; i < 4; ++i) hashes.push_back(tag << 32 | (random() & 0xFFFFFFFFu));
    for (const std::size_t sized : {std::size_t{4}, std::size_t{40}, std::size_t{400}}) {
        HashIndex index;
        index.Reset(sized);
        std::unordered_multimap<std::uint64_t, std::uint32_t> ref;
        std::map<std::uint32_t, std::uint64_t> hashOf;  // each slot under one hash at a time
        std::uint32_t nextSlot = 0;
        for (std::size_t inserts = 0; inserts < sized;) {
            if (!hashOf.empty() && random() % 3 == 0) {
                auto at = hashOf.begin();
                std::advance(at, static_cast<long>(random() % hashOf.size()));
                index.Erase(at->second, at->first);
                auto [from, to] = ref.equal_range(at->second);
                for (auto i = from; i != to; ++i)
                    if (i->second == at->first) {
                        ref.erase(i);
                        break;
                    }
                hashOf.erase(at);
            } else {
                const std::uint64_t h = hashes[random() % hashes.size()];
                index.Insert(h, nextSlot);
                ref.emplace(h, nextSlot);
                hashOf[nextSlot++] = h;
                ++inserts;
            }
            for (const std::uint64_t h : hashes) {
                std::map<std::uint32_t, int> seen;
                index.ForEach(h, [&](std::uint32_t slot) { ++seen[slot]; });
                for (auto [from, to] = ref.equal_range(h); from != to; ++from)
                    ASSERT_EQ(seen[from->second], 1)
                        << "slot " << from->second << " of its own hash, table for " << sized;
                for (const auto& [slot, n] : seen) {
                    ASSERT_TRUE(hashOf.count(slot)) << "an erased slot " << slot;
                    ASSERT_EQ(TagOf(hashOf[slot]), TagOf(h)) << "a slot of another tag";
                }
                ASSERT_EQ(index.Contains(h), !seen.empty());
            }
        }
    }
}

TEST(HashIndex, AResetEmptiesIt) {
    HashIndex index;
    index.Reset(8);
    index.Insert(5, 1);
    index.Insert(5, 2);
    index.Reset(8);
    EXPECT_FALSE(index.Contains(5));
    index.Insert(5, 3);
    std::vector<std::uint32_t> slots;
    index.ForEach(5, [&](std::uint32_t s) { slots.push_back(s); });
    EXPECT_EQ(slots, std::vector<std::uint32_t>{3});
}

}  // namespace
