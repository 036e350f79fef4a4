// SlotCounts against a std::vector of filled flags: after every append and
// removal, each filled slot's count of rows before it is the plain count.
#include "SlotCounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(SlotCounts, CountsTheRowsBeforeEachSlotAsAPlainScanDoes) {
    std::mt19937 random(3);
    // (filled at the reset, capacity): none, all, some filled; one slot.
    for (const auto& [filled, capacity] : {std::pair<std::size_t, std::size_t>{0, 50}, {50, 50}, {37, 100}, {1, 1}}) {
        db_p::SlotCounts counts;
        counts.Reset(filled, capacity);
        std::vector<bool> ref(capacity, false);
        for (std::size_t i = 0; i < filled; ++i) ref[i] = true;
        std::size_t next = filled;
        for (int step = 0; step < 300; ++step) {
            if (random() % 2) {
                std::uint32_t slot = 12345;
                const bool room = next < capacity;
                ASSERT_EQ(counts.Append(slot), room);
                if (!room) {
                    ASSERT_EQ(slot, 12345u) << "untouched when full";
                } else {
                    ASSERT_EQ(slot, next);
                    ref[next++] = true;
                }
            } else {
                std::vector<std::uint32_t> full;
                for (std::size_t i = 0; i < capacity; ++i)
                    if (ref[i]) full.push_back(static_cast<std::uint32_t>(i));
                if (full.empty()) continue;
                const std::uint32_t slot = full[random() % full.size()];
                counts.Remove(slot);
                ref[slot] = false;
            }
            int before = 0;
            for (std::size_t i = 0; i < capacity; ++i) {
                if (!ref[i]) continue;
                ASSERT_EQ(counts.Before(static_cast<std::uint32_t>(i)), before) << "slot " << i;
                ++before;
            }
        }
    }
}

}  // namespace
