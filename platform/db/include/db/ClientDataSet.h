// TCustomClientDataSet and TClientDataSet: in-memory tables kept by the
// dataset engine, with a change log, data packets, and a provider that
// fills them and resolves their changes.
//
// The engine library is loaded the first time any client dataset creates a
// table (CreateDataSet, a write of Data, Open). When it cannot be loaded,
// that operation raises "Error loading dsengine", leaves the dataset closed,
// and the next such operation tries again.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/DataSet.h"
#include "rtl/Variant.h"

struct dse_api;
struct dse_table;
class TDataSetProvider;

class TCustomClientDataSet : public TDataSet {
public:
    explicit TCustomClientDataSet(TComponent* AOwner);
    ~TCustomClientDataSet() override;

    // Builds an empty table from the persistent fields (name, integer,
    // required) and opens it. Raises when there are none.
    void CreateDataSet();

    // An image of the structure and stored rows (pending changes included,
    // the change log itself not). Raises when closed.
    Variant Data() const;
    // Replaces structure and rows with those of the packet, with no pending
    // changes, and opens. A null variant closes. A packet that is not valid
    // raises and changes nothing.
    void SetData(const Variant& data);

    const std::string& ProviderName() const { return providerName_; }
    void SetProviderName(const std::string& name);
    // True while a provider is named.
    bool CanApplyUpdates() const override { return !providerName_.empty(); }

    // Number of rows with a pending change; 0 when closed.
    int ChangeCount() const;
    // Ends an edit or insert in progress, then, if changes are pending,
    // hands them to the provider and keeps what it accepted. Returns the
    // number of failed changes. Changes refused, or not reached because of
    // the error limit, stay pending as they were. MaxErrors: failures
    // tolerated before the provider stops; -1 for no limit.
    int ApplyUpdates(int MaxErrors);
    // Drops an edit or insert in progress and every pending change: the rows
    // are again as last fetched or applied.
    void CancelUpdates();
    // Ends an edit or insert in progress (storing it if anything was set),
    // then removes every row and every pending change; stays open.
    void EmptyDataSet();
    // "Must apply updates before refreshing data" while changes are pending;
    // otherwise fetches the rows again through the provider, with their
    // structure: dynamic fields are made anew when it differs (names,
    // required flags), persistent ones must match it or the refresh raises
    // and changes nothing.
    void Refresh() override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int StoredCount() const override;
    Variant StoredValue(int pos, int col) const override;
    std::int32_t StoredInteger(int pos, int col, bool& isNull) const override;
    Variant StoredOldValue(int pos, int col) const override;
    TUpdateStatus StoredStatus(int pos) const override;
    void StoredInsert(int pos, const std::int32_t* values, const std::uint8_t* nulls) override;
    void StoredModify(int pos, const std::int32_t* values, const std::uint8_t* nulls) override;
    void StoredDelete(int pos) override;
    void CheckCanChange() const override;
    void CheckCanDestroy() const override;

private:
    friend class TDeltaDataSet;
    struct TableHandle;
    const dse_api& EngineApi() const { return *api_; }
    dse_table* EngineTable() const;  // REQUIRES: a table is loaded
    TDataSetProvider* FindProvider() const;
    Variant FetchFromProvider() const;
    // A decoded packet, checked against the persistent fields if there are
    // any; raises on failure.
    struct Decoded {
        const dse_api* api;
        std::unique_ptr<TableHandle> table;
        std::vector<std::pair<std::string, bool>> columns;  // name, required
    };
    Decoded Decode(const Variant& packet) const;
    // Decodes a packet into a table and fields; raises and changes nothing on failure.
    void Load(const Variant& packet);

    std::string providerName_;
    const dse_api* api_ = nullptr;     // the loaded engine, once a table was made
    std::unique_ptr<TableHandle> table_;  // null when there are no rows to show
    bool applying_ = false;            // inside ApplyUpdates: the log must not change
};

class TClientDataSet : public TCustomClientDataSet {
public:
    explicit TClientDataSet(TComponent* AOwner) : TCustomClientDataSet(AOwner) {}
};
