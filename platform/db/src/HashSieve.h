// Internal to the db layer: a set of 64-bit hashes that may answer
// "perhaps" for one it does not hold (about one in eight), in one bit per
// hash of a table eight times as large. The provider's index asks it before
// a HashIndex whose probes, one per row of a large source, would each miss
// the cache (SourceIndex.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Prefetch.h"

namespace db_p {

class HashSieve {
public:
    // Empties the sieve and sizes it for `inserts` hashes: with as many, a
    // hash never inserted reads "perhaps" about one time in eight.
    void Reset(std::size_t inserts) {
        std::size_t bits = 64;
        while (bits < 8 * inserts) bits *= 2;
        words_.assign(bits / 64, 0);
        mask_ = bits - 1;
    }
    void Insert(std::uint64_t hash) {
        const std::size_t b = Bit(hash);
        words_[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    // Asks for the memory MayContain(hash) reads.
    void Prefetch(std::uint64_t hash) const { db_p::Prefetch(&words_[Bit(hash) >> 6]); }
    // True for every hash inserted since the last Reset; false means never inserted.
    bool MayContain(std::uint64_t hash) const {
        const std::size_t b = Bit(hash);
        return (words_[b >> 6] >> (b & 63)) & 1;
    }

private:
    // Bits of the hash that neither a HashIndex's home nor its tag is made of alone.
    std::size_t Bit(std::uint64_t hash) const {
        return static_cast<std::size_t>((hash ^ (hash >> 29)) * 0xbf58476d1ce4e5b9ull >> 17) & mask_;
    }
    std::vector<std::uint64_t> words_;
    std::size_t mask_ = 0;
};

}  // namespace db_p
