// TDataSetProvider: fetch packets and the resolution loop.
#include "db/DataSetProvider.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>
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

static bool IsOutOfMemory(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) != nullptr || dynamic_cast<const EOutOfMemory*>(&e) != nullptr;
}

// What BeforeUpdateRecord holds while an apply runs: a forward to the hook
// it held, which the apply calls itself. So the apply takes no copy of the
// hook per change, the hook running survives its own replacement (the
// apply holds it), and a replacement is one flag to read: the forward that
// BeforeUpdateRecord holds says when it goes. Copies of it forward too, but
// only the one made for BeforeUpdateRecord (and moved into it) says so.
namespace {
struct RunningHook {
    struct State {
        TBeforeUpdateRecordEvent hook;
        bool inPlace = false;  // the forward made for BeforeUpdateRecord still exists
    };
    explicit RunningHook(std::shared_ptr<State> s) : state(std::move(s)), placed(true) { state->inPlace = true; }
    RunningHook(const RunningHook& other) : state(other.state) {}
    RunningHook(RunningHook&& other) noexcept : state(other.state), placed(std::exchange(other.placed, false)) {}
    RunningHook& operator=(const RunningHook&) = delete;
    ~RunningHook() {
        if (placed) state->inPlace = false;
    }
    void operator()(TObject* Sender, TDataSet* SourceDS, TCustomClientDataSet* DeltaDS, TUpdateKind UpdateKind,
                    bool& Applied) const {
        if (state->hook) state->hook(Sender, SourceDS, DeltaDS, UpdateKind, Applied);
    }

    std::shared_ptr<State> state;
    bool placed = false;
};

// Whether the hook's slot (BeforeUpdateRecord) still forwards to `running` (or both are none).
bool HookIs(const TBeforeUpdateRecordEvent& slot, const std::shared_ptr<RunningHook::State>& running) {
    return running ? running->inPlace && static_cast<bool>(slot) : !slot;
}

// BeforeUpdateRecord as it is now becomes the hook that runs; it then forwards to it.
void TakeHook(TBeforeUpdateRecordEvent& slot, std::shared_ptr<RunningHook::State>& running) {
    if (!slot) {
        running.reset();
        return;
    }
    // Both allocations before the hook leaves BeforeUpdateRecord: the moves cannot fail.
    auto taken = std::make_shared<RunningHook::State>();
    TBeforeUpdateRecordEvent forward = RunningHook(taken);
    taken->hook = std::move(slot);
    slot = std::move(forward);
    running = std::move(taken);
}
}  // namespace

// A function of its own, so that a refusal's unwinding looks through a
// small table of call sites here, not through all of ApplyUpdates'.
[[gnu::noinline]] bool TDataSetProvider::Resolve(TDeltaDataSet& Delta, int i, const TBeforeUpdateRecordEvent* hook,
                                                 std::unique_ptr<SourceIndex>& index) {
    try {
        const TUpdateKind kind = Delta.UpdateKindAt(i);
        bool applied = false;
        if (hook) {
            (*hook)(this, dataSet_, &Delta, kind, applied);
            // Back on change i if the hook moved the cursor: the resolution is this change's.
            if (!Delta.OnChange(i)) Delta.MoveToChange(i);
        }
        if (!applied) ApplyToSource(Delta, i, kind, index);
        Delta.MarkAppliedWithin(i);
        return true;
    } catch (const std::exception& e) {
        // Memory running out is no verdict on this change: the apply ends,
        // and the caller keeps every change pending. One handler, and a
        // refusal raised as an Exception itself (nearly all) is told by one
        // comparison of its type: each further handler cost every refusal
        // its own type match.
        if (typeid(e) != typeid(Exception) && IsOutOfMemory(e)) throw;
        if (!Delta.OnChange(i)) Delta.MoveToChange(i);
        Delta.MarkFailedAt(i, e.what());
        return false;
    }
}

int TDataSetProvider::ApplyUpdates(TDeltaDataSet& Delta, int MaxErrors) {
    const TNesting depth(applying_);
    int errors = 0;
    const int count = Delta.RecordCount();
    if (count == 0) return 0;
    std::unique_ptr<SourceIndex> index;  // made at the first change resolved here
    // The hook this apply runs, held once for the apply; BeforeUpdateRecord
    // gets it back at the end, on every path, unless a hook replaced it.
    std::shared_ptr<RunningHook::State> running;
    TakeHook(BeforeUpdateRecord, running);
    struct GiveBack {
        TDataSetProvider& provider;
        std::shared_ptr<RunningHook::State>& running;
        ~GiveBack() {
            // Only where no one else holds a forward (a copy the hook took):
            // that one would then call nothing.
            if (running && HookIs(provider.BeforeUpdateRecord, running) && running.use_count() == 2)
                provider.BeforeUpdateRecord = std::move(running->hook);
        }
    } giveBack{*this, running};
    for (int i = 0; i < count; ++i) {
        // Replaced by the last change's hook: the new one from this change on.
        if (!HookIs(BeforeUpdateRecord, running)) TakeHook(BeforeUpdateRecord, running);
        Delta.MoveToChange(i);
        if (!Resolve(Delta, i, running ? &running->hook : nullptr, index)) ++errors;
        if (MaxErrors != -1 && errors > MaxErrors) break;
    }
    return errors;
}
