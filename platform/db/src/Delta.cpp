// TDeltaDataSet: a read-only view of a client dataset's pending changes.
#include "db/Delta.h"

#include <algorithm>

#include "DataSet_p.h"
#include "Engine.h"
#include "rtl/Exception.h"
#include "Messages.h"

const dse_api& TDeltaDataSet::SrcApi() const { return db_p::ClientDataSet::Api(source_); }
dse_table* TDeltaDataSet::SrcTable() const { return db_p::ClientDataSet::Table(source_); }
TDeltaDataSet::TDeltaDataSet(TCustomClientDataSet& source) : TCustomClientDataSet(nullptr), source_(source) {
    RefuseChanges(true);  // for its whole life
    Open();
}

TDeltaDataSet::~TDeltaDataSet() { CloseDataSet(); }

void TDeltaDataSet::CheckCanChange() const {
    throw Exception("Cannot change a delta while its updates are being applied");
}

// Only the apply that made it ends it.
void TDeltaDataSet::CheckCanDestroy() const {
    throw Exception("Cannot destroy a delta while its updates are being applied");
}

void TDeltaDataSet::InternalOpen() {
    if (!source_.Active()) throw Exception(db_messages::kClosed);
    entries_.clear();
    kinds_.clear();
    const std::uint32_t n = SrcApi().log_size(SrcTable());
    entries_.reserve(SrcApi().change_count(SrcTable()));
    kinds_.reserve(entries_.capacity());
    for (std::uint32_t e = 0; e < n; ++e) {
        dse_change kind = DSE_UNCHANGED;
        db_engine::Check(SrcApi(), SrcApi().log_kind(SrcTable(), e, &kind));
        if (kind == DSE_UNCHANGED) continue;
        entries_.push_back(e);
        kinds_.push_back(static_cast<std::uint8_t>(kind));
    }
    outcome_.assign(entries_.size(), NotReached);
    refusals_.clear();
    messageIndex_.clear();
    messages_.clear();
    std::vector<std::pair<std::string, bool>> cols;
    for (int i = 0; i < source_.Fields.Count(); ++i)
        cols.emplace_back(source_.Fields[i]->FieldName(), source_.Fields[i]->Required());
    CreateDynamicFields(cols);
}

void TDeltaDataSet::InternalClose() {
    DestroyDynamicFields();
    entries_.clear();
    kinds_.clear();
}

int TDeltaDataSet::Kind(int pos) const { return kinds_.at(static_cast<std::size_t>(pos)); }

TUpdateKind TDeltaDataSet::UpdateKind() const {
    CheckActive();
    const int pos = RecNo() - 1;
    if (pos < 0) throw Exception(db_messages::kEmpty);
    switch (Kind(pos)) {
        case DSE_INSERTED: return ukInsert;
        case DSE_DELETED: return ukDelete;
        default: return ukModify;
    }
}

void TDeltaDataSet::MarkApplied() { outcome_.at(static_cast<std::size_t>(RecNo() - 1)) = Applied; }
void TDeltaDataSet::MarkFailed(const std::string& message) {
    const auto pos = static_cast<std::uint32_t>(RecNo() - 1);
    outcome_.at(pos) = Failed;
    std::uint32_t index;
    if (!messages_.empty() && messages_.back() == message) {
        index = static_cast<std::uint32_t>(messages_.size() - 1);  // the usual case: the same message again
    } else if (const auto it = messageIndex_.find(message); it != messageIndex_.end()) {
        index = it->second;
    } else {
        index = static_cast<std::uint32_t>(messages_.size());
        messages_.push_back(message);
        try {
            messageIndex_.emplace(messages_.back(), index);
        } catch (...) {
            messages_.pop_back();
            throw;
        }
    }
    // The provider goes through the rows in order; a row failed twice keeps its last message.
    auto at = std::lower_bound(refusals_.begin(), refusals_.end(), pos,
                               [](const Refusal& r, std::uint32_t p) { return r.pos < p; });
    if (at != refusals_.end() && at->pos == pos) {
        at->message = index;
    } else {
        refusals_.insert(at, Refusal{pos, index});
    }
}

int TDeltaDataSet::MessageIndexAt(int pos) const {
    const auto p = static_cast<std::uint32_t>(pos);
    const auto at = std::lower_bound(refusals_.begin(), refusals_.end(), p,
                                     [](const Refusal& r, std::uint32_t q) { return r.pos < q; });
    return at != refusals_.end() && at->pos == p && outcome_.at(p) == Failed ? static_cast<int>(at->message) : -1;
}

const std::string& TDeltaDataSet::ErrorAt(int pos) const {
    static const std::string none;
    const int index = MessageIndexAt(pos);
    return index < 0 || static_cast<std::size_t>(index) >= messages_.size() ? none
                                                                            : messages_[static_cast<std::size_t>(index)];
}

std::vector<std::string> TDeltaDataSet::TakeMessages() {
    messageIndex_.clear();
    std::vector<std::string> out;
    out.reserve(messages_.size());
    for (std::string& m : messages_) out.push_back(std::move(m));
    messages_.clear();
    return out;
}

Variant TDeltaDataSet::StoredValue(int pos, int col) const {
    return Kind(pos) == DSE_DELETED ? StoredOldValue(pos, col) : StoredNewValue(pos, col);
}

std::int32_t TDeltaDataSet::StoredInteger(int pos, int col, bool& isNull) const {
    const Variant v = StoredValue(pos, col);
    isNull = v.IsNull();
    return isNull ? 0 : v.AsInteger();
}

Variant TDeltaDataSet::StoredOldValue(int pos, int col) const {
    std::int32_t v = 0;
    std::uint8_t n = 1;
    db_engine::Check(SrcApi(), SrcApi().log_old(SrcTable(), entries_.at(static_cast<std::size_t>(pos)),
                                              static_cast<std::uint32_t>(col), &v, &n));
    return n ? Variant() : Variant(v);
}

Variant TDeltaDataSet::StoredNewValue(int pos, int col) const {
    if (Kind(pos) == DSE_DELETED) return Variant();
    std::int32_t v = 0;
    std::uint8_t n = 1;
    db_engine::Check(SrcApi(), SrcApi().log_new(SrcTable(), entries_.at(static_cast<std::size_t>(pos)),
                                              static_cast<std::uint32_t>(col), &v, &n));
    return n ? Variant() : Variant(v);
}

TUpdateStatus TDeltaDataSet::StoredStatus(int pos) const {
    switch (Kind(pos)) {
        case DSE_INSERTED: return usInserted;
        case DSE_DELETED: return usDeleted;
        default: return usModified;
    }
}

void TDeltaDataSet::StoredInsert(int, const std::int32_t*, const std::uint8_t*) {
    throw Exception(db_messages::kReadOnly);
}
void TDeltaDataSet::StoredModify(int, const std::int32_t*, const std::uint8_t*) {
    throw Exception(db_messages::kReadOnly);
}
void TDeltaDataSet::StoredDelete(int) { throw Exception(db_messages::kReadOnly); }
