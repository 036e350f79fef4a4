// Memory running out in the db layer's calls on the program's own tables:
// this executable's operator new (FailingAllocator.h) makes the N-th
// allocation of one call fail, for N = 1, 2, ... until the call no longer
// allocates, once and from then on. Each time the call either raises
// "Out of memory" (std::bad_alloc, or EOutOfMemory from the engine) and
// leaves every row, pending change, verdict and the last apply's outcome
// as they were, or succeeds as it does without the failure; no block stays
// allocated once the tables are gone; an Apply and a Cancel afterwards go
// as they go on tables that saw no failure.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "ProgramTables.h"
#include "TestTables.h"
#include "db/EngineMemory.h"

namespace {

using failing_allocator::Armed;

// Blocks allocated now, with none kept by the engine for tables to come.
long long Live() {
    ReleaseEngineMemory();
    return failing_allocator::Live();
}

// "ok", "Out of memory", or what else the call raised.
template <class F>
std::string Outcome(F&& f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        return EOutOfMemory::kMessage;  // what the application object shows for it
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return std::string("std::exception: ") + e.what();
    }
    return "ok";
}

// Everything a table shows of itself: state, cursor, fields, rows with their
// pending changes and verdicts, the record being edited, the change count
// and the last apply's outcome.
std::string Whole(TClientDataSet& ds) {
    if (!ds.Active()) return "(closed)";
    static const char* const kStates[] = {"inactive", "browse", "edit", "insert"};
    std::string out = std::string(kStates[ds.State()]) + " at " + std::to_string(ds.RecNo()) +
                      (ds.Bof() ? " bof" : "") + (ds.Eof() ? " eof" : "") + (ds.Modified() ? " modified" : "") +
                      " fields";
    for (int i = 0; i < ds.Fields.Count(); ++i)
        out += " " + ds.Fields[i]->FieldName() + (ds.Fields[i]->Required() ? "!" : "");
    out += " | " + Rows(ds, true, true);
    if (ds.State() != dsBrowse) out += " | buffer " + ds.Fields[0]->AsString();
    const TApplyResult& r = ds.LastApplyResult();
    out += std::string(ds.CanUndo() ? " | undo" : "") + (ds.CanRedo() ? " | redo" : "");
    out += " | " + std::to_string(ds.ChangeCount()) + " pending | apply " + std::to_string(ds.ApplyCount()) + ": a" +
           std::to_string(r.Accepted) + " r" + std::to_string(r.Refused) + " n" + std::to_string(r.NotReached);
    for (const TApplyResult::Deletion& d : r.Deletions)
        out += "; del " + d.OldKey().ToString() + (d.Refused() ? " [" + r.MessageOf(d) + "]" : " [-]");
    return out;
}

// The program's tables with something of everything: a last apply that
// accepted a change, refused a modification and a deletion and did not
// reach an insertion (so the log holds a row and the working table
// verdicts), then a deletion no apply has seen yet.
struct Scenario {
    ProgramTables t;
    Variant packet;    // for the calls that write a packet
    std::string seen;  // the changes the hook was given, in order
    // A subscriber to the working table's news that allocates nothing: the
    // telling itself must not fail a call that did what it was asked.
    TComponent* listener = new TComponent(&t.form);
    int applies = 0;  // the applies it was told of, returned or raised

    Scenario() {
        t.ClientDataSet2->Subscribe(listener, [this](TCustomClientDataSet*, const TPendingNotice& n) {
            if (n.What == TPendingChange::pcApplied || n.What == TPendingChange::pcApplyRaised) ++applies;
        });
        t.sawChange = [this](TUpdateKind kind, const Variant& old) {
            seen += (kind == ukModify ? " m" : kind == ukInsert ? " i" : " d") + old.ToString();
        };
        t.FormCreate({0, 1, 2, 3});
        TClientDataSet& w = *t.ClientDataSet2;
        w.Edit();
        w.Fields[0]->SetAsInteger(10);  // 0 -> 10: accepted
        w.Next();
        w.Edit();
        w.Fields[0]->SetAsInteger(11);  // 1 -> 11: refused
        w.Last();
        w.Delete();  // 3: refused
        w.Append();
        w.Fields[0]->SetAsInteger(5);  // not reached
        w.Post();
        t.Apply("1");
        w.SetRecNo(3);
        w.Delete();     // 2: pending, unseen
        w.SetRecNo(2);  // the refused 11
        seen.clear();
        packet = t.ClientDataSet1->Data();
    }

    std::string Tables(bool withLog = true) {
        return "source: " + Whole(*t.ClientDataSet1) + "\nworking: " + Whole(*t.ClientDataSet2) +
               (withLog ? "\nlog: " + Whole(*t.ClientDataSet3) : "");
    }
};

struct Call {
    const char* name;
    std::function<void(Scenario&)> prepare;  // not under test
    std::function<void(Scenario&)> call;
    // An apply whose hook logs each accepted change: a raised apply leaves
    // what the hook logged before memory ran out (whole rows, the last
    // perhaps still being inserted), and only that.
    bool hookLogs = false;
};

void Nothing(Scenario&) {}

const std::vector<Call>& Calls() {
    static const std::vector<Call> calls = {
        {"Open", [](Scenario& s) { s.t.ClientDataSet2->Close(); }, [](Scenario& s) { s.t.ClientDataSet2->Open(); }},
        {"Refresh", [](Scenario& s) { s.t.ClientDataSet2->CancelUpdates(); },
         [](Scenario& s) { s.t.ClientDataSet2->Refresh(); }},
        {"Edit", Nothing, [](Scenario& s) { s.t.ClientDataSet2->Edit(); }},
        {"setting a field", [](Scenario& s) { s.t.ClientDataSet2->Edit(); },
         [](Scenario& s) { s.t.ClientDataSet2->Fields[0]->SetAsInteger(99); }},
        {"Post of an edit",
         [](Scenario& s) {
             s.t.ClientDataSet2->Edit();
             s.t.ClientDataSet2->Fields[0]->SetAsInteger(99);
         },
         [](Scenario& s) { s.t.ClientDataSet2->Post(); }},
        {"Post of an insertion",
         [](Scenario& s) {
             s.t.ClientDataSet2->Insert();
             s.t.ClientDataSet2->Fields[0]->SetAsInteger(98);
         },
         [](Scenario& s) { s.t.ClientDataSet2->Post(); }},
        {"Append", Nothing, [](Scenario& s) { s.t.ClientDataSet2->Append(); }},
        {"Append storing an edit",
         [](Scenario& s) {
             s.t.ClientDataSet2->Edit();
             s.t.ClientDataSet2->Fields[0]->SetAsInteger(97);
         },
         [](Scenario& s) { s.t.ClientDataSet2->Append(); }},
        {"Insert", Nothing, [](Scenario& s) { s.t.ClientDataSet2->Insert(); }},
        {"Delete", Nothing, [](Scenario& s) { s.t.ClientDataSet2->Delete(); }},
        {"Delete of an unchanged row", [](Scenario& s) { s.t.ClientDataSet2->First(); },
         [](Scenario& s) { s.t.ClientDataSet2->Delete(); }},
        {"Cancel",
         [](Scenario& s) {
             s.t.ClientDataSet2->Edit();
             s.t.ClientDataSet2->Fields[0]->SetAsInteger(96);
         },
         [](Scenario& s) { s.t.ClientDataSet2->Cancel(); }},
        {"ApplyUpdates", [](Scenario& s) { s.t.ClientDataSet3->EmptyDataSet(); },
         [](Scenario& s) { s.t.ClientDataSet2->ApplyUpdates(-1); }, true},
        {"ApplyUpdates to the error limit", [](Scenario& s) { s.t.ClientDataSet3->EmptyDataSet(); },
         [](Scenario& s) { s.t.ClientDataSet2->ApplyUpdates(0); }, true},
        {"CancelUpdates", Nothing, [](Scenario& s) { s.t.ClientDataSet2->CancelUpdates(); }},
        {"RevertRecord of a modification", Nothing, [](Scenario& s) { s.t.ClientDataSet2->RevertRecord(); }},
        {"RevertRecord of a deletion", [](Scenario& s) { s.t.ClientDataSet2->Delete(); },
         [](Scenario& s) { s.t.ClientDataSet2->RevertRecord(); }},
        {"UndoLastChange", Nothing, [](Scenario& s) { s.t.ClientDataSet2->UndoLastChange(); }},
        {"UndoLastChange of an edit",
         [](Scenario& s) {
             s.t.ClientDataSet2->Edit();
             s.t.ClientDataSet2->Fields[0]->SetAsInteger(95);
             s.t.ClientDataSet2->Post();
         },
         [](Scenario& s) { s.t.ClientDataSet2->UndoLastChange(); }},
        {"RedoLastChange", [](Scenario& s) { s.t.ClientDataSet2->UndoLastChange(); },
         [](Scenario& s) { s.t.ClientDataSet2->RedoLastChange(); }},
        {"Data", Nothing, [](Scenario& s) { (void)s.t.ClientDataSet2->Data(); }},
        {"SetData of the log", Nothing, [](Scenario& s) { s.t.ClientDataSet3->SetData(s.packet); }},
        {"SetData of the source", Nothing, [](Scenario& s) { s.t.ClientDataSet1->SetData(s.packet); }},
        {"EmptyDataSet of the log", Nothing, [](Scenario& s) { s.t.ClientDataSet3->EmptyDataSet(); }},
        {"EmptyDataSet of the working table", Nothing, [](Scenario& s) { s.t.ClientDataSet2->EmptyDataSet(); }},
        {"Append to the log", Nothing, [](Scenario& s) { s.t.ClientDataSet3->Append(); }},
        {"Post to the log",
         [](Scenario& s) {
             s.t.ClientDataSet3->Append();
             s.t.ClientDataSet3->Fields[0]->SetAsInteger(6);
         },
         [](Scenario& s) { s.t.ClientDataSet3->Post(); }},
    };
    return calls;
}

// The keys of the log as they show, "0 2".
std::string LogKeys(Scenario& s) { return s.t.ClientDataSet3->Active() ? Keys(*s.t.ClientDataSet3) : "(closed)"; }

// Runs `call` on a fresh `Fixture` with its n-th allocation failing, for n =
// 1, 2, ... until it allocates no more; `check` then sees the fixture and
// what the call raised ("ok" when it did not). Returns the failures made.
template <class Fixture, class F, class G>
long long EachFailure(F&& call, G&& check) {
    long long injected = 0;
    for (long long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        const long long liveBefore = Live();
        {
            Fixture f;
            std::string outcome;
            long long failed = 0;
            {
                const Armed armed(n);
                outcome = Outcome([&] { call(f); });
                failed = armed.Failed();
            }
            if (failed == 0) break;
            ++injected;
            check(f, outcome);
        }
        EXPECT_EQ(Live(), liveBefore) << "blocks leaked";
    }
    return injected;
}

// The record buffer's two arrays are sized together: an Append whose second
// array could not be sized left the first one sized, so the next Append
// skipped sizing and wrote into an empty array.
TEST(AllocationFailure, AnAppendThatFailedLeavesTheRecordBufferWhole) {
    struct Log {
        ProgramTables t;
        Log() { t.FormCreate(); }  // the log has never been edited: its buffer is not sized yet
    };
    const long long injected = EachFailure<Log>([](Log& l) { l.t.ClientDataSet3->Append(); },
                                                [](Log& l, const std::string& outcome) {
                                                    EXPECT_EQ(outcome, "Out of memory");
                                                    EXPECT_EQ(l.t.ClientDataSet3->State(), dsBrowse);
                                                    for (int k : {4, 6}) {
                                                        l.t.ClientDataSet3->Append();
                                                        l.t.ClientDataSet3->Fields[0]->SetAsInteger(k);
                                                        l.t.ClientDataSet3->Post();
                                                    }
                                                    EXPECT_EQ(Keys(*l.t.ClientDataSet3), "4 6");
                                                });
    EXPECT_GE(injected, 2);
}

// A packet written to a table whose fields come with its rows (the log at
// start-up) replaces structure and rows whole, or changes nothing: a failure
// while its new fields were made closed the table with its rows gone.
TEST(AllocationFailure, SetDataOfATableWithDynamicFieldsChangesNothingOnFailure) {
    struct Log {
        ProgramTables t;
        Variant packet;
        Log() {
            t.FormCreate();
            t.ClientDataSet3->Append();
            t.ClientDataSet3->Fields[0]->SetAsInteger(8);
            t.ClientDataSet3->Post();
            packet = t.ClientDataSet1->Data();
            before = Whole(*t.ClientDataSet3);
        }
        std::string before;
    };
    const long long injected =
        EachFailure<Log>([](Log& l) { l.t.ClientDataSet3->SetData(l.packet); },
                         [](Log& l, const std::string& outcome) {
                             if (outcome == "ok") return;
                             EXPECT_EQ(outcome, "Out of memory");
                             EXPECT_EQ(Whole(*l.t.ClientDataSet3), l.before);
                             l.t.ClientDataSet3->SetData(l.packet);
                             EXPECT_EQ(Whole(*l.t.ClientDataSet3),
                                       "browse at 1 bof fields Key! | 0 1 2 | 0 pending | apply 0: a0 r0 n0");
                         });
    EXPECT_GE(injected, 3);
}

// What a failing call made is owned before the next allocation: the engine
// table before its handle is made (CreateDataSet, a packet decoded), a new
// field before it is registered. EachFailure counts the blocks left over.
TEST(AllocationFailure, NothingLeaksOnAFailurePath) {
    struct Fresh {
        ProgramTables t;
        Variant packet;
        Fresh() {
            t.ClientDataSet1->CreateDataSet();
            packet = t.ClientDataSet1->Data();
            t.ClientDataSet1->Close();
        }
    };
    const auto fine = [](Fresh&, const std::string& outcome) {
        if (outcome != "ok") {
            EXPECT_EQ(outcome, "Out of memory");
        }
    };
    EXPECT_GE(EachFailure<Fresh>([](Fresh& f) { f.t.ClientDataSet1->CreateDataSet(); }, fine), 2);
    EXPECT_GE(EachFailure<Fresh>([](Fresh& f) { f.t.ClientDataSet3->SetData(f.packet); }, fine), 3);
    EXPECT_GE(EachFailure<Fresh>([](Fresh& f) { f.t.ClientDataSet1->SetData(f.packet); }, fine), 2);
}

// Memory running out while the hook decides a change is no refusal of that
// change: the apply raises, every change stays pending, and the last
// apply's verdicts and outcome stay as they were, both of them.
TEST(AllocationFailure, MemoryRunningOutInTheHookEndsTheApplyAndKeepsTheLastOne) {
    const std::vector<std::function<void()>> outOfMemory = {
        [] { throw std::bad_alloc(); },
        [] { throw EOutOfMemory(); },
    };
    for (std::size_t how = 0; how < outOfMemory.size(); ++how) {
        for (int at = 0; at < 3; ++at) {  // at the first, second or third change
            SCOPED_TRACE("case " + std::to_string(how) + ", change " + std::to_string(at + 1));
            Scenario s;
            const std::string before = s.Tables(false);
            int seen = 0;
            s.t.sawChange = [&](TUpdateKind, const Variant&) {
                if (seen++ == at) outOfMemory[how]();
            };
            EXPECT_EQ(Outcome([&] { s.t.Apply("-1"); }), "Out of memory");
            EXPECT_EQ(s.Tables(false), before);
            s.t.sawChange = nullptr;
            EXPECT_EQ(Outcome([&] { s.t.Apply("-1"); }), "ok");
            EXPECT_EQ(Rows(*s.t.ClientDataSet2, true, true), "10 11*[error] 5+[error]");
            EXPECT_EQ(Keys(*s.t.ClientDataSet3), "2");
        }
    }
}

// Destructors allocate nothing: one that did ended the process when it ran
// while an exception for memory that ran out unwound (the delta's, when its
// Open failed inside an apply).
TEST(AllocationFailure, DestroyingADatasetAllocatesNothing) {
    Scenario s;
    TView view(*s.t.ClientDataSet2);  // a data source and a link attached
    s.t.ClientDataSet2->Edit();
    auto* ds = s.t.ClientDataSet2;
    s.t.ClientDataSet2 = nullptr;
    const Armed armed(0);
    delete ds;
    EXPECT_EQ(armed.Counted(), 0);
}

TEST(AllocationFailure, EveryCallFailsWholeOrSucceedsAndLeaksNothing) {
    for (const Call& c : Calls()) {  // once without failures: the lazily made statics exist before counting
        Scenario s;
        c.prepare(s);
        c.call(s);
    }
    long long injected = 0;
    for (const Call& c : Calls()) {
        for (const bool persistent : {false, true}) {
            for (long long n = 1;; ++n) {
                SCOPED_TRACE(std::string(c.name) + (persistent ? ", every allocation from the " : ", allocation ") +
                             std::to_string(n) + " failing");
                const long long liveBefore = Live();
                long long failed = 0;
                {
                    Scenario s, ref;
                    c.prepare(s);
                    c.prepare(ref);
                    ASSERT_EQ(s.Tables(), ref.Tables());
                    std::string outcome;
                    {
                        const Armed armed(n, persistent);
                        outcome = Outcome([&] { c.call(s); });
                        failed = armed.Failed();
                    }
                    if (failed == 0) {
                        EXPECT_EQ(outcome, "ok");
                        break;
                    }
                    ++injected;
                    if (outcome == EOutOfMemory::kMessage) {
                        // Nothing changed; an apply's hook may have logged some accepted keys.
                        EXPECT_EQ(s.Tables(!c.hookLogs), ref.Tables(!c.hookLogs));
                        if (c.hookLogs) {
                            const std::string logged = LogKeys(s);
                            Scenario done;
                            c.prepare(done);
                            c.call(done);
                            EXPECT_EQ(LogKeys(done).compare(0, logged.size(), logged), 0)
                                << "the log holds " << logged << ", not the start of " << LogKeys(done);
                        }
                        // Tried again, it does what it does.
                        for (Scenario* x : {&s, &ref}) {
                            if (c.hookLogs) c.prepare(*x);  // as the program's Apply, which empties the log first
                            EXPECT_EQ(Outcome([&] { c.call(*x); }), "ok");
                        }
                    } else {
                        ASSERT_EQ(outcome, "ok");
                        c.call(ref);
                    }
                    EXPECT_EQ(s.Tables(), ref.Tables());
                    // Afterwards every call works, and works as on the tables that saw no failure.
                    for (Scenario* x : {&s, &ref}) {
                        x->seen.clear();
                        EXPECT_EQ(Outcome([&] { x->t.Apply("-1"); }), "ok");
                    }
                    EXPECT_EQ(s.seen, ref.seen) << "the changes the apply sent";
                    EXPECT_EQ(s.Tables(), ref.Tables()) << "after an Apply";
                    for (Scenario* x : {&s, &ref}) {
                        x->t.ClientDataSet2->Append();
                        x->t.ClientDataSet2->Fields[0]->SetAsInteger(4);
                        x->t.ClientDataSet2->Post();
                        x->t.Cancel();
                    }
                    EXPECT_EQ(s.Tables(), ref.Tables()) << "after a Cancel";
                }
                EXPECT_EQ(Live(), liveBefore) << "blocks leaked";
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
    EXPECT_GT(injected, 100) << "the allocations of the engine are counted too";
}

}  // namespace
