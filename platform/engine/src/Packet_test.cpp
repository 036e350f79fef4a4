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
