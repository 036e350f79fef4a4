// The data packet codec: round trips, and every way a packet can be broken
// (cut short, padded, forged counts, bad columns, bad rows) is rejected
// with its reason before anything is built.
#include "Packet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dse {
namespace {

std::unique_ptr<Table> Sample() {
    auto t = std::make_unique<Table>(std::vector<ColumnDef>{{"Key", DSE_TYPE_INT32, DSE_COLUMN_REQUIRED},
                                                            {"Other", DSE_TYPE_INT32, 0}});
    const Cell rows[][2] = {{{0, false}, {7, false}}, {{-5, false}, {0, true}}, {{2147483647, false}, {-1, false}}};
    for (auto& r : rows) t->load_row(r);
    t->finish_load();
    return t;
}

std::string Dump(const Table& t) {
    std::string out;
    for (auto& c : t.columns()) out += c.name + (c.flags & DSE_COLUMN_REQUIRED ? "!" : "") + " ";
    out += "|";
    for (std::uint32_t r = 0; r < t.row_count(); ++r)
        for (std::uint32_t c = 0; c < t.columns().size(); ++c) {
            const Cell x = t.get(r, c);
            out += " " + (x.null ? std::string("null") : std::to_string(x.value));
        }
    return out;
}

dse_status Decode(const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<Table> out;
    const dse_status s = decode_packet(bytes.data(), bytes.size(), out);
    EXPECT_EQ(s == DSE_OK, out != nullptr);
    return s;
}

TEST(Packet, RoundTripKeepsColumnsFlagsNullsAndVisibleRowsOnly) {
    auto t = Sample();
    t->remove(0);  // a pending deletion is not part of the image
    const auto bytes = encode_packet(*t);
    std::unique_ptr<Table> back;
    ASSERT_EQ(decode_packet(bytes.data(), bytes.size(), back), DSE_OK);
    EXPECT_EQ(Dump(*back), "Key! Other | -5 null 2147483647 -1");
    EXPECT_EQ(back->change_count(), 0u);
    EXPECT_EQ(encode_packet(*back), bytes);
}

// The packet of `t` written the plain way, a positioned read per cell, as
// the grammar at the top of Packet.cpp says.
std::vector<std::uint8_t> PlainEncode(const Table& t) {
    std::vector<std::uint8_t> out = {'D', 'S', 'P', 'K', 1};
    const std::size_t ncols = t.columns().size();
    out.push_back(static_cast<std::uint8_t>(ncols));
    out.push_back(static_cast<std::uint8_t>(ncols >> 8));
    for (const auto& c : t.columns()) {
        out.push_back(static_cast<std::uint8_t>(c.name.size()));
        out.insert(out.end(), c.name.begin(), c.name.end());
        out.push_back(static_cast<std::uint8_t>(c.type));
        out.push_back(static_cast<std::uint8_t>(c.flags));
    }
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(t.row_count());
    for (std::uint32_t r = 0; r < t.row_count(); ++r) {
        const std::size_t map = out.size();
        out.resize(out.size() + (ncols + 7) / 8, 0);
        for (std::uint32_t c = 0; c < ncols; ++c) {
            const Cell x = t.get(r, c);
            if (x.null) out[map + c / 8] = static_cast<std::uint8_t>(out[map + c / 8] | 1u << (c % 8));
            u32(x.null ? 0 : static_cast<std::uint32_t>(x.value));
        }
    }
    return out;
}

// Tables of many rows (past the pool's blocks and the encoder's batches),
// ten columns (a two-byte null map) with nulls (every seventh cell, or a
// single one, so that most stretches have none), as loaded, after rows
// were modified, inserted in the middle and deleted, and after rows were
// appended (still read in pool order): the packet is the
// plain encoder's byte for byte, and decodes to the same rows.
TEST(Packet, LargeTablesEncodeAsThePlainWayAndRoundTrip) {
    // One nullable column (the five-byte rows), and ten with the first required.
    for (const std::uint32_t ncols : {1u, 10u}) {
        std::vector<ColumnDef> cols;
        for (std::uint32_t c = 0; c < ncols; ++c)
            cols.push_back(ColumnDef{"C" + std::to_string(c), DSE_TYPE_INT32, c == 0 && ncols > 1 ? DSE_COLUMN_REQUIRED : 0u});
        for (const std::uint32_t rows : {1u, 63u, 64u, 1025u, 4097u, 20000u})
            for (const bool sparse : {false, true})
                // 0: as loaded; 1: modified, inserted in the middle and deleted; 2: appended to.
                for (int edited = 0; edited < 3; ++edited) {
                    Table t(cols);
                    std::vector<Cell> row(10);
                    for (std::uint32_t r = 0; r < rows; ++r) {
                        for (std::uint32_t c = 0; c < ncols; ++c)
                            row[c] = ((c > 0 || ncols == 1) && (sparse ? r == rows / 2 : (r + c) % 7 == 3))
                                         ? Cell{}
                                         : Cell{static_cast<std::int32_t>(r * 31 + c) - 500, false};
                        t.load_row(row.data());
                    }
                    t.finish_load();
                    if (edited == 2)
                        for (std::uint32_t r = 0; r < 70; ++r) {
                            row[0] = Cell{static_cast<std::int32_t>(r), false};
                            t.insert(t.row_count(), row.data());
                        }
                    if (edited == 1) {
                        for (std::uint32_t r = 0; r < t.row_count(); r += 3) {
                            row[0] = Cell{-static_cast<std::int32_t>(r), false};
                            row[ncols / 2] = r % 2 ? Cell{} : Cell{77, false};
                            t.modify(r, row.data());
                        }
                        for (std::uint32_t r = 1; r < t.row_count(); r += 1000) t.insert(r, row.data());
                        for (std::uint32_t r = 2; r < t.row_count(); r += 777) t.remove(r);
                    }
                    SCOPED_TRACE(std::to_string(ncols) + " columns, rows " + std::to_string(rows) +
                                 (sparse ? ", one null" : "") +
                                 (edited == 1   ? ", edited"
                                  : edited == 2 ? ", appended to"
                                                : ""));
                    const std::vector<std::uint8_t> bytes = encode_packet(t);
                    EXPECT_EQ(bytes, PlainEncode(t));
                    std::unique_ptr<Table> back;
                    ASSERT_EQ(decode_packet(bytes.data(), bytes.size(), back), DSE_OK);
                    EXPECT_EQ(Dump(*back), Dump(t));
                    // A null with a value, and a reserved map bit, are refused in
                    // any row: each place among eight rows, the middle and the last.
                    if (ncols == 1 && sparse && t.row_count() > 0) {
                        const std::size_t n = t.row_count(), first = bytes.size() - 5 * n;
                        for (const std::size_t r :
                             {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4},
                              std::size_t{5}, std::size_t{6}, std::size_t{7}, n / 2 + 1, n - 1}) {
                            if (r >= n) continue;
                            SCOPED_TRACE(r);
                            std::vector<std::uint8_t> bad = bytes;
                            bad[first + 5 * r] = 1;
                            bad[first + 5 * r + 1] = 1;
                            EXPECT_EQ(Decode(bad), DSE_PACKET_VALUE);
                            bad = bytes;
                            bad[first + 5 * r] = 2;
                            EXPECT_EQ(Decode(bad), DSE_PACKET_VALUE);
                        }
                    }
                }
    }
}

TEST(Packet, EmptyTableKeepsItsStructure) {
    Table t({ColumnDef{"Key", DSE_TYPE_INT32, DSE_COLUMN_REQUIRED}});
    t.finish_load();
    const auto bytes = encode_packet(t);
    std::unique_ptr<Table> back;
    ASSERT_EQ(decode_packet(bytes.data(), bytes.size(), back), DSE_OK);
    EXPECT_EQ(Dump(*back), "Key! |");
}

TEST(Packet, EveryCutIsRejected) {
    const auto bytes = encode_packet(*Sample());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        const dse_status s = Decode(cut);
        EXPECT_TRUE(s == DSE_PACKET_TRUNCATED || (n == 0 && s == DSE_PACKET_MAGIC)) << "cut at " << n << ": " << s;
    }
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(Decode(longer), DSE_PACKET_TRAILING);
}

TEST(Packet, BrokenHeadersAndRowsAreRejected) {
    const auto good = encode_packet(*Sample());
    // Offsets in the sample: magic 0-3, version 4, ncols 5-6, "Key" column
    // 7-12 (len, name, type, flags), "Other" 13-20, nrows 21-24, rows from 25
    // (map byte, then two values).
    struct Case {
        const char* what;
        void (*mutate)(std::vector<std::uint8_t>&);
        dse_status expected;
    };
    const Case cases[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }, DSE_PACKET_MAGIC},
        {"version", [](auto& b) { b[4] = 2; }, DSE_PACKET_VERSION},
        {"no columns", [](auto& b) { b[5] = 0; b[6] = 0; }, DSE_PACKET_COLUMN},
        {"too many columns", [](auto& b) { b[5] = 0x01; b[6] = 0x04; }, DSE_PACKET_COLUMN},
        {"empty name", [](auto& b) { b[7] = 0; }, DSE_PACKET_TRUNCATED},
        {"unknown type", [](auto& b) { b[11] = 9; }, DSE_PACKET_COLUMN},
        {"unknown flag", [](auto& b) { b[12] = 2; }, DSE_PACKET_COLUMN},
        {"duplicate name", [](auto& b) { b.erase(b.begin() + 14, b.begin() + 16); b[13] = 3; std::memcpy(&b[14], "KEY", 3); }, DSE_PACKET_COLUMN},
        {"NUL in a name", [](auto& b) { b[9] = 0; }, DSE_PACKET_COLUMN},
        {"forged huge row count", [](auto& b) { b[21] = 0xFF; b[22] = 0xFF; b[23] = 0xFF; b[24] = 0x7F; }, DSE_TOO_LARGE},
        {"one row too many", [](auto& b) { b[21] = 4; }, DSE_PACKET_TRUNCATED},
        {"one row too few", [](auto& b) { b[21] = 2; }, DSE_PACKET_TRAILING},
        {"null in a required column", [](auto& b) { b[25] |= 1; b[26] = b[27] = b[28] = b[29] = 0; }, DSE_PACKET_VALUE},
        {"reserved null-map bit", [](auto& b) { b[25] |= 0x80; }, DSE_PACKET_VALUE},
        {"value under a null", [](auto& b) { b[39] = 1; }, DSE_PACKET_VALUE},  // row 1: map 34, Key 35-38, Other 39-42
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.mutate(bytes);
        EXPECT_EQ(Decode(bytes), c.expected);
    }
}

}  // namespace
}  // namespace dse
