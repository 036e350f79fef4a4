// The engine's C interface as its callers reach it: the entry table from
// dse_get_api of the shared library itself, and what each entry does with
// arguments it must refuse (null handles and buffers, unknown columns,
// positions and log entries outside the table or the log, bad column
// lists). Each refusal returns its status and leaves the table as it was;
// so does each call whose memory runs out (this executable's operator new
// fails on demand, FailingAllocator.h, and the engine allocates through it).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dsengine/dsengine.h"

#if !defined(_WIN32)  // the engine DLL allocates through a runtime of its own, which no replacement reaches
#include "FailingAllocator.h"
#define KT_FAILING_ALLOCATOR 1
#endif

namespace {

// The static local makes the dse_get_api call happen once, on first use, and every later call
// returns the same table. The pointer is dereferenced at once, so the library must serve
// DSE_API_VERSION for any test that goes through here.
const dse_api& Api() {
    static const dse_api* api = dse_get_api(DSE_API_VERSION);
    return *api;
}

// A failed read becomes "?" and the status number, so it shows inside a rendered row instead of
// passing for a value. Any nonzero flag means null, and the value beside it is then ignored.
std::string Cell(dse_status s, int32_t v, uint8_t n) {
    if (s != DSE_OK) return "?" + std::to_string(s);
    return n ? "null" : std::to_string(v);
}

// One cell through an entry that writes a value and its null flag.
template <class F>
std::string Read(F&& read) {
    // Both start at values that give away a missing write. If an entry returns DSE_OK but leaves
    // the value alone, the cell reads "-1"; if it leaves the flag alone, the 9 counts as null.
    int32_t v = -1;
    uint8_t n = 9;
    const dse_status s = read(&v, &n);
    return Cell(s, v, n);
}

// A row's cells, "a,b", through read(column, value, is_null).
template <class F>
std::string Values(uint32_t ncols, F&& read) {
    std::string out;
    for (uint32_t c = 0; c < ncols; ++c)
        out += (c ? "," : "") + Read([&](int32_t* v, uint8_t* n) { return read(c, v, n); });
    return out;
}

// Everything a caller can read of a table, as one string: the columns, the
// rows with their net change, original values and marks, and the log with
// each pending entry's kind, old and new values.
std::string Render(const dse_table* t) {
    // The result is meant for comparing whole strings, either with a literal such as kFixture or
    // with another table's rendering, so one comparison covers rows, originals, marks and log
    // together.
    const dse_api& a = Api();
    std::string out;
    const uint32_t ncols = a.column_count(t);
    for (uint32_t c = 0; c < ncols; ++c) {
        dse_column info{};
        // A failing call replaces the whole text with its own name, which matches no expected
        // literal and tells which call broke.
        if (a.column_info(t, c, &info) != DSE_OK) return "column_info failed";
        // "!" marks a required column, so the fixture's columns come out as "Key! Other ".
        out += std::string(info.name) + (info.flags & DSE_COLUMN_REQUIRED ? "! " : " ");
    }
    out += "|";
    for (uint32_t p = 0; p < a.row_count(t); ++p) {
        out += " ";
        for (uint32_t c = 0; c < ncols; ++c) {
            // Each cell is the current value followed by the original in brackets: key 0 changed
            // to 5 reads "5(0)", and a cell of an inserted row reads "9(null)".
            out += (c ? "," : "") + Read([&](int32_t* v, uint8_t* n) { return a.get_value(t, p, c, v, n); });
            out += "(" + Read([&](int32_t* v, uint8_t* n) { return a.get_original(t, p, c, v, n); }) + ")";
        }
        dse_change change = DSE_UNCHANGED;
        if (a.row_change(t, p, &change) != DSE_OK) return "row_change failed";
        // Only two signs are needed, because a deleted row is no longer among the visible rows;
        // its deletion shows up in the log part below.
        out += change == DSE_MODIFIED ? "*" : change == DSE_INSERTED ? "+" : "";
        uint32_t mark = 0;
        if (a.row_mark(t, p, &mark) != DSE_OK) return "row_mark failed";
        // A mark of 0 prints nothing, so it cannot be told from a row without a mark.
        if (mark) out += "#" + std::to_string(mark);
    }
    // The first number counts pending changes and the second all log entries, accepted ones
    // included. The fixture gives "3 of 4" because its entry 1 is accepted but still occupies its
    // place.
    out += " | " + std::to_string(a.change_count(t)) + " of " + std::to_string(a.log_size(t)) + ":";
    for (uint32_t e = 0; e < a.log_size(t); ++e) {
        dse_change kind = DSE_UNCHANGED;
        if (a.log_kind(t, e, &kind) != DSE_OK) return "log_kind failed";
        // An accepted entry reads as DSE_UNCHANGED. It is left out of the listing, though the size
        // printed above still counts it.
        if (kind == DSE_UNCHANGED) continue;
        out += kind == DSE_MODIFIED ? " m:" : kind == DSE_INSERTED ? " i:" : " d:";
        // Old values are printed for every pending kind. An insertion has none, and its cells read
        // as null: "i:null,null>9,90".
        out += Values(ncols, [&](uint32_t c, int32_t* v, uint8_t* n) { return a.log_old(t, e, c, v, n); });
        // A deletion ends after its old values, as in "d:3,30", because no row comes after it.
        if (kind == DSE_DELETED) continue;
        out += ">" + Values(ncols, [&](uint32_t c, int32_t* v, uint8_t* n) { return a.log_new(t, e, c, v, n); });
    }
    return out;
}

// Two columns, "Key" required and "Other"; rows 0..3 with Other = 10 * Key
// except a null for key 1; then key 0 modified to 5 (log entry 0, marked
// 7), key 1 modified and its change accepted (entry 1, no longer pending),
// key 3 deleted (entry 2) and a row 9 appended (entry 3).
struct Fixture {
    dse_table* t = nullptr;
    Fixture() {
        const dse_api& a = Api();
        const dse_column cols[] = {{"Key", DSE_TYPE_INT32, DSE_COLUMN_REQUIRED}, {"Other", DSE_TYPE_INT32, 0}};
        EXPECT_EQ(a.table_create(cols, 2, &t), DSE_OK);
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t v[] = {k, 10 * k};
            const uint8_t n[] = {0, k == 1};
            EXPECT_EQ(a.insert_row(t, static_cast<uint32_t>(k), dse_row{v, n}), DSE_OK);
        }
        // Loaded: the rows with an empty log, as a packet brings them.
        uint8_t* bytes = nullptr;
        size_t size = 0;
        EXPECT_EQ(a.encode(t, &bytes, &size), DSE_OK);
        a.table_destroy(t);
        t = nullptr;
        EXPECT_EQ(a.decode(bytes, size, &t), DSE_OK);
        a.buffer_free(bytes);
        const uint8_t none[] = {0, 0};
        const int32_t five[] = {5, 0}, eleven[] = {11, 10}, nine[] = {9, 90};
        EXPECT_EQ(a.modify_row(t, 0, dse_row{five, none}), DSE_OK);
        EXPECT_EQ(a.modify_row(t, 1, dse_row{eleven, none}), DSE_OK);
        EXPECT_EQ(a.log_accept(t, 1), DSE_OK);
        EXPECT_EQ(a.delete_row(t, 3), DSE_OK);
        EXPECT_EQ(a.insert_row(t, 3, dse_row{nine, none}), DSE_OK);
        const dse_mark mark{0, 7};
        EXPECT_EQ(a.mark_count(t), 0u);
        EXPECT_EQ(a.set_marks(t, &mark, 1), DSE_OK);
        EXPECT_EQ(a.mark_count(t), 1u);
    }
    ~Fixture() { Api().table_destroy(t); }
};

// Row by row: 5 was 0, is modified and carries mark 7; 11,10 equals its originals because that
// change was accepted; 2,20 was never touched; 9,90 is inserted, so it has no originals. The
// deleted row 3,30 appears in the log alone. A change to Fixture or to Render's format has to be
// carried over to this string.
constexpr const char* kFixture =
    "Key! Other | 5(0),0(0)*#7 11(11),10(10) 2(2),20(20) 9(null),90(null)+ | 3 of 4:"
    " m:0,0>5,0 d:3,30 i:null,null>9,90";

// Checks the starting point by itself. If this fails, failures of the tests that compare with
// kFixture say little about the entries they call.
TEST(Api, TheFixtureReadsAsBuilt) {
    Fixture f;
    EXPECT_EQ(Render(f.t), kFixture);
}

TEST(Api, OnlyTheVersionItServesGivesTheEntries) {
    const dse_api* api = dse_get_api(DSE_API_VERSION);
    // Fatal, because the next lines read through the pointer.
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->version, DSE_API_VERSION);
    EXPECT_GE(api->size, sizeof(dse_api));
    // Zero, the version just above the newest and the largest number are all answered with null,
    // not with the nearest table.
    for (const uint32_t v : {0u, DSE_API_VERSION + 1, UINT32_MAX}) EXPECT_EQ(dse_get_api(v), nullptr) << v;
}

TEST(Api, EveryStatusHasAMessage) {
    // Walks the statuses as consecutive numbers from DSE_OK and goes one past DSE_INTERNAL, so a
    // number beyond it must also yield a text that is not empty.
    for (int s = DSE_OK; s <= DSE_INTERNAL + 1; ++s) {
        const char* m = Api().status_message(static_cast<dse_status>(s));
        ASSERT_NE(m, nullptr) << s;
        EXPECT_GT(std::strlen(m), 0u) << s;
    }
    // A negative status must give a message as well, so a caller can print whatever number it
    // holds without a null check.
    EXPECT_NE(Api().status_message(static_cast<dse_status>(-1)), nullptr);
}

// Every entry refuses a call it must refuse with the status the interface
// names for it, and leaves the table as it was. In the calls, `t` is the
// fixture's table; its columns are 0 and 1, its rows 0..3, its log entries
// 0..3 (1 accepted, the others pending).
TEST(Api, EachEntryRefusesBadArgumentsAndChangesNothing) {
    const dse_api& a = Api();
    int32_t v = 0;
    uint8_t n = 0;
    dse_change change{};
    dse_column info{};
    uint32_t mark = 0;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    uint8_t buffer[256];
    const int32_t values[] = {1, 2};
    const uint8_t nulls[] = {0, 0};
    const dse_row row{values, nulls};
    const dse_mark pendingMark{0, 3}, acceptedMark{1, 3}, outsideMark{4, 3};
    uint32_t entries[4] = {0, 2, 3, 3};
    uint8_t kinds[4] = {};
    int32_t vs[4] = {};
    uint8_t ns[4] = {};
    struct Case {
        const char* call;
        std::function<dse_status(dse_table* t)> run;
        dse_status expected;
    };
    const Case cases[] = {
        // A null table.
        {"column_info(null)", [&](dse_table*) { return a.column_info(nullptr, 0, &info); }, DSE_BAD_ARGUMENT},
        {"get_value(null)", [&](dse_table*) { return a.get_value(nullptr, 0, 0, &v, &n); }, DSE_BAD_ARGUMENT},
        {"row_change(null)", [&](dse_table*) { return a.row_change(nullptr, 0, &change); }, DSE_BAD_ARGUMENT},
        {"get_original(null)", [&](dse_table*) { return a.get_original(nullptr, 0, 0, &v, &n); }, DSE_BAD_ARGUMENT},
        {"insert_row(null)", [&](dse_table*) { return a.insert_row(nullptr, 0, row); }, DSE_BAD_ARGUMENT},
        {"modify_row(null)", [&](dse_table*) { return a.modify_row(nullptr, 0, row); }, DSE_BAD_ARGUMENT},
        {"delete_row(null)", [&](dse_table*) { return a.delete_row(nullptr, 0); }, DSE_BAD_ARGUMENT},
        {"log_kind(null)", [&](dse_table*) { return a.log_kind(nullptr, 0, &change); }, DSE_BAD_ARGUMENT},
        {"log_old(null)", [&](dse_table*) { return a.log_old(nullptr, 0, 0, &v, &n); }, DSE_BAD_ARGUMENT},
        {"log_new(null)", [&](dse_table*) { return a.log_new(nullptr, 0, 0, &v, &n); }, DSE_BAD_ARGUMENT},
        {"log_accept(null)", [&](dse_table*) { return a.log_accept(nullptr, 0); }, DSE_BAD_ARGUMENT},
        {"log_compact(null)", [&](dse_table*) { return a.log_compact(nullptr); }, DSE_BAD_ARGUMENT},
        {"cancel_updates(null)", [&](dse_table*) { return a.cancel_updates(nullptr); }, DSE_BAD_ARGUMENT},
        {"empty(null)", [&](dse_table*) { return a.empty(nullptr); }, DSE_BAD_ARGUMENT},
        {"encode(null)", [&](dse_table*) { return a.encode(nullptr, &bytes, &size); }, DSE_BAD_ARGUMENT},
        {"encode_into(null)", [&](dse_table*) { return a.encode_into(nullptr, buffer, sizeof buffer, &size); },
         DSE_BAD_ARGUMENT},
        {"revert_row(null)", [&](dse_table*) { return a.revert_row(nullptr, 0); }, DSE_BAD_ARGUMENT},
        {"set_marks(null)", [&](dse_table*) { return a.set_marks(nullptr, nullptr, 0); }, DSE_BAD_ARGUMENT},
        {"row_mark(null)", [&](dse_table*) { return a.row_mark(nullptr, 0, &mark); }, DSE_BAD_ARGUMENT},
        {"row_entry(null)", [&](dse_table*) { return a.row_entry(nullptr, 0, &mark); }, DSE_BAD_ARGUMENT},
        {"revert_deletion(null)", [&](dse_table*) { return a.revert_deletion(nullptr, 0, &mark); }, DSE_BAD_ARGUMENT},
        {"delete_row_entry(null)", [&](dse_table*) { return a.delete_row_entry(nullptr, 0, &mark); },
         DSE_BAD_ARGUMENT},
        {"log_pending(null)", [&](dse_table*) { return a.log_pending(nullptr, entries, kinds, 4, &mark); },
         DSE_BAD_ARGUMENT},
        {"log_read(null)", [&](dse_table*) { return a.log_read(nullptr, entries, 1, 0, DSE_LOG_OLD, vs, ns); },
         DSE_BAD_ARGUMENT},
        {"log_accept_many(null)", [&](dse_table*) { return a.log_accept_many(nullptr, entries, 1); },
         DSE_BAD_ARGUMENT},

        // An unknown column, just past the last and far past it.
        {"column_info(2)", [&](dse_table* t) { return a.column_info(t, 2, &info); }, DSE_BAD_ARGUMENT},
        {"column_info(max)", [&](dse_table* t) { return a.column_info(t, UINT32_MAX, &info); }, DSE_BAD_ARGUMENT},
        {"get_value(col 2)", [&](dse_table* t) { return a.get_value(t, 0, 2, &v, &n); }, DSE_BAD_ARGUMENT},
        {"get_original(col 2)", [&](dse_table* t) { return a.get_original(t, 0, 2, &v, &n); }, DSE_BAD_ARGUMENT},
        {"log_old(col 2)", [&](dse_table* t) { return a.log_old(t, 0, 2, &v, &n); }, DSE_BAD_ARGUMENT},
        {"log_new(col max)", [&](dse_table* t) { return a.log_new(t, 0, UINT32_MAX, &v, &n); }, DSE_BAD_ARGUMENT},
        {"log_read(col 2)", [&](dse_table* t) { return a.log_read(t, entries, 1, 2, DSE_LOG_NEW, vs, ns); },
         DSE_BAD_ARGUMENT},

        // A position outside the visible rows (an insert may append at 4).
        {"get_value(pos 4)", [&](dse_table* t) { return a.get_value(t, 4, 0, &v, &n); }, DSE_OUT_OF_RANGE},
        {"row_change(pos 4)", [&](dse_table* t) { return a.row_change(t, 4, &change); }, DSE_OUT_OF_RANGE},
        {"get_original(pos max)", [&](dse_table* t) { return a.get_original(t, UINT32_MAX, 0, &v, &n); },
         DSE_OUT_OF_RANGE},
        {"insert_row(pos 5)", [&](dse_table* t) { return a.insert_row(t, 5, row); }, DSE_OUT_OF_RANGE},
        {"modify_row(pos 4)", [&](dse_table* t) { return a.modify_row(t, 4, row); }, DSE_OUT_OF_RANGE},
        {"delete_row(pos 4)", [&](dse_table* t) { return a.delete_row(t, 4); }, DSE_OUT_OF_RANGE},
        {"revert_row(pos 4)", [&](dse_table* t) { return a.revert_row(t, 4); }, DSE_OUT_OF_RANGE},
        {"row_mark(pos 4)", [&](dse_table* t) { return a.row_mark(t, 4, &mark); }, DSE_OUT_OF_RANGE},

        // A log entry outside the log, or one that holds no pending change.
        {"log_kind(4)", [&](dse_table* t) { return a.log_kind(t, 4, &change); }, DSE_OUT_OF_RANGE},
        {"log_old(4)", [&](dse_table* t) { return a.log_old(t, 4, 0, &v, &n); }, DSE_OUT_OF_RANGE},
        {"log_new(max)", [&](dse_table* t) { return a.log_new(t, UINT32_MAX, 0, &v, &n); }, DSE_OUT_OF_RANGE},
        {"log_accept(4)", [&](dse_table* t) { return a.log_accept(t, 4); }, DSE_OUT_OF_RANGE},
        {"log_accept(accepted)", [&](dse_table* t) { return a.log_accept(t, 1); }, DSE_NOT_PENDING},
        {"set_marks(accepted)", [&](dse_table* t) { return a.set_marks(t, &acceptedMark, 1); }, DSE_NOT_PENDING},
        {"set_marks(pending, accepted)",
         [&](dse_table* t) {
             const dse_mark both[] = {pendingMark, acceptedMark};
             return a.set_marks(t, both, 2);
         },
         DSE_NOT_PENDING},
        {"set_marks(outside the log)", [&](dse_table* t) { return a.set_marks(t, &outsideMark, 1); },
         DSE_OUT_OF_RANGE},
        {"log_pending(capacity 2 of 3)", [&](dse_table* t) { return a.log_pending(t, entries, kinds, 2, &mark); },
         DSE_OUT_OF_RANGE},
        {"log_read(entries 0, 4)",
         [&](dse_table* t) {
             const uint32_t outside[] = {0, 4};
             return a.log_read(t, outside, 2, 0, DSE_LOG_OLD, vs, ns);
         },
         DSE_OUT_OF_RANGE},
        {"log_accept_many(0, 4)",
         [&](dse_table* t) {
             const uint32_t outside[] = {0, 4};
             return a.log_accept_many(t, outside, 2);
         },
         DSE_OUT_OF_RANGE},
        // Nothing accepted, not even the pending entries before the one refused.
        {"log_accept_many(0, accepted)",
         [&](dse_table* t) {
             const uint32_t some[] = {0, 1};
             return a.log_accept_many(t, some, 2);
         },
         DSE_NOT_PENDING},
        {"log_accept_many(0, 2, 3, 3)", [&](dse_table* t) { return a.log_accept_many(t, entries, 4); },
         DSE_BAD_ARGUMENT},
        {"log_accept_many(3, 0)",
         [&](dse_table* t) {
             const uint32_t down[] = {3, 0};
             return a.log_accept_many(t, down, 2);
         },
         DSE_BAD_ARGUMENT},

        // A null buffer for the result or the row.
        {"column_info(out null)", [&](dse_table* t) { return a.column_info(t, 0, nullptr); }, DSE_BAD_ARGUMENT},
        {"get_value(value null)", [&](dse_table* t) { return a.get_value(t, 0, 0, nullptr, &n); }, DSE_BAD_ARGUMENT},
        {"get_value(is_null null)", [&](dse_table* t) { return a.get_value(t, 0, 0, &v, nullptr); },
         DSE_BAD_ARGUMENT},
        {"get_original(value null)", [&](dse_table* t) { return a.get_original(t, 0, 0, nullptr, &n); },
         DSE_BAD_ARGUMENT},
        {"row_change(out null)", [&](dse_table* t) { return a.row_change(t, 0, nullptr); }, DSE_BAD_ARGUMENT},
        {"log_kind(out null)", [&](dse_table* t) { return a.log_kind(t, 0, nullptr); }, DSE_BAD_ARGUMENT},
        {"log_old(is_null null)", [&](dse_table* t) { return a.log_old(t, 0, 0, &v, nullptr); }, DSE_BAD_ARGUMENT},
        {"log_new(value null)", [&](dse_table* t) { return a.log_new(t, 0, 0, nullptr, &n); }, DSE_BAD_ARGUMENT},
        {"insert_row(values null)", [&](dse_table* t) { return a.insert_row(t, 0, dse_row{nullptr, nulls}); },
         DSE_BAD_ARGUMENT},
        {"insert_row(nulls null)", [&](dse_table* t) { return a.insert_row(t, 4, dse_row{values, nullptr}); },
         DSE_BAD_ARGUMENT},
        {"modify_row(values null)", [&](dse_table* t) { return a.modify_row(t, 0, dse_row{nullptr, nulls}); },
         DSE_BAD_ARGUMENT},
        {"modify_row(nulls null)", [&](dse_table* t) { return a.modify_row(t, 2, dse_row{values, nullptr}); },
         DSE_BAD_ARGUMENT},
        {"encode(bytes null)", [&](dse_table* t) { return a.encode(t, nullptr, &size); }, DSE_BAD_ARGUMENT},
        {"encode(size null)", [&](dse_table* t) { return a.encode(t, &bytes, nullptr); }, DSE_BAD_ARGUMENT},
        {"encode_into(bytes null, capacity 1)", [&](dse_table* t) { return a.encode_into(t, nullptr, 1, &size); },
         DSE_BAD_ARGUMENT},
        {"encode_into(size null)", [&](dse_table* t) { return a.encode_into(t, buffer, sizeof buffer, nullptr); },
         DSE_BAD_ARGUMENT},
        {"set_marks(marks null, 1)", [&](dse_table* t) { return a.set_marks(t, nullptr, 1); }, DSE_BAD_ARGUMENT},
        {"log_pending(count null)", [&](dse_table* t) { return a.log_pending(t, entries, kinds, 4, nullptr); },
         DSE_BAD_ARGUMENT},
        {"log_pending(entries null)", [&](dse_table* t) { return a.log_pending(t, nullptr, kinds, 4, &mark); },
         DSE_BAD_ARGUMENT},
        {"log_pending(kinds null)", [&](dse_table* t) { return a.log_pending(t, entries, nullptr, 4, &mark); },
         DSE_BAD_ARGUMENT},
        {"log_read(entries null)", [&](dse_table* t) { return a.log_read(t, nullptr, 1, 0, DSE_LOG_OLD, vs, ns); },
         DSE_BAD_ARGUMENT},
        {"log_read(values null)", [&](dse_table* t) { return a.log_read(t, entries, 1, 0, DSE_LOG_OLD, nullptr, ns); },
         DSE_BAD_ARGUMENT},
        {"log_read(is_null null)", [&](dse_table* t) { return a.log_read(t, entries, 1, 0, DSE_LOG_NEW, vs, nullptr); },
         DSE_BAD_ARGUMENT},
        {"log_read(which 2)", [&](dse_table* t) { return a.log_read(t, entries, 1, 0, 2, vs, ns); }, DSE_BAD_ARGUMENT},
        {"log_accept_many(entries null, 1)", [&](dse_table* t) { return a.log_accept_many(t, nullptr, 1); },
         DSE_BAD_ARGUMENT},
        {"row_mark(out null)", [&](dse_table* t) { return a.row_mark(t, 0, nullptr); }, DSE_BAD_ARGUMENT},
        {"row_entry(out null)", [&](dse_table* t) { return a.row_entry(t, 0, nullptr); }, DSE_BAD_ARGUMENT},
        {"revert_deletion(out null)", [&](dse_table* t) { return a.revert_deletion(t, 0, nullptr); },
         DSE_BAD_ARGUMENT},
        {"delete_row_entry(out null)", [&](dse_table* t) { return a.delete_row_entry(t, 0, nullptr); },
         DSE_BAD_ARGUMENT},
        {"delete_row_entry(past the rows)", [&](dse_table* t) { return a.delete_row_entry(t, 4, &mark); },
         DSE_OUT_OF_RANGE},
        // Rows and entries without the change asked for.
        {"row_entry(unchanged row)", [&](dse_table* t) { return a.row_entry(t, 1, &mark); }, DSE_NOT_PENDING},
        {"row_entry(past the rows)", [&](dse_table* t) { return a.row_entry(t, 9, &mark); }, DSE_OUT_OF_RANGE},
        {"revert_deletion(past the log)", [&](dse_table* t) { return a.revert_deletion(t, 9, &mark); },
         DSE_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Fixture f;
        EXPECT_EQ(c.run(f.t), c.expected);
        EXPECT_EQ(Render(f.t), kFixture);
    }
    // Read entries that return a count give 0 for a null table; the freeing
    // entries accept null.
    EXPECT_EQ(a.column_count(nullptr), 0u);
    EXPECT_EQ(a.row_count(nullptr), 0u);
    EXPECT_EQ(a.change_count(nullptr), 0u);
    EXPECT_EQ(a.log_size(nullptr), 0u);
    EXPECT_EQ(a.mark_count(nullptr), 0u);
    a.table_destroy(nullptr);
    a.buffer_free(nullptr);
}

// delete_row_entry leaves the table as delete_row does, and names the
// entry that holds the deletion, the one a later revert_deletion takes.
TEST(Api, ADeletionNamesTheEntryThatHoldsIt) {
    const dse_api& a = Api();
    struct Case {
        uint32_t pos;
        const char* row;  // its state in the fixture
        // The expected entry number. The fixture's log holds entries 0 to 3, so a deletion that
        // needs a new entry gets 4.
        uint32_t entry;
    };
    // Deleting the modified row turns its entry 0 into a deletion and adds none. Deleting the
    // inserted row cancels the insertion, which leaves nothing to revert, and this is reported as
    // DSE_NO_ENTRY.
    const Case cases[] = {
        {0, "modified: its entry", 0},
        {1, "clean (its change accepted): a new entry", 4},
        {2, "clean: a new entry", 4},
        {3, "inserted: no change, no entry", DSE_NO_ENTRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Two tables in the same state, one for each way of deleting, so that their renderings can
        // be compared directly.
        Fixture plain, named;
        ASSERT_EQ(a.delete_row(plain.t, c.pos), DSE_OK);
        // A number none of the cases expects, so the comparison fails if the call never writes its
        // result.
        uint32_t entry = 12345;
        ASSERT_EQ(a.delete_row_entry(named.t, c.pos, &entry), DSE_OK);
        EXPECT_EQ(entry, c.entry);
        EXPECT_EQ(Render(named.t), Render(plain.t));
        // There is no deletion to look up or revert here, and DSE_NO_ENTRY is not an index into
        // the log.
        if (entry == DSE_NO_ENTRY) continue;
        dse_change kind = DSE_UNCHANGED;
        ASSERT_EQ(a.log_kind(named.t, entry, &kind), DSE_OK);
        EXPECT_EQ(kind, DSE_DELETED);
        uint32_t back = 0;
        // Reverting writes the position at which the row is visible again, and it must be the one
        // it was deleted from: deleting position 2 gives entry 4, and reverting entry 4 gives 2
        // back.
        ASSERT_EQ(a.revert_deletion(named.t, entry, &back), DSE_OK);
        EXPECT_EQ(back, c.pos);
    }
}

// delete_row_step names the entry that held the row's change, an inserted
// row's too, and restore_deleted takes the deletion back: the table reads
// exactly as before the deletion, the log's order included.
TEST(Api, ADeletionStepIsTakenBackToTheTableBeforeIt) {
    const dse_api& a = Api();
    struct Case {
        uint32_t pos;
        const char* row;  // its state in the fixture
        uint32_t entry;
    };
    const Case cases[] = {
        {0, "modified: its entry", 0},
        {3, "inserted: its insertion's entry", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Fixture plain, named;
        ASSERT_EQ(a.delete_row(plain.t, c.pos), DSE_OK);
        uint32_t entry = 12345;
        ASSERT_EQ(a.delete_row_step(named.t, c.pos, &entry), DSE_OK);
        EXPECT_EQ(entry, c.entry);
        EXPECT_EQ(Render(named.t), Render(plain.t));
        if (c.pos == 0) {
            // An apply's verdict on the pending deletion goes when it is taken back.
            const dse_mark refused{entry, 9};
            ASSERT_EQ(a.set_marks(named.t, &refused, 1), DSE_OK);
        }
        uint32_t back = 99;
        ASSERT_EQ(a.restore_deleted(named.t, entry, &back), DSE_OK);
        EXPECT_EQ(back, c.pos);
        // As before, but for the mark the deletion took, as any change of the row does.
        std::string expected = kFixture;
        if (c.pos == 0) expected.erase(expected.find("#7"), 2);
        EXPECT_EQ(Render(named.t), expected);
        EXPECT_EQ(a.restore_deleted(named.t, entry, &back), DSE_NOT_PENDING) << "shown already";
        EXPECT_EQ(Render(named.t), expected);
    }
    // A row the log no longer names (an accepted change, compacted; an entry
    // of a row never deleted) is refused, and nothing changes.
    Fixture f;
    uint32_t entry = 0, back = 0;
    ASSERT_EQ(a.delete_row_step(f.t, 3, &entry), DSE_OK);
    ASSERT_EQ(a.log_compact(f.t), DSE_OK);
    const std::string compacted = Render(f.t);
    EXPECT_NE(a.restore_deleted(f.t, entry, &back), DSE_OK);
    EXPECT_EQ(a.restore_deleted(f.t, 0, &back), DSE_NOT_PENDING);
    EXPECT_EQ(a.restore_deleted(f.t, 99, &back), DSE_OUT_OF_RANGE);
    EXPECT_EQ(a.restore_deleted(f.t, 0, nullptr), DSE_BAD_ARGUMENT);
    EXPECT_EQ(a.delete_row_step(f.t, 0, nullptr), DSE_BAD_ARGUMENT);
    EXPECT_EQ(a.delete_row_step(f.t, 9, &entry), DSE_OUT_OF_RANGE);
    EXPECT_EQ(Render(f.t), compacted);
}

// modify_row_step and delete_row_was do what modify_row and delete_row_step
// do, and say what the row was: its cells and its change before the call.
TEST(Api, AStepSaysWhatTheRowWasBeforeIt) {
    const dse_api& a = Api();
    struct Case {
        uint32_t pos;
        const char* was;  // the row's cells and its change in the fixture
    };
    const Case cases[] = {{0, "5,0 modified"}, {1, "11,10 unchanged"}, {2, "2,20 unchanged"}, {3, "9,90 inserted"}};
    const auto name = [](uint8_t c) {
        return c == DSE_MODIFIED ? "modified" : c == DSE_INSERTED ? "inserted" : c == DSE_UNCHANGED ? "unchanged" : "?";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.was);
        Fixture plain, step;
        const int32_t v[] = {7, 70};
        const uint8_t n[] = {0, 0};
        ASSERT_EQ(a.modify_row(plain.t, c.pos, dse_row{v, n}), DSE_OK);
        int32_t old[2] = {-1, -1};
        uint8_t oldNull[2] = {9, 9}, was = 9;
        ASSERT_EQ(a.modify_row_step(step.t, c.pos, dse_row{v, n}, old, oldNull, &was), DSE_OK);
        EXPECT_EQ(Render(step.t), Render(plain.t));
        EXPECT_EQ(Cell(DSE_OK, old[0], oldNull[0]) + "," + Cell(DSE_OK, old[1], oldNull[1]) + " " + name(was), c.was);

        Fixture plainDel, stepDel;
        uint32_t e1 = 0, e2 = 0;
        ASSERT_EQ(a.delete_row_step(plainDel.t, c.pos, &e1), DSE_OK);
        was = 9;
        ASSERT_EQ(a.delete_row_was(stepDel.t, c.pos, &e2, &was), DSE_OK);
        EXPECT_EQ(e2, e1);
        EXPECT_EQ(Render(stepDel.t), Render(plainDel.t));
        EXPECT_EQ(std::string(c.was).substr(std::string(c.was).find(' ') + 1), name(was));
    }
    Fixture f;
    int32_t old[2];
    uint8_t oldNull[2], was = 0;
    uint32_t entry = 0;
    const int32_t v[] = {7, 70};
    const uint8_t n[] = {0, 0};
    EXPECT_EQ(a.modify_row_step(f.t, 4, dse_row{v, n}, old, oldNull, &was), DSE_OUT_OF_RANGE);
    EXPECT_EQ(a.modify_row_step(f.t, 0, dse_row{v, n}, nullptr, oldNull, &was), DSE_BAD_ARGUMENT);
    EXPECT_EQ(a.modify_row_step(nullptr, 0, dse_row{v, n}, old, oldNull, &was), DSE_BAD_ARGUMENT);
    EXPECT_EQ(a.delete_row_was(f.t, 4, &entry, &was), DSE_OUT_OF_RANGE);
    EXPECT_EQ(a.delete_row_was(f.t, 0, &entry, nullptr), DSE_BAD_ARGUMENT);
    EXPECT_EQ(Render(f.t), kFixture);
}

// read_row gives a row's cells, its change and an id; modify_row_id of that
// id does what modify_row at the row's position does, wherever the row has
// moved since, and refuses an id of a row that is gone.
TEST(Api, ARowReadByPositionIsWrittenById) {
    const dse_api& a = Api();
    const auto name = [](uint8_t c) {
        return c == DSE_MODIFIED ? "modified" : c == DSE_INSERTED ? "inserted" : c == DSE_UNCHANGED ? "unchanged" : "?";
    };
    const char* const was[] = {"5,0 modified", "11,10 unchanged", "2,20 unchanged", "9,90 inserted"};
    const int32_t v[] = {7, 70};
    const uint8_t n[] = {0, 1};
    for (uint32_t pos = 0; pos < 4; ++pos) {
        SCOPED_TRACE(was[pos]);
        Fixture plain, byId;
        int32_t cells[2] = {-1, -1};
        uint8_t nulls[2] = {9, 9}, change = 9;
        uint32_t id = 0;
        ASSERT_EQ(a.read_row(byId.t, pos, cells, nulls, &id, &change), DSE_OK);
        EXPECT_EQ(Cell(DSE_OK, cells[0], nulls[0]) + "," + Cell(DSE_OK, cells[1], nulls[1]) + " " + name(change),
                  was[pos]);
        ASSERT_EQ(a.modify_row(plain.t, pos, dse_row{v, n}), DSE_OK);
        ASSERT_EQ(a.modify_row_id(byId.t, id, dse_row{v, n}), DSE_OK);
        EXPECT_EQ(Render(byId.t), Render(plain.t));
    }
    // The row at 2 moves to 3 and then to 2 again, by an insertion and a
    // deletion before it; its id still names it.
    Fixture plain, byId;
    int32_t cells[2];
    uint8_t nulls[2], change = 0;
    uint32_t id = 0, entry = 0;
    ASSERT_EQ(a.read_row(byId.t, 2, cells, nulls, &id, &change), DSE_OK);
    for (dse_table* t : {plain.t, byId.t}) {
        ASSERT_EQ(a.insert_row(t, 0, dse_row{v, n}), DSE_OK);
        ASSERT_EQ(a.delete_row_entry(t, 1, &entry), DSE_OK);
        ASSERT_EQ(a.insert_row(t, 0, dse_row{v, n}), DSE_OK);
    }
    ASSERT_EQ(a.modify_row(plain.t, 3, dse_row{v, n}), DSE_OK);
    ASSERT_EQ(a.modify_row_id(byId.t, id, dse_row{v, n}), DSE_OK);
    EXPECT_EQ(Render(byId.t), Render(plain.t));
    // A deleted row's id, and one past every row, name nothing.
    Fixture f;
    ASSERT_EQ(a.read_row(f.t, 1, cells, nulls, &id, &change), DSE_OK);
    ASSERT_EQ(a.delete_row_entry(f.t, 1, &entry), DSE_OK);
    const std::string deleted = Render(f.t);
    EXPECT_EQ(a.modify_row_id(f.t, id, dse_row{v, n}), DSE_OUT_OF_RANGE);
    EXPECT_EQ(a.modify_row_id(f.t, 1000, dse_row{v, n}), DSE_OUT_OF_RANGE);
    EXPECT_EQ(a.modify_row_id(f.t, 0, dse_row{nullptr, n}), DSE_BAD_ARGUMENT);
    EXPECT_EQ(a.modify_row_id(nullptr, 0, dse_row{v, n}), DSE_BAD_ARGUMENT);
    EXPECT_EQ(Render(f.t), deleted);
    EXPECT_EQ(a.read_row(f.t, 3, cells, nulls, &id, &change), DSE_OUT_OF_RANGE);
    EXPECT_EQ(a.read_row(f.t, 0, cells, nulls, nullptr, &change), DSE_BAD_ARGUMENT);
    EXPECT_EQ(a.read_row(nullptr, 0, cells, nulls, &id, &change), DSE_BAD_ARGUMENT);
}

// revert_deletion_near and restore_deleted_near do what the calls without
// `near` do, told the place or not (a wrong one is only slower).
TEST(Api, ADeletionTakenBackNearItsPlaceIsTakenBackAsAnywhere) {
    const dse_api& a = Api();
    for (const uint32_t near : {1u, 0u, 3u, 1000u}) {  // the deleted row showed at 1
        SCOPED_TRACE(near);
        Fixture plain, hinted;
        uint32_t e1 = 0, e2 = 0, p1 = 0, p2 = 0;
        uint8_t was = 0;
        ASSERT_EQ(a.delete_row_was(plain.t, 1, &e1, &was), DSE_OK);
        ASSERT_EQ(a.delete_row_was(hinted.t, 1, &e2, &was), DSE_OK);
        ASSERT_EQ(a.revert_deletion(plain.t, e1, &p1), DSE_OK);
        ASSERT_EQ(a.revert_deletion_near(hinted.t, e2, near, &p2), DSE_OK);
        EXPECT_EQ(p2, p1);
        EXPECT_EQ(Render(hinted.t), Render(plain.t));
        // The modified row at 0, deleted, comes back as the modification it was.
        ASSERT_EQ(a.delete_row_was(plain.t, 0, &e1, &was), DSE_OK);
        ASSERT_EQ(a.delete_row_was(hinted.t, 0, &e2, &was), DSE_OK);
        ASSERT_EQ(a.restore_deleted(plain.t, e1, &p1), DSE_OK);
        ASSERT_EQ(a.restore_deleted_near(hinted.t, e2, near == 1 ? 0 : near, &p2), DSE_OK);
        EXPECT_EQ(p2, p1);
        EXPECT_EQ(Render(hinted.t), Render(plain.t));
        EXPECT_EQ(a.revert_deletion_near(hinted.t, e2, 0, &p2), DSE_NOT_PENDING);
        EXPECT_EQ(a.restore_deleted_near(hinted.t, e2, 0, nullptr), DSE_BAD_ARGUMENT);
        EXPECT_EQ(Render(hinted.t), Render(plain.t));
    }
}

// The same entries just inside their bounds succeed: the checks above are
// at the bounds, not short of them.
TEST(Api, TheLastColumnRowAndEntryAreInside) {
    const dse_api& a = Api();
    // One table serves the whole test, so the insert comes last: the reads before it rely on four
    // rows and four entries.
    Fixture f;
    dse_column info{};
    ASSERT_EQ(a.column_info(f.t, 1, &info), DSE_OK);
    EXPECT_STREQ(info.name, "Other");
    int32_t v = 0;
    uint8_t n = 0;
    // Position 3 is the appended row and column 1 its "Other", hence 90. Entry 3 is that row's
    // insertion, so its new value below must be the same 90.
    EXPECT_EQ(a.get_value(f.t, 3, 1, &v, &n), DSE_OK);
    EXPECT_EQ(Cell(DSE_OK, v, n), "90");
    EXPECT_EQ(a.log_new(f.t, 3, 1, &v, &n), DSE_OK);
    EXPECT_EQ(Cell(DSE_OK, v, n), "90");
    const int32_t values[] = {4, 40};
    const uint8_t nulls[] = {0, 0};
    EXPECT_EQ(a.insert_row(f.t, 4, dse_row{values, nulls}), DSE_OK) << "an insert at row_count appends";
    EXPECT_EQ(a.row_count(f.t), 5u);
}

// The entries that read and accept many log entries at once give what the
// entries for one do, entry by entry.
TEST(Api, TheLogReadAndAcceptedInBulkAsEntryByEntry) {
    const dse_api& a = Api();
    Fixture f;
    // Starts at a number that is not the answer, so the 3 below proves that the count is written
    // even though the call returns a refusal.
    uint32_t count = 9;
    // With capacity 0 both arrays may be null. The call still reports how many entries there are,
    // so a caller can ask first, allocate, and call again with room for them.
    EXPECT_EQ(a.log_pending(f.t, nullptr, nullptr, 0, &count), DSE_OUT_OF_RANGE) << "asking the count";
    EXPECT_EQ(count, 3u);
    uint32_t entries[3] = {};
    uint8_t kinds[3] = {};
    ASSERT_EQ(a.log_pending(f.t, entries, kinds, 3, &count), DSE_OK);
    std::string got;
    // The kinds are bytes, and to_string prints them as numbers. This pins the numeric values as
    // well: modified is 1, inserted 2 and deleted 3.
    for (uint32_t i = 0; i < count; ++i) got += std::to_string(entries[i]) + ":" + std::to_string(kinds[i]) + " ";
    EXPECT_EQ(got, "0:1 2:3 3:2 ") << "entry 1 is accepted: not pending";
    // log_read returns one column of one side for a list of entries, so the loops cover old and
    // new values of both columns: four bulk calls, each compared with three single reads.
    for (const uint32_t which : {DSE_LOG_OLD, DSE_LOG_NEW})
        for (uint32_t c = 0; c < 2; ++c) {
            int32_t values[3] = {-1, -1, -1};
            uint8_t nulls[3] = {9, 9, 9};
            ASSERT_EQ(a.log_read(f.t, entries, 3, c, which, values, nulls), DSE_OK);
            for (uint32_t i = 0; i < 3; ++i) {
                // A failing single read yields "?" and its status, which no successful bulk cell
                // can equal, so its failure is not hidden.
                const std::string one = Read([&](int32_t* v, uint8_t* n) {
                    return which == DSE_LOG_OLD ? a.log_old(f.t, entries[i], c, v, n) : a.log_new(f.t, entries[i], c, v, n);
                });
                // Both sides go through Cell, so where the flag says null the numbers behind it
                // are not compared and may differ.
                EXPECT_EQ(Cell(DSE_OK, values[i], nulls[i]), one) << "which " << which << " col " << c << " entry " << i;
            }
        }
    // With no entries to read, the null arrays do not matter; column 5 of a table with two columns
    // is what gets refused.
    EXPECT_EQ(a.log_read(f.t, entries, 0, 5, DSE_LOG_OLD, nullptr, nullptr), DSE_BAD_ARGUMENT) << "the column still checked";
    EXPECT_EQ(a.log_accept_many(f.t, nullptr, 0), DSE_OK);
    // Confirms that none of the calls so far changed this table. The comparison with a fresh
    // fixture below depends on that.
    EXPECT_EQ(Render(f.t), kFixture);

    Fixture one;
    ASSERT_EQ(a.log_accept(one.t, 0), DSE_OK);
    ASSERT_EQ(a.log_accept(one.t, 3), DSE_OK);
    // Rising, and both still pending. Entry 2, the deletion, is left out so that something pending
    // remains to survive the compaction.
    const uint32_t both[] = {0, 3};
    ASSERT_EQ(a.log_accept_many(f.t, both, 2), DSE_OK);
    EXPECT_EQ(Render(f.t), Render(one.t));
    // Compacting drops the accepted entries: entries 0, 1 and 3 go and the deletion alone is left,
    // so the log shrinks from four entries to one.
    ASSERT_EQ(a.log_compact(f.t), DSE_OK);
    ASSERT_EQ(a.log_compact(one.t), DSE_OK);
    EXPECT_EQ(Render(f.t), Render(one.t));
    // Accepted rows now show their current values as originals, and with entry 0 gone, row 0 has
    // lost its "*" and its mark 7.
    EXPECT_EQ(Render(f.t), "Key! Other | 5(5),0(0) 11(11),10(10) 2(2),20(20) 9(9),90(90) | 1 of 1: d:3,30");
}

// table_create and decode refuse what they cannot make, and make nothing.
TEST(Api, TableCreateRefusesBadColumnLists) {
    const dse_api& a = Api();
    // One name exactly at the limit and one a single character over it.
    const std::string longest(DSE_MAX_NAME, 'n'), tooLong(DSE_MAX_NAME + 1, 'n');
    const dse_column key{"Key", DSE_TYPE_INT32, 0};
    std::vector<dse_column> most(DSE_MAX_COLUMNS), tooMany(DSE_MAX_COLUMNS + 1);
    // Sized in full before the loop because the columns below hold c_str() pointers into these
    // strings. Growing the vector later would move the strings and leave those pointers dangling.
    std::vector<std::string> names(DSE_MAX_COLUMNS + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = "c" + std::to_string(i);
        (i < most.size() ? most[i] : tooMany[i]) = dse_column{names[i].c_str(), DSE_TYPE_INT32, 0};
        if (i < most.size()) tooMany[i] = most[i];
    }
    struct Case {
        const char* what;
        // The vector copies the column descriptions but not the names they point to, so longest,
        // tooLong and names must outlive the cases.
        std::vector<dse_column> cols;
        dse_status expected;
    };
    // "Key" and "kEY" clash, so names are compared without regard to case. The unknown types are 0
    // and one above DSE_TYPE_INT32, and the unknown flag is the bit just above
    // DSE_COLUMN_REQUIRED.
    const Case cases[] = {
        {"one column", {key}, DSE_OK},
        {"the longest name", {{longest.c_str(), DSE_TYPE_INT32, 0}}, DSE_OK},
        {"the most columns", most, DSE_OK},
        {"required", {{"Key", DSE_TYPE_INT32, DSE_COLUMN_REQUIRED}}, DSE_OK},
        {"no columns", {}, DSE_BAD_ARGUMENT},
        {"too many columns", tooMany, DSE_BAD_ARGUMENT},
        {"a null name", {{nullptr, DSE_TYPE_INT32, 0}}, DSE_BAD_ARGUMENT},
        {"an empty name", {{"", DSE_TYPE_INT32, 0}}, DSE_BAD_ARGUMENT},
        {"a name too long", {{tooLong.c_str(), DSE_TYPE_INT32, 0}}, DSE_BAD_ARGUMENT},
        {"the same name twice", {key, {"kEY", DSE_TYPE_INT32, 0}}, DSE_BAD_ARGUMENT},
        {"an unknown type", {{"Key", 0, 0}}, DSE_BAD_ARGUMENT},
        {"another unknown type", {{"Key", DSE_TYPE_INT32 + 1, 0}}, DSE_BAD_ARGUMENT},
        {"an unknown flag", {{"Key", DSE_TYPE_INT32, DSE_COLUMN_REQUIRED << 1}}, DSE_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dse_table* t = nullptr;
        EXPECT_EQ(a.table_create(c.cols.data(), static_cast<uint32_t>(c.cols.size()), &t), c.expected);
        // A table is handed out exactly when the call succeeds; a refusal leaves the pointer null.
        EXPECT_EQ(t != nullptr, c.expected == DSE_OK);
        if (t) {
            EXPECT_EQ(a.column_count(t), c.cols.size());
        }
        // Runs for the refused cases too, where it is given null.
        a.table_destroy(t);
    }
    dse_table* t = nullptr;
    EXPECT_EQ(a.table_create(nullptr, 1, &t), DSE_BAD_ARGUMENT) << "a count without a list";
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(a.table_create(&key, 1, nullptr), DSE_BAD_ARGUMENT) << "nowhere to put the table";
}

// The names a table reports are its own, not the caller's buffers: they
// outlive what was passed to table_create.
TEST(Api, ATableKeepsNoPointerItWasGiven) {
    const dse_api& a = Api();
    char name[] = "Key";
    const dse_column cols[] = {{name, DSE_TYPE_INT32, 0}};
    dse_table* t = nullptr;
    ASSERT_EQ(a.table_create(cols, 1, &t), DSE_OK);
    int32_t values[] = {4};
    uint8_t nulls[] = {0};
    ASSERT_EQ(a.insert_row(t, 0, dse_row{values, nulls}), DSE_OK);
    // "Zzz" is as long as "Key", so it fits the array it overwrites.
    std::strcpy(name, "Zzz");
    values[0] = 8;
    nulls[0] = 1;
    // A table still pointing at the caller's arrays would read "Zzz" and a null here. The string
    // also shows that a row inserted into a created table is a pending insertion, which is why
    // Fixture encodes and decodes its rows to start from an empty log.
    EXPECT_EQ(Render(t), "Key | 4(null)+ | 1 of 1: i:null>4");
    a.table_destroy(t);
}

// encode_into says the size it needs, writes nothing into a buffer one
// byte short, and writes into one that fits the bytes encode gives.
TEST(Api, EncodeIntoWritesThePacketOnlyWhereItFits) {
    const dse_api& a = Api();
    Fixture f;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(a.encode(f.t, &bytes, &size), DSE_OK);
    // Copied so that the library's buffer can be released at once. The copy is the reference for
    // what encode_into writes below.
    const std::vector<uint8_t> packet(bytes, bytes + size);
    a.buffer_free(bytes);
    size_t need = 0;
    // A null buffer is accepted with capacity 0 as a way to ask for the size, while null with
    // capacity 1 is a bad argument in the table of refusals above.
    EXPECT_EQ(a.encode_into(f.t, nullptr, 0, &need), DSE_OUT_OF_RANGE);
    EXPECT_EQ(need, packet.size());
    // One byte longer than the packet and filled with 0xAB, so that any byte written where it
    // should not be stands out.
    std::vector<uint8_t> out(packet.size() + 1, 0xAB);
    // The capacity passed is one short of the packet although the vector has room for more. A
    // write past the stated capacity therefore lands in the vector, where the next check sees it.
    EXPECT_EQ(a.encode_into(f.t, out.data(), packet.size() - 1, &need), DSE_OUT_OF_RANGE);
    EXPECT_EQ(out, std::vector<uint8_t>(packet.size() + 1, 0xAB));
    EXPECT_EQ(a.encode_into(f.t, out.data(), out.size(), &need), DSE_OK);
    // The size reported is the packet's, not the capacity of one byte more that was offered.
    EXPECT_EQ(need, packet.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), packet);
    // The spare byte keeps its filler, so nothing was written beyond the packet.
    EXPECT_EQ(out.back(), 0xAB);
    EXPECT_EQ(Render(f.t), kFixture);
}

TEST(Api, DecodeRefusesWhatIsNotAWholePacket) {
    const dse_api& a = Api();
    Fixture f;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(a.encode(f.t, &bytes, &size), DSE_OK);
    ASSERT_NE(bytes, nullptr);
    const std::vector<uint8_t> packet(bytes, bytes + size);
    a.buffer_free(bytes);

    dse_table* t = nullptr;
    EXPECT_EQ(a.decode(packet.data(), packet.size(), nullptr), DSE_BAD_ARGUMENT) << "nowhere to put the table";
    // Nothing at all, a single byte, half a packet and one byte short. The test asks only that
    // these fail, without fixing which status each cut gives.
    for (const size_t cut : {size_t{0}, size_t{1}, packet.size() / 2, packet.size() - 1}) {
        EXPECT_NE(a.decode(packet.data(), cut, &t), DSE_OK) << "cut to " << cut;
        // The pointer starts null and is never reset in between, so this holds only if none of the
        // refused calls stored a table.
        EXPECT_EQ(t, nullptr);
    }
    EXPECT_NE(a.decode(nullptr, packet.size(), &t), DSE_OK) << "a size without bytes";
    EXPECT_EQ(t, nullptr);
    std::vector<uint8_t> longer = packet;
    // The packet itself is intact, and one extra zero byte is enough for a refusal with a status
    // of its own.
    longer.push_back(0);
    EXPECT_EQ(a.decode(longer.data(), longer.size(), &t), DSE_PACKET_TRAILING);
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(a.decode(packet.data(), packet.size(), &t), DSE_OK);
    // A packet carries the current rows and nothing of their history: the log is empty, originals
    // equal current values, the mark is gone, and the deleted row 3,30 does not come back.
    EXPECT_EQ(Render(t), "Key! Other | 5(5),0(0) 11(11),10(10) 2(2),20(20) 9(9),90(90) | 0 of 0:");
    a.table_destroy(t);
}

// Kept blocks are handed back while tables are alive and being changed,
// and tables made before and after read what they were given.
TEST(ApiBlocks, ReleasingKeptBlocksLeavesLiveTablesWhole) {
    const dse_api& a = Api();
    const dse_column col{"Key", DSE_TYPE_INT32, DSE_COLUMN_REQUIRED};
    constexpr uint32_t kRows = 10000;  // past a column's full block and many leaves
    const auto fill = [&](dse_table* t, int32_t base) {
        for (uint32_t i = 0; i < kRows; ++i) {
            const int32_t v = base + static_cast<int32_t>(i);
            const uint8_t null = 0;
            ASSERT_EQ(a.insert_row(t, i, dse_row{&v, &null}), DSE_OK);
        }
    };
    const auto expect = [&](const dse_table* t, int32_t base) {
        ASSERT_EQ(a.row_count(t), kRows);
        for (uint32_t i = 0; i < kRows; ++i) {
            int32_t v = 0;
            uint8_t null = 1;
            ASSERT_EQ(a.get_value(t, i, 0, &v, &null), DSE_OK);
            ASSERT_EQ(v, base + static_cast<int32_t>(i)) << i;
            ASSERT_EQ(null, 0) << i;
        }
    };
    dse_table* kept = nullptr;
    dse_table* gone = nullptr;
    ASSERT_EQ(a.table_create(&col, 1, &kept), DSE_OK);
    ASSERT_EQ(a.table_create(&col, 1, &gone), DSE_OK);
    fill(kept, 0);
    fill(gone, 100000);
    a.table_destroy(gone);  // its blocks are kept
    dse_table* next = nullptr;
    ASSERT_EQ(a.table_create(&col, 1, &next), DSE_OK);
    fill(next, 200000);  // on the blocks `gone` left
    a.release_blocks();
    expect(kept, 0);
    expect(next, 200000);
    ASSERT_EQ(a.cancel_updates(next), DSE_OK);
    EXPECT_EQ(a.row_count(next), 0u);
    a.table_destroy(next);
    a.release_blocks();
    a.release_blocks();  // nothing kept: nothing to do
    expect(kept, 0);
    a.table_destroy(kept);
}

// The table's versions: which versions dse_get_api serves, and that every
// table it hands out is as long as the version asked for.
TEST(ApiVersions, ServesEveryVersionUpToItsOwnAndNoOther) {
    struct Case {
        uint32_t asked;
        bool served;
    };
    const Case cases[] = {
        {0, false},                    // no such version
        {1, true},                     // a caller built before revert_row
        {2, true},                     // ... before encode_into
        {DSE_API_VERSION, true},       // this header's
        {DSE_API_VERSION + 1, false},  // newer than the engine
        {0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const dse_api* api = dse_get_api(c.asked);
        // Fatal on a mismatch, so the lines below never read through a null that was not expected.
        ASSERT_EQ(api != nullptr, c.served);
        if (!api) continue;
        // What the loader checks: the version asked for or later, and as long as that version's table.
        EXPECT_GE(api->version, c.asked);
        EXPECT_GE(api->size, DSE_API_SIZE(c.asked));
        // An older version is served the same full-length table, not a shortened one; a caller
        // built for version 1 uses just the front part of it.
        EXPECT_EQ(api->size, sizeof(dse_api));
    }
}

TEST(ApiVersions, EachVersionsTableEndsWithItsLastEntry) {
    EXPECT_EQ(DSE_API_SIZE(1), offsetof(dse_api, decode) + sizeof(dse_api::decode));
    EXPECT_EQ(DSE_API_SIZE(2), offsetof(dse_api, row_mark) + sizeof(dse_api::row_mark));
    EXPECT_EQ(DSE_API_SIZE(3), offsetof(dse_api, encode_into) + sizeof(dse_api::encode_into));
    EXPECT_EQ(DSE_API_SIZE(4), offsetof(dse_api, revert_deletion) + sizeof(dse_api::revert_deletion));
    EXPECT_EQ(DSE_API_SIZE(5), offsetof(dse_api, delete_row_entry) + sizeof(dse_api::delete_row_entry));
    EXPECT_EQ(DSE_API_SIZE(6), offsetof(dse_api, log_accept_many) + sizeof(dse_api::log_accept_many));
    EXPECT_EQ(DSE_API_SIZE(7), offsetof(dse_api, release_blocks) + sizeof(dse_api::release_blocks));
    EXPECT_EQ(DSE_API_SIZE(8), offsetof(dse_api, restore_deleted) + sizeof(dse_api::restore_deleted));
    EXPECT_EQ(DSE_API_SIZE(9), offsetof(dse_api, mark_count) + sizeof(dse_api::mark_count));
    EXPECT_EQ(DSE_API_SIZE(DSE_API_VERSION), sizeof(dse_api));
}

#if KT_FAILING_ALLOCATOR
// A packet of more than one leaf of rows decoded with its n-th allocation
// failing, for every n until decode allocates no more: each failure is
// "Out of memory" with no table made and no block left allocated, also
// when the tree's inner nodes were being stacked on the leaves (one level
// over 3 leaves, two over 81).
TEST(Api, DecodeOutOfMemoryMakesNothingAndLeaksNothing) {
    const dse_api& a = Api();
    for (const uint32_t rows : {600u, 20000u}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const dse_column key{"Key", DSE_TYPE_INT32, 0};
        dse_table* t = nullptr;
        ASSERT_EQ(a.table_create(&key, 1, &t), DSE_OK);
        for (uint32_t r = 0; r < rows; ++r) {
            const int32_t v = static_cast<int32_t>(r);
            const uint8_t n = 0;
            ASSERT_EQ(a.insert_row(t, r, dse_row{&v, &n}), DSE_OK);
        }
        uint8_t* bytes = nullptr;
        size_t size = 0;
        ASSERT_EQ(a.encode(t, &bytes, &size), DSE_OK);
        a.table_destroy(t);
        long long injected = 0;
        for (long long n = 1;; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
            const long long live = failing_allocator::Live();
            dse_table* out = nullptr;
            dse_status s = DSE_OK;
            long long failed = 0;
            {
                const failing_allocator::Armed armed(n);
                s = a.decode(bytes, size, &out);
                failed = armed.Failed();
            }
            if (failed == 0) {
                ASSERT_EQ(s, DSE_OK);
                EXPECT_EQ(a.row_count(out), rows);
                a.table_destroy(out);
                break;
            }
            ++injected;
            EXPECT_EQ(s, DSE_NO_MEMORY);
            EXPECT_STREQ(a.status_message(s), "Out of memory");
            EXPECT_EQ(out, nullptr);
            a.table_destroy(out);
            EXPECT_EQ(failing_allocator::Live(), live) << "blocks leaked";
        }
        EXPECT_GT(injected, 3) << "the engine's allocations are counted";
        a.buffer_free(bytes);
    }
}
#endif

}  // namespace
