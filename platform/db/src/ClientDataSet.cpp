// TCustomClientDataSet: a dataset kept by the engine, filled from a data
// packet or through a provider, with its change log applied or rolled back.
#include "db/ClientDataSet.h"

#include <vector>

#include "Engine.h"
#include "db/DataSetProvider.h"
#include "db/Delta.h"
#include "rtl/Exception.h"

// Owns one engine table; destroys it with the engine that made it.
struct TCustomClientDataSet::TableHandle {
    TableHandle(const dse_api& a, dse_table* t) : api(a), table(t) {}
    TableHandle(const TableHandle&) = delete;
    TableHandle& operator=(const TableHandle&) = delete;
    ~TableHandle() { api.table_destroy(table); }
    const dse_api& api;
    dse_table* table;
};

namespace {
// Releases an engine buffer on every path.
struct EngineBuffer {
    const dse_api& api;
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    ~EngineBuffer() { api.buffer_free(bytes); }
};

std::vector<std::pair<std::string, bool>> ColumnsOf(const dse_api& api, dse_table* table) {
    std::vector<std::pair<std::string, bool>> cols;
    const std::uint32_t n = api.column_count(table);
    for (std::uint32_t i = 0; i < n; ++i) {
        dse_column c{};
        db_engine::Check(api, api.column_info(table, i, &c));
        cols.emplace_back(c.name, (c.flags & DSE_COLUMN_REQUIRED) != 0);
    }
    return cols;
}
}  // namespace

TCustomClientDataSet::TCustomClientDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

dse_table* TCustomClientDataSet::EngineTable() const { return table_->table; }

TCustomClientDataSet::~TCustomClientDataSet() { CloseDataSet(); }

void TCustomClientDataSet::CheckCanChange() const {
    if (applying_) throw Exception("Cannot change a dataset while its updates are being applied");
}

void TCustomClientDataSet::CheckCanDestroy() const {
    if (applying_) throw Exception("Cannot destroy a dataset while its updates are being applied");
    TDataSet::CheckCanDestroy();
}

void TCustomClientDataSet::SetProviderName(const std::string& name) {
    if (Active()) throw Exception("Cannot perform this operation on an open dataset");
    providerName_ = name;
}

TDataSetProvider* TCustomClientDataSet::FindProvider() const {
    if (providerName_.empty()) throw Exception("Missing data provider or data packet");
    TComponent* c = Owner() ? Owner()->FindComponent(providerName_) : nullptr;
    auto* provider = dynamic_cast<TDataSetProvider*>(c);
    if (!provider) throw Exception("Provider '" + providerName_ + "' not found");
    return provider;
}

Variant TCustomClientDataSet::FetchFromProvider() const { return FindProvider()->Data(); }

void TCustomClientDataSet::CreateDataSet() {
    CheckCanChange();
    if (!HasPersistentFields()) throw Exception("Cannot create a dataset without fields");
    const dse_api& api = db_engine::Load();
    std::vector<std::string> names;
    std::vector<dse_column> cols;
    names.reserve(static_cast<std::size_t>(Fields.Count()));
    for (int i = 0; i < Fields.Count(); ++i) names.push_back(Fields[i]->FieldName());
    for (int i = 0; i < Fields.Count(); ++i)
        cols.push_back(dse_column{names[static_cast<std::size_t>(i)].c_str(), DSE_TYPE_INT32,
                                  Fields[i]->Required() ? DSE_COLUMN_REQUIRED : 0u});
    dse_table* t = nullptr;
    const dse_status s = api.table_create(cols.data(), static_cast<std::uint32_t>(cols.size()), &t);
    if (s == DSE_BAD_ARGUMENT) throw Exception("Invalid field definitions: field names must be non-empty and unique");
    db_engine::Check(api, s);
    auto handle = std::make_unique<TableHandle>(api, t);
    Close();
    api_ = &api;
    table_ = std::move(handle);
    Open();
}

Variant TCustomClientDataSet::Data() const {
    CheckActive();
    if (!table_) throw Exception("A delta has no data packet");
    EngineBuffer buf{*api_};
    db_engine::Check(*api_, api_->encode(table_->table, &buf.bytes, &buf.size));
    return Variant::FromPacket(std::vector<std::uint8_t>(buf.bytes, buf.bytes + buf.size));
}

TCustomClientDataSet::Decoded TCustomClientDataSet::Decode(const Variant& packet) const {
    if (!packet.IsPacket()) throw Exception("Invalid data packet: not a data packet");
    const dse_api& api = db_engine::Load();
    const auto& bytes = packet.AsPacket();
    dse_table* t = nullptr;
    db_engine::Check(api, api.decode(bytes.data(), bytes.size(), &t));
    Decoded d{&api, std::make_unique<TableHandle>(api, t), {}};
    d.columns = ColumnsOf(api, t);
    if (HasPersistentFields()) {
        // Persistent fields must match the packet's columns one for one.
        if (d.columns.size() != static_cast<std::size_t>(Fields.Count()))
            throw Exception("Data packet does not match the dataset's fields");
        for (std::size_t i = 0; i < d.columns.size(); ++i)
            if (!SameText(d.columns[i].first, Fields[static_cast<int>(i)]->FieldName()))
                throw Exception("Field '" + Fields[static_cast<int>(i)]->FieldName() + "' not found");
    }
    return d;
}

void TCustomClientDataSet::Load(const Variant& packet) {
    Decoded d = Decode(packet);
    CloseDataSet();
    api_ = d.api;
    table_ = std::move(d.table);
    if (!HasPersistentFields()) CreateDynamicFields(d.columns);
}

void TCustomClientDataSet::SetData(const Variant& data) {
    CheckCanChange();
    if (data.IsNull()) {
        Close();
        return;
    }
    Load(data);
    Open();
}

void TCustomClientDataSet::InternalOpen() {
    if (!table_) {
        Load(FetchFromProvider());
    } else if (Fields.Count() == 0) {
        CreateDynamicFields(ColumnsOf(*api_, table_->table));
    }
}

void TCustomClientDataSet::InternalClose() {
    table_.reset();
    DestroyDynamicFields();
}

int TCustomClientDataSet::StoredCount() const {
    return table_ ? static_cast<int>(api_->row_count(table_->table)) : 0;
}

Variant TCustomClientDataSet::StoredValue(int pos, int col) const {
    bool isNull = false;
    const std::int32_t v = StoredInteger(pos, col, isNull);
    return isNull ? Variant() : Variant(v);
}

std::int32_t TCustomClientDataSet::StoredInteger(int pos, int col, bool& isNull) const {
    std::int32_t v = 0;
    std::uint8_t n = 1;
    db_engine::Check(*api_, api_->get_value(table_->table, static_cast<std::uint32_t>(pos),
                                            static_cast<std::uint32_t>(col), &v, &n));
    isNull = n != 0;
    return v;
}

Variant TCustomClientDataSet::StoredOldValue(int pos, int col) const {
    std::int32_t v = 0;
    std::uint8_t n = 1;
    db_engine::Check(*api_, api_->get_original(table_->table, static_cast<std::uint32_t>(pos),
                                               static_cast<std::uint32_t>(col), &v, &n));
    return n ? Variant() : Variant(v);
}

TUpdateStatus TCustomClientDataSet::StoredStatus(int pos) const {
    dse_change c = DSE_UNCHANGED;
    db_engine::Check(*api_, api_->row_change(table_->table, static_cast<std::uint32_t>(pos), &c));
    return c == DSE_MODIFIED ? usModified : c == DSE_INSERTED ? usInserted : usUnmodified;
}

void TCustomClientDataSet::StoredInsert(int pos, const std::int32_t* values, const std::uint8_t* nulls) {
    db_engine::Check(*api_, api_->insert_row(table_->table, static_cast<std::uint32_t>(pos), dse_row{values, nulls}));
}

void TCustomClientDataSet::StoredModify(int pos, const std::int32_t* values, const std::uint8_t* nulls) {
    db_engine::Check(*api_, api_->modify_row(table_->table, static_cast<std::uint32_t>(pos), dse_row{values, nulls}));
}

void TCustomClientDataSet::StoredDelete(int pos) {
    db_engine::Check(*api_, api_->delete_row(table_->table, static_cast<std::uint32_t>(pos)));
}

int TCustomClientDataSet::ChangeCount() const {
    return Active() && table_ ? static_cast<int>(api_->change_count(table_->table)) : 0;
}

int TCustomClientDataSet::ApplyUpdates(int MaxErrors) {
    CheckActive();
    CheckCanChange();
    CheckBrowseMode();
    if (ChangeCount() == 0) return 0;
    TDataSetProvider* provider = FindProvider();

    int errors = 0;
    std::vector<std::uint32_t> accepted;
    {
        // While the delta reads the log, this dataset refuses every change.
        struct Guard {
            bool& flag;
            explicit Guard(bool& f) : flag(f) { flag = true; }
            ~Guard() { flag = false; }
        } guard(applying_);
        TDeltaDataSet delta(*this);
        errors = provider->ApplyUpdates(delta, MaxErrors);
        for (int i = 0; i < delta.RecordCount(); ++i)
            if (delta.OutcomeAt(i) == TDeltaDataSet::Applied) accepted.push_back(delta.EntryAt(i));
    }
    for (std::uint32_t entry : accepted) db_engine::Check(*api_, api_->log_accept(table_->table, entry));
    db_engine::Check(*api_, api_->log_compact(table_->table));
    Resync(RecNo() - 1);
    return errors;
}

void TCustomClientDataSet::CancelUpdates() {
    CheckActive();
    CheckCanChange();
    Cancel();
    const int keep = RecNo() - 1;
    db_engine::Check(*api_, api_->cancel_updates(table_->table));
    Resync(keep);
}

void TCustomClientDataSet::EmptyDataSet() {
    CheckActive();
    CheckCanChange();
    CheckBrowseMode();
    db_engine::Check(*api_, api_->empty(table_->table));
    Resync(0);
}

void TCustomClientDataSet::Refresh() {
    CheckActive();
    CheckCanChange();
    CheckBrowseMode();
    if (ChangeCount() > 0) throw Exception("Must apply updates before refreshing data");
    Decoded d = Decode(FetchFromProvider());  // raises, and changes nothing, for columns persistent fields lack
    // Dynamic fields take the fetched structure, as closing and opening
    // would; only when it is the same to the letter do they, and the
    // cursor, stay.
    bool sameFields = HasPersistentFields();
    if (!sameFields && d.columns.size() == static_cast<std::size_t>(Fields.Count())) {
        sameFields = true;
        for (std::size_t i = 0; sameFields && i < d.columns.size(); ++i) {
            const TField* f = Fields[static_cast<int>(i)];
            sameFields = d.columns[i].first == f->FieldName() && d.columns[i].second == f->Required();
        }
    }
    if (!sameFields) {
        CloseDataSet();
        api_ = d.api;
        table_ = std::move(d.table);
        CreateDynamicFields(d.columns);
        Open();
        return;
    }
    const int keep = RecNo() - 1;
    api_ = d.api;
    table_ = std::move(d.table);
    Resync(keep);
}
