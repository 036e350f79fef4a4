// Blocks: a freed block is kept for the next table of its size, within the
// bound, and a table built on kept blocks holds exactly its own contents.
#include "Blocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "Table.h"

namespace dse {
namespace {

TEST(Blocks, AFreedBlockIsTakenAgainUntilReleased) {
    blocks::release();
    void* a = blocks::take(16384);
    blocks::give(a, 16384);
    EXPECT_EQ(blocks::held(), 16384u);
    void* other = blocks::take(4096);  // another size: a new block
    EXPECT_NE(other, a);
    EXPECT_EQ(blocks::take(16384), a);
    EXPECT_EQ(blocks::held(), 0u);
    blocks::give(a, 16384);
    blocks::give(other, 4096);
    EXPECT_EQ(blocks::held(), 16384u + 4096u);
    blocks::release();
    EXPECT_EQ(blocks::held(), 0u);
}

TEST(Blocks, KeepsNoMoreThanTheBound) {
    blocks::release();
    constexpr std::size_t kSize = std::size_t{1} << 20;
    std::vector<void*> taken;
    for (std::size_t i = 0; i < blocks::kBound / kSize + 3; ++i) taken.push_back(blocks::take(kSize));
    for (void* p : taken) blocks::give(p, kSize);
    EXPECT_EQ(blocks::held(), blocks::kBound);
    blocks::release();
    EXPECT_EQ(blocks::held(), 0u);
}

// Kept blocks hold what the table before left in them: a nullable table
// with nulls, edits, deletions and a log, then a table on its blocks.
TEST(Blocks, ATableOnKeptBlocksHoldsOnlyItsOwnRows) {
    blocks::release();
    constexpr int kRows = 20000;  // several full blocks per column and many leaves
    {
        Table before({ColumnDef{"Key", DSE_TYPE_INT32, 0}});
        for (int i = 0; i < kRows; ++i) {
            const Cell c = i % 3 ? Cell{-i, false} : Cell{};
            before.load_row(&c);
        }
        before.finish_load();
        for (std::uint32_t p = 0; p < kRows / 2; ++p) {
            const Cell c{7, false};
            before.modify(p, &c);
        }
        for (int i = 0; i < 100; ++i) before.remove(0);
    }
    EXPECT_GT(blocks::held(), 4u * kRows);
    Table t({ColumnDef{"Key", DSE_TYPE_INT32, DSE_COLUMN_REQUIRED}});
    for (int i = 0; i < kRows; ++i) {
        const Cell c{i, false};
        t.load_row(&c);
    }
    t.finish_load();
    ASSERT_EQ(t.row_count(), static_cast<std::uint32_t>(kRows));
    EXPECT_EQ(t.change_count(), 0u);
    for (std::uint32_t p = 0; p < kRows; ++p) {
        ASSERT_EQ(t.get(p, 0), (Cell{static_cast<std::int32_t>(p), false})) << p;
        ASSERT_EQ(t.row_change(p), DSE_UNCHANGED) << p;
    }
    for (std::uint32_t p = 0; p < kRows; ++p) {
        const Cell c{static_cast<std::int32_t>(p) + kRows, false};
        t.modify(p, &c);
    }
    ASSERT_EQ(t.log_size(), static_cast<std::uint32_t>(kRows));
    for (std::uint32_t e = 0; e < kRows; ++e) ASSERT_EQ(t.log_old(e, 0), (Cell{static_cast<std::int32_t>(e), false})) << e;
    blocks::release();
}

}  // namespace
}  // namespace dse
