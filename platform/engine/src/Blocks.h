// Internal to the engine, not part of its API (dsengine/dsengine.h is all of that).
// Blocks: the memory of the engine's own fixed-size pieces (a column's full
// block, a row tree's leaf and inner node), kept when a table frees them for
// the next table to take.
//
// A working table that closes and is fetched again (a refresh, every apply
// of the program) would otherwise hand its blocks back to the allocator,
// which returns the top of the heap to the system, and the next fetch would
// fault every page in again, at a cost that grows with the rows (see
// bench/README.md). What is kept is bounded (kBound bytes in all), so memory
// held after the last table closes is at most that much; release() hands it
// all back. Safe to call from any thread.
#pragma once

#include <cstddef>

namespace dse::blocks {

// At most this many bytes of freed blocks are kept: enough for the blocks
// of a working table of ten million one-column rows with every row edited,
// so that its refetch takes them all from here and none from the
// allocator, which may have handed them back to the system and would fault
// them in afresh (sizes and page faults in bench/README.md).
// The price is what stays held after the last table closes: no more than
// the tables freed, and at most this.
constexpr std::size_t kBound = std::size_t{256} << 20;

// A block of `bytes`: one kept, or a new one. Throws std::bad_alloc.
void* take(std::size_t bytes);
// Keeps a block from take(bytes) for the next take, or frees it when the
// kept blocks would pass kBound.
void give(void* block, std::size_t bytes) noexcept;
// Frees every kept block.
void release() noexcept;
// Bytes of the blocks kept now.
std::size_t held() noexcept;

}  // namespace dse::blocks
