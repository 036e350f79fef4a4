// TDataSetProvider: fetch packets and the resolution loop.
#include "db/DataSetProvider.h"

#include <vector>

#include "db/ClientDataSet.h"
#include "db/Delta.h"
#include "rtl/Exception.h"

TDataSetProvider::TDataSetProvider(TComponent* AOwner) : TComponent(AOwner) {}

TDataSetProvider::~TDataSetProvider() { SetDataSet(nullptr); }

void TDataSetProvider::SetDataSet(TDataSet* ds) {
    if (dataSet_) RemoveFreeNotification(dataSet_);
    dataSet_ = ds;
    if (dataSet_) FreeNotification(dataSet_);
}

void TDataSetProvider::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == dataSet_) dataSet_ = nullptr;
}

Variant TDataSetProvider::Data() {
    if (!dataSet_) throw Exception("Provider " + QuotedText(Name()) + " has no dataset");
    auto* client = dynamic_cast<TCustomClientDataSet*>(dataSet_);
    if (!client) throw Exception("Provider " + QuotedText(Name()) + " can only serve a client dataset");
    // A dataset that fetches through this provider, directly or through
    // others, would otherwise open itself without end.
    if (serving_) throw Exception("Provider " + QuotedText(Name()) + " cannot serve a dataset that fetches through it");
    serving_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{serving_};
    if (!client->Active()) client->Open();
    return client->Data();
}

namespace {
TUpdateKind KindOf(TDeltaDataSet& delta) { return delta.UpdateKind(); }

// Whether the fields of the source whose values are all equal to `values`.
bool RowMatches(TDataSet& ds, int row, const std::vector<Variant>& values) {
    for (std::size_t c = 0; c < values.size(); ++c)
        if (!(ds.DisplayValue(row, static_cast<int>(c)) == values[c])) return false;
    return true;
}
}  // namespace

void TDataSetProvider::ApplyToSource(TCustomClientDataSet& delta, TUpdateKind kind) {
    if (!dataSet_) throw Exception("Provider " + QuotedText(Name()) + " has no dataset");
    TDataSet& ds = *dataSet_;
    if (!ds.Active()) ds.Open();
    ds.CheckBrowseMode();
    const int ncols = delta.Fields.Count();
    if (ncols != ds.Fields.Count()) throw Exception("The change does not match the provider's dataset");
    // Writes the change's new values into the row begun by Append or Edit,
    // and stores it; a failed store leaves the source as it was.
    auto storeNewValues = [&] {
        try {
            for (int c = 0; c < ncols; ++c) ds.Fields[c]->SetValue(delta.Fields[c]->NewValue());
            ds.Post();
        } catch (...) {
            ds.Cancel();
            throw;
        }
    };
    if (kind == ukInsert) {
        ds.Append();
        storeNewValues();
        return;
    }
    std::vector<Variant> old;
    for (int c = 0; c < ncols; ++c) old.push_back(delta.Fields[c]->OldValue());
    int found = -1;
    for (int row = 0; row < ds.RecordCount() && found < 0; ++row)
        if (RowMatches(ds, row, old)) found = row;
    if (found < 0) throw Exception("Record not found or changed by another user");
    ds.SetRecNo(found + 1);
    if (kind == ukDelete) {
        ds.Delete();
        return;
    }
    ds.Edit();
    storeNewValues();
}

void TDataSetProvider::CheckCanDestroy() const {
    if (applying_) throw Exception("Cannot destroy a provider while it applies updates");
    TComponent::CheckCanDestroy();
}

int TDataSetProvider::ApplyUpdates(TDeltaDataSet& Delta, int MaxErrors) {
    struct Depth {
        int& n;
        explicit Depth(int& d) : n(d) { ++n; }
        ~Depth() { --n; }
    } depth(applying_);
    int errors = 0;
    const int count = Delta.RecordCount();
    for (int i = 0; i < count; ++i) {
        Delta.SetRecNo(i + 1);  // also when the hook moved the delta's cursor
        const TUpdateKind kind = KindOf(Delta);
        try {
            bool applied = false;
            if (BeforeUpdateRecord) {
                const TBeforeUpdateRecordEvent hook = BeforeUpdateRecord;  // survives its own replacement
                hook(this, dataSet_, &Delta, kind, applied);
            }
            if (!applied) ApplyToSource(Delta, kind);
            Delta.MarkApplied();
        } catch (const std::exception& e) {
            ++errors;
            Delta.MarkFailed(e.what());
        }
        if (MaxErrors != -1 && errors > MaxErrors) break;
    }
    return errors;
}
