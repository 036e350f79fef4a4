// TClientDataSet: creation, data packets in and out, the change log
// operations and their errors, and the delta a provider's hook sees.
#include "db/ClientDataSet.h"

#include <gtest/gtest.h>

#include "TestTables.h"
#include "db/DataSetProvider.h"
#include "db/Delta.h"

namespace {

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
    EXPECT_EQ(Raised([&] { ds->CreateDataSet(); }), "Invalid field definitions: field names must be non-empty and unique");
    EXPECT_FALSE(ds->Active());
    delete b;
    ds->CreateDataSet();
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), 0);
}

TEST(ClientDataSet, DataWriteOfABadPacketRaisesAndChangesNothing) {
    KeyTable t({0, 1, 2});
    t.ds->SetRecNo(2);
    t.ds->Edit();
    t.ds->Fields[0]->SetAsInteger(7);  // an edit in progress survives too
    auto good = t.ds->Data().AsPacket();
    std::vector<std::uint8_t> forged = good;
    forged[forged.size() - 3 * 5 - 1] = 0x7F;  // high byte of the row count (3 rows of 5 bytes follow it)
    const std::vector<std::pair<Variant, std::string>> bad = {
        {Variant(5), "Invalid data packet: not a data packet"},
        {Variant::FromPacket({}), "Invalid data packet: not a data packet"},
        {Variant::FromPacket({'D', 'S'}), "Invalid data packet: truncated"},
        {Variant::FromPacket(std::vector<std::uint8_t>(good.begin(), good.end() - 1)), "Invalid data packet: truncated"},
        {Variant::FromPacket(forged), "Invalid data packet: truncated"},
    };
    for (const auto& [packet, message] : bad) EXPECT_EQ(Raised([&] { t.ds->SetData(packet); }), message);
    EXPECT_EQ(t.ds->State(), dsEdit);
    EXPECT_EQ(t.ds->Fields[0]->AsInteger(), 7);
    t.ds->Post();
    EXPECT_EQ(Render(*t.ds), "0 7* 2");
}

TEST(ClientDataSet, DataWriteGivesStructureAndRowsWithoutPendingChanges) {
    KeyTable t({4, 5});
    t.ds->Delete();
    TComponent owner(nullptr);
    auto* copy = new TClientDataSet(&owner);
    copy->SetData(t.ds->Data());
    EXPECT_EQ(Render(*copy), "5");
    EXPECT_EQ(copy->ChangeCount(), 0);
    ASSERT_EQ(copy->Fields.Count(), 1);
    EXPECT_EQ(copy->Fields[0]->FieldName(), "Key");
    EXPECT_TRUE(copy->Fields[0]->Required());
    copy->SetData(Variant());  // null closes
    EXPECT_FALSE(copy->Active());
    EXPECT_EQ(copy->Fields.Count(), 0) << "dynamic fields go with the data";
    EXPECT_EQ(Raised([&] { copy->Open(); }), "Missing data provider or data packet");
}

TEST(ClientDataSet, EmptyDataSetStoresASetRowFirstThenRemovesEverything) {
    KeyTable t({0, 1});
    t.ds->Append();
    t.ds->Fields[0]->SetAsInteger(3);
    t.ds->EmptyDataSet();
    EXPECT_EQ(Render(*t.ds), "");
    EXPECT_EQ(t.ds->ChangeCount(), 0);
    EXPECT_TRUE(t.ds->Active());
    EXPECT_EQ(t.ds->State(), dsBrowse);
    EXPECT_TRUE(t.ds->Bof() && t.ds->Eof());
    // A row left in insert state with a required key unset blocks the emptying.
    t.ds->Append();
    t.ds->Fields[0]->SetAsInteger(1);
    t.ds->Fields[0]->Clear();
    EXPECT_EQ(Raised([&] { t.ds->EmptyDataSet(); }), "Field 'Key' must have a value");
    EXPECT_EQ(t.ds->State(), dsInsert);
}

TEST(ClientDataSet, OldValueIsTheRowAsLastLoaded) {
    KeyTable t({0, 1});
    t.ds->Edit();
    t.ds->Fields[0]->SetAsInteger(5);
    t.ds->Post();
    t.ds->Edit();
    t.ds->Fields[0]->SetAsInteger(6);
    EXPECT_EQ(t.ds->Fields[0]->OldValue().AsInteger(), 0);
    EXPECT_EQ(t.ds->Fields[0]->NewValue().AsInteger(), 6);
    t.ds->Post();
    t.ds->Append();
    EXPECT_TRUE(t.ds->Fields[0]->OldValue().IsNull());
}

TEST(ClientDataSet, ProviderProblemsAreReportedByName) {
    KeyTable t({0});
    TComponent owner(nullptr);
    auto* working = new TClientDataSet(&owner);
    EXPECT_EQ(Raised([&] { working->Open(); }), "Missing data provider or data packet");
    working->SetProviderName("Nowhere1");
    EXPECT_EQ(Raised([&] { working->Open(); }), "Provider 'Nowhere1' not found");
    auto* provider = new TDataSetProvider(&owner);
    provider->SetName("Nowhere1");
    EXPECT_EQ(Raised([&] { working->Open(); }), "Provider 'Nowhere1' has no dataset");
    provider->SetDataSet(t.ds);
    working->Open();
    EXPECT_EQ(Render(*working), "0");
    EXPECT_EQ(Raised([&] { working->SetProviderName("Other"); }), "Cannot perform this operation on an open dataset");
    delete provider;
    EXPECT_EQ(Raised([&] { working->ApplyUpdates(-1); }), "no exception") << "nothing pending: no provider needed";
    working->Edit();
    working->Fields[0]->SetAsInteger(1);
    EXPECT_EQ(Raised([&] { working->ApplyUpdates(-1); }), "Provider 'Nowhere1' not found");
    EXPECT_EQ(Render(*working), "1*");
}

TEST(ClientDataSet, TheDeltaShowsEachChangeWithItsKindAndValues) {
    Served s({0, 1, 2});
    s.working->Edit();
    s.working->Fields[0]->SetAsInteger(10);  // modify 0 -> 10
    s.working->Post();
    s.working->Last();
    s.working->Delete();                     // delete 2
    s.working->Append();
    s.working->Fields[0]->SetAsInteger(30);  // insert 30
    s.working->Post();
    std::string seen;
    s.provider->BeforeUpdateRecord = [&](TObject* sender, TDataSet* sourceDS, TCustomClientDataSet* delta,
                                         TUpdateKind kind, bool& applied) {
        EXPECT_EQ(sender, s.provider);
        EXPECT_EQ(sourceDS, s.source.ds);
        EXPECT_FALSE(applied);
        auto show = [](const Variant& v) { return v.IsNull() ? std::string("null") : v.ToString(); };
        TField* f = delta->Fields[0];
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

TEST(ClientDataSet, TheWorkingTableRefusesChangesWhileApplying) {
    Served s({0, 1});
    s.working->Edit();
    s.working->Fields[0]->SetAsInteger(4);
    s.working->Post();
    std::string inner;
    s.provider->BeforeUpdateRecord = [&](TObject*, TDataSet*, TCustomClientDataSet*, TUpdateKind, bool& applied) {
        inner = Raised([&] { s.working->Delete(); });
        applied = true;
    };
    EXPECT_EQ(s.working->ApplyUpdates(-1), 0);
    EXPECT_EQ(inner, "Cannot change a dataset while its updates are being applied");
    EXPECT_EQ(Render(*s.working), "4 1");
    s.working->Delete();  // allowed again afterwards
    EXPECT_EQ(Render(*s.working), "1");
}

TEST(ClientDataSet, CancelUpdatesKeepsTheCursorInRange) {
    Served s({0, 1, 2});
    for (int i = 0; i < 3; ++i) {
        s.working->Append();
        s.working->Fields[0]->SetAsInteger(10 + i);
        s.working->Post();
    }
    EXPECT_EQ(s.working->RecNo(), 6);
    s.working->CancelUpdates();
    EXPECT_EQ(Render(*s.working), "0 1 2");
    EXPECT_EQ(s.working->RecNo(), 3);
    EXPECT_EQ(s.working->Fields[0]->AsInteger(), 2);
}

}  // namespace
