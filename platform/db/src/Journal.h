// Internal to the db layer, not part of its API.
// TJournal: the steps of a client dataset's pending changes, newest last,
// each with the one record it needs to be taken back or done again.
//
// A step is a posted edit, a posted insertion or a deletion of one row. It
// says where that row is in the table as the step left it (its visible
// position) and, for a deletion, the engine's log entry that holds it; its
// record is the row's values on the other side of the step: before it in
// the undo list, after it in the redo list. Steps are kept column-wise, so
// a step of a one-column table costs 14 bytes (position 4, entry 4, kind 1,
// value 4, null flag 1), and a push allocates nothing once the lists have
// grown to the most steps seen.
//
// Undoing strictly newest first keeps every position right: after the
// newest step is taken back, the table is as the step before it left it.
// An apply that settles some rows takes their steps out of the middle, but
// their changes stay in effect, so the positions of the steps kept are
// worked out again (Rebase).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace db_journal {

enum class TStepKind : std::uint8_t { Edit, Insert, Delete };
// What the row's pending change was just before the step.
enum class TBefore : std::uint8_t { Unchanged, Modified, Inserted };

struct TStep {
    TStepKind Kind = TStepKind::Edit;
    TBefore Before = TBefore::Unchanged;
    std::uint32_t Pos = 0;    // where the row is (a deleted row: where it shows again when undone)
    std::uint32_t Entry = 0;  // a deletion's log entry; unused otherwise
};

class TStepList {
public:
    // A list of records of `columns` cells each. Drops every step.
    void Reset(std::size_t columns) {
        Clear();
        columns_ = columns;
    }
    void Clear() {
        kind_.clear();
        pos_.clear();
        entry_.clear();
        values_.clear();
        nulls_.clear();
    }
    bool Empty() const { return kind_.empty(); }
    std::size_t Size() const { return kind_.size(); }
    std::size_t Columns() const { return columns_; }

    // Room for `more` further steps, so that the pushes after it cannot fail.
    void Reserve(std::size_t more);
    // Appends a step; `values` and `nulls` hold Columns() cells (null: a
    // step that needs no record, whose cells are then left unset).
    void Push(const TStep& step, const std::int32_t* values, const std::uint8_t* nulls);
    TStep At(std::size_t i) const {
        return TStep{static_cast<TStepKind>(kind_[i] & 3), static_cast<TBefore>(kind_[i] >> 2), pos_[i], entry_[i]};
    }
    TStep Back() const { return At(Size() - 1); }
    const std::int32_t* Values(std::size_t i) const { return values_.data() + i * columns_; }
    const std::uint8_t* Nulls(std::size_t i) const { return nulls_.data() + i * columns_; }
    void PopBack() {
        kind_.pop_back();
        pos_.pop_back();
        entry_.pop_back();
        values_.resize(values_.size() - columns_);
        nulls_.resize(nulls_.size() - columns_);
    }
    void SetPos(std::size_t i, std::uint32_t pos) { pos_[i] = pos; }
    void SetEntry(std::size_t i, std::uint32_t entry) { entry_[i] = entry; }
    // Keeps the steps whose keep[i] is true, in order.
    void KeepOnly(const std::vector<bool>& keep);

    // Bytes the lists hold (for measurements).
    std::size_t BytesReserved() const {
        return kind_.capacity() + 4 * pos_.capacity() + 4 * entry_.capacity() + 4 * values_.capacity() +
               nulls_.capacity();
    }

private:
    std::size_t columns_ = 0;
    std::vector<std::uint8_t> kind_;  // TStepKind | TBefore << 2
    std::vector<std::uint32_t> pos_;
    std::vector<std::uint32_t> entry_;
    std::vector<std::int32_t> values_;  // Columns() per step
    std::vector<std::uint8_t> nulls_;
};

// What became of each step's row when an apply settled some rows.
struct TRowFate {
    // Per step: the row it is about, numbered from 0 in the order the rows
    // first show up in the journal (a row with several steps has one number).
    std::vector<std::uint32_t> Row;
    // Per row: whether it is visible in the table now, and where (its visible
    // position now; for a hidden row, where it would show again).
    std::vector<bool> Visible;
    std::vector<std::uint32_t> PosNow;
};

// Replays the steps' positions to find which steps are about the same row,
// and where each row is now. O(steps · rows the steps touch).
TRowFate TraceRows(const TStepList& steps);

// Keeps the steps of the rows keepRow[r] says and drops the others, whose
// changes stay in effect as they are now; the positions of the steps kept
// are worked out again for a journal of those steps alone. `fate` is what
// TraceRows gave for these steps.
void Rebase(TStepList& steps, const TRowFate& fate, const std::vector<bool>& keepRow);

}  // namespace db_journal
