// TDeltaDataSet: a read-only view of a client dataset's pending changes.
#include "Delta.h"

#include <algorithm>
#include <stdexcept>

#include "DataSet_p.h"
#include "Engine.h"
#include "rtl/Exception.h"
#include "Messages.h"

// Engine and table are asked of the source at each use, not kept here, so the delta holds no
// pointer of its own to them.
const dse_api& TDeltaDataSet::SrcApi() const { return db_p::ClientDataSet::Api(source_); }
dse_table* TDeltaDataSet::SrcTable() const { return db_p::ClientDataSet::Table(source_); }
// Opening in the constructor means that a closed source makes the construction itself throw. The
// source is held by reference and must outlive the delta.
TDeltaDataSet::TDeltaDataSet(TCustomClientDataSet& source) : TCustomClientDataSet(nullptr), source_(source) { Open(); }

// Closes here because InternalClose is virtual: from the base's destructor the call would no
// longer reach this class.
TDeltaDataSet::~TDeltaDataSet() { CloseDataSet(); }

void TDeltaDataSet::InternalOpen() {
    if (!source_.Active()) throw Exception(db_messages::kClosed);
    // Every pending entry and its kind in one call.
    const std::uint32_t n = SrcApi().change_count(SrcTable());
    entries_.resize(n);
    kinds_.resize(n);
    std::uint32_t count = 0;
    db_engine::Check(SrcApi(), SrcApi().log_pending(SrcTable(), entries_.data(), kinds_.data(), n, &count));
    // The engine's codes are turned into TUpdateKind values in place, so Kind needs only a cast. A
    // code that is neither an insertion nor a deletion counts as a modification.
    for (std::uint8_t& k : kinds_)
        k = static_cast<std::uint8_t>(k == DSE_INSERTED ? ukInsert : k == DSE_DELETED ? ukDelete : ukModify);
    outcome_.assign(entries_.size(), NotReached);
    // The three counters add up to the number of rows; SetOutcome keeps this by moving one row
    // from one counter to another.
    counts_[NotReached] = static_cast<int>(n);
    counts_[Applied] = counts_[Failed] = 0;
    refusals_.clear();
    messageIndex_.clear();
    messages_.clear();
    std::vector<std::pair<std::string, bool>> cols;
    for (int i = 0; i < source_.Fields.Count(); ++i)
        cols.emplace_back(source_.Fields[i]->FieldName(), source_.Fields[i]->Required());
    // Two windows for each column, the old and the new values, found at 2 * col + which: column 3
    // has windows 6 and 7.
    windows_.assign(2 * cols.size(), Window{});
    columns_ = static_cast<int>(cols.size());
    CreateDynamicFields(cols);
}

// Outcomes, refusals and messages are kept, so they can still be read after closing; the next
// InternalOpen resets them.
void TDeltaDataSet::InternalClose() {
    DestroyDynamicFields();
    entries_.clear();
    kinds_.clear();
    windows_.clear();
    columns_ = 0;
}

TUpdateKind TDeltaDataSet::Kind(int pos) const {
    return static_cast<TUpdateKind>(kinds_.at(static_cast<std::size_t>(pos)));
}

// An empty delta has record number 0, which gives position -1 and the error for an empty dataset.
TUpdateKind TDeltaDataSet::UpdateKind() const {
    CheckActive();
    const int pos = RecNo() - 1;
    if (pos < 0) throw Exception(db_messages::kEmpty);
    return Kind(pos);
}

// The range check comes first, so a bad position throws with the counters untouched.
void TDeltaDataSet::SetOutcome(int pos, Outcome outcome) {
    Outcome& at = outcome_.at(static_cast<std::size_t>(pos));
    --counts_[at];
    ++counts_[outcome];
    at = outcome;
}

void TDeltaDataSet::MarkApplied() { MarkAppliedAt(RecNo() - 1); }
void TDeltaDataSet::MarkFailed(const std::string& message) { MarkFailedAt(RecNo() - 1, message); }
// Each distinct message is stored once, and refusals_ keeps row and message index sorted by row.
// If rows 2, 5 and 3 fail with A, A and B, messages_ is A, B and refusals_ is (2,0), (3,1), (5,0).
// The outcome is set last, after all that may throw.
void TDeltaDataSet::MarkFailedAt(int at, std::string_view message) {
    const auto pos = static_cast<std::uint32_t>(at);
    (void)outcome_.at(pos);  // the range check, before anything changes
    std::uint32_t index;
    if (!messages_.empty() && messages_.back() == message) {
        index = static_cast<std::uint32_t>(messages_.size() - 1);  // the usual case: the same message again
    } else if (const auto it = messageIndex_.find(message); it != messageIndex_.end()) {
        index = it->second;
    } else {
        index = static_cast<std::uint32_t>(messages_.size());
        messages_.emplace_back(message);
        // Message and index entry are added together or not at all: if the entry fails, the
        // message is taken out again.
        try {
            messageIndex_.emplace(messages_.back(), index);
        } catch (...) {
            messages_.pop_back();
            throw;
        }
    }
    // The provider goes through the rows in order, so a refusal usually
    // comes after every other; a row failed twice keeps its last message.
    if (refusals_.empty() || refusals_.back().pos < pos) {
        refusals_.push_back(Refusal{pos, index});
    } else {
        // The search cannot end past the last entry, since that entry's row is not below pos in
        // this branch; it may be read without a check.
        auto it = std::lower_bound(refusals_.begin(), refusals_.end(), pos,
                                   [](const Refusal& r, std::uint32_t p) { return r.pos < p; });
        if (it->pos == pos) it->message = index;
        else refusals_.insert(it, Refusal{pos, index});
    }
    SetOutcome(at, Failed);
}

// Gives -1 for a row that has not failed. With refusals for rows 2, 3 and 5, asking in that order
// finds each by one step from lastRefusal_; going back to 2 takes the binary search. The
// remembered place may be stale after a reopening, so it is checked against size and row before
// use.
int TDeltaDataSet::MessageIndexAt(int pos) const {
    const auto p = static_cast<std::uint32_t>(pos);
    if (outcome_.at(p) != Failed) return -1;
    // Asked in order of the rows, the refusal is the one found last or the next.
    std::size_t at = lastRefusal_;
    if (at >= refusals_.size() || refusals_[at].pos != p) {
        if (at + 1 < refusals_.size() && refusals_[at + 1].pos == p) {
            ++at;
        } else {
            at = static_cast<std::size_t>(std::lower_bound(refusals_.begin(), refusals_.end(), p,
                                                           [](const Refusal& r, std::uint32_t q) { return r.pos < q; }) -
                                          refusals_.begin());
            if (at == refusals_.size() || refusals_[at].pos != p) return -1;
        }
    }
    lastRefusal_ = at;
    return static_cast<int>(refusals_[at].message);
}

// The text is empty also once TakeMessages has emptied the list: the rows keep their indexes,
// which then apply to the list it returned, in the same order.
const std::string& TDeltaDataSet::ErrorAt(int pos) const {
    static const std::string none;
    const int index = MessageIndexAt(pos);
    return index < 0 || static_cast<std::size_t>(index) >= messages_.size() ? none
                                                                            : messages_[static_cast<std::size_t>(index)];
}

std::vector<std::string> TDeltaDataSet::TakeMessages() {
    // The index is keyed by the texts, so it goes before they are moved out.
    messageIndex_.clear();
    std::vector<std::string> out;
    out.reserve(messages_.size());
    for (std::string& m : messages_) out.push_back(std::move(m));
    messages_.clear();
    return out;
}

inline Variant TDeltaDataSet::LogValue(int pos, int col, std::uint32_t which, bool& isNull) const {
    const Window& w = windows_.at(2 * static_cast<std::size_t>(col) + which);
    // One unsigned comparison tests both ends. With base 8 and count 4, position 10 gives 2 and is
    // inside, while 7 gives -1, which wraps to a huge number and calls Fill.
    if (w.base < 0 || static_cast<unsigned>(pos - w.base) >= static_cast<unsigned>(w.count)) Fill(pos, col, which);
    const auto i = static_cast<std::size_t>(pos - w.base);
    isNull = w.nulls[i] != 0;
    return isNull ? Variant() : Variant(w.values[i]);
}

// Windows start at multiples of kWindow, so neighbouring rows share one engine call. If kWindow
// were 4, position 9 of 10 rows would give base 8 and two rows. A failed read leaves base at -1,
// and the next request reads again.
void TDeltaDataSet::Fill(int pos, int col, std::uint32_t which) const {
    (void)entries_.at(static_cast<std::size_t>(pos));
    Window& w = windows_[2 * static_cast<std::size_t>(col) + which];
    const int base = pos - pos % kWindow;
    const int n = std::min(kWindow, static_cast<int>(entries_.size()) - base);
    w.base = -1;  // until the read succeeds
    w.count = 0;
    db_engine::Check(SrcApi(), SrcApi().log_read(SrcTable(), entries_.data() + base, static_cast<std::uint32_t>(n),
                                                 static_cast<std::uint32_t>(col), which, w.values, w.nulls));
    w.base = base;
    w.count = n;
}

// A deleted row has no new values, so it shows its old ones; other rows show the new.
Variant TDeltaDataSet::StoredValue(int pos, int col) const {
    bool isNull = false;
    return LogValue(pos, col, Kind(pos) == ukDelete ? DSE_LOG_OLD : DSE_LOG_NEW, isNull);
}

std::int32_t TDeltaDataSet::StoredInteger(int pos, int col, bool& isNull) const {
    const Variant v = LogValue(pos, col, Kind(pos) == ukDelete ? DSE_LOG_OLD : DSE_LOG_NEW, isNull);
    return isNull ? 0 : v.AsInteger();
}

Variant TDeltaDataSet::StoredOldValue(int pos, int col) const {
    bool isNull = false;
    return LogValue(pos, col, DSE_LOG_OLD, isNull);
}

// Reads the same windows as LogValue without making a Variant. The column check guards the
// unchecked index below: a negative column wraps to a large number and throws, and on a closed
// delta columns_ is 0, so every column does.
std::optional<std::int32_t> TDeltaDataSet::StoredOldInteger(int pos, int col) const {
    if (static_cast<unsigned>(col) >= static_cast<unsigned>(columns_)) throw std::out_of_range("no such column");
    const Window& w = windows_[2 * static_cast<std::size_t>(col) + DSE_LOG_OLD];
    if (w.base < 0 || static_cast<unsigned>(pos - w.base) >= static_cast<unsigned>(w.count))
        Fill(pos, col, DSE_LOG_OLD);
    const auto i = static_cast<std::size_t>(pos - w.base);
    if (w.nulls[i]) return std::nullopt;
    return w.values[i];
}

// Null for a deletion, where StoredValue would give the old value instead.
Variant TDeltaDataSet::StoredNewValue(int pos, int col) const {
    if (Kind(pos) == ukDelete) return Variant();
    bool isNull = false;
    return LogValue(pos, col, DSE_LOG_NEW, isNull);
}

TUpdateStatus TDeltaDataSet::StoredStatus(int pos) const {
    switch (Kind(pos)) {
        case ukInsert: return usInserted;
        case ukDelete: return usDeleted;
        default: return usModified;
    }
}

// This and the two overrides below refuse every write, so an edit of the delta fails when it is to
// be stored.
void TDeltaDataSet::StoredInsert(int, const std::int32_t*, const std::uint8_t*) {
    throw Exception(db_messages::kReadOnly);
}
void TDeltaDataSet::StoredModify(int, const std::int32_t*, const std::uint8_t*) {
    throw Exception(db_messages::kReadOnly);
}
void TDeltaDataSet::StoredDelete(int) { throw Exception(db_messages::kReadOnly); }
