// The client dataset's journal: each kind of step undone and redone leaves
// the table, its change log (in order) and the cursor exactly as before and
// after the step; the sequences that matter (a row changed twice, an
// inserted row deleted and brought back, applies that settle some rows and
// not others, a new change ending redo, an edit in progress); and the replay
// that follows rows through positions, against a plain list of rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Journal.h"
#include "TestTables.h"
#include "Delta.h"

namespace {

std::string Show(const Variant& v) { return v.IsNull() ? std::string("null") : v.ToString(); }

// The pending changes as the delta gives them, in order: "m:1>3 i:>8 d:2".
std::string Changes(TCustomClientDataSet& ds) {
    if (ds.ChangeCount() == 0) return "";
    TDeltaDataSet delta(ds);
    std::string out;
    for (int i = 0; i < delta.RecordCount(); ++i) {
        delta.SetRecNo(i + 1);
        const TField* f = delta.Fields[0];
        if (!out.empty()) out += ' ';
        switch (delta.UpdateKind()) {
            case ukModify: out += "m:" + Show(f->OldValue()) + ">" + Show(f->NewValue()); break;
            case ukInsert: out += "i:>" + Show(f->NewValue()); break;
            case ukDelete: out += "d:" + Show(f->OldValue()); break;
        }
    }
    return out;
}

// Rows with their marks, the current row in brackets, then the changes:
// "0 [3*] 2 | m:1>3".
std::string State(TCustomClientDataSet& ds) {
    std::string rows = Render(ds);
    // Bracket the current row's word.
    std::vector<std::string> words;
    std::string w;
    for (char c : rows + ' ') {
        if (c == ' ') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out += ' ';
        out += static_cast<int>(i) + 1 == ds.RecNo() ? "[" + words[i] + "]" : words[i];
    }
    return out + " | " + Changes(ds);
}

void Edit(TClientDataSet& ds, int recNo, int to) {
    ds.SetRecNo(recNo);
    ds.Edit();
    ds.Fields[0]->SetAsInteger(to);
    ds.Post();
}
void InsertAt(TClientDataSet& ds, int recNo, int key) {
    ds.SetRecNo(recNo);
    ds.Insert();
    ds.Fields[0]->SetAsInteger(key);
    ds.Post();
}
void DeleteAt(TClientDataSet& ds, int recNo) {
    ds.SetRecNo(recNo);
    ds.Delete();
}

// Each kind of step, on each kind of row: undone, the table is as just
// before it (values, marks, the log's order, the cursor on the row); redone,
// as just after it. Every case starts from 0 1 2 3 with 1 modified to 11
// and an inserted 8 before 3, so a step's row has changes before and after
// it in the log.
TEST(Journal, EachKindOfStepIsUndoneAndRedoneExactly) {
    struct Case {
        const char* step;
        std::function<void(TClientDataSet&)> make;
        const char* after;  // the state the step leaves
    };
    const Case cases[] = {
        {"edit of a fetched row", [](TClientDataSet& ds) { Edit(ds, 1, 5); }, "[5*] 11* 2 8+ 3 | m:1>11 i:>8 m:0>5"},
        {"edit of a modified row", [](TClientDataSet& ds) { Edit(ds, 2, 12); }, "0 [12*] 2 8+ 3 | m:1>12 i:>8"},
        {"edit of an inserted row", [](TClientDataSet& ds) { Edit(ds, 4, 9); }, "0 11* 2 [9+] 3 | m:1>11 i:>9"},
        {"insertion", [](TClientDataSet& ds) { InsertAt(ds, 3, 7); }, "0 11* [7+] 2 8+ 3 | m:1>11 i:>8 i:>7"},
        {"deletion of a fetched row", [](TClientDataSet& ds) { DeleteAt(ds, 3); }, "0 11* [8+] 3 | m:1>11 i:>8 d:2"},
        {"deletion of a modified row", [](TClientDataSet& ds) { DeleteAt(ds, 2); }, "0 [2] 8+ 3 | d:1 i:>8"},
        {"deletion of an inserted row", [](TClientDataSet& ds) { DeleteAt(ds, 4); }, "0 11* 2 [3] | m:1>11"},
        {"deletion of the last row", [](TClientDataSet& ds) { DeleteAt(ds, 5); }, "0 11* 2 [8+] | m:1>11 i:>8 d:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        KeyTable t({0, 1, 2, 3});
        Edit(*t.ds, 2, 11);
        InsertAt(*t.ds, 4, 8);
        t.ds->First();
        const std::string before = Changes(*t.ds);
        const std::string rowsBefore = Render(*t.ds);
        c.make(*t.ds);
        EXPECT_EQ(State(*t.ds), c.after);
        ASSERT_TRUE(t.ds->CanUndo());
        EXPECT_FALSE(t.ds->CanRedo());
        ASSERT_TRUE(t.ds->UndoLastChange());
        EXPECT_EQ(Render(*t.ds), rowsBefore);
        EXPECT_EQ(Changes(*t.ds), before) << "the log's order too";
        EXPECT_TRUE(t.ds->CanRedo());
        ASSERT_TRUE(t.ds->RedoLastChange());
        EXPECT_EQ(State(*t.ds), c.after);
        EXPECT_FALSE(t.ds->CanRedo());
        // All the way back, and forward again.
        while (t.ds->UndoLastChange()) {
        }
        EXPECT_EQ(State(*t.ds), "0 [1] 2 3 | ");
        EXPECT_FALSE(t.ds->CanUndo());
        while (t.ds->RedoLastChange()) {
        }
        EXPECT_EQ(State(*t.ds), c.after);
    }
}

TEST(Journal, ARowChangedTwiceIsUndoneAStepAtATime) {
    KeyTable t({0, 1, 2});
    Edit(*t.ds, 2, 3);
    Edit(*t.ds, 2, 5);
    t.ds->First();
    EXPECT_EQ(State(*t.ds), "[0] 5* 2 | m:1>5");
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(State(*t.ds), "0 [3*] 2 | m:1>3") << "the previous values, not the fetched ones";
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(State(*t.ds), "0 [1] 2 | ") << "as fetched: no change left";
    EXPECT_FALSE(t.ds->UndoLastChange());
    ASSERT_TRUE(t.ds->RedoLastChange());
    ASSERT_TRUE(t.ds->RedoLastChange());
    EXPECT_EQ(State(*t.ds), "0 [5*] 2 | m:1>5");
    EXPECT_FALSE(t.ds->RedoLastChange());
}

// The sequence that lost an unrelated edit: edit 1 to 3, insert 8 before 2,
// delete the 8; undo brings the 8 back and leaves the edit alone.
TEST(Journal, AnInsertedRowDeletedIsBroughtBackAndOtherRowsKeepTheirChanges) {
    KeyTable t({0, 1, 2});
    Edit(*t.ds, 2, 3);
    InsertAt(*t.ds, 3, 8);
    DeleteAt(*t.ds, 3);
    EXPECT_EQ(State(*t.ds), "0 3* [2] | m:1>3");
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(State(*t.ds), "0 3* [8+] 2 | m:1>3 i:>8");
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(State(*t.ds), "0 3* [2] | m:1>3");
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(State(*t.ds), "0 [1] 2 | ");
    // Two deletions come back, newest first, each at its place.
    DeleteAt(*t.ds, 1);
    DeleteAt(*t.ds, 1);
    EXPECT_EQ(State(*t.ds), "[2] | d:0 d:1");
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(State(*t.ds), "[1] 2 | d:0");
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(State(*t.ds), "[0] 1 2 | ");
}

TEST(Journal, ANewChangeEndsWhatCouldBeRedone) {
    const std::vector<std::pair<const char*, std::function<void(TClientDataSet&)>>> changes = {
        {"an edit", [](TClientDataSet& ds) { Edit(ds, 1, 7); }},
        {"an insertion", [](TClientDataSet& ds) { InsertAt(ds, 1, 7); }},
        {"a deletion", [](TClientDataSet& ds) { DeleteAt(ds, 1); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        KeyTable t({0, 1, 2});
        Edit(*t.ds, 2, 3);
        Edit(*t.ds, 3, 4);
        ASSERT_TRUE(t.ds->UndoLastChange());
        ASSERT_TRUE(t.ds->CanRedo());
        change(*t.ds);
        EXPECT_FALSE(t.ds->CanRedo());
        EXPECT_FALSE(t.ds->RedoLastChange());
        ASSERT_TRUE(t.ds->UndoLastChange());  // the new change, then the edit of 1: the undone 2 stays undone
        ASSERT_TRUE(t.ds->UndoLastChange());
        EXPECT_EQ(State(*t.ds), "0 [1] 2 | ");
    }
}

// An edit in progress that changed something is the newest change: undo
// drops it alone. One that changed nothing is dropped, and the newest step
// undone. Redo ends an edit as a move does: posted, it is a new change.
TEST(Journal, AnEditInProgressIsTheNewestChange) {
    KeyTable t({0, 1, 2});
    Edit(*t.ds, 2, 3);
    t.ds->SetRecNo(1);
    t.ds->Edit();
    t.ds->Fields[0]->SetAsInteger(9);
    EXPECT_TRUE(t.ds->CanUndo());
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(t.ds->State(), dsBrowse);
    EXPECT_EQ(State(*t.ds), "[0] 3* 2 | m:1>3");
    t.ds->Append();  // nothing set
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(State(*t.ds), "0 [1] 2 | ") << "the insert dropped, and the edit of 1 undone";
    t.ds->Insert();
    t.ds->Fields[0]->SetAsInteger(6);
    EXPECT_FALSE(t.ds->CanRedo()) << "redo would post the insert, a new change";
    EXPECT_FALSE(t.ds->RedoLastChange());
    EXPECT_EQ(State(*t.ds), "0 [6+] 1 2 | i:>6");
    t.ds->Edit();  // nothing changed: redo has nothing, the undone step went with the post
    EXPECT_FALSE(t.ds->RedoLastChange());
}

// An apply ends the steps of the rows it accepted; the refused and the not
// reached stay undoable, each at its row, though accepted insertions and
// deletions moved the rows around them. Redo is empty after any apply.
TEST(Journal, AnApplyKeepsTheStepsOfTheChangesItLeftPending) {
    Served s({0, 1, 2, 3, 4});
    // Odd old keys are refused, as the program's rule does; insertions have none.
    s.provider->BeforeUpdateRecord = [](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind kind,
                                        bool& applied) {
        const Variant old = delta->Fields[0]->OldValue();
        if (kind == ukInsert || old.AsInteger() % 2 != 0) throw Exception("error");
        applied = true;
    };
    TClientDataSet& w = *s.working;
    Edit(w, 2, 11);        // refused (old key 1)
    InsertAt(w, 1, 7);     // refused: 7 0 11 2 3 4
    DeleteAt(w, 2);        // accepted (old key 0): 7 11 2 3 4
    Edit(w, 3, 20);        // accepted (old key 2): 7 11 20 3 4
    Edit(w, 2, 13);        // refused (old key 1): 7 13 20 3 4
    DeleteAt(w, 4);        // refused (old key 3): 7 13 20 4
    InsertAt(w, 4, 9);     // refused: 7 13 20 9 4
    DeleteAt(w, 1);        // the inserted 7 deleted: no change at all
    ASSERT_TRUE(w.UndoLastChange());   // and brought back, redone, brought back
    ASSERT_TRUE(w.RedoLastChange());
    ASSERT_TRUE(w.UndoLastChange());
    EXPECT_TRUE(w.CanRedo());
    EXPECT_EQ(State(w), "[7+] 13* 20* 9+ 4 | m:1>13 i:>7 d:0 m:2>20 d:3 i:>9");
    EXPECT_EQ(w.ApplyUpdates(-1), 4);
    EXPECT_FALSE(w.CanRedo()) << "an apply ends what could be redone";
    EXPECT_EQ(Changes(w), "m:1>13 i:>7 d:3 i:>9");
    // Newest first: the 9, the deletion of 3, the second edit of 1, the 7, the first edit.
    ASSERT_TRUE(w.UndoLastChange());
    EXPECT_EQ(State(w), "7+ 13* 20 [4] | m:1>13 i:>7 d:3");
    ASSERT_TRUE(w.UndoLastChange());
    EXPECT_EQ(State(w), "7+ 13* 20 [3] 4 | m:1>13 i:>7") << "a refused deletion undone after the apply";
    ASSERT_TRUE(w.UndoLastChange());
    EXPECT_EQ(State(w), "7+ [11*] 20 3 4 | m:1>11 i:>7");
    ASSERT_TRUE(w.UndoLastChange());
    EXPECT_EQ(State(w), "[11*] 20 3 4 | m:1>11");
    ASSERT_TRUE(w.UndoLastChange());
    EXPECT_EQ(State(w), "[1] 20 3 4 | ");
    EXPECT_FALSE(w.UndoLastChange()) << "the accepted changes are not undone";
    // And forward again, then applied: the same changes as the first time.
    while (w.RedoLastChange()) {
    }
    EXPECT_EQ(State(w), "7+ 13* 20 [9+] 4 | m:1>13 i:>7 d:3 i:>9");
}

// A user's usual session, edits and rows appended at the end: random edits
// of random rows (some rows more than once, appended ones too), applies
// whose hook refuses some keys (an insertion is judged by its new key), at
// error limits that may stop them early, then undo to the end, all against
// a plain model. Each apply leaves the steps of every row it did not
// accept, and only those: undone newest first, each puts its row back as it
// was before that step (an appended row goes), the cursor on it; the
// accepted rows keep their keys. Some rounds undo and redo a step first (an
// entry that holds no change stays in the log), some insert a row before
// others, some apply twice, so every way the plan goes is run.
TEST(Journal, AnApplyOfASessionKeepsTheStepsOfTheRowsItDidNotAccept) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Served s({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        // Keys that are multiples of 3 are refused: the old key, or an insertion's new one.
        s.provider->BeforeUpdateRecord = [](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind,
                                            bool& applied) {
            const std::optional<std::int32_t> old = delta->Fields[0]->OldInteger();
            if ((old ? *old : delta->Fields[0]->NewValue().AsInteger()) % 3 == 0) throw Exception("error");
            applied = true;
        };
        // The model: the rows in order (each with its key now, and as last
        // applied unless inserted since), the rows pending in log order, the
        // steps (row, key before, pending before, an insertion).
        struct Row {
            int id, key, base;
            bool inserted;
        };
        std::vector<Row> rows;
        for (int r = 0; r < 10; ++r) rows.push_back({r, r, r, false});
        std::vector<int> order;
        struct Step {
            int id, before;
            bool wasPending, insertion;
        };
        std::vector<Step> steps;
        const auto at = [&](int id) {
            return static_cast<int>(std::find_if(rows.begin(), rows.end(), [id](const Row& r) { return r.id == id; }) -
                                    rows.begin());
        };
        const auto pending = [&](int id) { return std::find(order.begin(), order.end(), id) != order.end(); };
        int next = 100, ids = 10;
        const auto edit = [&](int pos) {
            Row& r = rows[static_cast<std::size_t>(pos)];
            steps.push_back({r.id, r.key, pending(r.id), false});
            if (!pending(r.id)) order.push_back(r.id);
            r.key = next++;
            Edit(*s.working, pos + 1, r.key);
        };
        const auto insert = [&](int pos) {  // before the row at pos; at the end when pos is the count
            rows.insert(rows.begin() + pos, Row{ids, next, 0, true});
            steps.push_back({ids, 0, false, true});
            order.push_back(ids++);
            if (pos == s.working->RecordCount()) {
                s.working->Append();
                s.working->Fields[0]->SetAsInteger(next++);
                s.working->Post();
            } else {
                InsertAt(*s.working, pos + 1, next++);
            }
        };
        const auto apply = [&](int limit) {
            int errors = 0;
            for (const int id : std::vector<int>(order)) {
                Row& r = rows[static_cast<std::size_t>(at(id))];
                if ((r.inserted ? r.key : r.base) % 3 == 0) {
                    ++errors;
                } else {
                    r.base = r.key;
                    r.inserted = false;
                    order.erase(std::find(order.begin(), order.end(), id));
                    std::erase_if(steps, [id](const Step& st) { return st.id == id; });
                }
                if (limit != -1 && errors > limit) break;
            }
            EXPECT_EQ(s.working->ApplyUpdates(limit), errors);
        };
        const auto shown = [&] {
            std::string out;
            for (const Row& r : rows) out += (out.empty() ? "" : " ") + std::to_string(r.key);
            return out;
        };
        const int changes = 1 + static_cast<int>(rng() % 14);
        for (int e = 0; e < changes; ++e) {
            if (rng() % 4 == 0) insert(static_cast<int>(rows.size()));
            else edit(static_cast<int>(rng() % rows.size()));
        }
        if (round % 5 == 4) insert(1);  // before other rows: the steps are replayed
        if (round % 2 == 1) {
            ASSERT_TRUE(s.working->UndoLastChange());
            ASSERT_TRUE(s.working->RedoLastChange());
        }
        const int limits[] = {-1, 0, 1, -5};
        if (round % 4 == 3) {
            apply(0);
            edit(static_cast<int>(rng() % rows.size()));
        }
        apply(limits[rng() % 4]);
        ASSERT_EQ(Keys(*s.working), shown());
        EXPECT_EQ(s.working->ChangeCount(), static_cast<int>(order.size()));
        while (!steps.empty()) {
            const Step st = steps.back();
            steps.pop_back();
            const int pos = at(st.id);
            if (st.insertion) rows.erase(rows.begin() + pos);
            else rows[static_cast<std::size_t>(pos)].key = st.before;
            ASSERT_TRUE(s.working->UndoLastChange()) << steps.size() + 1 << " steps left";
            ASSERT_EQ(Keys(*s.working), shown());
            const int count = static_cast<int>(rows.size());
            EXPECT_EQ(s.working->RecNo(), st.insertion ? std::min(pos + 1, count) : pos + 1);
            if (!st.wasPending) order.erase(std::find(order.begin(), order.end(), st.id));
            EXPECT_EQ(s.working->ChangeCount(), static_cast<int>(order.size()));
        }
        EXPECT_FALSE(s.working->UndoLastChange()) << "no step of an accepted row is left";
        EXPECT_EQ(s.working->ChangeCount(), 0);
    }
}

// After an apply that accepted everything, or a cancel, there is nothing to
// undo or redo; a refresh or a new fetch starts an empty journal too.
TEST(Journal, ApplyCancelAndRefreshEndTheSteps) {
    const std::vector<std::pair<const char*, std::function<void(Served&)>>> ends = {
        {"an apply of everything", [](Served& s) { s.working->ApplyUpdates(-1); }},
        {"a cancel", [](Served& s) { s.working->CancelUpdates(); }},
        {"an apply, then a refresh", [](Served& s) {
             s.working->ApplyUpdates(-1);
             s.working->Refresh();
         }},
        {"a close and open", [](Served& s) {
             s.working->Close();
             s.working->Open();
         }},
        {"RevertRecord", [](Served& s) { s.working->RevertRecord(); }},
    };
    for (const auto& [what, end] : ends) {
        SCOPED_TRACE(what);
        Served s({0, 1, 2});
        Edit(*s.working, 1, 4);
        InsertAt(*s.working, 2, 6);
        Edit(*s.working, 3, 8);
        ASSERT_TRUE(s.working->UndoLastChange());
        end(s);
        EXPECT_FALSE(s.working->CanUndo());
        EXPECT_FALSE(s.working->CanRedo());
        EXPECT_FALSE(s.working->UndoLastChange());
        EXPECT_FALSE(s.working->RedoLastChange());
    }
}

// Records of several columns: each step's record holds every cell, nulls
// included, in the undo list and in the redo list.
TEST(Journal, StepsOfATableOfSeveralColumnsKeepEveryCell) {
    TComponent owner(nullptr);
    auto* ds = new TClientDataSet(&owner);
    for (const char* name : {"A", "B", "C"}) {
        auto* f = new TIntegerField(&owner);
        f->SetFieldName(name);
        f->SetDataSet(ds);
    }
    ds->CreateDataSet();
    const auto row = [&] {
        std::string out;
        for (int c = 0; c < 3; ++c) out += (c ? "," : "") + Show(ds->Fields[c]->Value());
        return out;
    };
    ds->Append();
    ds->Fields[0]->SetAsInteger(1);
    ds->Fields[2]->SetAsInteger(3);
    ds->Post();
    ds->Edit();
    ds->Fields[0]->Clear();
    ds->Fields[1]->SetAsInteger(20);
    ds->Post();
    ds->Edit();
    ds->Fields[2]->SetAsInteger(30);
    ds->Post();
    EXPECT_EQ(row(), "null,20,30");
    ASSERT_TRUE(ds->UndoLastChange());
    EXPECT_EQ(row(), "null,20,3");
    ASSERT_TRUE(ds->UndoLastChange());
    EXPECT_EQ(row(), "1,null,3");
    ASSERT_TRUE(ds->UndoLastChange());
    EXPECT_EQ(ds->RecordCount(), 0);
    for (const char* want : {"1,null,3", "null,20,3", "null,20,30"}) {
        ASSERT_TRUE(ds->RedoLastChange());
        EXPECT_EQ(row(), want);
    }
    ds->Delete();
    EXPECT_EQ(ds->RecordCount(), 0);
    ASSERT_TRUE(ds->UndoLastChange());
    EXPECT_EQ(row(), "null,20,30") << "an inserted row deleted, back with every cell";
    ASSERT_TRUE(ds->RedoLastChange());
    EXPECT_EQ(ds->RecordCount(), 0);
}

// Undo and redo are changes: refused while the dataset notifies its
// controls or applies its updates, and on a closed or read-only dataset.
TEST(Journal, UndoAndRedoAreRefusedWhereChangesAre) {
    KeyTable t({0, 1});
    Edit(*t.ds, 1, 5);
    TComponent owner(nullptr);
    auto* src = new TDataSource(&owner);
    src->SetDataSet(t.ds);
    std::string said;
    struct Listener : TDataLink {
        std::function<void()> on;
        void DataEvent(TDataEvent e, const TDataEventInfo&) override {
            if (e == TDataEvent::deRowChanged && on) on();
        }
    } link;
    link.on = [&] {
        said = Raised([&] { t.ds->UndoLastChange(); }) + "; " + Raised([&] { t.ds->RedoLastChange(); });
    };
    link.SetDataSource(src);
    ASSERT_TRUE(t.ds->UndoLastChange());
    EXPECT_EQ(said, "Cannot change a dataset while it is notifying its controls; "
                    "Cannot change a dataset while it is notifying its controls");
    link.SetDataSource(nullptr);
    t.ds->Close();
    EXPECT_EQ(Raised([&] { t.ds->UndoLastChange(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_FALSE(t.ds->CanUndo());
}

// ---- the replay ----

// A plain table of row ids with hidden flags, played step by step: the
// reference the replay's rows and positions are checked against.
struct PlainRows {
    struct Row {
        int id;
        bool visible;
    };
    std::vector<Row> rows;
    int next = 0;
    explicit PlainRows(int n) {
        for (; next < n; ++next) rows.push_back({next, true});
    }
    std::size_t IndexOfVisible(std::uint32_t pos) const {
        std::uint32_t seen = 0;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].visible && seen++ == pos) return i;
        return rows.size();
    }
    std::uint32_t Visible() const {
        return static_cast<std::uint32_t>(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.visible; }));
    }
    std::uint32_t PosOf(int id) const {
        std::uint32_t seen = 0;
        for (const Row& r : rows) {
            if (r.id == id) return seen;
            seen += r.visible;
        }
        return ~0u;
    }
};

// Random steps on a plain table: the replay names the same row for two
// steps exactly when they are about the same row, and says where each row
// is; the rebase of a random choice of rows gives positions that, undone
// newest first on the table as it is, take back exactly the kept steps.
TEST(Journal, TheReplayFollowsRowsAsAPlainTableDoes) {
    using db_journal::TStep;
    using db_journal::TStepKind;
    std::mt19937 rng(7);
    // Short journals over small tables, then a few long ones at random
    // places, then long ones whose steps go up the table, stay at one place
    // or come down it: each grows the replay's tree along one side, where a
    // fault in keeping it balanced and counted would show.
    for (int round = 0; round < 312; ++round) {
        SCOPED_TRACE(round);
        const bool longOne = round >= 300;
        const int pattern = round >= 306 ? (round - 306) % 3 : -1;
        PlainRows table(static_cast<int>(rng() % (longOne ? 3000 : 6)));
        db_journal::TStepList steps;
        steps.Reset(1);
        std::vector<int> rowOf;  // the id each step is about
        std::vector<std::vector<PlainRows::Row>> before;  // the table just before each step
        const int n = longOne ? 2500 : 1 + static_cast<int>(rng() % 12);
        for (int s = 0; s < n; ++s) {
            before.push_back(table.rows);
            const std::uint32_t visible = table.Visible();
            // Every tenth journal edits only, which the replay follows without moving rows.
            const unsigned what = visible == 0 ? 1 : round % 10 == 9 ? 0 : rng() % 3;
            const std::uint32_t place = pattern == 0   ? static_cast<std::uint32_t>(s)
                                        : pattern == 1 ? 5u
                                        : pattern == 2 ? static_cast<std::uint32_t>(n - s)
                                                       : static_cast<std::uint32_t>(rng());
            if (what == 1) {
                const std::uint32_t pos = place % (visible + 1);
                // Before the pos-th visible row, after the hidden ones before it.
                const std::size_t at = table.IndexOfVisible(pos);
                table.rows.insert(table.rows.begin() + static_cast<std::ptrdiff_t>(at), {table.next, true});
                rowOf.push_back(table.next++);
                steps.Push(TStep{TStepKind::Insert, {}, pos, 0}, nullptr, nullptr);
            } else {
                const std::uint32_t pos = place % visible;
                PlainRows::Row& r = table.rows[table.IndexOfVisible(pos)];
                rowOf.push_back(r.id);
                if (what == 2) r.visible = false;
                steps.Push(TStep{what == 2 ? TStepKind::Delete : TStepKind::Edit, {}, pos, 0}, nullptr, nullptr);
            }
        }
        const db_journal::TRowFate fate = db_journal::TraceRows(steps);
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b)
                if ((fate.Row[a] == fate.Row[b]) != (rowOf[a] == rowOf[b])) {
                    ADD_FAILURE() << "steps " << a << " and " << b
                                  << " are about the same row in one and not the other";
                    return;
                }
            const int id = rowOf[a];
            const auto it = std::find_if(table.rows.begin(), table.rows.end(), [&](auto& r) { return r.id == id; });
            EXPECT_EQ(fate.Visible[fate.Row[a]], it->visible);
            EXPECT_EQ(fate.PosNow[fate.Row[a]], table.PosOf(id));
        }
        // Keep a random choice of rows; the others' changes stay as they are.
        std::vector<bool> keepRow(fate.Visible.size());
        for (std::size_t r = 0; r < keepRow.size(); ++r) keepRow[r] = rng() % 2;
        db_journal::TStepList kept = steps;
        db_journal::Rebase(kept, fate, keepRow);
        // Undo the kept steps on the plain table, newest first, by the rebased positions.
        std::vector<int> keptIds;
        for (int s = 0; s < n; ++s)
            if (keepRow[fate.Row[s]]) keptIds.push_back(s);
        ASSERT_EQ(kept.Size(), keptIds.size());
        for (std::size_t k = kept.Size(); k-- > 0;) {
            const TStep step = kept.At(k);
            const int id = rowOf[static_cast<std::size_t>(keptIds[k])];
            EXPECT_EQ(step.Kind, steps.At(static_cast<std::size_t>(keptIds[k])).Kind);
            EXPECT_EQ(step.Pos, table.PosOf(id)) << "kept step " << k;
            auto it = std::find_if(table.rows.begin(), table.rows.end(), [&](auto& r) { return r.id == id; });
            if (step.Kind == TStepKind::Insert) it->visible = false;
            if (step.Kind == TStepKind::Delete) it->visible = true;
        }
    }
}

}  // namespace
