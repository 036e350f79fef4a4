// What an apply leaves on the changes it did not accept (refused with a
// message, or not reached because of the error limit), how long that
// stays, and RevertRecord, which puts one row back on its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestTables.h"
#include "db/ClientDataSet.h"
#include "db/DataSetProvider.h"
#include "Delta.h"

namespace {

// Rows as Render shows them, each change the last apply left undone with
// its verdict: "[message]" refused, "[-]" not reached.
std::string Verdicts(TDataSet& ds) { return ds.Active() ? Rows(ds, true, true) : "(closed)"; }

// The same, read through the current-row interface a program's own
// reconcile would use, moving the cursor from the first row to the last.
std::string VerdictsByCursor(TClientDataSet& ds) {
    std::string out;
    const int keep = ds.RecNo();
    for (int r = 1; r <= ds.RecordCount(); ++r) {
        ds.SetRecNo(r);
        if (!out.empty()) out += ' ';
        out += ds.Fields[0]->Value().ToString();
        if (ds.UpdateStatus() == usModified) out += '*';
        if (ds.UpdateStatus() == usInserted) out += '+';
        switch (ds.ApplyStatus()) {
            case asRefused: out += "[" + ds.ApplyError() + "]"; break;
            case asNotReached: out += "[-]"; break;
            case asPending: EXPECT_EQ(ds.ApplyError(), ""); break;
        }
    }
    ds.SetRecNo(keep);
    return out;
}

// Refuses an odd or null old key with "error N" (N the old key, "null"),
// accepts the rest without touching the source.
void RefuseOddOldKeys(Served& s) {
    s.provider->BeforeUpdateRecord = [](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind, bool& applied) {
        const Variant old = delta->Fields[0]->OldValue();
        if (old.IsNull()) throw Exception("error null");
        if (old.AsInteger() % 2 != 0) throw Exception("error " + old.ToString());
        applied = true;
    };
}

TEST(ApplyStatus, EachRefusalKeepsItsMessageAndTheLimitsLeftoversAreNotReached) {
    struct Case {
        int limit;
        int failures;
        const char* after;
    };
    // Changes in log order: 1 refused, 0 accepted, the insertion refused,
    // 3 refused, 2 accepted.
    const Case cases[] = {
        {-1, 3, "10 11*[error 1] 22 33*[error 3] 40+[error null]"},
        {0, 1, "10*[-] 11*[error 1] 22*[-] 33*[-] 40+[-]"},
        {1, 2, "10 11*[error 1] 22*[-] 33*[-] 40+[error null]"},
        {2, 3, "10 11*[error 1] 22*[-] 33*[error 3] 40+[error null]"},
        {-5, 1, "10*[-] 11*[error 1] 22*[-] 33*[-] 40+[-]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        Served s({0, 1, 2, 3});
        RefuseOddOldKeys(s);
        s.Modify(2, 11);
        s.Modify(1, 10);
        s.working->Append();
        s.working->Fields[0]->SetAsInteger(40);
        s.working->Post();
        s.Modify(4, 33);
        s.Modify(3, 22);
        EXPECT_EQ(Verdicts(*s.working), "10* 11* 22* 33* 40+") << "nothing is decided before an apply";
        EXPECT_EQ(s.working->ApplyUpdates(c.limit), c.failures);
        EXPECT_EQ(Verdicts(*s.working), c.after);
        EXPECT_EQ(VerdictsByCursor(*s.working), c.after);
    }
}

TEST(ApplyStatus, AVerdictLastsUntilTheRowOrTheLogChanges) {
    struct Case {
        const char* what;
        void (*then)(Served&);
        const char* after;
    };
    const Case cases[] = {
        {"nothing else", [](Served&) {}, "11*[error 1] 33*[-] 55*[-]"},
        {"the refused row edited again", [](Served& s) { s.Modify(1, 12); }, "12* 33*[-] 55*[-]"},
        {"a row not reached edited again", [](Served& s) { s.Modify(2, 34); }, "11*[error 1] 34* 55*[-]"},
        {"an edit begun and cancelled",
         [](Served& s) {
             s.working->First();
             s.working->Edit();
             s.working->Fields[0]->SetAsInteger(9);
             s.working->Cancel();
         },
         "11*[error 1] 33*[-] 55*[-]"},
        {"an edit posted with the same key", [](Served& s) { s.Modify(1, 11); }, "11* 33*[-] 55*[-]"},
        {"the refused row deleted",
         [](Served& s) {
             s.working->First();
             s.working->Delete();
         },
         "33*[-] 55*[-]"},
        {"the refused row reverted",
         [](Served& s) {
             s.working->First();
             s.working->RevertRecord();
         },
         "1 33*[-] 55*[-]"},
        {"a row inserted before it",
         [](Served& s) {
             s.working->First();
             s.working->Insert();
             s.working->Fields[0]->SetAsInteger(7);
             s.working->Post();
         },
         "7+ 11*[error 1] 33*[-] 55*[-]"},
        {"every change cancelled", [](Served& s) { s.working->CancelUpdates(); }, "1 3 5"},
        {"a later apply with no limit", [](Served& s) { s.working->ApplyUpdates(-1); },
         "11*[error 1] 33*[error 3] 55*[error 5]"},
        {"a later apply after the refused row was edited", [](Served& s) {
             s.Modify(1, 12);
             s.working->ApplyUpdates(0);
         },
         "12*[error 1] 33*[-] 55*[-]"},
        {"the table emptied", [](Served& s) { s.working->EmptyDataSet(); }, ""},
        {"closed and opened again",
         [](Served& s) {
             s.working->Close();
             s.working->Open();
         },
         "1 3 5"},
        {"its own data written back", [](Served& s) { s.working->SetData(s.working->Data()); }, "11 33 55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Served s({1, 3, 5});
        RefuseOddOldKeys(s);
        s.Modify(1, 11);
        s.Modify(2, 33);
        s.Modify(3, 55);
        ASSERT_EQ(s.working->ApplyUpdates(0), 1);
        c.then(s);
        EXPECT_EQ(Verdicts(*s.working), c.after);
    }
}

// The delta keeps one copy of each distinct message, however many changes
// it refused, and tells each failed change which one is its own.
TEST(ApplyStatus, TheDeltaKeepsEachDistinctMessageOnce) {
    Served s({});
    for (int i = 0; i < 100; ++i) {
        s.working->Append();
        s.working->Fields[0]->SetAsInteger(i);
    }
    s.working->Post();
    s.provider->BeforeUpdateRecord = [](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind, bool& applied) {
        const int key = delta->Fields[0]->NewValue().AsInteger();
        if (key % 3 == 0) applied = true;
        else throw Exception(key % 3 == 1 ? "one" : "two");
    };
    TDeltaDataSet delta(*s.working);
    EXPECT_EQ(s.provider->ApplyUpdates(delta, -1), 66);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(delta.MessageIndexAt(i), i % 3 - 1);
        EXPECT_EQ(delta.ErrorAt(i), i % 3 == 0 ? "" : i % 3 == 1 ? "one" : "two");
    }
    EXPECT_EQ(delta.TakeMessages(), (std::vector<std::string>{"one", "two"}));
}

TEST(ApplyStatus, RevertRecordPutsTheCurrentRowBackAlone) {
    struct Case {
        const char* what;
        void (*edit)(Served&);  // leaves the cursor on the row to revert
        const char* after;
        int recNo;
    };
    // Every case first modifies 0 to 10 and deletes 3: those stay pending.
    const Case cases[] = {
        {"modified", [](Served& s) { s.Modify(3, 20); }, "10* 1 2", 3},
        {"modified twice", [](Served& s) { s.Modify(2, 20); s.Modify(2, 21); }, "10* 1 2", 2},
        {"inserted", [](Served& s) {
             s.working->SetRecNo(2);
             s.working->Insert();
             s.working->Fields[0]->SetAsInteger(7);
             s.working->Post();
         },
         "10* 1 2", 2},
        {"being inserted", [](Served& s) {
             s.working->SetRecNo(2);
             s.working->Insert();
             s.working->Fields[0]->SetAsInteger(7);
         },
         "10* 1 2", 2},
        {"modified and being edited again", [](Served& s) {
             s.Modify(2, 20);
             s.working->Edit();
             s.working->Fields[0]->SetAsInteger(21);
         },
         "10* 1 2", 2},
        {"no change", [](Served& s) { s.working->SetRecNo(2); }, "10* 1 2", 2},
        {"no change, being edited", [](Served& s) {
             s.working->SetRecNo(2);
             s.working->Edit();
             s.working->Fields[0]->SetAsInteger(21);
         },
         "10* 1 2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Served s({0, 1, 2, 3});
        s.Modify(1, 10);
        s.working->Last();
        s.working->Delete();
        c.edit(s);
        s.working->RevertRecord();
        EXPECT_EQ(s.working->State(), dsBrowse);
        EXPECT_EQ(Render(*s.working), c.after);
        EXPECT_EQ(s.working->RecNo(), c.recNo);
        EXPECT_EQ(s.working->ChangeCount(), 2);
        s.working->CancelUpdates();
        EXPECT_EQ(Render(*s.working), "0 1 2 3") << "the deletion comes back with the rest";
    }

    Served empty({});
    empty.working->RevertRecord();
    EXPECT_EQ(Render(*empty.working), "");
    empty.working->Close();
    EXPECT_EQ(Raised([&] { empty.working->RevertRecord(); }), "Cannot perform this operation on a closed dataset");

    // Inside an apply neither the working table nor the delta may revert.
    Served s({0});
    s.Modify(1, 5);
    std::string working, delta;
    s.provider->BeforeUpdateRecord = [&](TObject*, TDataSet*, TCustomClientDataSet* d, TUpdateKind, bool&) {
        working = Raised([&] { s.working->RevertRecord(); });
        delta = Raised([&] { d->RevertRecord(); });
        throw Exception("error");
    };
    EXPECT_EQ(s.working->ApplyUpdates(-1), 1);
    EXPECT_EQ(working, "Cannot change a dataset while its updates are being applied");
    EXPECT_EQ(delta, "Cannot change a delta while its updates are being applied");
    EXPECT_EQ(Verdicts(*s.working), "5*[error]");
}

// What the last apply tells of itself: its counts, and the deletions it
// refused or did not reach, which no row shows ("del KEY [message]", "[-]").
std::string Told(const TCustomClientDataSet& ds) {
    const TApplyResult& r = ds.LastApplyResult();
    std::string out = "a" + std::to_string(r.Accepted) + " r" + std::to_string(r.Refused) + " n" +
                      std::to_string(r.NotReached);
    for (const TApplyResult::Deletion& d : r.Deletions)
        out += "; del " + d.OldKey().ToString() + (d.Refused() ? " [" + r.MessageOf(d) + "]" : " [-]") +
               (d.StillPending() ? "" : " gone");
    return out;
}

// Right after a Delete, RevertRecord brings the deleted row back where it
// was, as last fetched or applied, its deletion no longer pending; once
// anything else happened, it reverts the current row as always.
TEST(ApplyStatus, RevertRecordRightAfterADeleteBringsTheRowBack) {
    struct Case {
        const char* what;
        std::function<void(Served&)> before;  // ends with the cursor where RevertRecord runs
        const char* rows;                     // after RevertRecord, "[n]" the current row
        int pending;
    };
    const auto del = [](Served& s, int recNo) {
        s.working->SetRecNo(recNo);
        s.working->Delete();
    };
    const Case cases[] = {
        {"a clean row", [&](Served& s) { del(s, 2); }, "0 [1] 2 3", 0},
        {"a modified row: its modification goes too", [&](Served& s) { s.Modify(2, 11); del(s, 2); }, "0 [1] 2 3", 0},
        {"the last row", [&](Served& s) { del(s, 4); }, "0 1 2 [3]", 0},
        {"the first row", [&](Served& s) { del(s, 1); }, "[0] 1 2 3", 0},
        {"after another deletion: only the last", [&](Served& s) { del(s, 1); del(s, 2); }, "1 [2] 3", 1},
        {"among other changes, which stay",
         [&](Served& s) {
             s.Modify(1, 10);
             s.Modify(4, 33);
             del(s, 3);
         },
         "10* 1 [2] 33*", 2},
        {"an inserted row: nothing to bring back",
         [&](Served& s) {
             s.working->Append();
             s.working->Fields[0]->SetAsInteger(9);
             s.working->Post();
             s.working->Delete();
         },
         "0 1 2 [3]", 0},
        {"after a move away and back: the current row only, which goes back as it was",
         [&](Served& s) {
             s.Modify(3, 22);
             del(s, 2);
             s.working->Next();
             s.working->Prior();
         },
         "0 [2] 3", 1},
        {"after an edit of the row now current: that row goes back",
         [&](Served& s) {
             del(s, 2);
             s.working->Edit();
             s.working->Fields[0]->SetAsInteger(7);
             s.working->Post();
         },
         "0 [2] 3", 1},
        {"after an apply", [&](Served& s) { del(s, 2); s.working->ApplyUpdates(-1); }, "0 [2] 3", 1},
        {"after a cancel of everything", [&](Served& s) { del(s, 2); s.working->CancelUpdates(); }, "0 [1] 2 3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Served s({0, 1, 2, 3});
        RefuseOddOldKeys(s);
        c.before(s);
        s.working->RevertRecord();
        std::string rows;
        const int current = s.working->RecNo();
        for (int r = 1; r <= s.working->RecordCount(); ++r) {
            s.working->SetRecNo(r);
            if (!rows.empty()) rows += ' ';
            std::string row = s.working->Fields[0]->Value().ToString();
            if (s.working->UpdateStatus() == usModified) row += '*';
            rows += r == current ? "[" + row + "]" : row;
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(s.working->ChangeCount(), c.pending);
    }

    // Undone, the deletion is no change at all: an apply never sees it, and
    // a second RevertRecord reverts the row it brought back, which has none.
    Served s({1, 3});
    RefuseOddOldKeys(s);
    s.working->Delete();
    s.working->RevertRecord();
    s.working->RevertRecord();
    EXPECT_EQ(Render(*s.working), "1 3");
    EXPECT_EQ(s.working->ApplyUpdates(-1), 0);
}

TEST(ApplyStatus, TheLastApplyTellsItsCountsAndTheDeletionsItLeftUndone) {
    struct Case {
        int limit;
        const char* told;
    };
    // Changes in log order: delete 1 (refused), modify 0 (accepted), delete
    // 2 (accepted), delete 3 (refused), modify 5 (refused).
    const Case cases[] = {
        {-1, "a2 r3 n0; del 1 [error 1]; del 3 [error 3]"},
        {0, "a0 r1 n4; del 1 [error 1]; del 2 [-]; del 3 [-]"},
        {1, "a2 r2 n1; del 1 [error 1]; del 3 [error 3]"},
        {-5, "a0 r1 n4; del 1 [error 1]; del 2 [-]; del 3 [-]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        Served s({0, 1, 2, 3, 5});
        RefuseOddOldKeys(s);
        s.working->SetRecNo(2);
        s.working->Delete();  // 1
        s.Modify(1, 10);
        s.working->SetRecNo(2);
        s.working->Delete();  // 2
        s.working->SetRecNo(2);
        s.working->Delete();  // 3
        s.Modify(2, 55);
        EXPECT_EQ(s.working->ApplyCount(), 0u);
        EXPECT_EQ(Told(*s.working), "a0 r0 n0") << "before any apply";
        s.working->ApplyUpdates(c.limit);
        EXPECT_EQ(s.working->ApplyCount(), 1u);
        EXPECT_EQ(Told(*s.working), c.told);
    }

    // An apply with nothing pending tells so; one that raised tells nothing new.
    Served s({1});
    RefuseOddOldKeys(s);
    s.working->Delete();
    s.working->ApplyUpdates(-1);
    ASSERT_EQ(Told(*s.working), "a0 r1 n0; del 1 [error 1]");
    s.working->CancelUpdates();
    s.working->ApplyUpdates(-1);
    EXPECT_EQ(s.working->ApplyCount(), 2u);
    EXPECT_EQ(Told(*s.working), "a0 r0 n0");
    s.working->Delete();
    s.provider->SetName("Elsewhere");
    EXPECT_NE(Raised([&] { s.working->ApplyUpdates(-1); }), "");
    EXPECT_EQ(s.working->ApplyCount(), 2u);
    EXPECT_EQ(Told(*s.working), "a0 r0 n0");
}

// Each deletion the last apply listed says whether it is still pending as
// the apply left it: undone it is not (nor once redone, a new change), and
// after a cancel none is; the counts stay what the apply did.
TEST(ApplyStatus, AListedDeletionUndoneOrCancelledSaysItIsPendingNoMore) {
    for (const int limit : {-1, 0}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        Served s({1, 3, 5, 2});
        RefuseOddOldKeys(s);
        for (int i = 0; i < 3; ++i) {
            s.working->First();
            s.working->Delete();  // 1, 3, 5
        }
        s.Modify(1, 20);  // accepted at no limit, not reached at 0
        s.working->ApplyUpdates(limit);
        const std::string counts = limit == -1 ? "a1 r3 n0" : "a0 r1 n3";
        const std::string d3 = limit == -1 ? "[error 3]" : "[-]", d5 = limit == -1 ? "[error 5]" : "[-]";
        const std::string listed = "; del 1 [error 1]; del 3 " + d3 + "; del 5 " + d5;
        ASSERT_EQ(Told(*s.working), counts + listed);
        if (limit == 0) {
            ASSERT_TRUE(s.working->UndoLastChange());  // the edit of 2, not reached
        }
        ASSERT_TRUE(s.working->UndoLastChange());  // the deletion of 5
        EXPECT_EQ(Told(*s.working), counts + "; del 1 [error 1]; del 3 " + d3 + "; del 5 " + d5 + " gone");
        ASSERT_TRUE(s.working->RedoLastChange());
        EXPECT_EQ(Told(*s.working), counts + "; del 1 [error 1]; del 3 " + d3 + "; del 5 " + d5 + " gone")
            << "deleted again, it is a new change";
        ASSERT_TRUE(s.working->UndoLastChange());
        ASSERT_TRUE(s.working->UndoLastChange());  // the deletion of 3
        EXPECT_EQ(Told(*s.working), counts + "; del 1 [error 1]; del 3 " + d3 + " gone; del 5 " + d5 + " gone");
        EXPECT_EQ(s.working->LastApplyStillPending(), 1) << "the deletion of 1";
        s.working->CancelUpdates();
        EXPECT_EQ(Told(*s.working), counts + "; del 1 [error 1] gone; del 3 " + d3 + " gone; del 5 " + d5 + " gone");
    }
}

}  // namespace

namespace {

// What a subscriber heard, one notice after another: its kind, with what
// LastApplyStillPending said then ("applied 2; changed 1").
struct Listener {
    std::string heard;
    void Hear(TCustomClientDataSet* ds, const TPendingNotice& n) {
        static const char* const kinds[] = {"applied", "raised", "cancelled", "reverted",
                                            "undone",  "redone", "changed",   "replaced"};
        if (!heard.empty()) heard += "; ";
        heard += kinds[static_cast<int>(n.What)];
        if (!n.Message.empty()) heard += " [" + n.Message + "]";
        heard += " " + std::to_string(ds->LastApplyStillPending());
    }
};

TEST(PendingNews, SubscribersHearEachApplyAndWhatLaterEndsTheChangesItLeftPending) {
    struct Case {
        const char* what;
        std::function<void(Served&)> then;
        const char* heard;  // after the apply's own "applied 2"
    };
    // Rows 0 1 2 3; 1 edited to 11 (refused), 3 deleted (refused), 0 edited to 10 (accepted).
    const Case cases[] = {
        {"nothing more", [](Served&) {}, ""},
        {"cancel", [](Served& s) { s.working->CancelUpdates(); }, "; cancelled 0"},
        {"the refused row edited again", [](Served& s) { s.Modify(2, 13); }, "; changed 1"},
        {"the refused row reverted",
         [](Served& s) {
             s.working->SetRecNo(2);
             s.working->RevertRecord();
         },
         "; reverted 1"},
        {"the refused row deleted",
         [](Served& s) {
             s.working->SetRecNo(2);
             s.working->Delete();
         },
         "; changed 1"},
        {"another row edited, inserted and deleted",
         [](Served& s) {
             s.Modify(3, 20);
             s.working->Append();
             s.working->Fields[0]->SetAsInteger(40);
             s.working->Post();
             s.working->SetRecNo(1);
             s.working->Delete();
         },
         ""},
        {"an inserted row refused, then deleted",
         [](Served& s) {
             s.working->Append();
             s.working->Fields[0]->SetAsInteger(40);
             s.working->Post();
             s.working->ApplyUpdates(-1);
             s.working->Last();
             s.working->Delete();
         },
         "; applied 3; changed 2"},
        {"an inserted row refused, then reverted",
         [](Served& s) {
             s.working->Append();
             s.working->Fields[0]->SetAsInteger(40);
             s.working->Post();
             s.working->ApplyUpdates(-1);
             s.working->Last();
             s.working->RevertRecord();
         },
         "; applied 3; reverted 2"},
        {"the refused deletion undone, then done again",
         [](Served& s) {
             EXPECT_TRUE(s.working->UndoLastChange());
             EXPECT_TRUE(s.working->RedoLastChange());
             EXPECT_FALSE(s.working->RedoLastChange());
         },
         "; undone 1; redone 1"},
        {"a later apply", [](Served& s) { s.working->ApplyUpdates(0); }, "; applied 2"},
        {"a later apply that raised",
         [](Served& s) {
             s.provider->SetName("Elsewhere");
             EXPECT_EQ(Raised([&] { s.working->ApplyUpdates(-1); }), "Provider 'Provider1' not found");
         },
         "; raised [Provider 'Provider1' not found] 2"},
        {"emptied", [](Served& s) { s.working->EmptyDataSet(); }, "; replaced 0"},
        {"refetched",
         [](Served& s) {
             s.working->CancelUpdates();
             s.working->Refresh();
         },
         "; cancelled 0; replaced 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Served s({0, 1, 2, 3});
        RefuseOddOldKeys(s);
        Listener l;
        TComponent* window = new TComponent(&s.source.owner);
        s.working->Subscribe(window, [&l](TCustomClientDataSet* ds, const TPendingNotice& n) { l.Hear(ds, n); });
        s.Modify(2, 11);
        s.working->SetRecNo(4);
        s.working->Delete();
        s.Modify(1, 10);
        EXPECT_EQ(l.heard, "") << "edits before any apply are no news";
        EXPECT_EQ(s.working->LastApplyStillPending(), 0);
        s.working->ApplyUpdates(-1);
        c.then(s);
        EXPECT_EQ(l.heard, std::string("applied 2") + c.heard);
    }
}

TEST(PendingNews, ASubscriberIsToldUntilItGoesAndNothingCanBeFreedWhileItIsTold) {
    Served s({1, 3});
    RefuseOddOldKeys(s);
    TComponent* first = new TComponent(&s.source.owner);
    TComponent* second = new TComponent(&s.source.owner);
    Listener a, b;
    s.working->Subscribe(first, [&a](TCustomClientDataSet* ds, const TPendingNotice& n) { a.Hear(ds, n); });
    s.working->Subscribe(second, [&b](TCustomClientDataSet* ds, const TPendingNotice& n) { b.Hear(ds, n); });
    s.working->Delete();
    s.working->ApplyUpdates(-1);
    EXPECT_EQ(a.heard, "applied 1");
    EXPECT_EQ(b.heard, "applied 1");

    // Destroyed, it is forgotten; unsubscribed, too; subscribed again, its new event is told.
    delete second;
    s.working->CancelUpdates();
    s.working->Unsubscribe(first);
    s.working->CancelUpdates();
    EXPECT_EQ(a.heard, "applied 1; cancelled 0");
    EXPECT_EQ(b.heard, "applied 1");
    s.working->Subscribe(first, [&a](TCustomClientDataSet*, const TPendingNotice&) { a.heard += "; old event"; });
    s.working->Subscribe(first, [&a](TCustomClientDataSet* ds, const TPendingNotice& n) { a.Hear(ds, n); });
    s.working->ApplyUpdates(-1);
    EXPECT_EQ(a.heard, "applied 1; cancelled 0; applied 0");

    // While it tells, the dataset, its owner and its rows stay as they are;
    // a subscriber's exception leaves the call that told it, once the
    // apply is done, and an event that unsubscribes another keeps it from being told.
    TComponent* third = new TComponent(&s.source.owner);
    std::vector<std::string> refused;
    s.working->Subscribe(first, [&](TCustomClientDataSet* ds, const TPendingNotice&) {
        refused.push_back(DeleteCaught(ds));
        refused.push_back(DeleteCaught(new TComponent(nullptr)));  // anything else may go
        refused.push_back(Raised([&] { ds->CancelUpdates(); }));
        refused.push_back(Raised([&] { ds->Append(); }));
        refused.push_back(Raised([&] { ds->Close(); }));
        ds->First();  // moving over the stored rows is no change
        refused.push_back(std::to_string(ds->RecNo()));
        ds->Unsubscribe(third);
        throw Exception("told");
    });
    s.working->Subscribe(third, [&](TCustomClientDataSet*, const TPendingNotice&) { refused.push_back("third told"); });
    s.working->Delete();
    EXPECT_EQ(Raised([&] { s.working->ApplyUpdates(-1); }), "told");
    const std::string destroying = "Cannot destroy a dataset while it tells what became of its changes";
    const std::string changing = "Cannot change a dataset while it tells what became of its changes";
    EXPECT_EQ(refused, (std::vector<std::string>{destroying, "deleted", changing, changing, changing, "1"}));
    EXPECT_EQ(s.working->ApplyCount(), 3u);
    EXPECT_EQ(Told(*s.working), "a0 r1 n0; del 1 [error 1]");
    s.working->Unsubscribe(first);
    EXPECT_EQ(DeleteCaught(s.working), "deleted");
}

// What an event may do to the subscribers while it runs: its own closure
// lives on (a std::function keeps a small one inside itself, which the
// subscribers' list moves when it grows, and a larger one apart, which
// replacing or forgetting its subscriber frees), the others are told as
// ever, and a subscriber added meanwhile hears from the next notice on.
struct Telling {
    Telling(Served& served, const std::function<void(Telling&)>& what) : s(served), during(what) {}
    Served& s;
    const std::function<void(Telling&)>& during;  // what the first event does, the first time
    TComponent* me = new TComponent(&s.source.owner);
    TComponent* later = new TComponent(&s.source.owner);
    bool acted = false;
    std::string heard;
    TPendingEvent Logs(const char* word) {
        return [this, word](TCustomClientDataSet*, const TPendingNotice&) { (heard += word) += ' '; };
    }
};

// `name` is a plain pointer (the closure fits inside the std::function) or
// a string (kept apart); either way it is read after what the event did.
template <class Name>
TPendingEvent ActsAndLogs(Telling* t, Name name) {
    return [t, name](TCustomClientDataSet*, const TPendingNotice&) {
        if (!t->acted) {
            t->acted = true;
            t->during(*t);
        }
        (t->heard += name) += ' ';
    };
}

TEST(PendingNews, AnEventMaySubscribeReplaceOrFreeSubscribersWhileItRuns) {
    struct Case {
        const char* what;
        std::function<void(Telling&)> during;
        const char* applied;    // heard from the apply
        const char* cancelled;  // and then from a cancel
    };
    const Case cases[] = {
        {"subscribes others",
         [](Telling& t) {
             for (int i = 0; i < 8; ++i) t.s.working->Subscribe(new TComponent(&t.s.source.owner), t.Logs("new"));
         },
         "me later ", "me later new new new new new new new new "},
        {"replaces its own event", [](Telling& t) { t.s.working->Subscribe(t.me, t.Logs("replaced")); }, "me later ",
         "replaced later "},
        {"unsubscribes itself", [](Telling& t) { t.s.working->Unsubscribe(t.me); }, "me later ", "later "},
        {"frees its own subscriber", [](Telling& t) { delete t.me; }, "me later ", "later "},
        {"frees a later subscriber and subscribes another, perhaps where it was",
         [](Telling& t) {
             delete t.later;
             t.s.working->Subscribe(new TComponent(&t.s.source.owner), t.Logs("new"));
         },
         "me ", "me new "},
    };
    for (const Case& c : cases)
        for (const bool apart : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (apart ? ", its closure kept apart" : ", its closure inside"));
            Served s({1, 3});
            Telling t(s, c.during);
            s.working->Subscribe(t.me, apart ? ActsAndLogs(&t, std::string("me")) : ActsAndLogs(&t, "me"));
            s.working->Subscribe(t.later, t.Logs("later"));
            s.working->Delete();
            s.working->ApplyUpdates(-1);
            EXPECT_EQ(t.heard, c.applied);
            t.heard.clear();
            s.working->CancelUpdates();
            EXPECT_EQ(t.heard, c.cancelled);
        }
}

}  // namespace
