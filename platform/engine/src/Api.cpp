// The engine's C surface: argument checks, and every entry's work run
// through guarded(), which turns the engine's failures into their status
// values. Nothing thrown inside the engine crosses it.
#include <new>
#include <stdexcept>
#include <vector>

#include "Blocks.h"
#include "Error.h"
#include "Packet.h"
#include "Table.h"
#include "dsengine/dsengine.h"

// Puts a C handle around the engine's C++ Table and gives each operation a plain function over it.
// table_create and decode make a handle, the other entries pass their arguments to the Table
// inside it, and table_destroy ends both. Results travel back through out pointers, while the
// return value of an entry that can fail carries only its status. The functions are reached
// through kApi, the one constant table that dse_get_api hands to its callers. Nothing here locks a
// table or keeps state between calls.
struct dse_table {
    explicit dse_table(std::unique_ptr<dse::Table> t) : impl(std::move(t)) {}
    // The entries dereference impl without testing it, so a handle may only be built around a
    // Table that exists.
    std::unique_ptr<dse::Table> impl;
};

namespace {

// Runs one entry's work. The engine's own failures carry their status;
// memory running out is DSE_NO_MEMORY; anything else is a fault of the
// engine. No exception leaves.
template <class F>
dse_status guarded(F&& f) noexcept {
    // The lambda returns its own status, so it can refuse without throwing, as encode_into does
    // for a buffer that is too small. Its return type is deduced, so every return in one lambda
    // has to be a dse_status.
    try {
        return f();
    } catch (const dse::Error& e) {
        return e.status();
    } catch (const std::bad_alloc&) {
        return DSE_NO_MEMORY;
    } catch (...) {
        // Standard exceptions other than bad_alloc end here too: a std::length_error from a
        // container counts as an engine fault, not as memory running out.
        return DSE_INTERNAL;
    }
}

// Shared last step of the four single-cell reads. The cell is fetched before put() runs, so a
// failure to fetch it is reported ahead of a null out pointer. A null cell gives value 0 whatever
// its value member holds: a cell with null set and value 7 comes out as 0 and 1.
dse_status put(dse::Cell c, int32_t* value, uint8_t* is_null) {
    if (!value || !is_null) return DSE_BAD_ARGUMENT;
    *value = c.null ? 0 : c.value;
    *is_null = c.null ? 1 : 0;
    return DSE_OK;
}

const char* status_message(dse_status s) noexcept {
    // There is no default case, so a compiler can warn when a new status has no message. The
    // strings are literals: they outlive every table, and the caller must not free them.
    switch (s) {
        case DSE_OK: return "No error";
        case DSE_BAD_ARGUMENT: return "Invalid argument to the dataset engine";
        case DSE_OUT_OF_RANGE: return "Record position out of range";
        case DSE_NO_MEMORY: return "Out of memory";
        case DSE_TOO_LARGE: return "Table too large";
        case DSE_PACKET_MAGIC: return "Invalid data packet: not a data packet";
        case DSE_PACKET_VERSION: return "Invalid data packet: unsupported version";
        case DSE_PACKET_TRUNCATED: return "Invalid data packet: truncated";
        case DSE_PACKET_TRAILING: return "Invalid data packet: unexpected bytes after the last record";
        case DSE_PACKET_COLUMN: return "Invalid data packet: bad field definition";
        case DSE_PACKET_VALUE: return "Invalid data packet: bad record value";
        case DSE_NOT_PENDING: return "The change has already been applied";
        case DSE_INTERNAL: return "Internal error in the dataset engine";
    }
    // Reached when a caller passes a number that is none of the enumerators, which C allows.
    return "Unknown dataset engine error";
}

dse_status table_create(const dse_column* cols, uint32_t ncols, dse_table** out) noexcept {
    // A null cols passes when ncols is 0; whether a table may have no columns is then left to
    // Table. *out is cleared before any work, so a later failure leaves the caller a null handle,
    // which table_destroy accepts.
    if (!out || (!cols && ncols)) return DSE_BAD_ARGUMENT;
    *out = nullptr;
    return guarded([&] {
        std::vector<dse::ColumnDef> defs;
        for (uint32_t i = 0; i < ncols; ++i) {
            if (!cols[i].name) return DSE_BAD_ARGUMENT;
            defs.push_back(dse::ColumnDef{cols[i].name, cols[i].type, cols[i].flags});
        }
        auto t = std::make_unique<dse::Table>(std::move(defs));
        // Done while t still owns the table: if this throws, the table is freed on the way out and
        // *out stays null.
        t->finish_load();
        *out = new dse_table(std::move(t));
        return DSE_OK;
    });
}

// Deleting the handle deletes its Table through impl, and with it the name strings that
// column_info gave out.
void table_destroy(dse_table* t) noexcept { delete t; }

uint32_t column_count(const dse_table* t) noexcept { return t ? static_cast<uint32_t>(t->impl->columns().size()) : 0; }

dse_status column_info(const dse_table* t, uint32_t col, dse_column* out) noexcept {
    // The order matters: t is tested before it is used to count the columns. With 3 columns, col 3
    // is the first one refused, as a bad argument and not as out of range.
    if (!t || !out || col >= t->impl->columns().size()) return DSE_BAD_ARGUMENT;
    // It must stay a reference: the name pointer given out below belongs to the table, while that
    // of a local copy would dangle on return.
    const auto& c = t->impl->columns()[col];
    *out = dse_column{c.name.c_str(), c.type, c.flags};
    return DSE_OK;
}

uint32_t row_count(const dse_table* t) noexcept { return t ? t->impl->row_count() : 0; }

dse_status get_value(const dse_table* t, uint32_t pos, uint32_t col, int32_t* value, uint8_t* is_null) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    // Neither pos nor col is checked at this layer. get() returns a bare cell, so it can refuse
    // them only by an exception, which guarded() turns into a status.
    return guarded([&] { return put(t->impl->get(pos, col), value, is_null); });
}

dse_status row_change(const dse_table* t, uint32_t pos, dse_change* out) noexcept {
    if (!t || !out) return DSE_BAD_ARGUMENT;
    // The result is assigned after row_change() returns, so when it throws, *out keeps what the
    // caller had there.
    return guarded([&] {
        *out = t->impl->row_change(pos);
        return DSE_OK;
    });
}

dse_status get_original(const dse_table* t, uint32_t pos, uint32_t col, int32_t* value, uint8_t* is_null) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    return guarded([&] { return put(t->impl->original(pos, col), value, is_null); });
}

dse_status insert_row(dse_table* t, uint32_t pos, dse_row row) noexcept {
    // The arrays come without a length, so only null can be caught here. The caller must give one
    // value and one null flag for each column: 3 of each for a table of 3 columns.
    if (!t || !row.value || !row.is_null) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->insert(pos, row.value, row.is_null);
        return DSE_OK;
    });
}

dse_status modify_row(dse_table* t, uint32_t pos, dse_row row) noexcept {
    if (!t || !row.value || !row.is_null) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->modify(pos, row.value, row.is_null);
        return DSE_OK;
    });
}

dse_status delete_row(dse_table* t, uint32_t pos) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->remove(pos);
        return DSE_OK;
    });
}

uint32_t change_count(const dse_table* t) noexcept { return t ? t->impl->change_count() : 0; }
uint32_t log_size(const dse_table* t) noexcept { return t ? t->impl->log_size() : 0; }

dse_status log_kind(const dse_table* t, uint32_t entry, dse_change* out) noexcept {
    if (!t || !out) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *out = t->impl->log_kind(entry);
        return DSE_OK;
    });
}

dse_status log_old(const dse_table* t, uint32_t entry, uint32_t col, int32_t* value, uint8_t* is_null) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    return guarded([&] { return put(t->impl->log_old(entry, col), value, is_null); });
}

dse_status log_new(const dse_table* t, uint32_t entry, uint32_t col, int32_t* value, uint8_t* is_null) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    return guarded([&] { return put(t->impl->log_new(entry, col), value, is_null); });
}

dse_status log_accept(dse_table* t, uint32_t entry) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->log_accept(entry);
        return DSE_OK;
    });
}

dse_status log_compact(dse_table* t) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        // Entry numbers the caller holds are stale after this: with entries 0 and 2 pending and 1
        // accepted, the former entry 2 is read as entry 1.
        t->impl->log_compact();
        return DSE_OK;
    });
}

dse_status cancel_updates(dse_table* t) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->cancel_updates();
        return DSE_OK;
    });
}

dse_status empty(dse_table* t) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->empty();
        return DSE_OK;
    });
}

dse_status encode(const dse_table* t, uint8_t** bytes, size_t* size) noexcept {
    if (!t || !bytes || !size) return DSE_BAD_ARGUMENT;
    *bytes = nullptr;
    *size = 0;
    return guarded([&] {
        // encode_packet_into() is given no capacity, so packet_size() must be exactly what it
        // writes for the same table; a change to the packet's layout has to keep the two in step.
        const std::size_t n = dse::packet_size(*t->impl);
        auto* buf = new uint8_t[n];
        dse::encode_packet_into(*t->impl, buf);
        *bytes = buf;
        *size = n;
        return DSE_OK;
    });
}

// Pairs with the new[] in encode. The array has to be released by the engine's own code, since a
// caller may use a different heap. Null does nothing.
void buffer_free(uint8_t* bytes) noexcept { delete[] bytes; }

dse_status encode_into(const dse_table* t, uint8_t* bytes, size_t capacity, size_t* size) noexcept {
    // Null bytes are accepted only with capacity 0, the call that asks for the size.
    if (!t || !size || (!bytes && capacity)) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        const std::size_t n = dse::packet_size(*t->impl);
        *size = n;
        // *size is already set, so the caller can retry: a packet of 40 bytes with capacity 16
        // gives size 40 and this status, and a second call with 40 succeeds, as an exact fit is
        // enough.
        if (n > capacity) return DSE_OUT_OF_RANGE;
        dse::encode_packet_into(*t->impl, bytes);
        return DSE_OK;
    });
}

dse_status decode(const uint8_t* bytes, size_t size, dse_table** out) noexcept {
    if (!out) return DSE_BAD_ARGUMENT;
    *out = nullptr;
    return guarded([&] {
        std::unique_ptr<dse::Table> t;
        const dse_status s = dse::decode_packet(bytes, size, t);
        // decode_packet() reports a refusal by its return value as well as by throwing. Leaving
        // here keeps a handle from being made around a table that was not decoded, and *out stays
        // null.
        if (s != DSE_OK) return s;
        *out = new dse_table(std::move(t));
        return DSE_OK;
    });
}

dse_status revert_row(dse_table* t, uint32_t pos) noexcept {
    if (!t) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->revert(pos);
        return DSE_OK;
    });
}

dse_status set_marks(dse_table* t, const dse_mark* marks, uint32_t n) noexcept {
    // Null marks with n = 0 is valid: it is the call that removes every mark.
    if (!t || (!marks && n)) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->set_marks(marks, n);
        return DSE_OK;
    });
}

dse_status row_mark(const dse_table* t, uint32_t pos, uint32_t* out) noexcept {
    if (!t || !out) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *out = t->impl->mark_at(pos);
        return DSE_OK;
    });
}

dse_status row_entry(const dse_table* t, uint32_t pos, uint32_t* entry) noexcept {
    if (!t || !entry) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *entry = t->impl->entry_at(pos);
        return DSE_OK;
    });
}

dse_status revert_deletion(dse_table* t, uint32_t entry, uint32_t* pos) noexcept {
    if (!t || !pos) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *pos = t->impl->revert_deletion(entry);
        return DSE_OK;
    });
}

dse_status delete_row_entry(dse_table* t, uint32_t pos, uint32_t* entry) noexcept {
    if (!t || !entry) return DSE_BAD_ARGUMENT;
    // Uses remove_with_entry(), not the remove_step() of the later delete entries: the two differ
    // in the entry they give for an inserted row.
    return guarded([&] {
        *entry = t->impl->remove_with_entry(pos);
        return DSE_OK;
    });
}

dse_status log_pending(const dse_table* t, uint32_t* entries, uint8_t* kinds, uint32_t capacity,
                       uint32_t* count) noexcept {
    if (!t || !count || ((!entries || !kinds) && capacity)) return DSE_BAD_ARGUMENT;
    // The count is stored before capacity is looked at, so a refused caller knows what to
    // allocate: 5 pending changes with capacity 2 give count 5 and leave both arrays untouched.
    const uint32_t n = t->impl->change_count();
    *count = n;
    if (n > capacity) return DSE_OUT_OF_RANGE;
    // With capacity 0 the arrays may be null; returning here keeps those pointers from reaching
    // Table.
    if (n == 0) return DSE_OK;
    return guarded([&] {
        // Table is not told the capacity, so the check above is what keeps it within the caller's
        // arrays. It relies on change_count() being the number of entries written.
        t->impl->log_pending(entries, kinds);
        return DSE_OK;
    });
}

dse_status log_read(const dse_table* t, const uint32_t* entries, uint32_t n, uint32_t col, uint32_t which,
                    int32_t* values, uint8_t* is_null) noexcept {
    // which is narrowed to a bool below, where anything but DSE_LOG_OLD would read as new, so
    // other numbers must be refused here. The arrays may be null when n is 0.
    if (!t || (which != DSE_LOG_OLD && which != DSE_LOG_NEW) || ((!entries || !values || !is_null) && n))
        return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->log_read(entries, n, col, which == DSE_LOG_OLD, values, is_null);
        return DSE_OK;
    });
}

dse_status log_accept_many(dse_table* t, const uint32_t* entries, uint32_t n) noexcept {
    if (!t || (!entries && n)) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        t->impl->log_accept_many(entries, n);
        return DSE_OK;
    });
}

// Takes no handle, as it acts on memory that belongs to no live table. It runs outside guarded()
// in a noexcept function, so an exception from release() would end the process.
void release_blocks() noexcept { dse::blocks::release(); }

dse_status delete_row_step(dse_table* t, uint32_t pos, uint32_t* entry) noexcept {
    if (!t || !entry) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *entry = t->impl->remove_step(pos);
        return DSE_OK;
    });
}

dse_status restore_deleted(dse_table* t, uint32_t entry, uint32_t* pos) noexcept {
    if (!t || !pos) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *pos = t->impl->restore_deleted(entry);
        return DSE_OK;
    });
}

uint32_t mark_count(const dse_table* t) noexcept { return t ? t->impl->mark_count() : 0; }

dse_status modify_row_step(dse_table* t, uint32_t pos, dse_row row, int32_t* old_value, uint8_t* old_is_null,
                           uint8_t* was) noexcept {
    if (!t || !row.value || !row.is_null || !old_value || !old_is_null || !was) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *was = static_cast<uint8_t>(t->impl->modify_step(pos, row.value, row.is_null, old_value, old_is_null));
        return DSE_OK;
    });
}

dse_status delete_row_was(dse_table* t, uint32_t pos, uint32_t* entry, uint8_t* was) noexcept {
    if (!t || !entry || !was) return DSE_BAD_ARGUMENT;
    // The same remove_step() as in delete_row_step, with was passed along. *entry is assigned
    // after it returns, but was is filled inside it, so the promise that a failure writes nothing
    // rests on remove_step() for that one.
    return guarded([&] {
        *entry = t->impl->remove_step(pos, was);
        return DSE_OK;
    });
}

dse_status read_row(const dse_table* t, uint32_t pos, int32_t* values, uint8_t* is_null, uint32_t* id,
                    uint8_t* was) noexcept {
    if (!t || !values || !is_null || !id || !was) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *id = t->impl->read(pos, values, is_null, was);
        return DSE_OK;
    });
}

dse_status modify_row_id(dse_table* t, uint32_t id, dse_row row) noexcept {
    if (!t || !row.value || !row.is_null) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        // An id and a position are both uint32_t, so the compiler cannot tell them apart: a
        // position passed here could change a different row.
        t->impl->modify_id(id, row.value, row.is_null);
        return DSE_OK;
    });
}

dse_status revert_deletion_near(dse_table* t, uint32_t entry, uint32_t near, uint32_t* pos) noexcept {
    if (!t || !pos) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *pos = t->impl->revert_deletion(entry, near);
        return DSE_OK;
    });
}

dse_status restore_deleted_near(dse_table* t, uint32_t entry, uint32_t near, uint32_t* pos) noexcept {
    if (!t || !pos) return DSE_BAD_ARGUMENT;
    return guarded([&] {
        *pos = t->impl->restore_deleted(entry, near);
        return DSE_OK;
    });
}

// By name, in the order of dse_api; new entries go at the end only. Every
// entry is noexcept: those that run engine code that can fail do it
// through guarded(), the rest cannot fail.
const dse_api kApi = {
    .version = DSE_API_VERSION,
    .size = sizeof(dse_api),
    .status_message = status_message,
    .table_create = table_create,
    .table_destroy = table_destroy,
    .column_count = column_count,
    .column_info = column_info,
    .row_count = row_count,
    .get_value = get_value,
    .row_change = row_change,
    .get_original = get_original,
    .insert_row = insert_row,
    .modify_row = modify_row,
    .delete_row = delete_row,
    .change_count = change_count,
    .log_size = log_size,
    .log_kind = log_kind,
    .log_old = log_old,
    .log_new = log_new,
    .log_accept = log_accept,
    .log_compact = log_compact,
    .cancel_updates = cancel_updates,
    .empty = empty,
    .encode = encode,
    .buffer_free = buffer_free,
    .decode = decode,
    .revert_row = revert_row,
    .set_marks = set_marks,
    .row_mark = row_mark,
    .encode_into = encode_into,
    .row_entry = row_entry,
    .revert_deletion = revert_deletion,
    .delete_row_entry = delete_row_entry,
    .log_pending = log_pending,
    .log_read = log_read,
    .log_accept_many = log_accept_many,
    .release_blocks = release_blocks,

    .delete_row_step = delete_row_step,
    .restore_deleted = restore_deleted,
    .mark_count = mark_count,
    .modify_row_step = modify_row_step,
    .delete_row_was = delete_row_was,
    .read_row = read_row,
    .modify_row_id = modify_row_id,
    .revert_deletion_near = revert_deletion_near,
    .restore_deleted_near = restore_deleted_near,
};

}  // namespace

static_assert(DSE_API_SIZE(DSE_API_VERSION) == sizeof(dse_api), "a new version gives its table's size in DSE_API_SIZE");

// Entries are only added, so this table is also every older version's.
extern "C" const dse_api* dse_get_api(uint32_t version) {
    // Versions 1 to 12 all get the same pointer, to a constant that the caller must not free. Its
    // version field reads 12 even for a caller that asked for 7, and 0 or 13 gives null.
    return version >= 1 && version <= DSE_API_VERSION ? &kApi : nullptr;
}
