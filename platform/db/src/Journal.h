// Internal to the db layer, not part of its API.
// TJournal: the steps of a client dataset's pending changes, newest last,
// each with the one record it needs to be taken back or done again.
//
// A step is a posted edit, a posted insertion or a deletion of one row. It
// says where that row is in the table as the step left it (its visible
// position) and, for a deletion, the engine's log entry that holds it; its
// record is the row's values on the other side of the step: before it in
// the undo list, after it in the redo list. A step of a one-column table is
// one record of 12 bytes (position, a deletion's entry or else the value,
// null flag, kind, the row's change from before); each further column adds
// 5 bytes, kept apart. A push allocates nothing once the lists have grown to
// the most steps seen; they grow by a quarter.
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
        steps_.clear();
        moreValues_.clear();
        moreNulls_.clear();
    }
    bool Empty() const { return steps_.empty(); }
    std::size_t Size() const { return steps_.size(); }
    std::size_t Columns() const { return columns_; }

    // Room for one more step, so that the push after it cannot fail.
    void Reserve() {
        if (steps_.size() == steps_.capacity() ||
            (columns_ > 1 && moreValues_.capacity() - moreValues_.size() < columns_ - 1)) [[unlikely]]
            Grow();
    }
    // Appends a step; `values` and `nulls` hold Columns() cells (null: a
    // step that needs no record, whose cells are then left unset).
    void Push(const TStep& step, const std::int32_t* values, const std::uint8_t* nulls) {
        steps_.push_back(TRecord{step.Pos, TRecord::Cell(step.Kind, step.Entry, values ? values[0] : 0),
                                 TRecord::Flags(values ? nulls[0] : std::uint8_t{1}, step.Kind, step.Before)});
        if (columns_ > 1) PushMore(values, nulls);
    }
    // Reserve of a one-column table's list.
    void Reserve1() {
        if (steps_.size() == steps_.capacity()) [[unlikely]]
            Grow();
    }
    // Push after Reserve: a one-column table's step, which then cannot fail
    // and does nothing but write the record. REQUIRES: Reserve since the
    // last push, Columns() == 1.
    void PushReserved(TStepKind kind, TBefore before, std::uint32_t pos, std::uint32_t entry, std::int32_t value,
                      std::uint8_t null) {
#if defined(__GNUC__)
        if (steps_.size() == steps_.capacity()) __builtin_unreachable();  // so no growth path is laid out
#endif
        steps_.push_back(TRecord{pos, TRecord::Cell(kind, entry, value), TRecord::Flags(null, kind, before)});
    }
    TStep At(std::size_t i) const {
        const TRecord& r = steps_[i];
        return TStep{r.kind(), r.before(), r.pos, r.entry()};
    }
    TStep Back() const { return At(Size() - 1); }
    // Step i's record, into Columns() cells each of `values` and `nulls`.
    void Record(std::size_t i, std::int32_t* values, std::uint8_t* nulls) const;
    void PopBack() {
        steps_.pop_back();
        if (columns_ > 1) {
            moreValues_.resize(moreValues_.size() - (columns_ - 1));
            moreNulls_.resize(moreNulls_.size() - (columns_ - 1));
        }
    }
    void SetPos(std::size_t i, std::uint32_t pos) { steps_[i].pos = pos; }
    // REQUIRES: step i is a deletion.
    void SetEntry(std::size_t i, std::uint32_t entry) { steps_[i].cell = entry; }
    // Keeps the steps whose keep[i] is true, in order.
    void KeepOnly(const std::vector<bool>& keep);
    // Drops the steps at `at`, ascending indices below Size(); the others
    // keep their order. Allocates nothing, so cannot fail.
    void DropAt(const std::vector<std::uint32_t>& at) noexcept;

    // Bytes the lists hold (for measurements).
    std::size_t BytesReserved() const {
        return sizeof(TRecord) * steps_.capacity() + 4 * moreValues_.capacity() + moreNulls_.capacity();
    }

private:
    // A step with its record's first cell: the whole step of a one-column table.
    // Three words, each written whole: a push is three stores. A deletion
    // keeps its log entry in the cell an edit or an insertion keeps its
    // first value in: no step needs both.
    struct TRecord {
        std::uint32_t pos;
        std::uint32_t cell;   // a deletion's entry, else the record's first value
        std::uint32_t flags;  // the null flag, kind << 8 (TStepKind), before << 16 (TBefore)
        static constexpr std::uint32_t Flags(std::uint8_t null, TStepKind kind, TBefore before) {
            return null | static_cast<std::uint32_t>(kind) << 8 | static_cast<std::uint32_t>(before) << 16;
        }
        static constexpr std::uint32_t Cell(TStepKind kind, std::uint32_t entry, std::int32_t value) {
            return kind == TStepKind::Delete ? entry : static_cast<std::uint32_t>(value);
        }
        std::int32_t value() const { return static_cast<std::int32_t>(cell); }
        std::uint8_t null() const { return static_cast<std::uint8_t>(flags & 0xFF); }
        TStepKind kind() const { return static_cast<TStepKind>((flags >> 8) & 0xFF); }
        TBefore before() const { return static_cast<TBefore>((flags >> 16) & 0xFF); }
        std::uint32_t entry() const { return kind() == TStepKind::Delete ? cell : 0; }
    };
    static_assert(sizeof(TRecord) == 12);
    [[gnu::noinline]] void Grow();
    void PushMore(const std::int32_t* values, const std::uint8_t* nulls);

    std::size_t columns_ = 0;
    std::vector<TRecord> steps_;
    std::vector<std::int32_t> moreValues_;  // cells 1 .. Columns()-1 of each step
    std::vector<std::uint8_t> moreNulls_;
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
// and where each row is now. O(steps · sqrt(steps)).
TRowFate TraceRows(const TStepList& steps);

// Keeps the steps of the rows keepRow[r] says and drops the others, whose
// changes stay in effect as they are now; the positions of the steps kept
// are worked out again for a journal of those steps alone. `fate` is what
// TraceRows gave for these steps. O(steps · sqrt(steps)).
void Rebase(TStepList& steps, const TRowFate& fate, const std::vector<bool>& keepRow);

}  // namespace db_journal
