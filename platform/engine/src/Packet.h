// Internal to the engine, not part of its API (dsengine/dsengine.h is all of that).
// Data packets: the engine's self-describing image of a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Table.h"
#include "dsengine/dsengine.h"

namespace dse {

// The columns and visible rows of `table`. Throws std::bad_alloc.
std::vector<std::uint8_t> encode_packet(const Table& table);
// The same, written to `out`, which holds packet_size(table) bytes.
std::size_t packet_size(const Table& table);
void encode_packet_into(const Table& table, std::uint8_t* out);

// Validates the whole packet, then builds a table with no pending changes.
// On a bad packet returns the reason and leaves `out` empty; throws only
// std::bad_alloc.
dse_status decode_packet(const std::uint8_t* bytes, std::size_t size, std::unique_ptr<Table>& out);

}  // namespace dse
