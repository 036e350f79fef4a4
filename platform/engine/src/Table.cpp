// Table: rows, order and change log of one engine table; see Table.h.
#include "Table.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace dse {

namespace {
// Stores a table's rows in a column-wise pool, keeps their visible order in a separate tree, and
// logs old values so that edits can be accepted or undone. A position is first turned into a pool
// row through `order_`; the row's entry in `state_` then decides what an edit, a read or an undo
// does. Edits append to the log at most once per row, accepting or reverting blanks an entry
// without moving the others, and compaction or a purge later closes the gaps. `pending_`,
// `accepted_` and `dead_` must follow each state change, because they decide when that cleanup
// runs.
bool same_name(const std::string& a, const std::string& b) {
    // The parameters are unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 could become.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}
}  // namespace

// Fails on the first bad column and returns nothing on success. Names are compared without regard
// to case, so "Id" and "ID" in one table are rejected as duplicates.
void Table::validate_columns(const std::vector<ColumnDef>& columns) {
    if (columns.empty() || columns.size() > DSE_MAX_COLUMNS) Fail(DSE_BAD_ARGUMENT);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns[i];
        // Length is counted in bytes. An embedded NUL is refused since anything reading the name
        // as a C string would stop there.
        if (c.name.empty() || c.name.size() > DSE_MAX_NAME || c.name.find('\0') != std::string::npos)
            Fail(DSE_BAD_ARGUMENT);
        if (c.type != DSE_TYPE_INT32) Fail(DSE_BAD_ARGUMENT);
        // Any flag bit other than DSE_COLUMN_REQUIRED is an error, not ignored.
        if (c.flags & ~DSE_COLUMN_REQUIRED) Fail(DSE_BAD_ARGUMENT);
        for (std::size_t j = 0; j < i; ++j)
            if (same_name(columns[j].name, c.name)) Fail(DSE_BAD_ARGUMENT);
    }
}

Table::Table(std::vector<ColumnDef> columns) : columns_(std::move(columns)) {
    validate_columns(columns_);
    const std::size_t n = columns_.size();
    values_.resize(n);
    nulls_.resize(n);
    log_old_.resize(n);
    log_old_null_.resize(n);
    log_nulls_.assign(n, 0);
}

void Table::check_entry(std::uint32_t entry) const {
    if (entry >= log_.size()) Fail(DSE_OUT_OF_RANGE);
}

bool Table::log_insertion(std::uint32_t entry) const {
    const std::uint32_t row = log_[entry].row;
    if (applied(row)) return row == kNoRowInserted;
    // A live entry of a dead row is an insertion deleted: an applied
    // deletion's entry no longer names its row.
    return state_[row] == kInserted || state_[row] == kDead;
}

Cell Table::log_old_cell(std::uint32_t entry, std::uint32_t col) const {
    if (log_insertion(entry)) return Cell{};
    if (log_nulls_[col] && log_old_null_[col][entry]) return Cell{};
    return Cell{col == 0 ? log_[entry].old : log_old_[col][entry], false};
}

// Only three answers are possible for a visible row: deleted and dead rows are hidden in `order_`,
// so no position leads to them.
dse_change Table::row_change(std::uint32_t pos) const {
    check_pos(pos, row_count());
    switch (state_[order_.at(pos)]) {
        case kModified: return DSE_MODIFIED;
        case kInserted: return DSE_INSERTED;
        default: return DSE_UNCHANGED;
    }
}

Cell Table::original(std::uint32_t pos, std::uint32_t col) const {
    check_pos(pos, row_count());
    check_col(col);
    const std::uint32_t row = order_.at(pos);
    switch (state_[row]) {
        case kInserted: return Cell{};
        case kModified: {
            return log_old_cell(entry_of(row), col);
        }
        default: return cell_of(row, col);
    }
}

std::uint32_t Table::entry_of(std::uint32_t row) const {
    if (!indexed_) {
        ChunkedVector<std::uint32_t> index;
        for (std::size_t r = 0; r < state_.size(); ++r) index.push_back(kNoEntry);
        for (std::uint32_t e = 0; e < log_size(); ++e)
            if (!applied(log_[e].row)) index[log_[e].row] = e;
        entry_of_ = std::move(index);
        indexed_ = true;
    }
    const std::uint32_t e = entry_of_[row];
    if (e == kNoEntry) Fail(DSE_INTERNAL);  // unreachable: a changed row always has its entry
    return e;
}

void Table::drop_index() const {
    entry_of_.clear();
    indexed_ = false;
}

// Overwrites a row's cells in place; `at(c)` supplies the cell of column c. Nulls are stored with
// value 0, which the log relies on when it copies values without looking at the null flag.
template <class At>
void Table::write_row(std::uint32_t row, At at) {
    const std::size_t ncols = columns_.size();
    ChunkedVector<std::int32_t>* values = values_.data();
    ChunkedVector<std::uint8_t>* nulls = nulls_.data();
    for (std::size_t c = 0; c < ncols; ++c) {
        const Cell x = at(c);
        values[c][row] = x.null ? 0 : x.value;
        nulls[c][row] = x.null ? 1 : 0;
    }
}

// Room for a log entry of `row` (its values as they are now, or none for an
// insertion), and null flags for each column where its value is null and
// the log keeps none yet; afterwards append_log cannot fail. Throws
// std::bad_alloc with nothing logged.
void Table::prepare_log(std::uint32_t row, bool insertion) {
    const std::size_t ncols = columns_.size();
    log_.reserve_one();
    for (std::size_t c = 1; c < ncols; ++c) log_old_[c].reserve_one();
    for (std::size_t c = 0; c < ncols; ++c) {
        if (log_nulls_[c]) log_old_null_[c].reserve_one();
        else if (!insertion && nulls_[c][row]) start_log_nulls(c);
    }
}

// From now on the log keeps column c's null flags: 0 for the entries so far.
void Table::start_log_nulls(std::size_t c) {
    ChunkedVector<std::uint8_t> flags;
    flags.append_fill(log_.size(), 0);
    flags.reserve_one();
    log_old_null_[c] = std::move(flags);
    log_nulls_[c] = 1;
}

// Appends the log entry prepare_log made room for. A null cell's value is
// stored as 0 already.
void Table::append_log(std::uint32_t row, bool insertion) noexcept {
    const std::size_t ncols = columns_.size();
    const auto entry = static_cast<std::uint32_t>(log_.size());
    log_.push_reserved(LogEntry{row, insertion ? 0 : values_[0][row]});
    for (std::size_t c = 1; c < ncols; ++c) log_old_[c].push_reserved(insertion ? 0 : values_[c][row]);
    for (std::size_t c = 0; c < ncols; ++c)
        if (log_nulls_[c]) log_old_null_[c].push_reserved(insertion ? 1 : nulls_[c][row]);
    if (indexed_) entry_of_[row] = entry;
}

// prepare_log and append_log for a one-column table, inlined into its
// paths of insert, modify and remove: one record pushed.
[[gnu::always_inline]] inline void Table::prepare_log1(std::uint32_t row, bool insertion) {
    log_.reserve_one();
    if (log_nulls_[0]) log_old_null_[0].reserve_one();
    else if (!insertion && nulls_[0][row]) start_log_nulls(0);
}
[[gnu::always_inline]] inline void Table::append_log1(std::uint32_t row, bool insertion) noexcept {
    const auto entry = static_cast<std::uint32_t>(log_.size());
    log_.push_reserved(LogEntry{row, insertion ? 0 : values_[0][row]});
    if (log_nulls_[0]) log_old_null_[0].push_reserved(insertion ? 1 : nulls_[0][row]);
    if (indexed_) entry_of_[row] = entry;
}

template <class At>
void Table::insert_with(std::uint32_t pos, At at) {
    check_pos(pos, row_count() + 1);
    const std::size_t row = state_.size();
    if (row > RowTree::kMaxId || row_count() >= DSE_MAX_ROWS) Fail(DSE_TOO_LARGE);
    prepare_log(static_cast<std::uint32_t>(row), true);
    const std::size_t ncols = columns_.size();
    try {
        ChunkedVector<std::int32_t>* values = values_.data();
        ChunkedVector<std::uint8_t>* nulls = nulls_.data();
        for (std::size_t c = 0; c < ncols; ++c) {
            const Cell x = at(c);
            values[c].push_back(x.null ? 0 : x.value);
            nulls[c].push_back(x.null ? 1 : 0);
        }
        state_.push_back(kInserted);
        if (indexed_) entry_of_.push_back(kNoEntry);
        order_.insert(pos, static_cast<std::uint32_t>(row));
    } catch (...) {
        for (std::size_t c = 0; c < ncols; ++c) {
            values_[c].truncate(row);
            nulls_[c].truncate(row);
        }
        state_.truncate(row);
        if (indexed_) entry_of_.truncate(row);
        throw;
    }
    append_log(static_cast<std::uint32_t>(row), true);
    ++pending_;
}

template <class At>
void Table::modify_with(std::uint32_t pos, At at) {
    check_pos(pos, row_count());
    modify_row_with(order_.at(pos), at);
}

template <class At>
void Table::modify_row_with(std::uint32_t row, At at) {
    if (state_[row] == kClean) {
        prepare_log(row, false);
        append_log(row, false);  // keeps the values from before the first change
        state_[row] = kModified;
        ++pending_;
    }
    write_row(row, at);
    if (!marks_.empty()) marks_.erase(row);
}

void Table::insert(std::uint32_t pos, const Cell* cells) {
    insert_with(pos, [cells](std::size_t c) { return cells[c]; });
}
void Table::insert(std::uint32_t pos, const std::int32_t* values, const std::uint8_t* nulls) {
    if (columns_.size() == 1) {
        insert1(pos, values[0], nulls[0] != 0);
        return;
    }
    insert_with(pos, [values, nulls](std::size_t c) { return Cell{values[c], nulls[c] != 0}; });
}

// insert_with for a one-column table, without the column loops.
[[gnu::always_inline]] inline void Table::insert1(std::uint32_t pos, std::int32_t value, bool null) {
    check_pos(pos, row_count() + 1);
    const std::size_t row = state_.size();
    if (row > RowTree::kMaxId || row_count() >= DSE_MAX_ROWS) Fail(DSE_TOO_LARGE);
    prepare_log1(static_cast<std::uint32_t>(row), true);
    try {
        values_[0].push_back(null ? 0 : value);
        nulls_[0].push_back(null ? 1 : 0);
        state_.push_back(kInserted);
        if (indexed_) entry_of_.push_back(kNoEntry);
        order_.insert(pos, static_cast<std::uint32_t>(row));
    } catch (...) {
        values_[0].truncate(row);
        nulls_[0].truncate(row);
        state_.truncate(row);
        if (indexed_) entry_of_.truncate(row);
        throw;
    }
    append_log1(static_cast<std::uint32_t>(row), true);
    ++pending_;
}
void Table::modify(std::uint32_t pos, const Cell* cells) {
    modify_with(pos, [cells](std::size_t c) { return cells[c]; });
}
void Table::modify(std::uint32_t pos, const std::int32_t* values, const std::uint8_t* nulls) {
    if (columns_.size() == 1) {
        modify1(pos, values[0], nulls[0] != 0);
        return;
    }
    modify_with(pos, [values, nulls](std::size_t c) { return Cell{values[c], nulls[c] != 0}; });
}

// modify_with for a one-column table, without the column loops.
// With old_value (and old_null) given, the row's cell as it was goes there;
// returns the row's state from before.
[[gnu::always_inline]] inline std::uint8_t Table::modify1(std::uint32_t pos, std::int32_t value, bool null,
                                                          std::int32_t* old_value, std::uint8_t* old_null) {
    check_pos(pos, row_count());
    return modify_row1(order_.at(pos), value, null, old_value, old_null);
}

[[gnu::always_inline]] inline std::uint8_t Table::modify_row1(std::uint32_t row, std::int32_t value, bool null,
                                                              std::int32_t* old_value, std::uint8_t* old_null) {
    const std::uint8_t was = state_[row];
    if (was == kClean) {
        prepare_log1(row, false);
        append_log1(row, false);  // keeps the value from before the first change
        state_[row] = kModified;
        ++pending_;
    }
    std::int32_t& v = values_[0][row];
    std::uint8_t& n = nulls_[0][row];
    const std::int32_t oldV = v;
    const std::uint8_t oldN = n;
    v = null ? 0 : value;
    n = null ? 1 : 0;
    if (!marks_.empty()) marks_.erase(row);
    // Last: the caller's memory may be anything, so nothing of ours is read after it.
    if (old_value) {
        *old_value = oldV;
        *old_null = oldN;
    }
    return was;
}

std::uint32_t Table::removed(std::uint32_t row, bool want_entry, std::uint8_t* was, bool inserted_entry) {
    // The row is hidden first; what may fail after that (the log's room,
    // the index of the log) shows it again.
    std::uint32_t entry = kNoEntry;
    if (was) *was = state_[row];  // a visible row's state is its change (see read)
    const auto entry_or_show = [&] {
        try {
            return entry_of(row);  // may build the index
        } catch (...) {
            order_.show(row);
            throw;
        }
    };
    switch (state_[row]) {
        case kClean:
            try {
                if (columns_.size() == 1) prepare_log1(row, false);
                else prepare_log(row, false);
            } catch (...) {
                order_.show(row);
                throw;
            }
            entry = log_size();
            if (columns_.size() == 1) append_log1(row, false); else append_log(row, false);
            state_[row] = kDeleted;
            ++pending_;
            break;
        case kModified:  // the entry already holds the values from before the edit
            if (want_entry) entry = entry_or_show();
            state_[row] = kDeleted;
            break;
        case kInserted:  // inserted, then deleted: no change at all
            if (inserted_entry) entry = entry_or_show();
            state_[row] = kDead;
            --pending_;
            ++dead_;
            break;
        default: break;
    }
    if (!marks_.empty()) marks_.erase(row);
    return entry;
}

// Makes pool rows 0 to n-1 the visible order 0 to n-1. The count comes from `state_`, so the pool
// must be filled before this is called.
void Table::finish_load() { order_.assign_sequence(static_cast<std::uint32_t>(state_.size())); }

dse_change Table::log_kind(std::uint32_t entry) const {
    check_entry(entry);
    const std::uint32_t row = log_[entry].row;
    if (applied(row)) return DSE_UNCHANGED;
    switch (state_[row]) {
        case kModified: return DSE_MODIFIED;
        case kInserted: return DSE_INSERTED;
        case kDeleted: return DSE_DELETED;
        default: return DSE_UNCHANGED;
    }
}

Cell Table::log_old(std::uint32_t entry, std::uint32_t col) const {
    check_entry(entry);
    check_col(col);
    return log_old_cell(entry, col);
}

Cell Table::log_new(std::uint32_t entry, std::uint32_t col) const {
    check_entry(entry);
    check_col(col);
    const std::uint32_t row = log_[entry].row;
    if (applied(row)) return Cell{};
    return cell_of(row, col);
}

void Table::log_accept(std::uint32_t entry) {
    if (log_kind(entry) == DSE_UNCHANGED) Fail(DSE_NOT_PENDING);
    accept(entry);
}

void Table::accept(std::uint32_t entry) {
    const std::uint32_t row = log_[entry].row;
    log_[entry].row = state_[row] == kInserted ? kNoRowInserted : kNoRow;
    if (state_[row] == kDeleted) {
        state_[row] = kDead;  // already hidden; purged later
        ++dead_;
    } else {
        state_[row] = kClean;
    }
    if (indexed_) entry_of_[row] = kNoEntry;
    --pending_;
    ++accepted_;
    marks_.erase(row);
}

void Table::log_pending(std::uint32_t* entries, std::uint8_t* kinds) const {
    static_assert(int{kModified} == int{DSE_MODIFIED} && int{kInserted} == int{DSE_INSERTED} && int{kDeleted} == int{DSE_DELETED});
    std::uint32_t out = 0;
    const std::uint32_t n = log_size();
    for (std::uint32_t e = 0; e < n && out < pending_;) {
        std::size_t len = 0;
        const LogEntry* log = log_.stretch(e, len);
        for (std::size_t k = 0; k < len; ++k) {
            if (applied(log[k].row)) continue;
            const std::uint8_t state = state_[log[k].row];
            if (state == kClean || state == kDead) continue;  // inserted, then deleted: no change
            entries[out] = e + static_cast<std::uint32_t>(k);
            kinds[out] = state;  // the same numbers as dse_change
            ++out;
        }
        e += static_cast<std::uint32_t>(len);
    }
}

void Table::log_read(const std::uint32_t* entries, std::uint32_t n, std::uint32_t col, bool old, std::int32_t* values,
                     std::uint8_t* nulls) const {
    check_col(col);
    for (std::uint32_t i = 0; i < n; ++i) check_entry(entries[i]);
    if (old) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const Cell c = log_old_cell(entries[i], col);
            values[i] = c.null ? 0 : c.value;
            nulls[i] = c.null ? 1 : 0;
        }
        return;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const Cell c = log_new(entries[i], col);
        values[i] = c.null ? 0 : c.value;
        nulls[i] = c.null ? 1 : 0;
    }
}

void Table::log_accept_many(const std::uint32_t* entries, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        // Strictly ascending order rules out duplicates. With {3, 3} both would pass the pending
        // check, and the second accept would then use kNoRow as a row index. Checking everything
        // first also makes the call all or nothing.
        if (i > 0 && entries[i] <= entries[i - 1]) Fail(DSE_BAD_ARGUMENT);
        if (log_kind(entries[i]) == DSE_UNCHANGED) Fail(DSE_NOT_PENDING);
    }
    for (std::uint32_t i = 0; i < n; ++i) accept(entries[i]);
}

void Table::log_compact() {
    if (accepted_ == 0 && pending_ == log_size()) return;
    if (dead_ >= 1024 && dead_ >= row_count() / 8) {
        purge();
        return;
    }
    // Keep the still pending entries, in order: each run of them moved down
    // at once (one accepted entry near the start moves all the others).
    const std::uint32_t n = log_size();
    const auto pending = [&](std::uint32_t row) {
        return !applied(row) && state_[row] != kClean && state_[row] != kDead;  // not inserted, then deleted
    };
    std::uint32_t out = 0;
    for (std::uint32_t e = 0; e < n;) {
        const std::uint32_t first = e;
        for (; e < n && pending(log_[e].row); ++e)
            if (indexed_) entry_of_[log_[e].row] = out + (e - first);
        if (const std::uint32_t len = e - first; len > 0) {
            if (out != first) {
                log_.move_down(out, first, len);
                for (std::size_t c = 0; c < columns_.size(); ++c) {
                    if (c > 0) log_old_[c].move_down(out, first, len);
                    if (log_nulls_[c]) log_old_null_[c].move_down(out, first, len);
                }
            }
            out += len;
        }
        for (; e < n && !pending(log_[e].row); ++e)
            if (indexed_ && !applied(log_[e].row)) entry_of_[log_[e].row] = kNoEntry;
    }
    log_.truncate(out);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        log_old_[c].truncate(out);
        log_old_null_[c].truncate(out);
    }
    accepted_ = 0;
    // Rows whose deletion was applied leave the order; the leaves of
    // insertions and deletions still pending stay marked for a cancel.
    order_.sweep([&](std::uint32_t id, bool) -> unsigned {
        switch (state_[id]) {
            case kDead: return RowTree::kSweepRemove;
            case kInserted:
            case kDeleted: return RowTree::kSweepMarked;
            default: return 0;
        }
    });
}

// Rebuilds pool, order and log without dead rows or finished entries.
// Linear in the rows kept. Builds everything new first, so a failed
// allocation leaves the table as it was.
void Table::purge() {
    const std::size_t ncols = columns_.size();
    std::vector<ChunkedVector<std::int32_t>> values(ncols);
    std::vector<ChunkedVector<std::uint8_t>> nulls(ncols);
    ChunkedVector<std::uint8_t> state;
    std::vector<std::uint32_t> remap(state_.size(), kNoRow);
    order_.for_each([&](std::uint32_t id, bool) {
        if (state_[id] == kDead) return;
        const auto to = static_cast<std::uint32_t>(state.size());
        remap[id] = to;
        for (std::size_t c = 0; c < ncols; ++c) {
            values[c].push_back(values_[c][id]);
            nulls[c].push_back(nulls_[c][id]);
        }
        state.push_back(state_[id]);
    });
    ChunkedVector<LogEntry> log;
    std::vector<ChunkedVector<std::int32_t>> log_old(ncols);
    std::vector<ChunkedVector<std::uint8_t>> log_old_null(ncols);
    for (std::uint32_t e = 0; e < log_size(); ++e) {
        if (log_kind(e) == DSE_UNCHANGED) continue;
        log.push_back(LogEntry{remap[log_[e].row], log_[e].old});
        for (std::size_t c = 0; c < ncols; ++c) {
            if (c > 0) log_old[c].push_back(log_old_[c][e]);
            if (log_nulls_[c]) log_old_null[c].push_back(log_old_null_[c][e]);
        }
    }
    RowMarks marks =
        marks_.remapped([&](std::uint32_t id) { return remap[id] == kNoRow ? RowMarks::kDrop : remap[id]; });
    // Commit: the tree is built last; if that fails, nothing has changed.
    // A kept row is hidden exactly while its deletion is pending: a cancel
    // has already made its restored rows clean while the tree still hides them.
    order_.rebuild(
        [&](std::uint32_t id, bool) {
            return remap[id] == kNoRow ? RowTree::kDrop : remap[id] | (state_[id] == kDeleted ? RowTree::kHidden : 0);
        },
        [&](std::uint32_t id) { return state_[id] == kInserted || state_[id] == kDeleted; });
    drop_index();  // row ids and entries were renumbered
    values_ = std::move(values);
    nulls_ = std::move(nulls);
    state_ = std::move(state);
    marks_ = std::move(marks);
    log_ = std::move(log);
    log_old_ = std::move(log_old);
    log_old_null_ = std::move(log_old_null);
    dead_ = 0;
    accepted_ = 0;
}

void Table::cancel_updates() {
    bool reshaped = false;  // a deletion or insertion was undone: the order changes
    // One pass over the log, a stretch of adjacent entries at a time (the
    // log's columns are read straight from their blocks); a row has at most
    // one pending entry, so the order does not matter.
    const std::uint32_t entries = log_size();
    const std::size_t ncols = columns_.size();
    std::vector<const std::int32_t*> old(ncols);
    std::vector<const std::uint8_t*> old_null(ncols);
    ChunkedVector<std::int32_t>* values = values_.data();
    ChunkedVector<std::uint8_t>* nulls = nulls_.data();
    for (std::uint32_t e = 0; e < entries;) {
        std::size_t len = 0, l = 0;
        const LogEntry* log = log_.stretch(e, len);
        for (std::size_t c = 0; c < ncols; ++c) {
            if (c > 0) {
                old[c] = log_old_[c].stretch(e, l);
                len = l < len ? l : len;
            }
            old_null[c] = nullptr;
            if (log_nulls_[c]) {
                old_null[c] = log_old_null_[c].stretch(e, l);
                len = l < len ? l : len;
            }
        }
        for (std::size_t k = 0; k < len; ++k) {
            const std::uint32_t row = log[k].row;
            if (applied(row)) continue;
            if (indexed_) entry_of_[row] = kNoEntry;
            std::uint8_t& state = state_[row];
            switch (state) {
                case kDeleted: reshaped = true; [[fallthrough]];
                case kModified:
                    values[0][row] = log[k].old;
                    nulls[0][row] = old_null[0] ? old_null[0][k] : 0;
                    for (std::size_t c = 1; c < ncols; ++c) {
                        values[c][row] = old[c][k];
                        nulls[c][row] = old_null[c] ? old_null[c][k] : 0;
                    }
                    state = kClean;
                    break;
                case kInserted:
                    state = kDead;
                    ++dead_;
                    reshaped = true;
                    break;
                default: break;
            }
        }
        e += static_cast<std::uint32_t>(len);
    }
    clear_log();
    pending_ = 0;
    accepted_ = 0;
    marks_.clear();
    if (dead_ >= 1024 && dead_ >= row_count() / 8) {
        purge();
    } else if (reshaped) {
        // Restored rows show again; dead ones leave the order (their pool
        // slots stay garbage). Only the leaves the undone insertions and
        // deletions marked are visited.
        order_.sweep([&](std::uint32_t id, bool hidden) -> unsigned {
            if (state_[id] == kDead) return RowTree::kSweepRemove;
            return hidden && state_[id] == kClean ? RowTree::kSweepShow : 0;
        });
    }
}

void Table::empty() {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        values_[c].clear();
        nulls_[c].clear();
    }
    clear_log();
    state_.clear();
    order_.clear();
    dead_ = pending_ = accepted_ = 0;
    marks_.clear();
    drop_index();
}

void Table::clear_log() {
    log_.clear();
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        log_old_[c].clear();
        log_old_null_[c].clear();
        log_nulls_[c] = 0;
    }
}

// Writes the old values of log entry `entry` (not an insertion's) back into `row`.
void Table::restore_from_log(std::uint32_t row, std::uint32_t entry) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Cell x = log_old_cell(entry, static_cast<std::uint32_t>(c));
        values_[c][row] = x.null ? 0 : x.value;
        nulls_[c][row] = x.null ? 1 : 0;
    }
}

void Table::revert(std::uint32_t pos) {
    check_pos(pos, row_count());
    const std::uint32_t row = order_.at(pos);
    switch (state_[row]) {
        case kInserted: remove(pos); return;  // an insertion deleted is no change at all
        case kModified: break;
        default: return;
    }
    const std::uint32_t e = entry_of(row);
    restore_from_log(row, e);
    state_[row] = kClean;
    log_[e].row = kNoRow;  // leaves the log at the next compaction, like an applied entry
    entry_of_[row] = kNoEntry;
    --pending_;
    ++accepted_;
    marks_.erase(row);
}

std::uint32_t Table::entry_at(std::uint32_t pos) const {
    check_pos(pos, row_count());
    const std::uint32_t row = order_.at(pos);
    if (state_[row] != kModified && state_[row] != kInserted) Fail(DSE_NOT_PENDING);
    return entry_of(row);
}

std::uint32_t Table::revert_deletion(std::uint32_t entry, std::uint32_t near) {
    if (log_kind(entry) != DSE_DELETED) Fail(DSE_NOT_PENDING);
    const std::uint32_t row = log_[entry].row;
    const std::uint32_t pos = near == RowTree::kNotFound ? order_.show(row) : order_.show_near(row, near);
    if (pos == RowTree::kNotFound) Fail(DSE_INTERNAL);  // a deleted row always keeps its place
    restore_from_log(row, entry);
    state_[row] = kClean;
    log_[entry].row = kNoRow;  // leaves the log at the next compaction, like an applied entry
    if (indexed_) entry_of_[row] = kNoEntry;
    --pending_;
    ++accepted_;
    marks_.erase(row);
    return pos;
}

std::uint32_t Table::read(std::uint32_t pos, std::int32_t* values, std::uint8_t* nulls, std::uint8_t* was) const {
    check_pos(pos, row_count());
    const std::uint32_t row = order_.at(pos);
    if (columns_.size() == 1) {  // the common table: no loop
        values[0] = values_[0][row];
        nulls[0] = nulls_[0][row];
    } else {
        const std::size_t ncols = columns_.size();
        for (std::size_t c = 0; c < ncols; ++c) {
            values[c] = values_[c][row];
            nulls[c] = nulls_[c][row];
        }
    }
    // A visible row's state is its change: the two numberings agree.
    static_assert(int{kClean} == int{DSE_UNCHANGED} && int{kModified} == int{DSE_MODIFIED} &&
                  int{kInserted} == int{DSE_INSERTED});
    *was = state_[row];
    return row;
}

void Table::modify_id(std::uint32_t id, const std::int32_t* values, const std::uint8_t* nulls) {
    // Deleted and dead rows are hidden; pool ids past the end name nothing.
    if (id >= state_.size() || state_[id] > kInserted) Fail(DSE_OUT_OF_RANGE);
    if (columns_.size() == 1) {
        modify_row1(id, values[0], nulls[0] != 0, nullptr, nullptr);
        return;
    }
    modify_row_with(id, [values, nulls](std::size_t c) { return Cell{values[c], nulls[c] != 0}; });
}

dse_change Table::modify_step(std::uint32_t pos, const std::int32_t* values, const std::uint8_t* nulls,
                              std::int32_t* old_values, std::uint8_t* old_nulls) {
    const std::size_t ncols = columns_.size();
    if (ncols == 1) {  // the common table: the cell read where it is written
        const std::uint8_t was = modify1(pos, values[0], nulls[0] != 0, old_values, old_nulls);
        return was == kModified ? DSE_MODIFIED : was == kInserted ? DSE_INSERTED : DSE_UNCHANGED;
    }
    check_pos(pos, row_count());
    const std::uint32_t row = order_.at(pos);
    const std::uint8_t state = state_[row];
    {
        for (std::size_t c = 0; c < ncols; ++c) {
            old_values[c] = values_[c][row];
            old_nulls[c] = nulls_[c][row];
        }
        modify_with(pos, [values, nulls](std::size_t c) { return Cell{values[c], nulls[c] != 0}; });
    }
    // A failure above is memory for a new log entry, before anything changed.
    return state == kModified ? DSE_MODIFIED : state == kInserted ? DSE_INSERTED : DSE_UNCHANGED;
}

std::uint32_t Table::restore_deleted(std::uint32_t entry, std::uint32_t near) {
    check_entry(entry);
    const std::uint32_t row = log_[entry].row;
    if (applied(row)) Fail(DSE_NOT_PENDING);
    const std::uint8_t state = state_[row];
    // A dead row of this entry is an insertion deleted: an applied deletion's
    // entry no longer names its row.
    if (state != kDeleted && state != kDead) Fail(DSE_NOT_PENDING);
    const std::uint32_t pos = near == RowTree::kNotFound ? order_.show(row) : order_.show_near(row, near);
    if (pos == RowTree::kNotFound) Fail(DSE_NOT_PENDING);  // swept since: nothing left to show
    if (state == kDeleted) {
        state_[row] = kModified;
    } else {
        state_[row] = kInserted;
        --dead_;
        ++pending_;
    }
    if (indexed_) entry_of_[row] = entry;
    if (!marks_.empty()) marks_.erase(row);  // a mark lasts until the row is changed again, as this changes it
    return pos;
}

void Table::set_marks(const dse_mark* marks, std::uint32_t n) {
    std::vector<RowMarks::Item> items(n);
    const std::uint32_t size = log_size();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t entry = marks[i].entry;
        if (entry >= size) Fail(DSE_OUT_OF_RANGE);
        const std::uint32_t row = log_[entry].row;
        if (applied(row) || state_[row] == kClean || state_[row] == kDead) Fail(DSE_NOT_PENDING);
        items[i] = RowMarks::Item{row, marks[i].mark};
    }
    marks_.assign(std::move(items));
}

std::uint32_t Table::mark_at(std::uint32_t pos) const {
    check_pos(pos, row_count());
    return marks_.get(order_.at(pos));
}

std::size_t Table::bytes_reserved() const {
    std::size_t bytes = state_.bytes_reserved() + order_.bytes_reserved() + log_.bytes_reserved() +
                        marks_.bytes_reserved() + entry_of_.bytes_reserved();
    for (std::size_t c = 0; c < columns_.size(); ++c)
        bytes += values_[c].bytes_reserved() + nulls_[c].bytes_reserved() + log_old_[c].bytes_reserved() +
                 log_old_null_[c].bytes_reserved();
    return bytes;
}

}  // namespace dse
