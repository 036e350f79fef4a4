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
#include <string>
#include <vector>

#include "db/ClientDataSet.h"

class TDeltaDataSet : public TCustomClientDataSet {
public:
    enum Outcome : std::uint8_t { NotReached, Applied, Failed };

    // REQUIRES: `source` is open. Opens on the first change.
    explicit TDeltaDataSet(TCustomClientDataSet& source);
    ~TDeltaDataSet() override;

    TUpdateKind UpdateKind() const;  // of the current change
    void MarkApplied();
    void MarkFailed(const std::string& message);
    Outcome OutcomeAt(int pos) const { return outcome_.at(static_cast<std::size_t>(pos)); }
    // The message a failed change was refused with; "" for the others.
    std::string ErrorAt(int pos) const;
    // Log entry of the source behind each row.
    std::uint32_t EntryAt(int pos) const { return entries_.at(static_cast<std::size_t>(pos)); }
    TCustomClientDataSet& Source() const { return source_; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int StoredCount() const override { return static_cast<int>(entries_.size()); }
    Variant StoredValue(int pos, int col) const override;
    std::int32_t StoredInteger(int pos, int col, bool& isNull) const override;
    Variant StoredOldValue(int pos, int col) const override;
    Variant StoredNewValue(int pos, int col) const override;
    TUpdateStatus StoredStatus(int pos) const override;
    void StoredInsert(int, const std::int32_t*, const std::uint8_t*) override;
    void StoredModify(int, const std::int32_t*, const std::uint8_t*) override;
    void StoredDelete(int) override;
    bool ReadOnly() const override { return true; }
    void CheckCanChange() const override;
    void CheckCanDestroy() const override;

private:
    int Kind(int pos) const;  // dse_change of the entry
    const dse_api& SrcApi() const;
    dse_table* SrcTable() const;

    TCustomClientDataSet& source_;
    std::vector<std::uint32_t> entries_;  // pending log entries, in order
    std::vector<std::uint8_t> kinds_;     // dse_change per row
    std::vector<Outcome> outcome_;
    std::vector<std::pair<int, std::string>> errors_;  // failed rows and their messages
};
