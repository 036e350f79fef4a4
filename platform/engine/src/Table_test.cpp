// Table: the net-change rules of the log, apply and rollback, and the purge
// of dead rows, each checked by rendering the whole table state to a string.
#include "Table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace dse {
namespace {

// The status a failing call reports, DSE_OK when it does not fail.
template <class F>
dse_status StatusOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.status();
    }
    return DSE_OK;
}

Table MakeTable(int rows) {
    Table t({ColumnDef{"Key", DSE_TYPE_INT32, DSE_COLUMN_REQUIRED}});
    for (int i = 0; i < rows; ++i) {
        Cell c{i, false};
        t.load_row(&c);
    }
    t.finish_load();
    return t;
}

std::string Str(Cell c) { return c.null ? "null" : std::to_string(c.value); }

// "rows | log" where each row is key plus a mark (*modified, +inserted) and
// each log entry is kind:old.
std::string Render(const Table& t) {
    std::string out;
    for (std::uint32_t p = 0; p < t.row_count(); ++p) {
        if (p) out += ' ';
        out += Str(t.get(p, 0));
        const dse_change c = t.row_change(p);
        if (c == DSE_MODIFIED) out += '*';
        if (c == DSE_INSERTED) out += '+';
    }
    out += " |";
    for (std::uint32_t e = 0; e < t.log_size(); ++e) {
        const dse_change k = t.log_kind(e);
        if (k == DSE_UNCHANGED) continue;
        out += k == DSE_MODIFIED ? " m:" : k == DSE_INSERTED ? " i:" : " d:";
        out += Str(t.log_old(e, 0));
    }
    return out;
}

void Set(Table& t, std::uint32_t pos, int v) {
    Cell c{v, false};
    t.modify(pos, &c);
}
void Add(Table& t, std::uint32_t pos, int v) {
    Cell c{v, false};
    t.insert(pos, &c);
}

TEST(Table, NetChangePerRow) {
    struct Case {
        const char* what;
        void (*edit)(Table&);
        const char* state;
        std::uint32_t pending;
    };
    const Case cases[] = {
        {"modify twice keeps the first old key", [](Table& t) { Set(t, 1, 5); Set(t, 1, 6); }, "0 6* 2 | m:1", 1},
        {"modify then delete is a delete of the old key", [](Table& t) { Set(t, 1, 5); t.remove(1); }, "0 2 | d:1", 1},
        {"insert then modify stays an insert", [](Table& t) { Add(t, 3, 7); Set(t, 3, 8); }, "0 1 2 8+ | i:null", 1},
        {"insert then delete is nothing", [](Table& t) { Add(t, 0, 7); t.remove(0); }, "0 1 2 |", 0},
        {"order of first change", [](Table& t) { Set(t, 2, 9); t.remove(0); Set(t, 0, 8); Set(t, 1, 7); },
         "8* 7* | m:2 d:0 m:1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = MakeTable(3);
        c.edit(t);
        EXPECT_EQ(Render(t), c.state);
        EXPECT_EQ(t.change_count(), c.pending);
    }
}

// The log keeps a column's null flags only from its first null old value
// on: old values logged before it, after it, and moved by a compaction or a
// purge all read back as they were, in one column and in a second one.
TEST(Table, NullOldValuesReadBackWhereverTheLogStartedKeepingThem) {
    for (const std::uint32_t ncols : {1u, 2u}) {
        SCOPED_TRACE(ncols);
        std::vector<ColumnDef> cols{ColumnDef{"A", DSE_TYPE_INT32, 0}};
        if (ncols == 2) cols.push_back(ColumnDef{"B", DSE_TYPE_INT32, 0});
        Table t(cols);
        constexpr int kRows = 6000;  // past a block of the log
        const auto cell = [](int r, std::uint32_t c) {
            return r % 7 == 3 ? Cell{} : Cell{r + static_cast<int>(c), false};
        };
        for (int r = 0; r < kRows; ++r) {
            Cell row[2] = {cell(r, 0), cell(r, 1)};
            t.load_row(row);
        }
        t.finish_load();
        const Cell x[2] = {Cell{-1, false}, Cell{-2, false}};
        for (std::uint32_t p = 0; p < kRows; p += 2) t.modify(p, x);  // the first null old value at row 10
        t.remove(1);                                                  // row 1: not null
        t.remove(2);                                                  // row 3: null
        t.insert(0, x);
        ASSERT_EQ(t.change_count(), static_cast<std::uint32_t>(kRows / 2 + 3));
        // Entry e's row: the modified rows in order (from `first` on), then
        // rows 1 and 3 deleted, then the insertion (-1).
        const auto expect_log = [&](int first, int modified) {
            ASSERT_EQ(t.log_size(), static_cast<std::uint32_t>(modified + 3));
            for (int e = 0; e < modified + 3; ++e) {
                const int r = e < modified ? first + 2 * e : e == modified ? 1 : e == modified + 1 ? 3 : -1;
                const auto entry = static_cast<std::uint32_t>(e);
                ASSERT_EQ(t.log_kind(entry), r < 0 ? DSE_INSERTED : e < modified ? DSE_MODIFIED : DSE_DELETED) << e;
                for (std::uint32_t c = 0; c < ncols; ++c)
                    ASSERT_EQ(t.log_old(entry, c), r < 0 ? Cell{} : cell(r, c)) << e << " " << c;
            }
        };
        expect_log(0, kRows / 2);
        // Accept the first half of the modifications and compact: the rest
        // still read back.
        std::vector<std::uint32_t> entries;
        for (std::uint32_t e = 0; e < kRows / 4; ++e) entries.push_back(e);
        t.log_accept_many(entries.data(), static_cast<std::uint32_t>(entries.size()));
        t.log_compact();
        expect_log(kRows / 2, kRows / 4);
        t.cancel_updates();
        ASSERT_EQ(t.row_count(), static_cast<std::uint32_t>(kRows));
        for (int r = 0; r < kRows; ++r) {
            const bool accepted = r % 2 == 0 && r < kRows / 2;
            for (std::uint32_t c = 0; c < ncols; ++c)
                ASSERT_EQ(t.get(static_cast<std::uint32_t>(r), c), accepted ? x[c] : cell(r, c)) << r << " " << c;
        }
    }
}

TEST(Table, AcceptKeepsChangesAndLeavesTheRestPendingInOrder) {
    Table t = MakeTable(4);
    Set(t, 0, 10);  // entry 0
    t.remove(1);    // entry 1: row 1
    Add(t, 2, 20);  // entry 2
    Set(t, 3, 30);  // entry 3: row 3 (now at position 3)
    ASSERT_EQ(Render(t), "10* 2 20+ 30* | m:0 d:1 i:null m:3");
    t.log_accept(1);
    t.log_accept(2);
    EXPECT_EQ(StatusOf([&] { t.log_accept(1); }), DSE_NOT_PENDING);
    t.log_compact();
    EXPECT_EQ(Render(t), "10* 2 20 30* | m:0 m:3");
    EXPECT_EQ(t.change_count(), 2u);
    t.cancel_updates();
    EXPECT_EQ(Render(t), "0 2 20 3 |");
}

// Compaction keeps the pending entries in order, with their old values and
// the rows' index to them, whatever runs the accepted ones cut them into:
// runs across the log's blocks, one entry gone at the start (all the others
// move), every third gone. Checked against a plain list, then cancelled.
TEST(Table, CompactionKeepsThePendingEntriesInOrderAcrossBlocks) {
    constexpr int kRows = 10000;
    struct Case {
        const char* what;
        bool (*accepted)(int entry);
    };
    const Case cases[] = {
        {"the first alone", [](int e) { return e == 0; }},
        {"a run over a block's end", [](int e) { return e >= 4000 && e < 4200; }},
        {"every third", [](int e) { return e % 3 == 1; }},
        {"all but a few", [](int e) { return e != 5 && e != 4096 && e != 9999; }},
        {"none", [](int) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = MakeTable(kRows);
        for (int k = 0; k < kRows; ++k) Set(t, static_cast<std::uint32_t>(k), k + 100000);
        Add(t, 0, -1);  // entry kRows: inserted, then deleted, so no change
        t.remove(0);
        (void)t.original(0, 0);  // builds the rows' index to their entries, which compaction keeps up
        std::vector<int> kept;   // old keys of the entries left, in order
        for (int e = 0; e < kRows; ++e) {
            if (c.accepted(e)) t.log_accept(static_cast<std::uint32_t>(e));
            else kept.push_back(e);
        }
        t.log_compact();
        ASSERT_EQ(t.log_size(), kept.size());
        ASSERT_EQ(t.change_count(), kept.size());
        for (std::uint32_t e = 0; e < t.log_size(); ++e) {
            ASSERT_EQ(t.log_kind(e), DSE_MODIFIED) << e;
            ASSERT_EQ(Str(t.log_old(e, 0)), std::to_string(kept[e])) << e;
        }
        for (int k = 0; k < kRows; ++k) {
            const auto p = static_cast<std::uint32_t>(k);
            ASSERT_EQ(Str(t.original(p, 0)), std::to_string(c.accepted(k) ? k + 100000 : k)) << k;
            ASSERT_EQ(t.row_change(p), c.accepted(k) ? DSE_UNCHANGED : DSE_MODIFIED) << k;
        }
        t.cancel_updates();
        for (int k = 0; k < kRows; ++k)
            ASSERT_EQ(Str(t.get(static_cast<std::uint32_t>(k), 0)), std::to_string(c.accepted(k) ? k + 100000 : k)) << k;
    }
}

TEST(Table, CancelPutsDeletedRowsBackWhereTheyWere) {
    Table t = MakeTable(6);
    t.remove(4);
    t.remove(0);
    Add(t, 1, 50);  // between 1 and 2
    Set(t, 2, 60);  // the row that was 2
    t.remove(1);    // the inserted 50: nothing
    EXPECT_EQ(Render(t), "1 60* 3 5 | d:4 d:0 m:2");
    t.cancel_updates();
    EXPECT_EQ(Render(t), "0 1 2 3 4 5 |");
    EXPECT_EQ(t.change_count(), 0u);
}

TEST(Table, PurgeOfManyDeadRowsKeepsRowsAndPendingLog) {
    const int n = 5000;
    Table t = MakeTable(n);
    // Delete 3000 rows from the front (accepted later), modify two survivors
    // (refused later), insert then delete a few (dead at once).
    for (int i = 0; i < 3000; ++i) t.remove(0);
    Set(t, 0, -1);
    Set(t, 1999, -2);
    for (int i = 0; i < 5; ++i) {
        Add(t, 10, 100 + i);
        t.remove(10);
    }
    ASSERT_EQ(t.change_count(), 3002u);
    for (std::uint32_t e = 0; e < t.log_size(); ++e)
        if (t.log_kind(e) == DSE_DELETED) t.log_accept(e);
    t.log_compact();  // 3000 dead rows: the pool and the order are rebuilt
    ASSERT_EQ(t.row_count(), 2000u);
    EXPECT_EQ(Str(t.get(0, 0)), "-1");
    EXPECT_EQ(Str(t.get(1, 0)), "3001");
    EXPECT_EQ(Str(t.get(1999, 0)), "-2");
    EXPECT_EQ(t.change_count(), 2u);
    EXPECT_EQ(Str(t.original(0, 0)), "3000");
    t.cancel_updates();
    EXPECT_EQ(Str(t.get(0, 0)), "3000");
    EXPECT_EQ(Str(t.get(1999, 0)), "4999");
    // The table still takes edits after the rebuild.
    Add(t, 2000, 7);
    t.remove(0);
    EXPECT_EQ(t.row_count(), 2000u);
    EXPECT_EQ(Str(t.get(1999, 0)), "7");
}

// Found by the model test: a cancel that leaves enough dead rows to purge
// (here 1100 cancelled insertions) rebuilt the order with the restored
// deletions still hidden, so deleted rows stayed gone after the cancel.
TEST(Table, CancelThatPurgesBringsDeletedRowsBack) {
    Table t = MakeTable(3000);
    t.remove(5);
    Set(t, 6, -6);  // the row that was 7
    t.remove(2000);
    for (int i = 0; i < 1100; ++i) Add(t, 100, 10000 + i);
    ASSERT_EQ(t.row_count(), 3000u - 2 + 1100);
    t.cancel_updates();
    ASSERT_EQ(t.row_count(), 3000u);
    for (std::uint32_t p = 0; p < 3000; ++p) ASSERT_EQ(Str(t.get(p, 0)), std::to_string(p)) << "position " << p;
    EXPECT_EQ(t.change_count(), 0u);
    EXPECT_EQ(t.log_size(), 0u);
    // And the rebuilt table takes the same edits again.
    t.remove(5);
    Add(t, 0, -1);
    EXPECT_EQ(t.row_count(), 3000u);
    EXPECT_EQ(Str(t.get(5, 0)), "4");
    EXPECT_EQ(Str(t.get(6, 0)), "6");
    t.cancel_updates();
    EXPECT_EQ(Str(t.get(5, 0)), "5");
}

TEST(Table, BadArgumentsChangeNothing) {
    Table t = MakeTable(3);
    Cell c{1, false};
    EXPECT_EQ(StatusOf([&] { t.modify(3, &c); }), DSE_OUT_OF_RANGE);
    EXPECT_EQ(StatusOf([&] { t.insert(4, &c); }), DSE_OUT_OF_RANGE);
    EXPECT_EQ(StatusOf([&] { t.remove(3); }), DSE_OUT_OF_RANGE);
    EXPECT_EQ(StatusOf([&] { t.get(0, 1); }), DSE_BAD_ARGUMENT);
    EXPECT_EQ(StatusOf([&] { t.log_old(0, 0); }), DSE_OUT_OF_RANGE);
    EXPECT_EQ(Render(t), "0 1 2 |");
    EXPECT_EQ(StatusOf([&] { Table({}); }), DSE_BAD_ARGUMENT);
    EXPECT_EQ(StatusOf([&] { Table({ColumnDef{"A"}, ColumnDef{"a"}}); }), DSE_BAD_ARGUMENT);
    EXPECT_EQ(StatusOf([&] { Table({ColumnDef{""}}); }), DSE_BAD_ARGUMENT);
    EXPECT_EQ(StatusOf([&] { Table({ColumnDef{"A", 7, 0}}); }), DSE_BAD_ARGUMENT);
}

TEST(Table, OriginalIsTheValueBeforeAnyPendingChange) {
    Table t = MakeTable(3);
    Set(t, 1, 5);
    Set(t, 1, 6);
    Add(t, 0, 9);
    EXPECT_EQ(Str(t.original(2, 0)), "1");
    EXPECT_EQ(Str(t.original(0, 0)), "null");
    EXPECT_EQ(Str(t.original(1, 0)), "0");
}

// Reverting one row: its change alone leaves the log, the others keep
// their values and order, and the log stays sound for a cancel and a
// compaction afterwards.
TEST(Table, RevertRollsBackOneRowOnly) {
    struct Case {
        const char* what;
        void (*edit)(Table&);
        std::uint32_t pos;  // reverted
        const char* state;
    };
    const Case cases[] = {
        {"modified row gets its old key back", [](Table& t) { Set(t, 0, 10); Set(t, 1, 11); }, 1, "10* 1 2 | m:0"},
        {"modified twice gets the key from before the first", [](Table& t) { Set(t, 1, 5); Set(t, 1, 6); }, 1,
         "0 1 2 |"},
        {"inserted row goes away", [](Table& t) { Add(t, 1, 7); Set(t, 0, 9); }, 1, "9* 1 2 | m:0"},
        {"row with no change is left alone", [](Table& t) { Set(t, 0, 9); }, 1, "9* 1 2 | m:0"},
        {"a deletion elsewhere stays", [](Table& t) { t.remove(0); Set(t, 0, 5); }, 0, "1 2 | d:0"},
        {"changed again, it is a new change at the end of the log",
         [](Table& t) { Set(t, 1, 5); Set(t, 2, 6); t.revert(1); Set(t, 1, 7); }, 0, "0 7* 6* | m:2 m:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = MakeTable(3);
        c.edit(t);
        t.revert(c.pos);
        EXPECT_EQ(Render(t), c.state);
        for (std::uint32_t p = 0; p < t.row_count(); ++p)
            if (t.row_change(p) == DSE_UNCHANGED) {
                EXPECT_EQ(Str(t.original(p, 0)), Str(t.get(p, 0)));
            }
        t.log_compact();
        EXPECT_EQ(t.log_size(), t.change_count());
        EXPECT_EQ(Render(t), c.state);
        t.cancel_updates();
        EXPECT_EQ(Render(t), "0 1 2 |");
    }
    Table t = MakeTable(3);
    EXPECT_EQ(StatusOf([&] { t.revert(3); }), DSE_OUT_OF_RANGE);
}

// "pos:mark" for every marked visible row.
std::string Marks(const Table& t) {
    std::string out;
    for (std::uint32_t p = 0; p < t.row_count(); ++p)
        if (const std::uint32_t m = t.mark_at(p))
            out += (out.empty() ? "" : " ") + std::to_string(p) + ":" + std::to_string(m);
    return out;
}

// Marks stay on their rows while others change, and go with their row's change.
TEST(Table, MarksGoWithTheirRowsChange) {
    struct Case {
        const char* what;
        void (*after)(Table&);
        const char* marks;
    };
    // Rows 0..4; entries: 0 modifies row 1, 1 inserts before row 3, 2 modifies row 4.
    const Case cases[] = {
        {"as set", [](Table&) {}, "1:7 3:8 5:9"},
        {"another row edited, inserted, deleted", [](Table& t) { Set(t, 0, 1); Add(t, 0, 1); t.remove(3); },
         "2:7 3:8 5:9"},
        {"the row modified again", [](Table& t) { Set(t, 1, 50); }, "3:8 5:9"},
        {"the row deleted", [](Table& t) { t.remove(1); }, "2:8 4:9"},
        {"the inserted row deleted", [](Table& t) { t.remove(3); }, "1:7 4:9"},
        {"the row reverted", [](Table& t) { t.revert(5); }, "1:7 3:8"},
        {"the row's change accepted", [](Table& t) { t.log_accept(0); t.log_compact(); }, "3:8 5:9"},
        {"every change cancelled", [](Table& t) { t.cancel_updates(); }, ""},
        {"the table emptied", [](Table& t) { t.empty(); }, ""},
        {"replaced by fewer", [](Table& t) { const dse_mark m{2, 3}; t.set_marks(&m, 1); }, "5:3"},
        {"replaced by none", [](Table& t) { t.set_marks(nullptr, 0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = MakeTable(5);
        Set(t, 1, 10);
        Add(t, 3, 30);
        Set(t, 5, 40);
        const dse_mark marks[] = {{2, 9}, {0, 5}, {1, 8}, {0, 7}};  // unsorted; entry 0 twice: the later wins
        t.set_marks(marks, 4);
        c.after(t);
        const std::string marked = Marks(t);
        EXPECT_EQ(marked, c.marks);
        EXPECT_EQ(t.mark_count(), static_cast<std::uint32_t>(std::count(marked.begin(), marked.end(), ':')))
            << "the count agrees with the rows that show a mark";
    }
}

TEST(Table, BadMarksChangeNothing) {
    Table t = MakeTable(3);
    Set(t, 0, 10);
    Set(t, 1, 11);
    const dse_mark one{0, 4};
    t.set_marks(&one, 1);
    t.log_accept(1);
    const dse_mark accepted[] = {{0, 5}, {1, 6}};
    EXPECT_EQ(StatusOf([&] { t.set_marks(accepted, 2); }), DSE_NOT_PENDING);
    const dse_mark outside{2, 6};
    EXPECT_EQ(StatusOf([&] { t.set_marks(&outside, 1); }), DSE_OUT_OF_RANGE);
    EXPECT_EQ(Marks(t), "0:4");
}

// What marks cost: 8 bytes a marked row, nothing for a row without one,
// and nothing at all once the last one is gone.
TEST(Table, MarksCostEightBytesAMarkedRowAndNothingElse) {
    Table t = MakeTable(3000);
    for (std::uint32_t p = 0; p < 3000; ++p) Set(t, p, -1);
    const std::size_t before = t.bytes_reserved();
    std::vector<dse_mark> marks;
    for (std::uint32_t e = 0; e < 3000; e += 3) marks.push_back(dse_mark{e, 1});
    t.set_marks(marks.data(), static_cast<std::uint32_t>(marks.size()));
    EXPECT_EQ(t.bytes_reserved() - before, 8 * marks.size());
    for (std::uint32_t p = 0; p < 3000; p += 3) Set(t, p, -2);  // each marked row changed again
    EXPECT_EQ(Marks(t), "");
    EXPECT_EQ(t.bytes_reserved(), before);
}

// A compaction that purges dead rows renumbers the rows; marks follow.
TEST(Table, MarksSurviveThePurge) {
    Table t = MakeTable(3000);
    for (int i = 0; i < 2000; ++i) t.remove(0);  // entries 0..1999
    Set(t, 10, -1);                              // entry 2000: the row with 2010
    Set(t, 900, -2);                             // entry 2001: the row with 2900
    const dse_mark marks[] = {{2000, 1}, {2001, 2}};
    t.set_marks(marks, 2);
    for (std::uint32_t e = 0; e < 2000; ++e) t.log_accept(e);
    t.log_compact();
    ASSERT_EQ(t.row_count(), 1000u);
    EXPECT_EQ(Marks(t), "10:1 900:2");
    Set(t, 10, 5);
    EXPECT_EQ(Marks(t), "900:2");
}

// Random edits, applies of some changes, reverts (of a row, of a deletion)
// and cancels against a plain
// list of rows: every visible row's value, change and original value agree
// after every step, whenever the index behind original() was built, and
// across purges. Every value is unique, so a log entry names its row.
TEST(Table, RandomChangesAgreeWithAPlainList) {
    struct Row {
        int cur;
        std::optional<int> orig;  // none for an inserted row
        enum { kClean, kMod, kIns, kDel } st = kClean;
    };
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Table t = MakeTable(40);
        std::vector<Row> ref;
        for (int i = 0; i < 40; ++i) ref.push_back({i, i});
        int next = 1000;
        auto visible = [&](std::uint32_t pos) {  // index in ref of the pos-th visible row
            for (std::size_t i = 0, seen = 0; i < ref.size(); ++i)
                if (ref[i].st != Row::kDel && seen++ == pos) return i;
            return ref.size();
        };
        auto byValue = [&](int v) {
            for (std::size_t i = 0; i < ref.size(); ++i)
                if (ref[i].cur == v) return i;
            return ref.size();
        };
        for (int step = 0; step < 6000; ++step) {
            const std::uint32_t n = t.row_count();
            const unsigned op = rng() % 100;
            if (op < 30 || n == 0) {
                const auto pos = static_cast<std::uint32_t>(rng() % (n + 1));
                const std::size_t at = visible(pos);
                Add(t, pos, next);
                ref.insert(ref.begin() + static_cast<long>(at), Row{next++, std::nullopt, Row::kIns});
            } else if (op < 55) {
                const auto pos = static_cast<std::uint32_t>(rng() % n);
                Row& r = ref[visible(pos)];
                Set(t, pos, next);
                if (r.st == Row::kClean) r.st = Row::kMod;
                r.cur = next++;
            } else if (op < 80) {
                const auto pos = static_cast<std::uint32_t>(rng() % n);
                const std::size_t i = visible(pos);
                t.remove(pos);
                if (ref[i].st == Row::kIns) ref.erase(ref.begin() + static_cast<long>(i));
                else ref[i].st = Row::kDel;
            } else if (op < 84) {
                // One deletion undone: the row where it was, as before its change.
                const std::uint32_t e = t.log_size() ? static_cast<std::uint32_t>(rng() % t.log_size()) : 0;
                if (t.log_size() == 0 || t.log_kind(e) != DSE_DELETED) {
                    if (t.log_size()) {
                        EXPECT_THROW(t.revert_deletion(e), Error) << "step " << step;
                    }
                    continue;
                }
                const std::size_t i = byValue(t.log_new(e, 0).value);
                ASSERT_LT(i, ref.size());
                ref[i] = Row{*ref[i].orig, ref[i].orig};
                std::uint32_t before = 0;
                for (std::size_t k = 0; k < i; ++k) before += ref[k].st != Row::kDel;
                ASSERT_EQ(t.revert_deletion(e), before) << "step " << step;
            } else if (op < 88) {
                const auto pos = static_cast<std::uint32_t>(rng() % n);
                const std::size_t i = visible(pos);
                if (ref[i].st != Row::kClean) ASSERT_EQ(t.log_new(t.entry_at(pos), 0).value, ref[i].cur);
                else EXPECT_THROW(t.entry_at(pos), Error);
                t.revert(pos);
                if (ref[i].st == Row::kIns) ref.erase(ref.begin() + static_cast<long>(i));
                else if (ref[i].st == Row::kMod) ref[i] = Row{*ref[i].orig, ref[i].orig};
            } else if (op < 96) {
                // Apply about half of the pending changes.
                for (std::uint32_t e = 0; e < t.log_size(); ++e) {
                    if (t.log_kind(e) == DSE_UNCHANGED || rng() % 2) continue;
                    const std::size_t i = byValue(t.log_new(e, 0).value);
                    ASSERT_LT(i, ref.size());
                    t.log_accept(e);
                    if (ref[i].st == Row::kDel) ref.erase(ref.begin() + static_cast<long>(i));
                    else ref[i] = Row{ref[i].cur, ref[i].cur};
                }
                t.log_compact();
            } else {
                t.cancel_updates();
                std::vector<Row> kept;
                for (const Row& r : ref)
                    if (r.st != Row::kIns) kept.push_back(Row{*r.orig, r.orig});
                ref = kept;
            }
            // Reading originals now and then builds the index at varied moments.
            const bool originals = rng() % 3 == 0;
            std::vector<std::size_t> shown;  // ref index of each visible row
            for (std::size_t i = 0; i < ref.size(); ++i)
                if (ref[i].st != Row::kDel) shown.push_back(i);
            ASSERT_EQ(t.row_count(), shown.size()) << "step " << step;
            for (std::uint32_t pos = 0; pos < t.row_count(); ++pos) {
                const Row& r = ref[shown[pos]];
                ASSERT_EQ(Str(t.get(pos, 0)), std::to_string(r.cur)) << "step " << step;
                const dse_change want = r.st == Row::kIns ? DSE_INSERTED : r.st == Row::kMod ? DSE_MODIFIED : DSE_UNCHANGED;
                ASSERT_EQ(t.row_change(pos), want) << "step " << step;
                if (originals) {
                    ASSERT_EQ(Str(t.original(pos, 0)), r.orig ? std::to_string(*r.orig) : "null") << "step " << step;
                }
            }
            ASSERT_EQ(t.change_count(), [&] {
                std::uint32_t c = 0;
                for (const Row& r : ref) c += r.st != Row::kClean;
                return c;
            }());
        }
    }
}

}  // namespace
}  // namespace dse
