// TDataSet: states, the record buffer, the cursor, and the errors of each
// operation, which must leave table, cursor and state as they were.
#include "db/DataSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestTables.h"
#include "db/DataSource.h"

namespace {

// The second Append finds the new row unwritten and drops it, so only the row given 5 is stored.
// The third Append posts 5 before it opens another row, and Cancel drops just that last one.
TEST(DataSet, AppendStoresARowThatWasSetAndDropsAnEmptyOne) {
    KeyTable t({0, 1});
    t.ds->Append();  // nothing set: dropped by the next Append
    t.ds->Append();
    t.ds->Fields[0]->SetAsInteger(5);
    // A row still being inserted already shows, with its plus sign, before any Post.
    EXPECT_EQ(Render(*t.ds), "0 1 5+");
    t.ds->Append();  // stores 5
    EXPECT_EQ(t.ds->State(), dsInsert);
    t.ds->Cancel();
    EXPECT_EQ(Render(*t.ds), "0 1 5+");
    EXPECT_EQ(t.ds->ChangeCount(), 1);
    // Record numbers count from 1: after the Cancel the cursor is back on the row holding 5, the
    // third.
    EXPECT_EQ(t.ds->RecNo(), 3);
}

TEST(DataSet, InsertGoesBeforeTheCurrentRowAndCancelReturnsToIt) {
    KeyTable t({0, 1, 2});
    t.ds->SetRecNo(2);
    t.ds->Insert();
    EXPECT_EQ(Render(*t.ds), "0 null+ 1 2");
    // Display rows count from 0 and record numbers from 1. The new row takes display row 1 and
    // pushes key 1 down to display row 2.
    EXPECT_EQ(TView(*t.ds).DisplayActiveRecord(), 1);
    t.ds->Cancel();
    EXPECT_EQ(Render(*t.ds), "0 1 2");
    EXPECT_EQ(t.ds->RecNo(), 2);
    t.ds->Insert();
    t.ds->Fields[0]->SetAsInteger(9);
    t.ds->Post();
    EXPECT_EQ(Render(*t.ds), "0 9+ 1 2");
    // Post leaves the cursor on the new row, which took number 2 from key 1.
    EXPECT_EQ(t.ds->RecNo(), 2);
}

TEST(DataSet, PostOfARequiredNullFailsAndKeepsTheEdit) {
    KeyTable t({0, 1});
    t.ds->Append();
    // An explicit Post does not drop an unwritten new row as Append does: it tries to store it,
    // and the required key is still null.
    EXPECT_EQ(Raised([&] { t.ds->Post(); }), "Field 'Key' must have a value");
    EXPECT_EQ(t.ds->State(), dsInsert);
    t.ds->Fields[0]->SetAsInteger(3);
    t.ds->Post();
    t.ds->First();
    t.ds->Edit();
    // Clear counts as a write, so the Next below has something to post and meets the same check.
    t.ds->Fields[0]->Clear();
    EXPECT_EQ(Raised([&] { t.ds->Next(); }), "Field 'Key' must have a value");
    EXPECT_EQ(t.ds->State(), dsEdit);
    // The failed post stops the move as well: the cursor stays on the row that has to be
    // corrected.
    EXPECT_EQ(t.ds->RecNo(), 1);
    t.ds->Cancel();
    EXPECT_EQ(Render(*t.ds), "0 1 3+");
}

TEST(DataSet, EditWithoutAChangeLeavesNoPendingChange) {
    KeyTable t({0, 1});
    t.ds->Edit();
    t.ds->Post();
    t.ds->Edit();
    // Next ends the unwritten edit without logging it, then moves to key 1. The write below
    // therefore stores 1 over 1, and is still marked as modified.
    t.ds->Next();
    EXPECT_EQ(t.ds->ChangeCount(), 0);
    t.ds->Edit();
    t.ds->Fields[0]->SetAsInteger(1);  // written, even if equal: a change
    t.ds->Post();
    EXPECT_EQ(Render(*t.ds), "0 1*");
}

TEST(DataSet, CursorMovesAndReportsItsEnds) {
    KeyTable t({0, 1, 2});
    std::string trail;
    // Each mark adds the record number, then B if Bof is set and E if Eof is set, so the trail
    // shows position and flags together.
    auto mark = [&] {
        trail += std::to_string(t.ds->RecNo()) + (t.ds->Bof() ? "B" : "") + (t.ds->Eof() ? "E" : "") + " ";
    };
    t.ds->First(); mark();
    t.ds->Prior(); mark();
    t.ds->Next(); mark();
    // Last sets Eof at once, whereas reaching the last row by Next does not, as the loop at the
    // end of this test relies on.
    t.ds->Last(); mark();
    t.ds->Next(); mark();
    // Only two rows lie above row 3, so a move by -5 stops at the first, returns the distance
    // really moved, -2, and sets Bof.
    EXPECT_EQ(t.ds->MoveBy(-5), -2); mark();
    // A number beyond the end is cut to the last row, 3, but sets no Eof: the trail ends in a bare
    // 3.
    t.ds->SetRecNo(99); mark();
    EXPECT_EQ(trail, "1B 1B 2 3E 3E 1B 3 ");
    int seen = 0;
    // Eof must stay false when Next arrives at row 3 and turn true only when a further Next finds
    // no row. Were it set on arrival, the loop would count 2.
    for (t.ds->First(); !t.ds->Eof(); t.ds->Next()) ++seen;
    EXPECT_EQ(seen, 3);
}

TEST(DataSet, DeleteMovesToTheNextRowAndInInsertStateDropsTheNewRow) {
    KeyTable t({0, 1, 2});
    t.ds->SetRecNo(2);
    t.ds->Delete();
    EXPECT_EQ(Render(*t.ds), "0 2");
    EXPECT_EQ(t.ds->Fields[0]->AsInteger(), 2);
    t.ds->Delete();
    EXPECT_EQ(t.ds->Fields[0]->AsInteger(), 0) << "the last row deleted: the cursor goes up";
    // The row with 7 was never posted, so deleting it only drops the insert and leaves nothing in
    // the change log.
    t.ds->Append();
    t.ds->Fields[0]->SetAsInteger(7);
    t.ds->Delete();
    EXPECT_EQ(Render(*t.ds), "0");
    t.ds->Delete();
    EXPECT_EQ(Raised([&] { t.ds->Delete(); }), "Cannot perform this operation on an empty dataset");
    // The three changes are the deletions of keys 1, 2 and 0. The dropped row 7 adds none, nor
    // does the Delete that failed.
    EXPECT_EQ(t.ds->ChangeCount(), 3);
}

TEST(DataSet, ErrorsLeaveEverythingAsItWas) {
    KeyTable t({0, 1, 2});
    EXPECT_EQ(Raised([&] { t.ds->Fields[0]->SetAsInteger(5); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(Raised([&] { t.ds->Post(); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(Raised([&] { t.ds->Fields[1]; }), "List index out of bounds (1)");
    t.ds->Edit();
    EXPECT_EQ(Raised([&] { t.ds->Fields[0]->SetAsString("abc"); }), "'abc' is not a valid integer value");
    // The text is all digits but exceeds the 32-bit range, and is refused with the same words as
    // text that is no number.
    EXPECT_EQ(Raised([&] { t.ds->Fields[0]->SetAsString("99999999999"); }), "'99999999999' is not a valid integer value");
    // A refused conversion must not count as a write; otherwise a later Post would log a change
    // that never took place.
    EXPECT_FALSE(t.ds->Modified());
    t.ds->Cancel();
    EXPECT_EQ(Render(*t.ds), "0 1 2");
    EXPECT_EQ(t.ds->ChangeCount(), 0);

    t.ds->Close();
    const std::string closed = "Cannot perform this operation on a closed dataset";
    // The name in each pair is only printed when a check fails, to tell which operation broke the
    // rule.
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"First", [&] { t.ds->First(); }},       {"Next", [&] { t.ds->Next(); }},
        {"Append", [&] { t.ds->Append(); }},     {"Insert", [&] { t.ds->Insert(); }},
        {"Edit", [&] { t.ds->Edit(); }},         {"Post", [&] { t.ds->Post(); }},
        {"Delete", [&] { t.ds->Delete(); }},     {"RecordCount", [&] { t.ds->RecordCount(); }},
        {"Value", [&] { t.key->Value(); }},      {"Data", [&] { t.ds->Data(); }},
        {"ApplyUpdates", [&] { t.ds->ApplyUpdates(-1); }}, {"CancelUpdates", [&] { t.ds->CancelUpdates(); }},
        {"EmptyDataSet", [&] { t.ds->EmptyDataSet(); }},   {"Refresh", [&] { t.ds->Refresh(); }},
    };
    for (const auto& [name, op] : ops) EXPECT_EQ(Raised(op), closed) << name;
    EXPECT_FALSE(t.ds->Active());
    // ChangeCount answers 0 on a closed dataset, while RecordCount, in the list above, raises.
    EXPECT_EQ(t.ds->ChangeCount(), 0);
}

TEST(DataSet, MovingToADisplayRowEndsTheInsertFirst) {
    KeyTable t({0, 1, 2});
    t.ds->SetRecNo(2);
    t.ds->Insert();  // shows as: 0 null+ 1 2
    TView view(*t.ds);
    // The row number is meant as shown at the time of the call. Dropping the blank row above moves
    // key 2 from display row 3 to 2, so the target has to move with it; taken literally, 3 would
    // lie past the end.
    view.SetDisplayActiveRecord(3);  // the row showing 2; the empty new row is dropped
    EXPECT_EQ(Render(*t.ds), "0 1 2");
    EXPECT_EQ(t.ds->Fields[0]->AsInteger(), 2);
    t.ds->Insert();
    t.ds->Fields[0]->SetAsInteger(9);  // shows as: 0 1 9+ 2
    // Here the new row is kept, so nothing shifts and display row 3 still holds key 2.
    view.SetDisplayActiveRecord(3);   // the new row is posted and stays where it showed
    EXPECT_EQ(Render(*t.ds), "0 1 9+ 2");
    EXPECT_EQ(t.ds->Fields[0]->AsInteger(), 2);
}

// Records the events a control would see, as "scroll state field:Key
// insert@3 ...": the kind, with the rows it names.
class Recorder : public TDataLink {
public:
    // The kinds received so far, separated by single spaces, in the order of arrival; tests clear
    // it to leave out the events of their own setup.
    std::string events;

protected:
    void DataEvent(TDataEvent e, const TDataEventInfo& info) override {
        // Indexed by the event's numeric value, so the order here must follow that of TDataEvent.
        // A kind added to the enum needs its name at the same place.
        static const char* const names[] = {"field", "insert", "remove", "row", "all", "scroll", "layout", "state"};
        std::string text = names[static_cast<int>(e)];
        if (e == TDataEvent::deFieldChange && info.Field) text += ":" + info.Field->FieldName();
        if (e == TDataEvent::deRowsInserted || e == TDataEvent::deRowsRemoved)
            text += "@" + std::to_string(info.Row) + "x" + std::to_string(info.Count);
        // A negative row means that the event names none and prints as the bare kind. This is what
        // sets "state" apart from "state@1" in the expected texts.
        if ((e == TDataEvent::deRowChanged || e == TDataEvent::deUpdateState) && info.Row >= 0)
            text += "@" + std::to_string(info.Row);
        events += (events.empty() ? "" : " ") + text;
    }
};

TEST(DataSet, ControlsAreToldWhichRowsChanged) {
    // Each step on a fresh table of 0 1 2 with the cursor on row 2 (key 1),
    // and the events it sends; rows are display rows.
    struct Case {
        const char* what;
        std::function<void(TClientDataSet&)> act;
        const char* events;
    };
    const Case cases[] = {
        {"move", [](TClientDataSet& ds) { ds.Next(); }, "scroll"},
        {"edit and post", [](TClientDataSet& ds) {
             ds.Edit();
             ds.Fields[0]->SetAsInteger(7);
             ds.Post();
         }, "state field:Key state@1"},
        {"edit, nothing written, post", [](TClientDataSet& ds) {
             // Nothing was written, so the closing state event names no row, unlike the post of a
             // real change.
             ds.Edit();
             ds.Post();
         }, "state state"},
        {"edit cancelled", [](TClientDataSet& ds) {
             // The cancelled write was already shown, so the closing event names display row 1,
             // whose old value has to be drawn again.
             ds.Edit();
             ds.Fields[0]->SetAsInteger(7);
             ds.Cancel();
         }, "state field:Key state@1"},
        {"insert and post", [](TClientDataSet& ds) {
             // The row is announced as soon as Insert opens it, and the Post only names it again:
             // no second insert event follows.
             ds.Insert();
             ds.Fields[0]->SetAsInteger(7);
             ds.Post();
         }, "insert@1x1 state field:Key state@1"},
        {"append cancelled", [](TClientDataSet& ds) {
             // The new row shows after the three others, at display row 3. Cancel takes it away
             // before it reports the change of state.
             ds.Append();
             ds.Cancel();
         }, "insert@3x1 state remove@3x1 state"},
        {"delete", [](TClientDataSet& ds) { ds.Delete(); }, "remove@1x1"},
        {"delete undone", [](TClientDataSet& ds) {
             // The undo brings the row back to the display row it was removed from.
             ds.Delete();
             ds.RevertRecord();
         }, "remove@1x1 insert@1x1"},
        {"edit undone", [](TClientDataSet& ds) {
             // Undoing a posted edit changes one row's values but neither the state nor the number
             // of rows, so it adds a single row event.
             ds.Edit();
             ds.Fields[0]->SetAsInteger(7);
             ds.Post();
             ds.RevertRecord();
         }, "state field:Key state@1 row@1"},
        {"cancel of every change", [](TClientDataSet& ds) { ds.CancelUpdates(); }, "all"},
        {"emptied", [](TClientDataSet& ds) { ds.EmptyDataSet(); }, "all"},
        {"closed", [](TClientDataSet& ds) { ds.Close(); }, "state layout all"},
    };
    for (const Case& c : cases) {
        KeyTable t({0, 1, 2});
        auto* source = new TDataSource(&t.owner);
        source->SetDataSet(t.ds);
        t.ds->SetRecNo(2);
        // Declared after the table, so it is destroyed first and detaches while the data source
        // still exists.
        Recorder link;
        link.SetDataSource(source);
        // Attaching the link sends a layout event of its own, which is not part of the case.
        link.events.clear();
        c.act(*t.ds);
        EXPECT_EQ(link.events, c.events) << c.what;
    }
}

TEST(DataSet, DisabledControlsHearOnceWhenEnabledAgainAndOnlyIfSomethingHappened) {
    KeyTable t({0, 1, 2});
    auto* source = new TDataSource(&t.owner);
    source->SetDataSet(t.ds);
    struct Editor : Recorder {
        int asked = 0;
        void Commit() { ++asked; }
    } link;
    link.SetDataSource(source);
    link.BeginEditing([&link] { link.Commit(); });
    link.events.clear();
    t.ds->DisableControls();
    // Calls nest: after two disables the first enable leaves one outstanding, and the controls
    // stay silent until the second.
    t.ds->DisableControls();
    t.ds->EnableControls();
    EXPECT_TRUE(t.ds->ControlsDisabled());
    t.ds->Edit();
    t.ds->Fields[0]->SetAsInteger(9);
    t.ds->Post();
    t.ds->Next();
    EXPECT_EQ(link.events, "");
    // Only the Post asks. The Next after it finds the dataset browsing, with nothing to collect,
    // so the count stays at 1.
    EXPECT_EQ(link.asked, 1) << "the editing control is still asked for its text";
    t.ds->EnableControls();
    EXPECT_FALSE(t.ds->ControlsDisabled());
    // Everything missed in the meantime, from the edit to the move, comes as one "all".
    EXPECT_EQ(link.events, "all");
    link.events.clear();
    t.ds->DisableControls();
    t.ds->EnableControls();
    EXPECT_EQ(link.events, "") << "nothing happened";
}

TEST(DataSet, ALinkIsLeftWithoutItsDataSetWhenTheDataSetGoes) {
    KeyTable t({0, 1});
    auto* source = new TDataSource(&t.owner);
    source->SetDataSet(t.ds);
    Recorder link;
    link.SetDataSource(source);
    link.events.clear();
    delete t.ds;
    EXPECT_EQ(link.DataSet(), nullptr);
    // The first three events are those of an ordinary Close. The last layout event comes from the
    // data source when it clears its pointer to the dataset.
    EXPECT_EQ(link.events, "state layout all layout") << "closed, then the data source lets go";
    EXPECT_EQ(link.DisplayRecordCount(), 0);
}

TEST(DataSet, AControlWritesItsPendingTextOnPost) {
    KeyTable t({0});
    auto* source = new TDataSource(&t.owner);
    source->SetDataSet(t.ds);
    struct Editor : TDataLink {
        std::string text;
        void DataEvent(TDataEvent, const TDataEventInfo&) override {}
        void Commit() {
            if (!text.empty()) DataSet()->Fields[0]->SetAsString(text);
        }
    } editor;
    editor.SetDataSource(source);
    editor.BeginEditing([&editor] { editor.Commit(); });
    t.ds->Edit();
    editor.text = "x";
    // Post runs the commit, whose conversion error passes through to the caller before anything is
    // stored, so the dataset stays in edit state with its commit still registered.
    EXPECT_EQ(Raised([&] { t.ds->Post(); }), "'x' is not a valid integer value");
    EXPECT_EQ(t.ds->State(), dsEdit);
    editor.text = "8";
    // Until the commit writes 8 the edit is unmodified. The commit must therefore run before the
    // dataset decides whether there is anything to store, or this edit would be dropped.
    t.ds->CheckBrowseMode();
    EXPECT_EQ(Render(*t.ds), "8*");
}

// A post calls the commit registered when the editor opened, until the
// editor closes; a commit that closes its editor while it runs (dropping
// the link's own copy of it) runs to its end, and is called no more.
TEST(DataSet, APostCallsTheCommitRegisteredUntilTheEditorCloses) {
    KeyTable t({0});
    auto* source = new TDataSource(&t.owner);
    source->SetDataSet(t.ds);
    struct Editor : TDataLink {
        void DataEvent(TDataEvent, const TDataEventInfo&) override {}
    } editor;
    editor.SetDataSource(source);
    int calls = 0;
    const std::string text = "5";
    editor.BeginEditing([&editor, &calls, text] {
        ++calls;
        editor.EndEditing();
        editor.DataSet()->Fields[0]->SetAsString(text);  // the commit's own copy, after its link let go of it
    });
    EXPECT_TRUE(editor.Editing());
    t.ds->Edit();
    t.ds->Post();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(editor.Editing());
    EXPECT_EQ(Render(*t.ds), "5*");
    // With no commit left, this edit writes nothing and its Post passes without a call.
    t.ds->Edit();
    t.ds->Post();
    EXPECT_EQ(calls, 1) << "its editor closed";
}

// One control edits a dataset at a time: the last to open its editor is
// the one asked for its text; one that goes, or whose dataset goes, is
// asked nothing and holds nothing.
TEST(DataSet, OnlyTheEditingLinkIsAskedForItsText) {
    struct Editor : TDataLink {
        std::string name, *asked = nullptr;
        void DataEvent(TDataEvent, const TDataEventInfo&) override {}
        void Commit() { *asked += name; }
    };
    // On the heap, so that it can be deleted below while the links a and b still live.
    auto* t = new KeyTable({0});
    auto* source = new TDataSource(&t->owner);
    source->SetDataSet(t->ds);
    std::string asked;
    Editor a, b;
    a.name = "a", b.name = "b", a.asked = b.asked = &asked;
    a.SetDataSource(source);
    b.SetDataSource(source);
    t->ds->Edit();
    t->ds->Post();
    EXPECT_EQ(asked, "") << "no editor open";
    a.BeginEditing([&a] { a.Commit(); });
    b.BeginEditing([&b] { b.Commit(); });
    EXPECT_FALSE(a.Editing()) << "b took over";
    t->ds->Edit();
    t->ds->Post();
    EXPECT_EQ(asked, "b");
    {
        // c takes the editing place from b. When c goes, the place is left empty rather than given
        // back, so the log still reads "b" after the next Post.
        Editor c;
        c.name = "c", c.asked = &asked;
        c.SetDataSource(source);
        c.BeginEditing([&c] { c.Commit(); });
    }  // c goes while it edits
    t->ds->Edit();
    t->ds->Post();
    EXPECT_EQ(asked, "b") << "nobody edits now";
    a.BeginEditing([&a] { a.Commit(); });
    delete t;  // the dataset goes while a edits
    EXPECT_FALSE(a.Editing());
    EXPECT_EQ(a.DataSet(), nullptr);
}

// A refusal is one scoped guard: while it is held, every change and the
// destruction raise its words (the innermost's, when they nest); once it
// ends, the dataset changes again, with no count for a subclass to keep.
TEST(DataSet, ARefusalHoldsForItsScopeAndTheInnermostSpeaks) {
    // The using-declarations take over the base's constructors and make the guard's type public
    // here, so that the test can name it.
    struct Refusing : TClientDataSet {
        using TClientDataSet::TClientDataSet;
        using TDataSet::TRefusal;
    };
    TComponent owner(nullptr);
    auto* key = new TIntegerField(&owner);
    key->SetFieldName("Key");
    auto* ds = new Refusing(&owner);
    key->SetDataSet(ds);
    ds->CreateDataSet();
    // One string gathers the words of a change, a close and a destruction. The dataset is used
    // again afterwards, so a refused delete must leave it whole.
    const auto tries = [&] {
        return Raised([&] { ds->Append(); }) + "; " + Raised([&] { ds->Close(); }) + "; " + DeleteCaught(ds);
    };
    {
        // The guard needs a name: an unnamed temporary would end with its own statement and refuse
        // nothing after it.
        const Refusing::TRefusal outer(*ds, "outer change", "outer destroy");
        EXPECT_EQ(tries(), "outer change; outer change; outer destroy");
        {
            const Refusing::TRefusal inner(*ds, "inner change", "inner destroy");
            EXPECT_EQ(tries(), "inner change; inner change; inner destroy");
        }
        EXPECT_EQ(tries(), "outer change; outer change; outer destroy");
    }
    ds->Append();
    ds->Fields[0]->SetAsInteger(4);
    ds->Post();
    EXPECT_EQ(Render(*ds), "4+");
}

}  // namespace
