// A run of the data layer on its own: the start-up population, one edit of
// each kind and an apply with the even-old-key rule, printed as it goes.
#include <iostream>
#include <string>

#include "db/ClientDataSet.h"
#include "db/DataSetProvider.h"
#include "rtl/Exception.h"

namespace {
std::string Keys(TDataSet& ds) {
    std::string out;
    for (int r = 0; r < ds.DisplayRecordCount(); ++r) out += (r ? " " : "") + ds.DisplayValue(r, 0).ToString();
    return out.empty() ? "(none)" : out;
}
}  // namespace

int main() {
    try {
        TComponent owner(nullptr);
        auto* source = new TClientDataSet(&owner);
        auto* key = new TIntegerField(&owner);
        key->SetFieldName("Key");
        key->SetRequired(true);
        key->SetDataSet(source);
        auto* provider = new TDataSetProvider(&owner);
        provider->SetName("DataSetProvider1");
        provider->SetDataSet(source);
        auto* working = new TClientDataSet(&owner);
        working->SetProviderName("DataSetProvider1");
        auto* log = new TClientDataSet(&owner);

        source->CreateDataSet();
        log->SetData(source->Data());
        for (int k = 0; k < 3; ++k) {
            source->Append();
            source->Fields[0]->SetAsInteger(k);
        }
        source->Post();
        working->Open();
        std::cout << "working table: " << Keys(*working) << "\n";

        provider->BeforeUpdateRecord = [log](TObject*, TDataSet*, TCustomClientDataSet* delta, TUpdateKind, bool& applied) {
            if (delta->Fields[0]->OldValue() % Variant(2) == Variant(0)) {
                applied = true;
                log->Append();
                log->Fields[0]->SetAsInteger(delta->Fields[0]->OldValue().AsInteger());
                log->Post();
            } else {
                throw Exception("error");
            }
        };
        working->First();
        working->Edit();
        working->Fields[0]->SetAsInteger(5);  // 0 -> 5
        working->Next();
        working->Edit();
        working->Fields[0]->SetAsInteger(3);  // 1 -> 3
        working->Last();
        working->Delete();                    // 2
        std::cout << "after edits:   " << Keys(*working) << " (" << working->ChangeCount() << " pending)\n";
        const int failed = working->ApplyUpdates(-1);
        std::cout << "apply(-1):     " << failed << " refused; log: " << Keys(*log)
                  << "; working table: " << Keys(*working) << " (" << working->ChangeCount() << " pending)\n";
        working->CancelUpdates();
        std::cout << "after cancel:  " << Keys(*working) << "\n";
    } catch (const Exception& e) {
        std::cerr << e.Message() << "\n";
        return 1;
    }
}
