/* dsengine: the dataset engine, a shared library loaded at run time.
 *
 * Stores tables of nullable 32-bit integers under named columns, records
 * every change made since the rows were last loaded or applied (one net
 * change per row, in the order the rows were first changed), applies or rolls
 * back those changes, and encodes tables as data packets.
 *
 * The whole surface is one function, dse_get_api, which returns a table of
 * entry points. Entries that can fail return a dse_status. The others return
 * a value: status_message a string; column_count, row_count, change_count,
 * log_size and mark_count a count (0 for a null table); table_destroy and buffer_free
 * nothing. None throws or keeps a pointer it was given beyond the call; an
 * engine fault it catches comes back as DSE_INTERNAL.
 * Rows are addressed by visible position, 0 .. row_count-1: deleted rows are
 * invisible until the change log is applied or cancelled.
 *
 * Only platform/db's loader includes this header.
 *
 * Every entry is called by platform/db, or says "Superseded by" and names
 * the entry db calls instead: a superseded entry still works and stays for
 * callers built against an older version (entries are never removed or
 * moved). cmake/CheckEngineTable.cmake holds db to this.
 */
#ifndef DSENGINE_DSENGINE_H
#define DSENGINE_DSENGINE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define DSE_EXPORT __declspec(dllexport)
#else
#define DSE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the function table this header describes. Version 1
 * served status_message .. decode; version 2 added revert_row, set_marks
 * and row_mark; version 3 encode_into; version 4 row_entry and
 * revert_deletion; version 5 delete_row_entry; version 6 log_pending,
 * log_read and log_accept_many; version 7 release_blocks; version 8
 * delete_row_step and restore_deleted; version 9 mark_count; version 10
 * modify_row_step and delete_row_was; version 11 read_row and
 * modify_row_id; version 12 revert_deletion_near and restore_deleted_near
 * (each marked below with the version that added it). */
#define DSE_API_VERSION 12u
/* The bytes of a version-v table: one that says version v is at least this
 * long, and a caller built against version v reads no further. */
#define DSE_API_SIZE(v)                                     \
    ((v) >= 12u   ? sizeof(dse_api)                         \
     : (v) == 11u ? offsetof(dse_api, revert_deletion_near) \
     : (v) == 10u ? offsetof(dse_api, read_row)             \
     : (v) == 9u  ? offsetof(dse_api, modify_row_step)      \
     : (v) == 8u  ? offsetof(dse_api, mark_count)           \
     : (v) == 7u  ? offsetof(dse_api, delete_row_step)      \
     : (v) == 6u  ? offsetof(dse_api, release_blocks)       \
     : (v) == 5u  ? offsetof(dse_api, log_pending)          \
     : (v) == 4u  ? offsetof(dse_api, delete_row_entry)     \
     : (v) == 3u  ? offsetof(dse_api, row_entry)            \
     : (v) == 2u  ? offsetof(dse_api, encode_into)          \
                  : offsetof(dse_api, revert_row))

typedef enum dse_status {
    DSE_OK = 0,
    DSE_BAD_ARGUMENT,     /* null handle, unknown column, bad column list */
    DSE_OUT_OF_RANGE,     /* position or log index outside the table or log */
    DSE_NO_MEMORY,
    DSE_TOO_LARGE,        /* table would exceed the row limit */
    DSE_PACKET_MAGIC,     /* not a data packet */
    DSE_PACKET_VERSION,   /* a data packet of a version this engine cannot read */
    DSE_PACKET_TRUNCATED, /* bytes end before the packet does */
    DSE_PACKET_TRAILING,  /* bytes go on after the packet ends */
    DSE_PACKET_COLUMN,    /* a column definition is invalid or duplicated */
    DSE_PACKET_VALUE,     /* a row breaks its column's rules (reserved bits, null in a required column) */
    DSE_NOT_PENDING,      /* the log entry holds no pending change */
    DSE_INTERNAL          /* a fault of the engine itself; the table is as it was before the call */
} dse_status;

/* Column types. */
#define DSE_TYPE_INT32 1u
/* Column flags. */
#define DSE_COLUMN_REQUIRED 1u

#define DSE_MAX_COLUMNS 1024u
#define DSE_MAX_NAME 255u
#define DSE_MAX_ROWS 0x7FFFFFF0u
/* No log entry (delete_row_entry of a row whose deletion is no change). */
#define DSE_NO_ENTRY 0xFFFFFFFFu

/* Net change of a row, also the kind of a change-log entry. */
typedef enum dse_change {
    DSE_UNCHANGED = 0,
    DSE_MODIFIED = 1,
    DSE_INSERTED = 2,
    DSE_DELETED = 3
} dse_change;

typedef struct dse_column {
    const char* name; /* 1..DSE_MAX_NAME bytes, no NUL inside, unique (ASCII case-insensitive) */
    uint32_t type;    /* DSE_TYPE_INT32 */
    uint32_t flags;   /* DSE_COLUMN_REQUIRED or 0 */
} dse_column;

/* One row's values: value[i] and is_null[i] for column i. */
typedef struct dse_row {
    const int32_t* value;
    const uint8_t* is_null;
} dse_row;

/* A mark for set_marks: `mark` (nonzero) on the row of pending log entry `entry`. */
typedef struct dse_mark {
    uint32_t entry;
    uint32_t mark;
} dse_mark;

typedef struct dse_table dse_table;

/* Entries are only ever added at the end, with a new version, so a caller
 * built against an older table still finds its entries where it expects
 * them; `version` and `size` say how far this engine's table goes. */
typedef struct dse_api {
    uint32_t version; /* the engine's DSE_API_VERSION */
    uint32_t size;    /* sizeof(dse_api) as the engine was built: DSE_API_SIZE(version) */

    /* A fixed, human-readable message for a status. Never null. */
    const char* (*status_message)(dse_status status);

    /* Creates an empty table with `ncols` columns (1..DSE_MAX_COLUMNS). */
    dse_status (*table_create)(const dse_column* cols, uint32_t ncols, dse_table** out);
    void (*table_destroy)(dse_table* table); /* accepts null */

    uint32_t (*column_count)(const dse_table* table);
    /* `name` stays valid while the table lives. */
    dse_status (*column_info)(const dse_table* table, uint32_t col, dse_column* out);

    /* Visible rows. */
    uint32_t (*row_count)(const dse_table* table);
    /* Reads one cell; *is_null is 1 for null (and *value 0). */
    dse_status (*get_value)(const dse_table* table, uint32_t pos, uint32_t col, int32_t* value, uint8_t* is_null);
    /* Net pending change of the visible row at `pos`: UNCHANGED, MODIFIED or INSERTED. */
    dse_status (*row_change)(const dse_table* table, uint32_t pos, dse_change* out);
    /* The cell as last loaded or applied: the value before any pending
     * modification. For an inserted row, null. Costs O(pending changes). */
    dse_status (*get_original)(const dse_table* table, uint32_t pos, uint32_t col, int32_t* value, uint8_t* is_null);

    /* Editing. `pos` for insert may equal row_count (append). Required
     * columns are the caller's to check; the engine stores what it is given. */
    dse_status (*insert_row)(dse_table* table, uint32_t pos, dse_row row);
    /* Superseded by modify_row_step, which also gives the row as it was. */
    dse_status (*modify_row)(dse_table* table, uint32_t pos, dse_row row);
    /* Superseded by delete_row_was, which also names the entry of the deletion. */
    dse_status (*delete_row)(dse_table* table, uint32_t pos);

    /* Change log. Entries 0 .. log_size-1 in the order rows were first
     * changed; an entry whose row has no net change any more reads as
     * UNCHANGED and is skipped by callers. change_count counts the others. */
    uint32_t (*change_count)(const dse_table* table);
    /* Superseded by delete_row_was and log_pending, which give the entry
     * of a new change and the pending entries without counting the log. */
    uint32_t (*log_size)(const dse_table* table);
    dse_status (*log_kind)(const dse_table* table, uint32_t entry, dse_change* out);
    /* Value before the change (null for an insertion). */
    dse_status (*log_old)(const dse_table* table, uint32_t entry, uint32_t col, int32_t* value, uint8_t* is_null);
    /* Value after the change (for a deletion, the deleted row's last values).
     * Superseded by log_read (DSE_LOG_NEW), a run of entries in one call. */
    dse_status (*log_new)(const dse_table* table, uint32_t entry, uint32_t col, int32_t* value, uint8_t* is_null);
    /* Marks a pending entry as applied: its change stays in effect and leaves
     * the log. DSE_NOT_PENDING when the entry holds no pending change.
     * Superseded by log_accept_many, a run of entries in one call. */
    dse_status (*log_accept)(dse_table* table, uint32_t entry);
    /* Drops accepted entries from the log; pending ones keep their order. */
    dse_status (*log_compact)(dse_table* table);
    /* Rolls every pending change back: rows as last loaded or applied. */
    dse_status (*cancel_updates)(dse_table* table);
    /* Removes every row and the whole log; the columns stay. */
    dse_status (*empty)(dse_table* table);

    /* Data packets. encode yields the columns and the visible rows; the buffer
     * is the caller's, released with buffer_free. decode validates the whole
     * packet before it creates anything, and creates a new table with no
     * pending changes. */
    /* Superseded by encode_into, which writes into the caller's own buffer. */
    dse_status (*encode)(const dse_table* table, uint8_t** bytes, size_t* size);
    /* Superseded by encode_into along with encode, whose buffers it frees. */
    void (*buffer_free)(uint8_t* bytes);
    dse_status (*decode)(const uint8_t* bytes, size_t size, dse_table** out);

    /* ---- since version 2 ---- */

    /* Since 2. Rolls back the pending change of the visible row at `pos` alone: a
     * modified row gets its values as last loaded or applied, an inserted
     * row goes away (the rows after it move up). The other rows and their
     * changes stay as they are. A row with no pending change is left alone. */
    dse_status (*revert_row)(dse_table* table, uint32_t pos);
    /* Since 2. Marks: a caller's nonzero number kept on the row of a pending change
     * until the row is changed again (modified, deleted, reverted), its
     * change is accepted or cancelled, or the table is emptied. set_marks
     * replaces every mark with the `n` given (n = 0 removes them all); an
     * entry that holds no pending change gives DSE_NOT_PENDING, and nothing
     * changes. Costs 8 bytes a marked row, nothing for the others. */
    dse_status (*set_marks)(dse_table* table, const dse_mark* marks, uint32_t n);
    /* Since 2. The mark of the visible row at `pos`; 0 when it has none. */
    dse_status (*row_mark)(const dse_table* table, uint32_t pos, uint32_t* out);
    /* ---- since version 3 ---- */

    /* Since 3. encode into the caller's buffer: *size is set to the packet's size;
     * the packet is written when it fits in `capacity` bytes, and otherwise
     * nothing is written and the status is DSE_OUT_OF_RANGE (so a caller
     * can ask with capacity 0 and reuse one buffer for every packet). */
    dse_status (*encode_into)(const dse_table* table, uint8_t* bytes, size_t capacity, size_t* size);
    /* ---- since version 4 ---- */

    /* Since 4. The log entry of the pending change of the visible row at `pos`;
     * DSE_NOT_PENDING when the row has none. The first call on a table with
     * pending changes costs O(rows); later ones O(1).
     * Superseded by delete_row_was, which names a deletion's entry as it
     * makes it (what db needs an entry for). */
    dse_status (*row_entry)(const dse_table* table, uint32_t pos, uint32_t* entry);
    /* Since 4. Rolls back the pending deletion of log entry `entry` alone: the row
     * shows again where it was, with its values as last loaded or applied,
     * and no pending change; *pos is its visible position. The other rows
     * and their changes stay as they are. DSE_NOT_PENDING when the entry
     * holds no pending deletion, and nothing changes.
     * Superseded by revert_deletion_near, which is told where the row shows. */
    dse_status (*revert_deletion)(dse_table* table, uint32_t entry, uint32_t* pos);
    /* ---- since version 5 ---- */

    /* Since 5. delete_row, and *entry the log entry that holds the row's
     * pending deletion afterwards: a new one at the end for a row without a
     * pending change, the one it had for a modified row, DSE_NO_ENTRY for an
     * inserted row (deleted, it is no change at all). On failure nothing
     * changes and *entry is left alone.
     * Superseded by delete_row_was, which names an inserted row's entry too. */
    dse_status (*delete_row_entry)(dse_table* table, uint32_t pos, uint32_t* entry);
    /* ---- since version 6 ---- */

    /* Since 6. The pending entries of the log in log order (those log_kind
     * reads as other than UNCHANGED): entries[i] and its kind kinds[i] (a
     * dse_change) for i < *count, and *count is change_count. When that is
     * more than `capacity`, nothing is written and the status is
     * DSE_OUT_OF_RANGE. One call for what log_kind gives entry by entry. */
    dse_status (*log_pending)(const dse_table* table, uint32_t* entries, uint8_t* kinds, uint32_t capacity,
                              uint32_t* count);
    /* Since 6. What log_old (which = DSE_LOG_OLD) or log_new (DSE_LOG_NEW)
     * reads for column `col` of each of the `n` entries: values[i] and
     * is_null[i] for entries[i]. Every entry is checked before anything is
     * written. */
    dse_status (*log_read)(const dse_table* table, const uint32_t* entries, uint32_t n, uint32_t col, uint32_t which,
                           int32_t* values, uint8_t* is_null);
    /* Since 6. log_accept of each of the `n` entries, which are given in
     * ascending order; all or none: DSE_BAD_ARGUMENT when they are not
     * ascending, DSE_OUT_OF_RANGE or DSE_NOT_PENDING for an entry, and then
     * nothing changes. */
    dse_status (*log_accept_many)(dse_table* table, const uint32_t* entries, uint32_t n);
    /* ---- since version 7 ---- */

    /* Since 7. The engine keeps the memory of a destroyed table's rows, order
     * and log (up to 256 MiB in all) for the tables made after it, so a table
     * fetched again takes no fresh pages; this hands all of it back to the
     * allocator. Tables alive keep theirs. Never fails. */
    void (*release_blocks)(void);
    /* ---- since version 8 ---- */

    /* Since 8. Superseded by delete_row_was, which also says what the row's change was.
     * delete_row, and *entry the log entry that held the row's
     * change: as delete_row_entry gives it, and for an inserted row the
     * entry of its insertion (which then holds no change). Either is what
     * restore_deleted takes back until the log is next compacted or
     * cancelled. On failure nothing changes and *entry is left alone. */
    dse_status (*delete_row_step)(dse_table* table, uint32_t pos, uint32_t* entry);
    /* Since 8. Takes back the deletion of the row of log entry `entry`, as
     * delete_row_step named it: the row shows again where it was, with the
     * values it had when deleted, and *pos is its visible position. A pending
     * deletion becomes a modification again (its entry keeps its place and
     * its values from before the first change); an inserted row deleted
     * since becomes that insertion again, in its entry's place; a mark on
     * the row goes, as with any change of it. The other rows and their
     * changes stay as they are. DSE_NOT_PENDING when the
     * entry holds neither, and nothing changes.
     * Superseded by restore_deleted_near, which is told where the row shows. */
    dse_status (*restore_deleted)(dse_table* table, uint32_t entry, uint32_t* pos);
    /* ---- since version 9 ---- */

    /* Since 9. How many rows hold a mark (set_marks) now; 0 for a null
     * table. Constant time: a caller can tell after any call whether marks
     * went, without asking row by row. */
    uint32_t (*mark_count)(const dse_table* table);
    /* ---- since version 10 ---- */

    /* Since 10. modify_row, and the row as it was just before: its cells in
     * old_value[i] and old_is_null[i] for each column i, and *was its net
     * change (DSE_UNCHANGED, DSE_MODIFIED or DSE_INSERTED). What a caller
     * that can take the change back needs, without reading the row first.
     * On failure the table is as it was (the old cells may be written). */
    dse_status (*modify_row_step)(dse_table* table, uint32_t pos, dse_row row, int32_t* old_value, uint8_t* old_is_null,
                                  uint8_t* was);
    /* Since 10. delete_row_step, and *was the row's net change just before
     * (DSE_UNCHANGED, DSE_MODIFIED or DSE_INSERTED). On failure nothing
     * changes and nothing is written. */
    dse_status (*delete_row_was)(dse_table* table, uint32_t pos, uint32_t* entry, uint8_t* was);
    /* ---- since version 11 ---- */

    /* Since 11. Reads every column of the visible row at `pos`: value[i] and
     * is_null[i] for each column i, *was its net change (DSE_UNCHANGED,
     * DSE_MODIFIED or DSE_INSERTED), and *id the row's id. The id names that
     * row to modify_row_id, wherever it moves, until the next log_compact,
     * cancel_updates or empty of the table. On failure nothing is written. */
    dse_status (*read_row)(const dse_table* table, uint32_t pos, int32_t* value, uint8_t* is_null, uint32_t* id,
                           uint8_t* was);
    /* Since 11. modify_row of the visible row that read_row named `id`, with
     * no position to look up. DSE_OUT_OF_RANGE for an id that names no
     * visible row (a deleted one included). */
    dse_status (*modify_row_id)(dse_table* table, uint32_t id, dse_row row);
    /* ---- since version 12 ---- */

    /* Since 12. revert_deletion and restore_deleted, told where the row
     * shows again: `near`, the visible position it gets back (the position
     * it was deleted at, when every change since was taken back). There it is
     * found at once; a `near` that is wrong costs what the call without it
     * does. */
    dse_status (*revert_deletion_near)(dse_table* table, uint32_t entry, uint32_t near, uint32_t* pos);
    dse_status (*restore_deleted_near)(dse_table* table, uint32_t entry, uint32_t near, uint32_t* pos);
} dse_api;

/* `which` of log_read. */
#define DSE_LOG_OLD 0u
#define DSE_LOG_NEW 1u

/* The engine's entry points for a caller built against `version`: the
 * engine's own table, whose version is `version` or later (it serves every
 * version from 1 to its own); null for 0 and for a version newer than the
 * engine's. */
DSE_EXPORT const dse_api* dse_get_api(uint32_t version);

typedef const dse_api* (*dse_get_api_fn)(uint32_t version);

#ifdef __cplusplus
}
#endif

#endif /* DSENGINE_DSENGINE_H */
