// TDataSetProvider: fetch packets and the resolution loop.
#include "db/DataSetProvider.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

#include "db/ClientDataSet.h"
#include "Delta.h"
#include "rtl/Exception.h"
#include "Nesting.h"
#include "SourceIndex.h"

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

// The index of the source's rows by their values for one apply.
class TDataSetProvider::SourceIndex : public db_p::BasicSourceIndex<db_p::RowHash> {
public:
    using BasicSourceIndex::BasicSourceIndex;
};

// Not inlined into ApplyUpdates: its calls would lengthen the table of call
// sites that each refusal's unwinding reads through there.
[[gnu::noinline]] void TDataSetProvider::ApplyToSource(TDeltaDataSet& delta, int from, TUpdateKind kind,
                                                       std::unique_ptr<SourceIndex>& index) {
    if (!dataSet_) throw Exception("Provider " + QuotedText(Name()) + " has no dataset");
    TDataSet& ds = *dataSet_;
    if (!ds.Active()) ds.Open();
    ds.CheckBrowseMode();
    const int ncols = delta.Fields.Count();
    if (ncols != ds.Fields.Count()) throw Exception("The change does not match the provider's dataset");
    std::vector<Variant> values(static_cast<std::size_t>(ncols));
    for (int c = 0; c < ncols; ++c) values[static_cast<std::size_t>(c)] = delta.Fields[c]->NewValue();
    // Writes the change's new values into the row begun by Append or Edit,
    // and stores it; a failed store leaves the source as it was.
    auto storeNewValues = [&] {
        try {
            for (int c = 0; c < ncols; ++c) ds.Fields[c]->SetValue(values[static_cast<std::size_t>(c)]);
            ds.Post();
        } catch (...) {
            ds.Cancel();
            throw;
        }
    };
    if (kind == ukInsert) {
        ds.Append();
        storeNewValues();
        if (index) index->Appended(values);
        return;
    }
    // The row is the first one that holds the change's old values.
    std::vector<Variant> old(static_cast<std::size_t>(ncols));
    for (int c = 0; c < ncols; ++c) old[static_cast<std::size_t>(c)] = delta.Fields[c]->OldValue();
    if (!index) {
        // The rows that this change and the later ones look for, with room
        // for an insert per change.
        const int keep = delta.RecNo();
        index = std::make_unique<SourceIndex>(ds, delta.RecordCount() - from, [&](auto want) {
            std::vector<Variant> wanted(static_cast<std::size_t>(ncols));
            for (int i = from; i < delta.RecordCount(); ++i) {
                if (delta.UpdateKindAt(i) == ukInsert) continue;
                delta.SetRecNo(i + 1);
                for (int c = 0; c < ncols; ++c) wanted[static_cast<std::size_t>(c)] = delta.Fields[c]->OldValue();
                want(wanted);
            }
        });
        delta.SetRecNo(keep);
    }
    if (index->Find(old) < 0) throw Exception("Record not found or changed by another user");
    if (kind == ukDelete) {
        ds.Delete();
        index->Deleted(old);
        return;
    }
    ds.Edit();
    storeNewValues();
    index->Modified(old, values);
}

void TDataSetProvider::CheckCanDestroy() const {
    if (applying_) throw Exception("Cannot destroy a provider while it applies updates");
    TComponent::CheckCanDestroy();
}

// Back on change i, also after the hook moved the delta's cursor: the
// resolution is this change's. A call only when the cursor is elsewhere (or
// at an end), since setting it where it is changes nothing.
static void BackOn(TDeltaDataSet& delta, int i) {
    if (delta.RecNo() != i + 1 || delta.Bof() || delta.Eof()) delta.SetRecNo(i + 1);
}

static bool IsOutOfMemory(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) != nullptr || dynamic_cast<const EOutOfMemory*>(&e) != nullptr;
}

// A function of its own, so that a refusal's unwinding looks through a
// small table of call sites here, not through all of ApplyUpdates'.
[[gnu::noinline]] bool TDataSetProvider::Resolve(TDeltaDataSet& Delta, int i, std::unique_ptr<SourceIndex>& index) {
    try {
        const TUpdateKind kind = Delta.UpdateKindAt(i);
        bool applied = false;
        if (BeforeUpdateRecord) {
            const TBeforeUpdateRecordEvent hook = BeforeUpdateRecord;  // survives its own replacement
            hook(this, dataSet_, &Delta, kind, applied);
            BackOn(Delta, i);
        }
        if (!applied) ApplyToSource(Delta, i, kind, index);
        Delta.MarkAppliedAt(i);
        return true;
    } catch (const std::exception& e) {
        // Memory running out is no verdict on this change: the apply ends,
        // and the caller keeps every change pending. One handler, and a
        // refusal raised as an Exception itself (nearly all) is told by one
        // comparison of its type: each further handler cost every refusal
        // its own type match.
        if (typeid(e) != typeid(Exception) && IsOutOfMemory(e)) throw;
        BackOn(Delta, i);
        Delta.MarkFailedAt(i, e.what());
        return false;
    }
}

int TDataSetProvider::ApplyUpdates(TDeltaDataSet& Delta, int MaxErrors) {
    const TNesting depth(applying_);
    int errors = 0;
    const int count = Delta.RecordCount();
    std::unique_ptr<SourceIndex> index;  // made at the first change resolved here
    for (int i = 0; i < count; ++i) {
        Delta.SetRecNo(i + 1);
        if (!Resolve(Delta, i, index)) ++errors;
        if (MaxErrors != -1 && errors > MaxErrors) break;
    }
    return errors;
}
