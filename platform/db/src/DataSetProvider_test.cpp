// TDataSetProvider: serving rows, and resolving changes itself where no
// hook takes them, finding each row by its old values.
#include "db/DataSetProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "TestTables.h"
#include "Delta.h"

namespace {

TEST(DataSetProvider, WithoutAHookChangesAreAppliedToTheSource) {
    Served s({0, 1, 2});
    s.Modify(1, 10);
    s.working->SetRecNo(2);
    s.working->Delete();
    s.working->Append();
    s.working->Fields[0]->SetAsInteger(30);
    s.working->Post();
    EXPECT_EQ(s.working->ApplyUpdates(0), 0);
    EXPECT_EQ(Render(*s.source.ds), "10* 2 30+") << "the source keeps them as its own pending changes";
    EXPECT_EQ(Render(*s.working), "10 2 30");
    s.working->Refresh();
    EXPECT_EQ(Render(*s.working), "10 2 30");
}

// Many changes resolved by the provider itself, on a source full of equal
// keys, against a plain reference that finds each row by a scan: the first
// row holding the old key is the one changed or deleted. A hook that leaves
// every change to the provider keeps the reference in step; in the second
// round it also writes the source's first row now and then, behind the
// provider's back, which the provider must notice.
TEST(DataSetProvider, WithoutAHookEachChangeFindsTheFirstRowHoldingItsOldValues) {
    for (const bool meddling : {false, true}) {
        std::vector<int> expected;
        for (int i = 0; i < 300; ++i) expected.push_back((i * 7) % 11);
        Served s({});
        for (int k : expected) {
            s.source.ds->Append();
            s.source.ds->Fields[0]->SetAsInteger(k);
        }
        s.source.ds->CheckBrowseMode();
        s.working->Close();
        s.working->Open();
        std::uint32_t x = 12345;
        auto next = [&x](int n) {
            x = x * 1103515245u + 12345u;
            return static_cast<int>((x >> 8) % static_cast<std::uint32_t>(n));
        };
        for (int step = 0; step < 150; ++step) {
            s.working->SetRecNo(next(s.working->RecordCount()) + 1);
            if (step % 5 == 0) {
                s.working->Delete();
            } else {
                s.working->Edit();
                s.working->Fields[0]->SetAsInteger(step % 3 == 0 ? 50 + step : next(11));
                s.working->Post();
            }
        }
        for (int i = 0; i < 5; ++i) {
            s.working->Append();
            s.working->Fields[0]->SetAsInteger(100 + i);
            s.working->Post();
        }
        int calls = 0, notFound = 0;
        s.provider->BeforeUpdateRecord = [&](TObject*, TDataSet* src, TCustomClientDataSet* delta, TUpdateKind kind,
                                             bool&) {
            if (meddling && ++calls % 13 == 0) {
                src->First();
                src->Edit();
                src->Fields[0]->SetAsInteger(src->Fields[0]->AsInteger() + 1000);
                src->Post();
                expected.front() += 1000;
            }
            const Variant old = delta->Fields[0]->OldValue(), to = delta->Fields[0]->NewValue();
            if (kind == ukInsert) {
                expected.push_back(to.AsInteger());
                return;
            }
            const auto at = std::find(expected.begin(), expected.end(), old.AsInteger());
            if (at == expected.end()) {
                ++notFound;
                return;
            }
            if (kind == ukDelete) expected.erase(at);
            else *at = to.AsInteger();
        };
        const int failed = s.working->ApplyUpdates(-1);
        EXPECT_EQ(failed, notFound) << (meddling ? "with another writer" : "");
        std::string want;
        for (int k : expected) want += (want.empty() ? "" : " ") + std::to_string(k);
        EXPECT_EQ(Keys(*s.source.ds), want) << (meddling ? "with another writer" : "");
    }
}

TEST(DataSetProvider, AHookThatLeavesAppliedFalseHandsTheChangeBack) {
    Served s({0, 1});
    s.Modify(2, 5);
    int calls = 0;
    s.provider->BeforeUpdateRecord = [&](TObject*, TDataSet*, TCustomClientDataSet*, TUpdateKind, bool&) { ++calls; };
    EXPECT_EQ(s.working->ApplyUpdates(-1), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Render(*s.source.ds), "0 5*");
}

TEST(DataSetProvider, ARowGoneFromTheSourceFailsAndStaysPending) {
    Served s({0, 1, 2});
    s.Modify(2, 7);
    s.Modify(3, 8);
    s.source.ds->SetRecNo(2);
    s.source.ds->Delete();  // the source lost the row with 1
    EXPECT_EQ(s.working->ApplyUpdates(-1), 1);
    EXPECT_EQ(Render(*s.working), "0 7* 8");
    EXPECT_EQ(Render(*s.source.ds), "0 8*");
}

TEST(DataSetProvider, AnyStandardExceptionFromTheHookFailsTheChangeWithItsMessage) {
    Served s({1});
    s.Modify(1, 2);
    s.provider->BeforeUpdateRecord = [](TObject*, TDataSet*, TCustomClientDataSet*, TUpdateKind, bool&) {
        throw std::runtime_error("disk on fire");
    };
    // Look at the delta's record of the failure through a provider call of our own.
    TDeltaDataSet delta(*s.working);
    EXPECT_EQ(s.provider->ApplyUpdates(delta, -1), 1);
    EXPECT_EQ(delta.OutcomeAt(0), TDeltaDataSet::Failed);
    EXPECT_EQ(delta.ErrorAt(0), "disk on fire");
}

// The hook may move the delta's cursor (to look at the other changes, say):
// every change is still offered once, in order, and its verdict, or the
// provider's own resolution when the hook leaves it, falls on that change
// and not on the row the hook left the cursor on.
TEST(DataSetProvider, AHookThatMovesTheDeltasCursorStillGetsEachChangeOnce) {
    struct Case {
        const char* move;
        void (*to)(TCustomClientDataSet&);
    };
    const Case cases[] = {
        {"first", [](TCustomClientDataSet& d) { d.First(); }},
        {"last", [](TCustomClientDataSet& d) { d.Last(); }},
        {"next", [](TCustomClientDataSet& d) { d.Next(); }},
        {"prior", [](TCustomClientDataSet& d) { d.Prior(); }},
        {"two on", [](TCustomClientDataSet& d) { d.MoveBy(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        Served s({0, 1, 2, 3, 4});
        for (int r = 1; r <= 5; ++r) s.Modify(r, 10 + r - 1);
        std::string offered;
        // Even old keys accepted by the hook, 1 and 3 refused, 4 left to the provider.
        s.provider->BeforeUpdateRecord = [&](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind,
                                             bool& applied) {
            const int old = delta->Fields[0]->OldValue().AsInteger();
            offered += (offered.empty() ? "" : " ") + std::to_string(old);
            c.to(*delta);
            if (old % 2) throw Exception("odd " + std::to_string(old));
            applied = old != 4;
        };
        EXPECT_EQ(s.working->ApplyUpdates(-1), 2);
        EXPECT_EQ(offered, "0 1 2 3 4");
        EXPECT_EQ(Rows(*s.working, true, true), "10 11*[odd 1] 12 13*[odd 3] 14");
        EXPECT_EQ(Render(*s.source.ds), "0 1 2 3 14*") << "the provider changed the row of the change it was given";
    }
}

// One delta through two applies: a change refused both times carries the
// message of the later refusal; one accepted the second time carries none.
TEST(DataSetProvider, AChangeRefusedAgainCarriesTheLatestMessage) {
    Served s({1, 3});
    s.Modify(1, 10);
    s.Modify(2, 30);
    TDeltaDataSet delta(*s.working);
    s.provider->BeforeUpdateRecord = [](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind, bool&) {
        throw Exception("first refusal of " + delta->Fields[0]->OldValue().ToString());
    };
    EXPECT_EQ(s.provider->ApplyUpdates(delta, -1), 2);
    EXPECT_EQ(delta.ErrorAt(0), "first refusal of 1");
    EXPECT_EQ(delta.ErrorAt(1), "first refusal of 3");
    s.provider->BeforeUpdateRecord = [](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind,
                                        bool& applied) {
        if (delta->Fields[0]->OldValue().AsInteger() == 3) applied = true;
        else throw Exception("second refusal");
    };
    EXPECT_EQ(s.provider->ApplyUpdates(delta, -1), 1);
    EXPECT_EQ(delta.OutcomeAt(0), TDeltaDataSet::Failed);
    EXPECT_EQ(delta.ErrorAt(0), "second refusal");
    EXPECT_EQ(delta.OutcomeAt(1), TDeltaDataSet::Applied);
    EXPECT_EQ(delta.ErrorAt(1), "");
    EXPECT_EQ(delta.TakeMessages()[static_cast<std::size_t>(delta.MessageIndexAt(0))], "second refusal");
}

TEST(DataSetProvider, ServingNeedsAnOpenableSource) {
    Served s({3, 4});
    s.working->Close();
    s.source.ds->Close();
    EXPECT_EQ(Raised([&] { s.working->Open(); }), "Missing data provider or data packet")
        << "a closed source without a provider of its own has nothing to give";
    s.source.ds->CreateDataSet();  // open again, empty
    s.working->Open();
    EXPECT_EQ(Render(*s.working), "");
}

}  // namespace

namespace {

// Found by fuzzing the stored layout: a provider whose dataset fetches its
// rows through that same provider, directly or over a second provider,
// opened itself without end until the stack ran out.
TEST(DataSetProvider, ACircleOfProvidersIsRefusedAndLeavesTheTablesClosed) {
    TComponent owner(nullptr);
    auto* self = new TDataSetProvider(&owner);
    self->SetName("Provider1");
    auto* a = new TClientDataSet(&owner);
    a->SetProviderName("Provider1");
    self->SetDataSet(a);
    EXPECT_EQ(Raised([&] { a->Open(); }), "Provider 'Provider1' cannot serve a dataset that fetches through it");
    EXPECT_FALSE(a->Active());

    auto* other = new TDataSetProvider(&owner);
    other->SetName("Provider2");
    auto* b = new TClientDataSet(&owner);
    b->SetProviderName("Provider2");
    other->SetDataSet(a);  // b -> Provider2 -> a -> Provider1 -> b
    self->SetDataSet(b);
    EXPECT_EQ(Raised([&] { b->Open(); }), "Provider 'Provider2' cannot serve a dataset that fetches through it");
    EXPECT_FALSE(a->Active());
    EXPECT_FALSE(b->Active());

    // Once the circle is broken, the same components work.
    KeyTable source({5, 6});
    self->SetDataSet(source.ds);
    a->Open();
    EXPECT_EQ(Render(*a), "5 6");
    b->Open();
    EXPECT_EQ(Render(*b), "5 6");
}

}  // namespace
