// TDataSetProvider: serves a dataset's rows to a client dataset, and
// resolves the client's pending changes against it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/DataSet.h"
#include "rtl/Component.h"
#include "rtl/Variant.h"

class TCustomClientDataSet;
class TDeltaDataSet;

// Called once per pending change, before the provider would apply it.
// DeltaDS is positioned on the change. Setting Applied tells the provider the
// change is done; raising refuses the change with the exception's message,
// except that memory running out (std::bad_alloc, EOutOfMemory) refuses
// nothing: it ends the apply.
using TBeforeUpdateRecordEvent = std::function<void(TObject* Sender, TDataSet* SourceDS, TCustomClientDataSet* DeltaDS,
                                                    TUpdateKind UpdateKind, bool& Applied)>;

class TDataSetProvider : public TComponent {
public:
    explicit TDataSetProvider(TComponent* AOwner);
    ~TDataSetProvider() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* ds);

    TBeforeUpdateRecordEvent BeforeUpdateRecord;

    // A data packet of the dataset's rows, opening the dataset if it is
    // closed. Raises when there is no dataset or it cannot be served, also
    // when opening it would fetch through this provider again.
    Variant Data();

    // Resolves every change of the delta, in order: the hook decides it, or,
    // when the hook leaves Applied false (or there is none), the provider
    // applies it to its dataset itself, finding the row by its old values.
    // After each change it goes on only while the failures are at most
    // MaxErrors (always, for -1). Marks each change in the delta; returns
    // the number of failures. A hook that replaces BeforeUpdateRecord
    // changes the hook of the next change, not the one running. Meanwhile
    // BeforeUpdateRecord holds a forward to the hook (calling it calls the
    // hook); the hook itself is back in it when the call returns or raises,
    // unless replaced, or unless a copy of the forward was kept. Memory
    // running out, in the hook or here, is passed on to the caller at once,
    // with the changes marked so far left as they are.
    int ApplyUpdates(TDeltaDataSet& Delta, int MaxErrors);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Refused inside ApplyUpdates, which runs the provider's own hook.
    void CheckCanDestroy() const override;

private:
    class SourceIndex;
    // Applies change `from` (the delta's current row) to the dataset;
    // `index` finds its rows by their values, made on first use for the
    // changes from this one on.
    void ApplyToSource(TDeltaDataSet& delta, int from, TUpdateKind kind, std::unique_ptr<SourceIndex>& index);
    // Resolves change `i` with `hook` (null: none) and marks it; false when it failed.
    bool Resolve(TDeltaDataSet& delta, int i, const TBeforeUpdateRecordEvent* hook,
                 std::unique_ptr<SourceIndex>& index);

    TDataSet* dataSet_ = nullptr;  // not owned
    bool serving_ = false;         // inside Data(): a second call means the links form a circle
    int applying_ = 0;             // depth of ApplyUpdates calls in progress
};
