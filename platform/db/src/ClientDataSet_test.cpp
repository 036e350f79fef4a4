// TClientDataSet: creation, data packets in and out, the change log
// operations and their errors, and the delta a provider's hook sees.
#include "db/ClientDataSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "TestTables.h"
#include "db/DataSetProvider.h"
#include "Delta.h"

namespace {

// Tests of a client dataset against small tables with an integer key. KeyTable gives a single
// filled table; Served links a source, a provider and a working table whose edits stay in a change
// log until ApplyUpdates runs. The apply hands each pending change to the provider's
// BeforeUpdateRecord hook as a read-only delta, and a hook that sets applied keeps the provider
// from writing that change to the source. Raised turns a call into the message it raised, or "no
// exception"; Render lists the rows, with a star after a modified one. Order matters throughout,
// since each check depends on the cursor, state and log left by the calls before it.
TEST(ClientDataSet, CreateDataSetNeedsFieldsAndValidNames) {
    TComponent owner(nullptr);
    auto* ds = new TClientDataSet(&owner);
    EXPECT_EQ(Raised([&] { ds->CreateDataSet(); }), "Cannot create a dataset without fields");
    auto* a = new TIntegerField(&owner);
    a->SetFieldName("Key");
    a->SetDataSet(ds);
    auto* b = new TIntegerField(&owner);
    b->SetFieldName("KEY");
    b->SetDataSet(ds);
    // Names are compared without regard to case, so "Key" and "KEY" collide. The refused creation
    // leaves the dataset closed with its fields still attached.
    EXPECT_EQ(Raised([&] { ds->CreateDataSet(); }), "Invalid field definitions: field names must be non-empty and unique");
    EXPECT_FALSE(ds->Active());
    // Destroying a field also takes it out of its dataset, so the same dataset can now be created
    // with the one name that is left.
    delete b;
    ds->CreateDataSet();
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), 0);
}

TEST(ClientDataSet, DataWriteOfABadPacketRaisesAndChangesNothing) {
    KeyTable t({0, 1, 2});
    // Record numbers start at 1, so this is the row with key 1, the one that reads "7*" at the
    // end.
    t.ds->SetRecNo(2);
    t.ds->Edit();
    t.ds->Fields[0]->SetAsInteger(7);  // an edit in progress survives too
    auto good = t.ds->Data().AsPacket();
    std::vector<std::uint8_t> forged = good;
    // The three rows fill the last 15 bytes, so the index is size - 16, the byte just before them.
    // The packet then claims far more rows than it holds bytes for, and must be refused from that
    // mismatch alone.
    forged[forged.size() - 3 * 5 - 1] = 0x7F;  // high byte of the row count (3 rows of 5 bytes follow it)
    // An empty packet counts as no packet at all, while one that starts correctly but ends early
    // is truncated, whether it stops after two bytes or lacks only its last one.
    const std::vector<std::pair<Variant, std::string>> bad = {
        {Variant(5), "Invalid data packet: not a data packet"},
        {Variant::FromPacket({}), "Invalid data packet: not a data packet"},
        {Variant::FromPacket({'D', 'S'}), "Invalid data packet: truncated"},
        {Variant::FromPacket(std::vector<std::uint8_t>(good.begin(), good.end() - 1)), "Invalid data packet: truncated"},
        {Variant::FromPacket(forged), "Invalid data packet: truncated"},
    };
    // The init capture gives the packet a name of its own because a structured binding cannot be
    // captured by a lambda before C++20.
    for (const auto& [packet, message] : bad) EXPECT_EQ(Raised([&, &p = packet] { t.ds->SetData(p); }), message);
    EXPECT_EQ(t.ds->State(), dsEdit);
    EXPECT_EQ(t.ds->Fields[0]->AsInteger(), 7);
    // Posting after all the refusals shows that the cursor and the edit buffer were both
    // untouched: the 7 lands in the second row.
    t.ds->Post();
    EXPECT_EQ(Render(*t.ds), "0 7* 2");
}

TEST(ClientDataSet, DataWriteGivesStructureAndRowsWithoutPendingChanges) {
    KeyTable t({4, 5});
    // Removes key 4 and leaves that deletion pending in the source table, so the packet is taken
    // from a table that has a change log.
    t.ds->Delete();
    TComponent owner(nullptr);
    auto* copy = new TClientDataSet(&owner);
    // Only the current rows travel: the copy gets key 5 and no trace of the deletion, hence a
    // change count of 0.
    copy->SetData(t.ds->Data());
    EXPECT_EQ(Render(*copy), "5");
    EXPECT_EQ(copy->ChangeCount(), 0);
    ASSERT_EQ(copy->Fields.Count(), 1);
    EXPECT_EQ(copy->Fields[0]->FieldName(), "Key");
    EXPECT_TRUE(copy->Fields[0]->Required());
    copy->SetData(Variant());  // null closes
    EXPECT_FALSE(copy->Active());
    EXPECT_EQ(copy->Fields.Count(), 0) << "dynamic fields go with the data";
    // With the packet gone and no provider name set, there is nothing left to open from.
    EXPECT_EQ(Raised([&] { copy->Open(); }), "Missing data provider or data packet");
}

TEST(ClientDataSet, EmptyDataSetStoresASetRowFirstThenRemovesEverything) {
    KeyTable t({0, 1});
    t.ds->Append();
    t.ds->Fields[0]->SetAsInteger(3);
    // The appended row is still in insert state here. Its key is set, so it can be stored; then
    // all three rows go, and the log is cleared with them, so the emptying itself is not a pending
    // change.
    t.ds->EmptyDataSet();
    EXPECT_EQ(Render(*t.ds), "");
    EXPECT_EQ(t.ds->ChangeCount(), 0);
    EXPECT_TRUE(t.ds->Active());
    EXPECT_EQ(t.ds->State(), dsBrowse);
    EXPECT_TRUE(t.ds->Bof() && t.ds->Eof());
    // A row left in insert state with a required key unset blocks the emptying.
    t.ds->Append();
    t.ds->Fields[0]->SetAsInteger(1);
    // Writing the key and then clearing it leaves a row that has been touched but lacks its
    // required value. Storing it fails, and the error comes before anything is removed, with the
    // insert still open.
    t.ds->Fields[0]->Clear();
    EXPECT_EQ(Raised([&] { t.ds->EmptyDataSet(); }), "Field 'Key' must have a value");
    EXPECT_EQ(t.ds->State(), dsInsert);
}

// OldInteger is OldValue without the variant: the same in every state.
TEST(ClientDataSet, OldValueIsTheRowAsLastLoaded) {
    KeyTable t({0, 1});
    TField* f = t.ds->Fields[0];
    // Checks that both readers agree: a null variant must go with an empty optional, and otherwise
    // the numbers must be equal.
    const auto same = [&] {
        const Variant v = f->OldValue();
        const std::optional<std::int32_t> i = f->OldInteger();
        EXPECT_EQ(v.IsNull(), !i.has_value());
        // Both sides are tested so that a disagreement is reported by the check above instead of
        // reading an empty optional or converting a null.
        if (i && !v.IsNull()) {
            EXPECT_EQ(v.AsInteger(), *i);
        }
    };
    t.ds->Edit();
    f->SetAsInteger(5);
    t.ds->Post();
    same();
    t.ds->Edit();
    f->SetAsInteger(6);
    // The row was loaded as 0, posted as 5 and is now being edited to 6. The old value is still 0,
    // not 5: an earlier post does not move it.
    EXPECT_EQ(f->OldValue().AsInteger(), 0);
    EXPECT_EQ(f->OldInteger(), std::optional<std::int32_t>(0));
    EXPECT_EQ(f->NewValue().AsInteger(), 6);
    same();
    t.ds->Post();
    t.ds->Append();
    // A row being inserted was never loaded, so it has no old value; posting it does not give it
    // one either.
    EXPECT_TRUE(f->OldValue().IsNull());
    EXPECT_EQ(f->OldInteger(), std::nullopt);
    f->SetAsInteger(7);
    t.ds->Post();
    EXPECT_EQ(f->OldInteger(), std::nullopt) << "an inserted row had none";
    t.ds->Close();
    // On a closed dataset both readers must fail alike, so their messages are compared with each
    // other and not with a fixed text.
    EXPECT_EQ(Raised([&] { (void)f->OldInteger(); }), Raised([&] { (void)f->OldValue(); }));
}

TEST(ClientDataSet, ProviderProblemsAreReportedByName) {
    KeyTable t({0});
    TComponent owner(nullptr);
    auto* working = new TClientDataSet(&owner);
    EXPECT_EQ(Raised([&] { working->Open(); }), "Missing data provider or data packet");
    // The name is only stored here; it is looked up when the table opens. That is why a name with
    // no provider behind it is accepted now and fails at Open.
    working->SetProviderName("Nowhere1");
    EXPECT_EQ(Raised([&] { working->Open(); }), "Provider 'Nowhere1' not found");
    auto* provider = new TDataSetProvider(&owner);
    provider->SetName("Nowhere1");
    EXPECT_EQ(Raised([&] { working->Open(); }), "Provider 'Nowhere1' has no dataset");
    provider->SetDataSet(t.ds);
    working->Open();
    EXPECT_EQ(Render(*working), "0");
    EXPECT_EQ(Raised([&] { working->SetProviderName("Other"); }), "Cannot perform this operation on an open dataset");
    // The working table keeps the rows it fetched. It finds its provider by name again at the next
    // apply, so losing the provider matters only once there is a change to send.
    delete provider;
    EXPECT_EQ(Raised([&] { working->ApplyUpdates(-1); }), "no exception") << "nothing pending: no provider needed";
    working->Edit();
    working->Fields[0]->SetAsInteger(1);
    // No Post comes before this, yet the edit in progress already counts as something to apply.
    // The failed lookup loses nothing: the row still reads "1*".
    EXPECT_EQ(Raised([&] { working->ApplyUpdates(-1); }), "Provider 'Nowhere1' not found");
    EXPECT_EQ(Render(*working), "1*");
}

TEST(ClientDataSet, TheDeltaShowsEachChangeWithItsKindAndValues) {
    Served s({0, 1, 2});
    s.working->Edit();
    s.working->Fields[0]->SetAsInteger(10);  // modify 0 -> 10
    s.working->Post();
    // After the first edit the cursor is on the first row, so it has to move to the last one for
    // the deletion to hit key 2.
    s.working->Last();
    s.working->Delete();                     // delete 2
    s.working->Append();
    s.working->Fields[0]->SetAsInteger(30);  // insert 30
    s.working->Post();
    std::string seen;
    // The hook writes one entry per change into seen, so the final string checks the order of the
    // changes as well as their kinds and values.
    s.provider->BeforeUpdateRecord = [&](TObject* sender, TDataSet* sourceDS, TCustomClientDataSet* delta,
                                         TUpdateKind kind, bool& applied) {
        EXPECT_EQ(sender, s.provider);
        EXPECT_EQ(sourceDS, s.source.ds);
        EXPECT_FALSE(applied);
        auto show = [](const Variant& v) { return v.IsNull() ? std::string("null") : v.ToString(); };
        TField* f = delta->Fields[0];
        // Value gives the new value where there is one and the old one for a deletion: deleting 2
        // reads old 2, new null, value 2.
        seen += std::string(kind == ukModify ? "m" : kind == ukInsert ? "i" : "d") + " old " + show(f->OldValue()) +
                " new " + show(f->NewValue()) + " value " + show(f->Value()) + "; ";
        EXPECT_EQ(Raised([&] { delta->Edit(); }), "Cannot modify a read-only dataset");
        applied = true;
    };
    EXPECT_EQ(s.working->ApplyUpdates(-1), 0);
    EXPECT_EQ(seen, "m old 0 new 10 value 10; d old 2 new null value 2; i old null new 30 value 30; ");
    EXPECT_EQ(Render(*s.working), "10 1 30");
    EXPECT_EQ(s.working->ChangeCount(), 0);
    EXPECT_EQ(Render(*s.source.ds), "0 1 2") << "the hook applied everything itself";
}

// Many changes, past the runs the delta reads from the log at once, with
// entries that hold no change any more (rows inserted, then deleted) among
// them: each change the hook is given, and each one it looks at by moving
// the delta's cursor, reads as a plain list of the changes made says.
TEST(ClientDataSet, TheDeltaReadsEveryChangeAsMadePastItsFirstRuns) {
    // The served table starts empty and is filled through the source afterwards, so that the 700
    // rows arrive as loaded rows and not as pending changes of the working table.
    Served s({});
    for (int k = 0; k < 700; ++k) {
        s.source.ds->Append();
        s.source.ds->Fields[0]->SetAsInteger(k);
    }
    // Each Append stores the row before it, which leaves the last one in insert state. This stores
    // that one too, before the working table fetches.
    s.source.ds->CheckBrowseMode();
    // The working table was opened while the source was empty; its rows are fetched on opening, so
    // it has to be reopened to see the 700.
    s.working->Close();
    s.working->Open();
    auto show = [](const Variant& v) { return v.IsNull() ? std::string("null") : v.ToString(); };
    std::vector<std::string> made;  // "kind old new value", in the order the rows were first changed
    s.working->First();
    for (int k = 0; k < 700; ++k) {
        // Hits 100 rows: 3, 10, up to 696. Delete already moves the cursor to the following row,
        // so this branch must skip the Next below or a row would be missed.
        if (k % 7 == 3) {
            s.working->Delete();
            made.push_back("d " + std::to_string(k) + " null " + std::to_string(k));
            continue;
        }
        // Of the 140 rows that match, 20 (31, 66, up to 696) were already deleted above, which
        // leaves 120 modifications.
        if (k % 5 == 1) {
            s.working->Edit();
            s.working->Fields[0]->SetAsInteger(k + 1000);
            s.working->Post();
            made.push_back("m " + std::to_string(k) + " " + std::to_string(k + 1000) + " " + std::to_string(k + 1000));
        }
        s.working->Next();
    }
    for (int i = 0; i < 300; ++i) {
        s.working->Append();
        s.working->Fields[0]->SetAsInteger(5000 + i);
        s.working->Post();
        // Drops 100 of the 300 inserted rows. The cursor is still on the row just posted, so
        // Delete removes exactly that one.
        if (i % 3 == 0) {
            s.working->Delete();  // no change at all, though its entry stays in the log
            continue;
        }
        made.push_back("i null " + std::to_string(5000 + i) + " " + std::to_string(5000 + i));
    }
    // The count leaves out the dead entries: 100 deletions, 120 modifications and 200 surviving
    // insertions make 420 changes, from 520 rows that were touched.
    ASSERT_EQ(s.working->ChangeCount(), static_cast<int>(made.size()));
    std::vector<std::string> seen, looked;
    s.provider->BeforeUpdateRecord = [&](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind kind,
                                         bool& applied) {
        // Builds the same "kind old new value" text as made, so the two lists can be compared
        // directly.
        auto read = [&] {
            TField* f = delta->Fields[0];
            const std::optional<std::int32_t> old = f->OldInteger();  // the same without a variant
            EXPECT_EQ(old ? std::to_string(*old) : "null", show(f->OldValue()));
            return std::string(kind == ukModify ? "m " : kind == ukInsert ? "i " : "d ") + show(f->OldValue()) + " " +
                   show(f->NewValue()) + " " + show(f->Value());
        };
        seen.push_back(read());
        // Another change, far from this one, then this one again.
        const int here = delta->RecNo();
        // The record number starts at 1 and other at 0, hence the + 1 below. For the first change
        // here is 1 and other is 37, so record 38 is read. As 37 and 420 share no factor, the 420
        // jumps look at each change exactly once.
        const int other = (here * 37) % delta->RecordCount();
        delta->SetRecNo(other + 1);
        looked.push_back(std::to_string(other) + ": " + show(delta->Fields[0]->OldValue()) + " " +
                         show(delta->Fields[0]->NewValue()));
        // The cursor goes back before the second read, which must match the first: values read at
        // the distant change must not linger.
        delta->SetRecNo(here);
        EXPECT_EQ(read(), seen.back());
        applied = true;
    };
    EXPECT_EQ(s.working->ApplyUpdates(-1), 0);
    EXPECT_EQ(seen, made);
    ASSERT_EQ(looked.size(), made.size());
    for (std::size_t i = 0; i < looked.size(); ++i) {
        // Repeats the hook's jump from the outside: i starts at 0 where the record number started
        // at 1, so i + 1 stands for here.
        const std::size_t other = ((i + 1) * 37) % made.size();
        // Cuts the kind from the front and the value from the end: "m 1 1001 1001" becomes "1 1001
        // 1001" and then "1 1001".
        std::string want = made[other].substr(2);
        want = want.substr(0, want.rfind(' '));  // old and new
        EXPECT_EQ(looked[i], std::to_string(other) + ": " + want) << "looked from change " << i;
    }
    EXPECT_EQ(s.working->ChangeCount(), 0);
}

TEST(ClientDataSet, TheWorkingTableRefusesChangesWhileApplying) {
    Served s({0, 1});
    s.working->Edit();
    s.working->Fields[0]->SetAsInteger(4);
    s.working->Post();
    std::string inner;
    s.provider->BeforeUpdateRecord = [&](TObject*, TDataSet*, TCustomClientDataSet*, TUpdateKind, bool& applied) {
        // Raised catches the refusal inside the hook, so the exception does not reach the provider
        // and the change can still be accepted.
        inner = Raised([&] { s.working->Delete(); });
        applied = true;
    };
    EXPECT_EQ(s.working->ApplyUpdates(-1), 0);
    EXPECT_EQ(inner, "Cannot change a dataset while its updates are being applied");
    EXPECT_EQ(Render(*s.working), "4 1");
    s.working->Delete();  // allowed again afterwards
    EXPECT_EQ(Render(*s.working), "1");
}

// Every call that would free or replace what an apply reads, made from the
// hook, is refused; the apply goes on and accepts both changes.
TEST(ClientDataSet, AHookCannotFreeOrReplaceWhatTheApplyReads) {
    // The owner must stay the first member: the initialisers run in order of declaration, and the
    // other three components are created with it.
    struct Tables {
        TComponent* owner = new TComponent(nullptr);  // deleted by a case that must be refused
        TClientDataSet* source = new TClientDataSet(owner);
        TDataSetProvider* provider = new TDataSetProvider(owner);
        TClientDataSet* working = new TClientDataSet(owner);
        Tables() {
            auto* key = new TIntegerField(owner);
            key->SetFieldName("Key");
            key->SetDataSet(source);
            source->CreateDataSet();
            for (int k : {0, 2}) {
                source->Append();
                source->Fields[0]->SetAsInteger(k);
            }
            // The second Append stored the row with key 0; this stores the one with key 2, so the
            // working table opens on both.
            source->Post();
            provider->SetName("Provider1");
            provider->SetDataSet(source);
            working->SetProviderName("Provider1");
            working->Open();
            working->Delete();  // two pending changes: delete 0, modify 2 -> 4
            working->Edit();
            working->Fields[0]->SetAsInteger(4);
            working->Post();
        }
        // Deleting the owner frees the components it owns, the fields included, so a case that was
        // refused leaves nothing to clean up by hand.
        ~Tables() { delete owner; }
    };
    using Call = std::function<void(Tables&, TCustomClientDataSet* delta)>;
    const std::string busy = "Cannot change a dataset while its updates are being applied";
    const std::string deltaBusy = "Cannot change a delta while its updates are being applied";
    // Each case names one call and the exact message it must raise. Destroying the owner is
    // stopped by the provider it owns, so that case expects the provider's message.
    const struct {
        const char* what;  // the call the hook makes
        Call call;
        std::string refusal;
    } cases[] = {
        // The working table.
        {"Close", [](Tables& t, auto*) { t.working->Close(); }, busy},
        {"SetActive(false)", [](Tables& t, auto*) { t.working->SetActive(false); }, busy},
        {"write Data", [](Tables& t, auto*) { t.working->SetData(t.source->Data()); }, busy},
        {"write null Data", [](Tables& t, auto*) { t.working->SetData(Variant()); }, busy},
        {"EmptyDataSet", [](Tables& t, auto*) { t.working->EmptyDataSet(); }, busy},
        {"CreateDataSet", [](Tables& t, auto*) { t.working->CreateDataSet(); }, busy},
        {"CancelUpdates", [](Tables& t, auto*) { t.working->CancelUpdates(); }, busy},
        {"Refresh", [](Tables& t, auto*) { t.working->Refresh(); }, busy},
        {"ApplyUpdates again", [](Tables& t, auto*) { t.working->ApplyUpdates(-1); }, busy},
        {"destroy the table", [](Tables& t, auto*) { delete t.working; },
         "Cannot destroy a dataset while its updates are being applied"},
        {"destroy its field", [](Tables& t, auto*) { delete t.working->Fields[0]; }, busy},
        {"destroy the provider", [](Tables& t, auto*) { delete t.provider; },
         "Cannot destroy a provider while it applies updates"},
        {"destroy their owner", [](Tables& t, auto*) { delete t.owner; },
         "Cannot destroy a provider while it applies updates"},
        // The delta the hook is given.
        {"delta Close", [](Tables&, auto* d) { d->Close(); }, deltaBusy},
        {"delta write Data", [](Tables& t, auto* d) { d->SetData(t.source->Data()); }, deltaBusy},
        {"delta EmptyDataSet", [](Tables&, auto* d) { d->EmptyDataSet(); }, deltaBusy},
        {"delta CreateDataSet", [](Tables&, auto* d) { d->CreateDataSet(); }, deltaBusy},
        {"delta CancelUpdates", [](Tables&, auto* d) { d->CancelUpdates(); }, deltaBusy},
        {"delta Refresh", [](Tables&, auto* d) { d->Refresh(); }, deltaBusy},
        {"delta ApplyUpdates", [](Tables&, auto* d) { d->ApplyUpdates(-1); }, deltaBusy},
        {"delta read Data", [](Tables&, auto* d) { d->Data(); }, "A delta has no data packet"},
        {"destroy the delta", [](Tables&, auto* d) { delete d; },
         "Cannot destroy a delta while its updates are being applied"},
        {"destroy a delta field", [](Tables&, auto* d) { delete d->Fields[0]; }, deltaBusy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh tables for each case, so that no case depends on what an earlier refusal left
        // behind.
        Tables t;
        std::vector<std::string> seen;  // per change: the old key, and what the call raised
        t.provider->BeforeUpdateRecord = [&](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind,
                                             bool& applied) {
            const std::string old = delta->Fields[0]->OldValue().ToString();
            // The call is made only at the first change, while seen is still empty. The second
            // entry holds just the old key and proves that the apply went on after the refusal.
            seen.push_back(seen.empty() ? old + ": " + Raised([&] { c.call(t, delta); }) : old);
            applied = true;
        };
        EXPECT_EQ(t.working->ApplyUpdates(-1), 0);
        EXPECT_EQ(seen, (std::vector<std::string>{"0: " + c.refusal, "2"}));
        EXPECT_EQ(Render(*t.working), "4");
        EXPECT_EQ(t.working->ChangeCount(), 0);
        // A refused destruction must not be half done: the owner still lists the provider under
        // its name.
        EXPECT_EQ(t.owner->FindComponent("Provider1"), t.provider);
    }
}

// The same refusals, met by a hook's own `delete` expression and its own
// catch (not through a call that could let the exception pass otherwise).
TEST(ClientDataSet, AHooksDeleteIsRefusedToItsOwnCatch) {
    using Call = std::function<std::string(Served&, TCustomClientDataSet* delta)>;
    const std::string busy = "Cannot change a dataset while its updates are being applied";
    // The delta is deleted through its own type and again through its base class, since a delete
    // expression on either pointer has to be refused in the same way.
    const struct {
        const char* what;
        Call call;
        std::string refusal;
    } cases[] = {
        {"the table", [](Served& s, auto*) { return DeleteCaught(s.working); },
         "Cannot destroy a dataset while its updates are being applied"},
        {"its field", [](Served& s, auto*) { return DeleteCaught(s.working->Fields[0]); }, busy},
        {"the provider", [](Served& s, auto*) { return DeleteCaught(s.provider); },
         "Cannot destroy a provider while it applies updates"},
        {"the delta", [](Served&, auto* d) { return DeleteCaught(d); },
         "Cannot destroy a delta while its updates are being applied"},
        {"the delta as a dataset", [](Served&, auto* d) { return DeleteCaught(static_cast<TDataSet*>(d)); },
         "Cannot destroy a delta while its updates are being applied"},
        {"a delta field", [](Served&, auto* d) { return DeleteCaught(d->Fields[0]); },
         "Cannot change a delta while its updates are being applied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Served s({0, 2});
        // Takes a record number and the new key: the first row goes from 0 to 4, which gives the
        // apply a single change.
        s.Modify(1, 4);
        std::string seen;
        s.provider->BeforeUpdateRecord = [&](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind,
                                             bool& applied) {
            seen = c.call(s, delta);
            applied = true;
        };
        EXPECT_EQ(s.working->ApplyUpdates(0), 0) << "the hook caught the refusal and accepted the change";
        EXPECT_EQ(seen, c.refusal);
        EXPECT_EQ(Render(*s.working), "4 2");
        EXPECT_EQ(s.working->ChangeCount(), 0);
    }
}

// The hook may replace the provider's hook, itself included: the running
// one finishes, the next change gets the new one (none: the provider
// applies the change to its source itself); an apply gives back the hook it
// found, the very closure, unless one replaced it.
struct CountingHook {
    // Points outside the hook because std::function may copy its target; copies then share one
    // count, and the address also tells whose hook it is.
    int* calls;
    bool outOfMemory = false;  // memory runs out at the first call: the apply raises
    void operator()(TObject*, TDataSet*, TCustomClientDataSet*, TUpdateKind, bool& applied) const {
        // The count goes up before the flag is tested, so calls are counted in both modes, and a
        // hook that throws does so only when the count reaches 1.
        if (++*calls == 1 && outOfMemory) throw std::bad_alloc();
        applied = true;
    }
};
// The first half lets a running hook replace itself; the second checks what the provider holds
// after an apply that succeeded and after one that raised.
TEST(ClientDataSet, AHookThatReplacesItselfFinishesAndTheNextChangeGetsTheNewOne) {
    for (const bool toNone : {false, true}) {
        SCOPED_TRACE(toNone ? "replaced by none" : "replaced by another");
        Served s({0, 2});
        s.Modify(1, 4);
        s.Modify(2, 6);
        std::vector<std::string> seen;
        // The tag is a string stored inside the closure. If assigning a new hook destroyed the
        // running one, reading the tag afterwards would touch freed memory, so the replacement has
        // to come before the read.
        s.provider->BeforeUpdateRecord = [&, toNone, tag = std::string("first hook: ")](TObject*, TDataSet*,
                                                                                        TCustomClientDataSet* delta,
                                                                                        TUpdateKind, bool& applied) {
            if (toNone) {
                s.provider->BeforeUpdateRecord = nullptr;
            } else {
                s.provider->BeforeUpdateRecord = [&](TObject*, TDataSet*, TCustomClientDataSet* d, TUpdateKind,
                                                     bool& a) {
                    seen.push_back("second hook: " + d->Fields[0]->OldValue().ToString());
                    a = true;
                };
            }
            seen.push_back(tag + delta->Fields[0]->OldValue().ToString());  // its captures are still alive
            applied = true;
        };
        EXPECT_EQ(s.working->ApplyUpdates(-1), 0);
        if (toNone) {
            EXPECT_EQ(seen, (std::vector<std::string>{"first hook: 0"}));
            // A hook that was replaced is not put back, not even when the replacement is none.
            EXPECT_FALSE(s.provider->BeforeUpdateRecord);
            // The change 0 to 4 was accepted by the hook and so never reached the source. The
            // change 2 to 6 met no hook, so the provider wrote it, and it shows as a modification
            // in the source's own log.
            EXPECT_EQ(Render(*s.source.ds), "0 6*") << "the second change written by the provider";
        } else {
            EXPECT_EQ(seen, (std::vector<std::string>{"first hook: 0", "second hook: 2"}));
            EXPECT_EQ(Render(*s.source.ds), "0 2");
        }
    }
    Served s({0, 2});
    s.Modify(1, 4);
    s.Modify(2, 6);
    int calls = 0;
    s.provider->BeforeUpdateRecord = CountingHook{&calls};
    EXPECT_EQ(s.working->ApplyUpdates(-1), 0);
    EXPECT_EQ(calls, 2);
    // target returns null unless the function holds exactly this type, so a wrapper left in place
    // by the apply would fail here.
    const CountingHook* back = s.provider->BeforeUpdateRecord.target<CountingHook>();
    ASSERT_NE(back, nullptr) << "the hook given back is the one set";
    EXPECT_EQ(back->calls, &calls);
    // The hook throws only when its count reaches 1, so the counter must start from 0 again.
    calls = 0;
    s.Modify(1, 8);
    s.provider->BeforeUpdateRecord = CountingHook{&calls, true};
    // Running out of memory passes through the apply to the caller; it is not turned into a failed
    // change.
    EXPECT_THROW(s.working->ApplyUpdates(-1), std::bad_alloc);
    EXPECT_NE(s.provider->BeforeUpdateRecord.target<CountingHook>(), nullptr) << "given back by an apply that raised";
}

// A packet of one row of zeros with these columns (name, required).
Variant PacketOf(const std::vector<std::pair<std::string, bool>>& columns) {
    TComponent owner(nullptr);
    auto* ds = new TClientDataSet(&owner);
    for (const auto& [name, required] : columns) {
        auto* f = new TIntegerField(&owner);
        f->SetFieldName(name);
        f->SetRequired(required);
        f->SetDataSet(ds);
    }
    ds->CreateDataSet();
    ds->Append();
    for (int c = 0; c < ds->Fields.Count(); ++c) ds->Fields[c]->SetAsInteger(0);
    ds->Post();
    // The packet is made before the local owner goes out of scope and frees the dataset, so the
    // caller gets a value that does not depend on it.
    return ds->Data();
}

// Refresh takes the structure it fetched, as closing and opening would;
// persistent fields that do not fit it refuse it and keep what they had.
TEST(ClientDataSet, RefreshTakesTheFetchedStructure) {
    using Columns = std::vector<std::pair<std::string, bool>>;
    const struct {
        const char* what;
        bool persistent;      // the working table has a persistent field "Key" (not required)
        Columns before;       // what the working table holds before the refresh (dynamic fields only)
        Columns served;       // what the provider serves at the refresh
        std::string raised;   // by Refresh
        std::string fields;   // the working table's fields afterwards, name and required flag
    } cases[] = {
        {"required again", false, {{"Key", false}}, {{"Key", true}}, "no exception", "Key!"},
        {"no longer required", false, {{"Key", true}}, {{"Key", false}}, "no exception", "Key"},
        {"renamed", false, {{"Key", true}}, {{"KEY", true}}, "no exception", "KEY!"},
        {"a column more", false, {{"Key", true}}, {{"Key", true}, {"Id", false}}, "no exception", "Key! Id"},
        {"persistent, same name", true, {}, {{"KEY", true}}, "no exception", "Key"},
        {"persistent, other name", true, {}, {{"Id", true}}, "Field 'Key' not found", "Key"},
        {"persistent, a column more", true, {}, {{"Key", true}, {"Id", true}},
         "Data packet does not match the dataset's fields", "Key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TComponent owner(nullptr);
        auto* source = new TClientDataSet(&owner);
        source->SetData(PacketOf({{"Key", true}}));
        auto* provider = new TDataSetProvider(&owner);
        provider->SetName("Provider1");
        provider->SetDataSet(source);
        auto* working = new TClientDataSet(&owner);
        working->SetProviderName("Provider1");
        // A persistent field is attached before opening and outlives the data, while dynamic
        // fields are created from the packet. Only the latter follow a changed structure.
        if (c.persistent) {
            auto* key = new TIntegerField(&owner);
            key->SetFieldName("Key");
            key->SetDataSet(working);
            working->Open();
        } else {
            working->SetData(PacketOf(c.before));
        }
        // The served structure changes only after the working table is loaded, so Refresh is the
        // first call to meet the new one.
        source->SetData(PacketOf(c.served));
        EXPECT_EQ(Raised([&] { working->Refresh(); }), c.raised);
        EXPECT_TRUE(working->Active());
        std::string fields;
        for (int i = 0; i < working->Fields.Count(); ++i)
            fields += (i ? " " : "") + working->Fields[i]->FieldName() + (working->Fields[i]->Required() ? "!" : "");
        // A "!" marks a required field. In the persistent cases the field keeps its own spelling
        // and flag: a served "KEY!" still leaves "Key".
        EXPECT_EQ(fields, c.fields);
        // What the fields say is what posting enforces.
        working->Append();
        // The new row is posted without a value, so the field's flag alone decides the outcome.
        // With the persistent "Key", which is not required, the post succeeds although the served
        // column is required.
        const bool required = working->Fields[0]->Required();
        EXPECT_EQ(Raised([&] { working->Post(); }),
                  required ? "Field '" + working->Fields[0]->FieldName() + "' must have a value" : "no exception");
        // A refused Post leaves the row in insert state; this drops it.
        working->Cancel();
    }
}

// Messages that quote text from the user or a packet show all of it, with
// hidden characters made visible, instead of stopping at a NUL.
TEST(ClientDataSet, MessagesQuoteUserTextWhole) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"cell text with a NUL",
         [] {
             KeyTable t({0});
             t.ds->Edit();
             // The s suffix keeps the NUL as part of the string by its length; a plain literal
             // would be cut off there when turned into a string.
             t.ds->Fields[0]->SetAsString("7\0"s + "8");
         },
         "'7<U+0000>8' is not a valid integer value"},
        {"field looked up by a name with a newline", [] { KeyTable({0}).ds->FieldByName("Key\nX"); },
         "Field 'Key<U+000A>X' not found"},
        {"required column named with a bell, from a packet",
         [] {
             // The required flag comes from the packet, so the empty appended row fails at Post
             // with the column's odd name in the message.
             TClientDataSet ds(nullptr);
             ds.SetData(PacketOf({{"K\ay", true}}));
             ds.Append();
             ds.Post();
         },
         "Field 'K<U+0007>y' must have a value"},
        {"provider name with a tab",
         [] {
             TComponent owner(nullptr);
             auto* ds = new TClientDataSet(&owner);
             ds->SetProviderName("P\t1");
             ds->Open();
         },
         "Provider 'P<U+0009>1' not found"},
    };
    for (const auto& c : cases) EXPECT_EQ(Raised(c.call), c.message) << c.what;
}

TEST(ClientDataSet, CancelUpdatesKeepsTheCursorInRange) {
    Served s({0, 1, 2});
    for (int i = 0; i < 3; ++i) {
        s.working->Append();
        s.working->Fields[0]->SetAsInteger(10 + i);
        s.working->Post();
    }
    // The cursor stays on the row just posted: three loaded rows and three inserted ones make the
    // last of them number 6.
    EXPECT_EQ(s.working->RecNo(), 6);
    s.working->CancelUpdates();
    EXPECT_EQ(Render(*s.working), "0 1 2");
    // Cancelling removes the three inserted rows, so position 6 no longer exists. The cursor lands
    // on the last remaining row, number 3, whose key is 2.
    EXPECT_EQ(s.working->RecNo(), 3);
    EXPECT_EQ(s.working->Fields[0]->AsInteger(), 2);
}

}  // namespace
