// Data packet codec.
//
// packet  := magic version:u8 ncols:u16 column[ncols] nrows:u32 row[nrows]
// magic   := 'D' 'S' 'P' 'K'
// version := 1
// column  := namelen:u8 name:byte[namelen] type:u8 flags:u8
//            (namelen >= 1, no NUL; type 1 = int32; flags bit 0 = required, others 0;
//             names unique ignoring ASCII case; 1 <= ncols <= 1024)
// row     := nullmap:byte[(ncols+7)/8] value:i32[ncols]
//            (bit c of the map, least significant first, set = column c is null,
//             its value 0; unused map bits 0; no null in a required column)
// Integers are little-endian. The byte count must match exactly: a packet
// that claims more rows than its bytes hold is truncated, one with bytes
// after its last row has trailing bytes. Nothing is allocated for rows until
// the sizes have been checked, so a forged row count costs nothing.
#include "Packet.h"

#include <bit>
#include <cstring>
#include <string>

namespace dse {

namespace {
constexpr std::uint8_t kMagic[4] = {'D', 'S', 'P', 'K'};
constexpr std::uint8_t kVersion = 1;

void put_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
// The same as one unaligned load and store where the machine is little-endian.
inline void store_u32(std::uint8_t* p, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) std::memcpy(p, &v, 4);
    else put_u32(p, v);
}
inline std::uint32_t load_u32(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return get_u32(p);
}

// Whether the k bytes at p are all 0: eight at a time.
bool all_zero(const std::uint8_t* p, std::size_t k) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= k; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < k; ++i) any |= p[i];
    return any == 0;
}

// Writes column c of `count` rows, pool ids first .. first+count-1, at
// `out` (the first row's start), one row every row_bytes: its value and its
// null bit. The column that starts a map byte sets it, later ones add to it.
void encode_run(const Table& table, std::uint32_t first, std::uint32_t count, std::uint8_t* out,
                std::size_t row_bytes, std::size_t map_bytes) {
    const std::size_t ncols = table.columns().size();
    for (std::uint32_t c = 0; c < ncols; ++c) {
        std::uint8_t* p = out;
        std::uint32_t id = first;
        std::uint32_t left = count;
        const std::size_t map = c / 8;
        const unsigned bit = c % 8;
        const std::size_t off = map_bytes + 4 * std::size_t{c};
        while (left > 0) {
            std::size_t nv = 0, nn = 0;
            const std::int32_t* values = table.value_stretch(c, id, nv);
            const std::uint8_t* nulls = table.null_stretch(c, id, nn);
            std::size_t k = nv < nn ? nv : nn;
            if (k > left) k = left;
            if (row_bytes == 5 && all_zero(nulls, k)) {  // one column, no null here: no masking
#pragma GCC unroll 8
                for (std::size_t i = 0; i < k; ++i) {
                    p[5 * i] = 0;
                    store_u32(p + 5 * i + 1, static_cast<std::uint32_t>(values[i]));
                }
                p += 5 * k;
            } else if (row_bytes == 5) {  // one column: a stride the compiler knows
#pragma GCC unroll 8
                for (std::size_t i = 0; i < k; ++i) {
                    const std::uint8_t n = nulls[i];
                    p[5 * i] = n;
                    store_u32(p + 5 * i + 1, static_cast<std::uint32_t>(values[i]) & (std::uint32_t{n} - 1));
                }
                p += 5 * k;
            } else if (bit == 0) {
                for (std::size_t i = 0; i < k; ++i, p += row_bytes) {
                    const std::uint8_t n = nulls[i];
                    p[map] = n;
                    store_u32(p + off, static_cast<std::uint32_t>(values[i]) & (std::uint32_t{n} - 1));
                }
            } else {
                for (std::size_t i = 0; i < k; ++i, p += row_bytes) {
                    const std::uint8_t n = nulls[i];
                    p[map] = static_cast<std::uint8_t>(p[map] | (n << bit));
                    store_u32(p + off, static_cast<std::uint32_t>(values[i]) & (std::uint32_t{n} - 1));
                }
            }
            id += static_cast<std::uint32_t>(k);
            left -= static_cast<std::uint32_t>(k);
        }
    }
}

// The bits of every row's first byte ORed together, rows of row_bytes.
std::uint8_t or_of_maps(const std::uint8_t* rows, std::uint32_t nrows, std::size_t row_bytes) {
    std::uint32_t r = 0;
    std::uint8_t maps = 0;
    if (row_bytes == 5) {
        // Eight rows are five words; where the map bytes lie in each is the
        // same for every eight, so the words are ORed whole and masked once.
        std::uint64_t acc[5] = {}, mask[5] = {};
        for (unsigned b = 0; b < 40; b += 5) mask[b / 8] |= std::uint64_t{0xFF} << (8 * (b % 8));
        for (; r + 8 <= nrows; r += 8) {
            const std::uint8_t* p = rows + std::size_t{r} * 5;
            for (unsigned k = 0; k < 5; ++k) {
                std::uint64_t w;
                std::memcpy(&w, p + 8 * k, 8);
                acc[k] |= w;
            }
        }
        std::uint64_t any = 0;
        for (unsigned k = 0; k < 5; ++k) any |= acc[k] & mask[k];
        maps = any != 0;
    }
    for (; r < nrows; ++r) maps = static_cast<std::uint8_t>(maps | rows[std::size_t{r} * row_bytes]);
    return maps;
}

class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t size) : p_(bytes), left_(size) {}
    bool take(std::size_t n, const std::uint8_t*& out) {
        if (left_ < n) return false;
        out = p_;
        p_ += n;
        left_ -= n;
        return true;
    }
    bool u8(std::uint8_t& v) {
        const std::uint8_t* p;
        if (!take(1, p)) return false;
        v = p[0];
        return true;
    }
    bool u16(std::uint16_t& v) {
        const std::uint8_t* p;
        if (!take(2, p)) return false;
        v = static_cast<std::uint16_t>(p[0] | p[1] << 8);
        return true;
    }
    bool u32(std::uint32_t& v) {
        const std::uint8_t* p;
        if (!take(4, p)) return false;
        v = get_u32(p);
        return true;
    }
    std::size_t left() const { return left_; }
    const std::uint8_t* here() const { return p_; }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};
}  // namespace

std::size_t packet_size(const Table& table) {
    const std::size_t ncols = table.columns().size();
    std::size_t size = 4 + 1 + 2 + 4;
    for (const auto& c : table.columns()) size += 1 + c.name.size() + 2;
    return size + ((ncols + 7) / 8 + 4 * ncols) * table.row_count();
}

void encode_packet_into(const Table& table, std::uint8_t* out) {
    const auto& cols = table.columns();
    const std::size_t ncols = cols.size();
    const std::size_t map_bytes = (ncols + 7) / 8;
    const std::size_t row_bytes = map_bytes + 4 * ncols;
    const std::uint32_t nrows = table.row_count();

    std::uint8_t* p = out;
    std::memcpy(p, kMagic, 4);
    p += 4;
    *p++ = kVersion;
    *p++ = static_cast<std::uint8_t>(ncols);
    *p++ = static_cast<std::uint8_t>(ncols >> 8);
    for (const auto& c : cols) {
        *p++ = static_cast<std::uint8_t>(c.name.size());
        std::memcpy(p, c.name.data(), c.name.size());
        p += c.name.size();
        *p++ = static_cast<std::uint8_t>(c.type);
        *p++ = static_cast<std::uint8_t>(c.flags);
    }
    put_u32(p, nrows);
    p += 4;
    // A table whose rows lie in pool order (as loaded, or only appended to)
    // goes column by column as one strided copy from the pool. Otherwise
    // rows go in batches of pool ids: one walk along the row order instead
    // of a positioned read per cell; where a batch's ids follow one another
    // (a table only modified), each column is a strided copy too, and row by
    // row elsewhere.
    if (table.rows_in_pool_order()) {
        if (nrows > 0) encode_run(table, 0, nrows, p, row_bytes, map_bytes);
        return;
    }
    std::uint32_t ids[1024];
    for (std::uint32_t r = 0; r < nrows;) {
        const std::uint32_t got = table.copy_visible(r, ids, 1024);
        std::uint32_t gaps = 0;
        for (std::uint32_t k = 0; k < got; ++k) gaps |= ids[k] - ids[0] - k;
        if (got > 0 && gaps == 0) {
            encode_run(table, ids[0], got, p, row_bytes, map_bytes);
            p += row_bytes * got;
            r += got;
            continue;
        }
        for (std::uint32_t k = 0; k < got; ++k) {
            if (map_bytes == 1) *p = 0; else std::memset(p, 0, map_bytes);
            std::uint8_t* value = p + map_bytes;
            for (std::uint32_t c = 0; c < ncols; ++c) {
                const Cell cell = table.cell_of(ids[k], c);
                if (cell.null) p[c / 8] = static_cast<std::uint8_t>(p[c / 8] | (1u << (c % 8)));
                put_u32(value + 4 * c, static_cast<std::uint32_t>(cell.null ? 0 : cell.value));
            }
            p += row_bytes;
        }
        if (got == 0) break;  // cannot happen while r < nrows; guards the loop
        r += got;
    }
}

std::vector<std::uint8_t> encode_packet(const Table& table) {
    std::vector<std::uint8_t> out(packet_size(table));
    encode_packet_into(table, out.data());
    return out;
}

dse_status decode_packet(const std::uint8_t* bytes, std::size_t size, std::unique_ptr<Table>& out) {
    out.reset();
    if (!bytes && size) return DSE_BAD_ARGUMENT;
    Reader in(bytes, size);
    const std::uint8_t* magic;
    if (!in.take(4, magic)) return size == 0 || std::memcmp(bytes, kMagic, size) != 0 ? DSE_PACKET_MAGIC : DSE_PACKET_TRUNCATED;
    if (std::memcmp(magic, kMagic, 4) != 0) return DSE_PACKET_MAGIC;
    std::uint8_t version;
    if (!in.u8(version)) return DSE_PACKET_TRUNCATED;
    if (version != kVersion) return DSE_PACKET_VERSION;
    std::uint16_t ncols;
    if (!in.u16(ncols)) return DSE_PACKET_TRUNCATED;
    if (ncols == 0 || ncols > DSE_MAX_COLUMNS) return DSE_PACKET_COLUMN;

    std::vector<ColumnDef> cols(ncols);
    for (auto& c : cols) {
        std::uint8_t len;
        const std::uint8_t* name;
        std::uint8_t type, flags;
        if (!in.u8(len) || !in.take(len, name) || !in.u8(type) || !in.u8(flags)) return DSE_PACKET_TRUNCATED;
        c.name.assign(reinterpret_cast<const char*>(name), len);
        c.type = type;
        c.flags = flags;
    }
    try {
        Table::validate_columns(cols);
    } catch (const Error&) {
        return DSE_PACKET_COLUMN;
    }

    std::uint32_t nrows;
    if (!in.u32(nrows)) return DSE_PACKET_TRUNCATED;
    if (nrows > DSE_MAX_ROWS) return DSE_TOO_LARGE;
    const std::size_t map_bytes = (std::size_t{ncols} + 7) / 8;
    const std::size_t row_bytes = map_bytes + 4 * std::size_t{ncols};
    const std::size_t need = row_bytes * nrows;  // < 2^31 * 4200: no overflow in 64 bits
    if (in.left() < need) return DSE_PACKET_TRUNCATED;
    if (in.left() > need) return DSE_PACKET_TRAILING;

    // Check every row before building anything. A row whose null map is
    // all zero breaks no rule: only the others are looked at closely.
    const std::uint8_t* rows = in.here();
    const std::uint8_t last_mask = (ncols % 8) ? static_cast<std::uint8_t>(0xFFu << (ncols % 8)) : 0;
    std::vector<bool> required(ncols);
    for (std::uint32_t c = 0; c < ncols; ++c) required[c] = (cols[c].flags & DSE_COLUMN_REQUIRED) != 0;
    // Every row whose null map is not all zero breaks no rule; any_null
    // says whether there is one.
    bool any_null = false;
    auto check_rows = [&]() -> dse_status {
        for (std::uint32_t r = 0; r < nrows; ++r) {
            const std::uint8_t* row = rows + std::size_t{r} * row_bytes;
            std::uint8_t any = row[0];
            for (std::size_t b = 1; b < map_bytes; ++b) any = static_cast<std::uint8_t>(any | row[b]);
            if (any == 0) continue;
            any_null = true;
            if (row[map_bytes - 1] & last_mask) return DSE_PACKET_VALUE;
            for (std::uint32_t c = 0; c < ncols; ++c) {
                if (!(row[c / 8] & (1u << (c % 8)))) continue;
                if (required[c]) return DSE_PACKET_VALUE;
                if (get_u32(row + map_bytes + 4 * c) != 0) return DSE_PACKET_VALUE;
            }
        }
        return DSE_OK;
    };
    // One column: the map bytes are ORed while the values are copied, in
    // the same pass over the packet, and the rows are checked before the
    // flags are written, only when some map byte is set (a bad packet's
    // table is then thrown away). Several columns: checked first.
    const bool one = row_bytes == 5;
    if (!one) {
        const std::uint8_t maps = map_bytes == 1 ? or_of_maps(rows, nrows, row_bytes) : 1;
        if (maps != 0)
            if (const dse_status s = check_rows(); s != DSE_OK) return s;
    }
    std::uint8_t seen = 0;  // one column: the OR of the map bytes copied so far
    struct BadRows {
        dse_status status;
    };

    // Column by column, each a strided copy; a required column has no nulls
    // (checked above), nor has any column of a packet without a null bit,
    // so their flags are a fill.
    auto table = std::make_unique<Table>(std::move(cols));
    try {
        table->load_columns(
            nrows,
            [&](std::uint32_t c, std::uint32_t r, std::int32_t* dst, std::size_t k) {
                const std::uint8_t* p = rows + std::size_t{r} * row_bytes + map_bytes + 4 * std::size_t{c};
                if (one) {  // a stride the compiler knows; the map byte is the one before each value
                    const std::uint8_t* map = p - 1;
                    std::uint8_t any = 0;
#pragma GCC unroll 8
                    for (std::size_t i = 0; i < k; ++i) {
                        dst[i] = static_cast<std::int32_t>(load_u32(p + 5 * i));
                        any = static_cast<std::uint8_t>(any | map[5 * i]);
                    }
                    seen = static_cast<std::uint8_t>(seen | any);
                } else {
                    for (std::size_t i = 0; i < k; ++i, p += row_bytes) dst[i] = static_cast<std::int32_t>(load_u32(p));
                }
            },
            [&](std::uint32_t c, std::uint32_t r, std::uint8_t* dst, std::size_t k) {
                if (one && r == 0 && seen != 0)  // every value is in: check the rows once
                    if (const dse_status s = check_rows(); s != DSE_OK) throw BadRows{s};
                if (required[c] || !any_null) {
                    std::memset(dst, 0, k);
                    return;
                }
                const std::uint8_t* p = rows + std::size_t{r} * row_bytes + c / 8;
                const unsigned bit = c % 8;
                for (std::size_t i = 0; i < k; ++i, p += row_bytes)
                    dst[i] = static_cast<std::uint8_t>((*p >> bit) & 1u);
            });
    } catch (const BadRows& bad) {
        return bad.status;
    }
    table->finish_load();
    out = std::move(table);
    return DSE_OK;
}

}  // namespace dse
