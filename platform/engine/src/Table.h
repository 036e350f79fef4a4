// Internal to the engine, not part of its API (dsengine/dsengine.h is all of that).
// Table: one engine table — columns, rows, and the change log since the
// rows were last loaded or applied.
//
// Rows live in a pool indexed by a stable row id (column-wise arrays, so a
// one-column row costs 4 bytes of value plus 2 bytes of flags); RowTree keeps
// their order. The change log holds one entry per changed row, in the order
// rows were first changed, with the row's values from before that change;
// the row's state byte says what the net change is now, so later edits of
// the same row never search the log. Every operation either succeeds or
// throws before it changes anything: std::bad_alloc, or dse::Error with the
// status that says what was wrong (DSE_OUT_OF_RANGE for a position or log
// entry outside, DSE_BAD_ARGUMENT for a column, DSE_NOT_PENDING, DSE_TOO_LARGE).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChunkedVector.h"
#include "Error.h"
#include "RowMarks.h"
#include "RowTree.h"
#include "dsengine/dsengine.h"

namespace dse {

struct ColumnDef {
    std::string name;
    std::uint32_t type = DSE_TYPE_INT32;
    std::uint32_t flags = 0;
};

struct Cell {
    std::int32_t value = 0;
    bool null = true;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class Table {
public:
    // Validates the columns (count, names, types, flags); throws dse::Error(DSE_BAD_ARGUMENT).
    explicit Table(std::vector<ColumnDef> columns);
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    Table(Table&&) noexcept = default;
    Table& operator=(Table&&) noexcept = default;

    static void validate_columns(const std::vector<ColumnDef>& columns);

    const std::vector<ColumnDef>& columns() const { return columns_; }
    std::uint32_t row_count() const { return order_.visible(); }

    // Inline: the C surface's read of a cell is this and nothing more.
    Cell get(std::uint32_t pos, std::uint32_t col) const {
        check_pos(pos, row_count());
        check_col(col);
        return cell_of(order_.at(pos), col);
    }
    // For reading every row in order (the packet encoder): the pool ids of
    // up to `max` visible rows from `from` on, and a cell by pool id.
    // REQUIRES for cell_of: an id of a row in the pool, col < columns().size().
    std::uint32_t copy_visible(std::uint32_t from, std::uint32_t* ids, std::uint32_t max) const {
        return order_.copy_visible(from, ids, max);
    }
    // Whether the k-th row is pool id k for every row (loaded or only appended to).
    bool rows_in_pool_order() const { return order_.identity(); }
    Cell cell_of(std::uint32_t id, std::uint32_t col) const {
        return nulls_[col][id] ? Cell{} : Cell{values_[col][id], false};
    }
    dse_change row_change(std::uint32_t pos) const;
    // O(1), after an O(rows) index of the log that the first call on a table
    // with pending modifications builds, and that the table keeps up to date.
    Cell original(std::uint32_t pos, std::uint32_t col) const;

    // `cells` holds one Cell per column.
    void insert(std::uint32_t pos, const Cell* cells);
    void modify(std::uint32_t pos, const Cell* cells);
    // The same from a caller's row as the C surface passes it: one value
    // and one null flag (nonzero for null) per column, not copied first.
    void insert(std::uint32_t pos, const std::int32_t* values, const std::uint8_t* nulls);
    void modify(std::uint32_t pos, const std::int32_t* values, const std::uint8_t* nulls);
    void remove(std::uint32_t pos) { remove_at(pos, false); }
    // remove, returning the log entry that holds the row's pending deletion
    // afterwards, or DSE_NO_ENTRY when there is none (an inserted row's).
    std::uint32_t remove_with_entry(std::uint32_t pos) { return remove_at(pos, true); }
    // remove, returning the log entry that held the row's change: as
    // remove_with_entry, and an inserted row's own entry (holding no change
    // afterwards) instead of DSE_NO_ENTRY. restore_deleted takes it back.
    // `was`, when given, gets the row's net change from before (a dse_change).
    // Inline for the common deletion: a clean row of a one-column table
    // whose old value is not null, the log with room and no index or marks
    // to keep up: the row hidden, one record logged.
    std::uint32_t remove_step(std::uint32_t pos, std::uint8_t* was = nullptr) {
        check_pos(pos, row_count());
        const std::uint32_t row = order_.hide(pos);
        if (columns_.size() == 1 && !log_nulls_[0] && !indexed_ && marks_.empty() && log_.has_room()) {
            const std::int32_t old = values_[0][row];
            std::uint8_t& state = state_[row];
            if (state == kClean && !nulls_[0][row]) {
                const auto entry = static_cast<std::uint32_t>(log_.size());
                log_.push_reserved(LogEntry{row, old});
                ++pending_;
                if (was) *was = DSE_UNCHANGED;
                state = kDeleted;
                return entry;
            }
        }
        return removed(row, true, was, true);
    }
    // The cells of the visible row at `pos` into values and nulls (one per
    // column, 1 for null), and its net change into *was (DSE_UNCHANGED,
    // DSE_MODIFIED or DSE_INSERTED); returns the row's id, which names that
    // row to modify_id until the next log_compact, cancel_updates or empty
    // (ids stay through inserts, edits and deletions).
    std::uint32_t read(std::uint32_t pos, std::int32_t* values, std::uint8_t* nulls, std::uint8_t* was) const;
    // modify of the visible row with id `id`: no position looked up. Throws
    // DSE_OUT_OF_RANGE for an id that names no visible row.
    void modify_id(std::uint32_t id, const std::int32_t* values, const std::uint8_t* nulls);
    // modify, after copying the row's cells as they were into old_values and
    // old_nulls (one per column); returns its net change from before.
    dse_change modify_step(std::uint32_t pos, const std::int32_t* values, const std::uint8_t* nulls,
                           std::int32_t* old_values, std::uint8_t* old_nulls);
    // Appends one row with no pending change; `cells` holds one Cell per column.
    void load_row(const Cell* cells) {
        load_rows(1, [cells](std::uint32_t, std::uint32_t c) { return cells[c]; });
    }
    // Appends `n` rows with no pending change, column by column; at(r, c)
    // gives row r's cell in column c. The table must be thrown away if this
    // throws (dse::Error(DSE_TOO_LARGE) past the row limit, std::bad_alloc).
    template <class At>
    void load_rows(std::uint32_t n, At at) {
        if (state_.size() + n > DSE_MAX_ROWS) Fail(DSE_TOO_LARGE);
        for (std::uint32_t c = 0; c < columns_.size(); ++c) {
            ChunkedVector<std::int32_t>& values = values_[c];
            ChunkedVector<std::uint8_t>& nulls = nulls_[c];
            for (std::uint32_t r = 0; r < n; ++r) {
                const Cell x = at(r, c);
                values.push_back(x.null ? 0 : x.value);
                nulls.push_back(x.null ? 1 : 0);
            }
        }
        for (std::uint32_t r = 0; r < n; ++r) state_.push_back(kClean);
        if (indexed_)
            for (std::uint32_t r = 0; r < n; ++r) entry_of_.push_back(kNoEntry);
    }
    // The same in bulk: values(c, r, dst, k) writes the values of rows
    // r .. r+k-1 of column c at dst (0 for a null), nulls(c, r, dst, k)
    // their null flags (1 for null); called in row order, column by column.
    template <class Values, class Nulls>
    void load_columns(std::uint32_t n, Values values, Nulls nulls) {
        if (state_.size() + n > DSE_MAX_ROWS) Fail(DSE_TOO_LARGE);
        for (std::uint32_t c = 0; c < columns_.size(); ++c) {
            std::uint32_t r = 0;
            values_[c].append_with(n, [&](std::int32_t* dst, std::size_t k) {
                values(c, r, dst, k);
                r += static_cast<std::uint32_t>(k);
            });
            r = 0;
            nulls_[c].append_with(n, [&](std::uint8_t* dst, std::size_t k) {
                nulls(c, r, dst, k);
                r += static_cast<std::uint32_t>(k);
            });
        }
        state_.append_fill(n, kClean);
        if (indexed_) entry_of_.append_fill(n, kNoEntry);
    }
    // For the packet encoder: the values and null flags of pool rows from
    // `id` on that lie next to each other in memory (at least one, at most
    // to the end of the pool). REQUIRES: id < the pool's size, col < columns().size().
    const std::int32_t* value_stretch(std::uint32_t col, std::uint32_t id, std::size_t& len) const {
        return values_[col].stretch(id, len);
    }
    const std::uint8_t* null_stretch(std::uint32_t col, std::uint32_t id, std::size_t& len) const {
        return nulls_[col].stretch(id, len);
    }
    void finish_load();  // builds the row order once all rows are loaded

    std::uint32_t change_count() const { return pending_; }
    std::uint32_t log_size() const { return static_cast<std::uint32_t>(log_.size()); }
    dse_change log_kind(std::uint32_t entry) const;
    Cell log_old(std::uint32_t entry, std::uint32_t col) const;
    Cell log_new(std::uint32_t entry, std::uint32_t col) const;
    // Throws dse::Error(DSE_NOT_PENDING) when the entry holds no pending change.
    void log_accept(std::uint32_t entry);
    // The pending entries in log order and their kinds (a dse_change each).
    // REQUIRES: room for change_count() of each.
    void log_pending(std::uint32_t* entries, std::uint8_t* kinds) const;
    // log_old (old) or log_new of column `col` for each of `n` entries;
    // every entry is checked before anything is written.
    void log_read(const std::uint32_t* entries, std::uint32_t n, std::uint32_t col, bool old, std::int32_t* values,
                  std::uint8_t* nulls) const;
    // log_accept of `n` entries given in ascending order, all or none:
    // throws DSE_BAD_ARGUMENT (not ascending), DSE_OUT_OF_RANGE or
    // DSE_NOT_PENDING before it changes anything.
    void log_accept_many(const std::uint32_t* entries, std::uint32_t n);
    void log_compact();
    void cancel_updates();
    void empty();

    // Rolls back the pending change of the visible row at `pos`: a modified
    // row gets its values from before the change back, an inserted row goes
    // away. Every other row, and the log order of the other changes, stay as
    // they are; a row with no pending change is left alone.
    void revert(std::uint32_t pos);
    // The pending log entry of the visible row at `pos`; throws
    // DSE_NOT_PENDING for a row without a pending change.
    std::uint32_t entry_at(std::uint32_t pos) const;
    // Rolls back the pending deletion of `entry` alone: the row shows again
    // at its place with its values from before the change; returns its
    // visible position. Throws DSE_NOT_PENDING, changing nothing, when the
    // entry holds no pending deletion.
    // `near`, when given, is where the row shows again (so it is found there
    // at once); a wrong one costs the search.
    std::uint32_t revert_deletion(std::uint32_t entry, std::uint32_t near = RowTree::kNotFound);
    // Takes back the deletion remove_step named: the row shows again at its
    // place with the values it was deleted with, as the modification or the
    // insertion it was before; returns its visible position. Throws
    // DSE_NOT_PENDING, changing nothing, when `entry` holds neither a
    // pending deletion nor a deleted insertion (the log was compacted since).
    std::uint32_t restore_deleted(std::uint32_t entry, std::uint32_t near = RowTree::kNotFound);

    // Marks: a nonzero number of the caller's kept on the row of a pending
    // change until that row is changed again, its change is applied, reverted
    // or cancelled, or the table is emptied. set_marks replaces them all;
    // throws (DSE_OUT_OF_RANGE, DSE_NOT_PENDING for an entry that holds no
    // pending change) before it changes anything.
    void set_marks(const dse_mark* marks, std::uint32_t n);
    std::uint32_t mark_at(std::uint32_t pos) const;  // 0 when the row has none
    std::uint32_t mark_count() const { return marks_.size(); }  // rows that hold a mark

    // Bytes held by rows, order and log (for measurements).
    std::size_t bytes_reserved() const;

private:
    enum State : std::uint8_t { kClean = 0, kModified = 1, kInserted = 2, kDeleted = 3, kDead = 4 };
    // In a log entry's row: the entry was applied (or reverted), and whether
    // it was an insertion's. Past every row id.
    static constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNoRowInserted = 0xFFFFFFFEu;
    static bool applied(std::uint32_t row) { return row > RowTree::kMaxId; }
    static constexpr std::uint32_t kNoEntry = DSE_NO_ENTRY;  // in entry_of_: the row has no pending entry

    void check_pos(std::uint32_t pos, std::uint32_t limit) const {
        if (pos >= limit) Fail(DSE_OUT_OF_RANGE);
    }
    void check_col(std::uint32_t col) const {
        if (col >= columns_.size()) Fail(DSE_BAD_ARGUMENT);
    }
    void check_entry(std::uint32_t entry) const;
    // Whether log entry `entry` is an insertion's (it then holds no old values).
    bool log_insertion(std::uint32_t entry) const;
    // Column col's value before the change of `entry`. REQUIRES: a valid entry and column.
    Cell log_old_cell(std::uint32_t entry, std::uint32_t col) const;
    void prepare_log(std::uint32_t row, bool insertion);
    void start_log_nulls(std::size_t col);
    void append_log(std::uint32_t row, bool insertion) noexcept;
    void prepare_log1(std::uint32_t row, bool insertion);
    void clear_log();
    void restore_from_log(std::uint32_t row, std::uint32_t entry);
    // The entry is looked for only when asked (a modified row's may build the index).
    // `was`, when given, gets the row's change from before; with
    // `inserted_entry`, an inserted row's entry is wanted too.
    std::uint32_t remove_at(std::uint32_t pos, bool want_entry, std::uint8_t* was = nullptr,
                            bool inserted_entry = false) {
        check_pos(pos, row_count());
        return removed(order_.hide(pos), want_entry, was, inserted_entry);
    }
    // remove_at after the row was hidden: shows it again if what follows fails.
    [[gnu::cold]] std::uint32_t removed(std::uint32_t row, bool want_entry, std::uint8_t* was, bool inserted_entry);
    // append_log for a one-column table: one record.
    void append_log1(std::uint32_t row, bool insertion) noexcept;
    std::uint8_t modify1(std::uint32_t pos, std::int32_t value, bool null, std::int32_t* old_value = nullptr,
                         std::uint8_t* old_null = nullptr);
    // modify1 and modify_with of the row with pool id `row`.
    std::uint8_t modify_row1(std::uint32_t row, std::int32_t value, bool null, std::int32_t* old_value,
                             std::uint8_t* old_null);
    template <class At>
    void modify_row_with(std::uint32_t row, At at);
    void insert1(std::uint32_t pos, std::int32_t value, bool null);
    void accept(std::uint32_t entry);  // REQUIRES: the entry holds a pending change
    // `at(c)` gives column c's cell of the row being written.
    template <class At>
    void write_row(std::uint32_t row, At at);
    template <class At>
    void insert_with(std::uint32_t pos, At at);
    template <class At>
    void modify_with(std::uint32_t pos, At at);
    void purge_if_worthwhile();
    void purge();  // drops dead rows from the order and the pool
    // The pending log entry of a row with one, through entry_of_ (built here
    // on first use).
    std::uint32_t entry_of(std::uint32_t row) const;
    void drop_index() const;

    std::vector<ColumnDef> columns_;

    // Row pool, by row id.
    std::vector<ChunkedVector<std::int32_t>> values_;
    std::vector<ChunkedVector<std::uint8_t>> nulls_;
    ChunkedVector<std::uint8_t> state_;
    RowTree order_;
    std::uint32_t dead_ = 0;  // pool rows no longer part of the table

    // Change log, by entry: the row and its first column's old value in one
    // record, so a one-column table's change is one push; the other
    // columns' old values beside it. A column's old null flags are kept only
    // once a null old value was logged in it (never, in a column whose cells
    // are never null); an insertion's entry has no old values to keep, its
    // row's state (or kNoRowInserted) says what it is.
    struct LogEntry {
        std::uint32_t row;  // kNoRow or kNoRowInserted once applied
        std::int32_t old;   // 0 for a null or an insertion
    };
    ChunkedVector<LogEntry> log_;
    std::vector<ChunkedVector<std::int32_t>> log_old_;       // columns 1 on (column 0's is in log_)
    std::vector<ChunkedVector<std::uint8_t>> log_old_null_;  // column c's while log_nulls_[c]
    std::vector<std::uint8_t> log_nulls_;
    std::uint32_t pending_ = 0;   // entries whose row still has a net change
    std::uint32_t accepted_ = 0;  // entries marked applied since the last compaction

    // Row id -> its pending log entry, or kNoEntry. Only tables whose
    // original values are read pay its 4 bytes a row: it is built by the
    // first such read and then kept up to date by every change.
    mutable ChunkedVector<std::uint32_t> entry_of_;
    mutable bool indexed_ = false;

    RowMarks marks_;  // by row id; empty unless an apply left changes undone
};

}  // namespace dse
