// Internal to the db layer: a multimap from 64-bit hashes to 32-bit slots,
// the provider's index of its source's rows by their values
// (SourceIndex.h). Open addressing with linear probing in one array, so a
// million entries cost one allocation; an erased entry stays as a mark
// until the next Reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Prefetch.h"

namespace db_p {

class HashIndex {
public:
    // Empties the index and sizes it for `inserts` Inserts until the next
    // Reset (erased entries count: their marks stay). REQUIRES: no more
    // Inserts than that before the next Reset.
    void Reset(std::size_t inserts) {
        std::size_t cap = 16;
        while (cap < inserts + inserts / 3 + 1) cap *= 2;  // at most three quarters full
        cells_.assign(cap, Cell{});
        mask_ = cap - 1;
    }
    // Adds (hash, slot); a pair may be added more than once. REQUIRES: slot
    // below 0xFFFFFFFE (rows stay below the engine's row limit).
    void Insert(std::uint64_t hash, std::uint32_t slot) {
        std::size_t i = Home(hash);
        while (cells_[i].slot != kEmpty && cells_[i].slot != kErased) i = (i + 1) & mask_;
        cells_[i] = Cell{Tag(hash), slot};
    }
    // Removes one (hash, slot) pair; nothing when there is none.
    void Erase(std::uint64_t hash, std::uint32_t slot) {
        for (std::size_t i = Home(hash); cells_[i].slot != kEmpty; i = (i + 1) & mask_)
            if (cells_[i].slot == slot && cells_[i].tag == Tag(hash)) {
                cells_[i].slot = kErased;
                return;
            }
    }
    // Asks for the memory a probe of `hash` reads first.
    void Prefetch(std::uint64_t hash) const { db_p::Prefetch(&cells_[Home(hash)]); }
    // True when ForEach(hash) would call its function at least once.
    bool Contains(std::uint64_t hash) const {
        bool found = false;
        ForEach(hash, [&](std::uint32_t) { found = true; });
        return found;
    }
    // Calls f(slot) once for every pair (hash, slot) there is, and perhaps
    // for pairs of other hashes whose top 32 bits are the same (the tag):
    // the caller checks what a slot holds anyway, and a cell keeps 8 bytes.
    template <class F>
    void ForEach(std::uint64_t hash, F&& f) const {
        for (std::size_t i = Home(hash); cells_[i].slot != kEmpty; i = (i + 1) & mask_)
            if (cells_[i].slot != kErased && cells_[i].tag == Tag(hash)) f(cells_[i].slot);
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::uint32_t kErased = 0xFFFFFFFEu;
    struct Cell {
        std::uint32_t tag = 0;
        std::uint32_t slot = kEmpty;
    };
    static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
    std::size_t Home(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash * 0x9e3779b97f4a7c15ull >> 20) & mask_;
    }

    std::vector<Cell> cells_;
    std::size_t mask_ = 0;
};

}  // namespace db_p
