// Fuzz target: the engine's data packet decoder, through the engine's own
// C entry points, linked in directly.
//
// Every input must be rejected with a packet status and nothing made, or
// decode into a table whose encoding gives back exactly the input (the
// format has one spelling per table); edits on the decoded table and their
// rollback must give the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsengine/dsengine.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

bool IsPacketRejection(dse_status s) {
    switch (s) {
        case DSE_PACKET_MAGIC:
        case DSE_PACKET_VERSION:
        case DSE_PACKET_TRUNCATED:
        case DSE_PACKET_TRAILING:
        case DSE_PACKET_COLUMN:
        case DSE_PACKET_VALUE:
        case DSE_TOO_LARGE: return true;
        default: return false;
    }
}

// The table's encoding equals `data`.
bool EncodesAs(const dse_api& api, const dse_table* t, const std::uint8_t* data, std::size_t size) {
    std::uint8_t* bytes = nullptr;
    std::size_t n = 0;
    Require(api.encode(t, &bytes, &n) == DSE_OK);
    const bool same = n == size && (n == 0 || std::memcmp(bytes, data, n) == 0);
    api.buffer_free(bytes);
    return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dse_api& api = *dse_get_api(DSE_API_VERSION);
    static char sentinel;
    dse_table* t = reinterpret_cast<dse_table*>(&sentinel);  // decode must overwrite it
    const dse_status s = api.decode(data, size, &t);
    if (s != DSE_OK) {
        Require(t == nullptr);
        Require(IsPacketRejection(s));
        const char* message = api.status_message(s);
        Require(message != nullptr);
        Require(s == DSE_TOO_LARGE || std::strncmp(message, "Invalid data packet", 19) == 0);
        return 0;
    }
    Require(t != nullptr);
    const std::uint32_t ncols = api.column_count(t);
    const std::uint32_t nrows = api.row_count(t);
    Require(ncols >= 1 && ncols <= DSE_MAX_COLUMNS);
    for (std::uint32_t c = 0; c < ncols; ++c) {
        dse_column info{};
        Require(api.column_info(t, c, &info) == DSE_OK && info.name && info.name[0] != '\0');
        for (std::uint32_t r = 0; r < nrows; ++r) {
            std::int32_t v = 1;
            std::uint8_t isNull = 2;
            Require(api.get_value(t, r, c, &v, &isNull) == DSE_OK);
            Require(isNull <= 1 && (!isNull || v == 0));
            if (isNull) Require(!(info.flags & DSE_COLUMN_REQUIRED));
        }
    }
    Require(api.change_count(t) == 0);
    Require(EncodesAs(api, t, data, size));

    // Edit, then roll back: the same table, the same bytes.
    std::vector<std::int32_t> values(ncols, 7);
    std::vector<std::uint8_t> nulls(ncols, 0);
    const dse_row row{values.data(), nulls.data()};
    if (nrows > 0) {
        Require(api.modify_row(t, 0, row) == DSE_OK);
        Require(api.delete_row(t, nrows - 1) == DSE_OK);
    }
    Require(api.insert_row(t, 0, row) == DSE_OK);
    // Modify and delete of one row are one change; the insertion is another.
    Require(api.change_count(t) == (nrows > 1 ? 3u : nrows == 1 ? 2u : 1u));
    Require(api.cancel_updates(t) == DSE_OK);
    Require(api.row_count(t) == nrows && api.change_count(t) == 0);
    Require(EncodesAs(api, t, data, size));
    api.table_destroy(t);
    return 0;
}
