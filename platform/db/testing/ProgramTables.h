// The program's data layer without its window: the components of TForm1's
// stored layout that are not controls, linked as the layout links them, and
// the data-layer steps of its handlers (start-up, the accept/refuse rule,
// Apply, Cancel). The one copy of that wiring for the tests, the demo, the
// benchmarks and the fuzz targets; tests/ProgramTables_test.cpp holds it
// against resources/Unit1.json and src/Unit1.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/ClientDataSet.h"
#include "db/DataSetProvider.h"
#include "db/DataSource.h"
#include "rtl/Exception.h"
#include "rtl/StrToInt.h"

struct ProgramTables {
    TComponent form{nullptr};  // owns everything below, as the window does
    TDataSource* DataSource1 = new TDataSource(&form);
    TClientDataSet* ClientDataSet1 = new TClientDataSet(&form);  // source
    TIntegerField* ClientDataSet1Key = new TIntegerField(&form);
    TDataSetProvider* DataSetProvider1 = new TDataSetProvider(&form);
    TClientDataSet* ClientDataSet2 = new TClientDataSet(&form);  // working table
    TClientDataSet* ClientDataSet3 = new TClientDataSet(&form);  // log
    TDataSource* DataSource2 = new TDataSource(&form);

    // Called with every change the hook is given, before the rule decides it.
    std::function<void(TUpdateKind, const Variant& oldKey)> sawChange;
    // The program judges an insertion by its old key, which is null, so it
    // refuses every one; with this set an insertion is judged by its new key,
    // so that accepted insertions are exercised too.
    bool judgeInsertsByNewKey = false;

    ProgramTables() {
        DataSource1->SetName("DataSource1");
        ClientDataSet1->SetName("ClientDataSet1");
        ClientDataSet1Key->SetName("ClientDataSet1Key");
        ClientDataSet1Key->SetFieldName("Key");
        ClientDataSet1Key->SetRequired(true);
        ClientDataSet1Key->SetDataSet(ClientDataSet1);
        DataSetProvider1->SetName("DataSetProvider1");
        DataSetProvider1->SetDataSet(ClientDataSet1);
        ClientDataSet2->SetName("ClientDataSet2");
        ClientDataSet2->SetProviderName("DataSetProvider1");
        ClientDataSet3->SetName("ClientDataSet3");
        DataSource2->SetName("DataSource2");
        DataSource1->SetDataSet(ClientDataSet2);
        DataSource2->SetDataSet(ClientDataSet3);
        DataSetProvider1->BeforeUpdateRecord = [this](TObject* Sender, TDataSet* SourceDS, TCustomClientDataSet* DeltaDS,
                                                      TUpdateKind UpdateKind, bool& Applied) {
            BeforeUpdateRecord(Sender, SourceDS, DeltaDS, UpdateKind, Applied);
        };
    }

    // FormCreate's steps with the source filled with `keys` instead of 0, 1, 2:
    // the log takes the empty source's structure, the rows go in by implicit
    // stores and one Post, then the working table fetches them.
    void FormCreate(const std::vector<int>& keys = {0, 1, 2}) {
        ClientDataSet1->CreateDataSet();
        ClientDataSet3->SetData(ClientDataSet1->Data());
        for (int k : keys) {
            ClientDataSet1->Append();
            ClientDataSet1->Fields[0]->SetAsInteger(k);
        }
        if (!keys.empty()) ClientDataSet1->Post();
        ClientDataSet1->First();
        ClientDataSet2->Open();
    }

    // DataSetProvider1BeforeUpdateRecord: an even old key is accepted and
    // logged (the log row posted at once), anything else refused with "error".
    // As the window's handler, it reads the old key as an integer (a null
    // one, whose variant mod 2 is null and so never 0, is refused), and no
    // variant is alive at the throw: one would give the refusal's unwinding
    // a cleanup to stop at on its way.
    void BeforeUpdateRecord(TObject*, TDataSet*, TCustomClientDataSet* DeltaDS, TUpdateKind UpdateKind, bool& Applied) {
        std::optional<std::int32_t> judged = DeltaDS->Fields[0]->OldInteger();
        if (sawChange) sawChange(UpdateKind, judged ? Variant(*judged) : Variant());
        if (UpdateKind == ukInsert && judgeInsertsByNewKey) {
            const Variant added = DeltaDS->Fields[0]->NewValue();
            judged = added.IsNull() ? std::nullopt : std::optional<std::int32_t>(added.AsInteger());
        }
        if (!judged || *judged % 2 != 0) throw Exception("error");
        Applied = true;
        ClientDataSet3->Append();
        ClientDataSet3->Fields[0]->SetAsInteger(*judged);
        ClientDataSet3->Post();
    }

    // Button1Click, with the edit box's text; returns ApplyUpdates' result.
    int Apply(const std::string& editText) {
        ClientDataSet3->EmptyDataSet();
        return ClientDataSet2->ApplyUpdates(StrToIntDef(editText, 0));
    }
    // Button2Click.
    void Cancel() { ClientDataSet2->CancelUpdates(); }
};
