// Internal to the db layer, not part of its API (platform/db/include holds that).
// TDeltaDataSet: the pending changes of a client dataset, seen as a
// read-only dataset with one row per change, in the order the rows were
// first changed. A field's OldValue is the row before the change (Null for
// an insertion), NewValue the row after it (Null for a deletion), Value the
// row as the change leaves it (the old row, for a deletion).
//
// It reads the client dataset's change log directly; the client dataset
// refuses every change to itself while a delta of it exists, and the delta
// refuses every call that would close, replace or destroy it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/ClientDataSet.h"

class TDeltaDataSet : public TCustomClientDataSet {
public:
    enum Outcome : std::uint8_t { NotReached, Applied, Failed };

    // REQUIRES: `source` is open. Opens on the first change.
    explicit TDeltaDataSet(TCustomClientDataSet& source);
    ~TDeltaDataSet() override;

    TUpdateKind UpdateKind() const;  // of the current change
    // The cursor on change `pos` (0-based) for its provider's walk: as
    // SetRecNo(pos + 1), at a few instructions a change. REQUIRES: 0 <= pos < RecordCount().
    void MoveToChange(int pos) { PlaceCursor(pos); }
    // Whether the cursor is still where MoveToChange(pos) put it.
    bool OnChange(int pos) const { return CursorOn(pos); }
    // Of change `pos` (0-based), wherever the cursor is. REQUIRES: 0 <= pos < RecordCount().
    TUpdateKind UpdateKindAt(int pos) const { return static_cast<TUpdateKind>(kinds_[static_cast<std::size_t>(pos)]); }
    void MarkApplied();  // the current change
    void MarkFailed(const std::string& message);
    // The same for change `pos`, wherever the cursor is; raises std::out_of_range outside the changes.
    void MarkAppliedAt(int pos) { SetOutcome(pos, Applied); }
    // MarkAppliedAt for the provider's walk, which stays within the changes.
    // REQUIRES: 0 <= pos < RecordCount().
    void MarkAppliedWithin(int pos) {
        Outcome& at = outcome_[static_cast<std::size_t>(pos)];
        --counts_[at];
        ++counts_[Applied];
        at = Applied;
    }
    void MarkFailedAt(int pos, std::string_view message);
    Outcome OutcomeAt(int pos) const { return outcome_.at(static_cast<std::size_t>(pos)); }
    const std::vector<Outcome>& Outcomes() const { return outcome_; }  // by row
    // How many changes have that outcome now.
    int CountOf(Outcome outcome) const { return counts_[outcome]; }
    // The message a failed change was refused with; "" for the others.
    const std::string& ErrorAt(int pos) const;
    // The index of a failed change's message among the distinct messages,
    // which are numbered in the order first seen; -1 for the other changes.
    int MessageIndexAt(int pos) const;
    // Moves the distinct messages out, by index; ErrorAt gives "" afterwards.
    std::vector<std::string> TakeMessages();
    // Log entry of the source behind each row, ascending.
    std::uint32_t EntryAt(int pos) const { return entries_.at(static_cast<std::size_t>(pos)); }
    const std::vector<std::uint32_t>& Entries() const { return entries_; }
    // Moves the entries out, for an apply that accepted them all: its list
    // of accepted entries without a copy. The delta reads no value afterwards.
    std::vector<std::uint32_t> TakeEntries() { return std::move(entries_); }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int StoredCount() const override { return static_cast<int>(entries_.size()); }
    Variant StoredValue(int pos, int col) const override;
    std::int32_t StoredInteger(int pos, int col, bool& isNull) const override;
    // Through StoredInteger: the rows are the log's, not a table's.
    void StoredRecord(int pos, std::int32_t* values, std::uint8_t* nulls) const override {
        TDataSet::StoredRecord(pos, values, nulls);
    }
    Variant StoredOldValue(int pos, int col) const override;
    // From the window of old values, with no Variant: the hook's read.
    std::optional<std::int32_t> StoredOldInteger(int pos, int col) const override;
    Variant StoredNewValue(int pos, int col) const override;
    TUpdateStatus StoredStatus(int pos) const override;
    void StoredInsert(int, const std::int32_t*, const std::uint8_t*) override;
    void StoredModify(int, const std::int32_t*, const std::uint8_t*) override;
    void StoredDelete(int) override;
    bool ReadOnly() const override { return true; }

private:
    TUpdateKind Kind(int pos) const;  // raises std::out_of_range outside the changes
    const dse_api& SrcApi() const;
    dse_table* SrcTable() const;
    void SetOutcome(int pos, Outcome outcome);
    // Column `col`'s value before (DSE_LOG_OLD) or after (DSE_LOG_NEW) change `pos`.
    Variant LogValue(int pos, int col, std::uint32_t which, bool& isNull) const;
    // Reads the window of change `pos` for LogValue; raises std::out_of_range outside the changes.
    [[gnu::noinline]] void Fill(int pos, int col, std::uint32_t which) const;

    TCustomClientDataSet& source_;
    // Only the apply that made it changes or ends it.
    const TRefusal lifelong_{*this, "Cannot change a delta while its updates are being applied",
                             "Cannot destroy a delta while its updates are being applied"};
    std::vector<std::uint32_t> entries_;  // pending log entries, in order
    std::vector<std::uint8_t> kinds_;     // TUpdateKind per row
    std::vector<Outcome> outcome_;
    int counts_[3] = {};                  // changes per outcome
    // The values of a run of changes read from the log at once: a hook reads
    // its change's values one call each, and the provider walks the changes
    // in order. The log cannot change while this delta exists.
    static constexpr int kWindow = 256;
    struct Window {
        int base = -1;  // the first change it holds; -1 before the first read
        int count = 0;  // how many it holds, from base on
        std::int32_t values[kWindow];  // in place: a read is one load from the window
        std::uint8_t nulls[kWindow];
    };
    mutable std::vector<Window> windows_;  // two per column: old values, new values
    int columns_ = 0;                      // the source's fields when opened
    // A refusal is 8 bytes: its row and the index of its message, of which
    // one copy is kept however many changes it refused. By row, ascending.
    struct Refusal {
        std::uint32_t pos;
        std::uint32_t message;
    };
    std::vector<Refusal> refusals_;
    mutable std::size_t lastRefusal_ = 0;  // where MessageIndexAt found one last
    std::deque<std::string> messages_;  // a deque: the index's views stay valid as it grows
    std::unordered_map<std::string_view, std::uint32_t> messageIndex_;  // views into messages_
};
