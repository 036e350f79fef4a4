// Internal to the engine, not part of its API (dsengine/dsengine.h is all of that).
// ChunkedVector: an append-only array stored in fixed blocks.
//
// Past the first block, growth never moves existing elements and never
// holds two copies of the data at once (a std::vector's reallocation briefly
// needs both), so the engine's peak memory stays close to what it keeps. The
// first block starts small and doubles up to the full block size, so a small
// table does not pay for a whole block per column (a bulk append sizes it for
// its elements at once). Full blocks come from
// and go back to the engine's kept blocks (Blocks.h), so a table fetched
// again after another closed reuses that one's memory. Index access is two
// loads. Elements must be trivially copyable; references to elements are
// valid only until the next push_back.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "Blocks.h"

namespace dse {

template <class T, unsigned kShift = 12>
class ChunkedVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr std::size_t kBlock = std::size_t{1} << kShift;
    static constexpr std::size_t kFirstBlock = kBlock < 64 ? kBlock : 64;  // elements of the first allocation

    ChunkedVector() = default;
    ChunkedVector(ChunkedVector&& other) noexcept { swap(other); }
    ChunkedVector& operator=(ChunkedVector&& other) noexcept {
        ChunkedVector(std::move(other)).swap(*this);
        return *this;
    }
    ChunkedVector(const ChunkedVector&) = delete;
    ChunkedVector& operator=(const ChunkedVector&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }

    // Throws std::bad_alloc when out of memory; the vector is then unchanged.
    void push_back(T value) {
        if (size_ == cap_) grow();
        (*this)[size_++] = value;
    }

    // push_back after reserve_one: REQUIRES size() below the room made.
    void push_reserved(T value) { (*this)[size_++] = value; }

    // Whether the next push_back needs no new block (so cannot fail).
    bool has_room() const { return size_ != cap_; }

    // Makes room for one more element, so the next push_back cannot fail.
    // Throws std::bad_alloc; the vector is then unchanged.
    void reserve_one() {
        if (size_ == cap_) grow();
    }

    // Appends `n` elements in contiguous stretches: fill(dst, k) writes k
    // elements at dst, which continue where the last call stopped. Throws
    // std::bad_alloc; the elements appended so far then stay.
    template <class Fill>
    void append_with(std::size_t n, Fill&& fill) {
        while (n > 0) {
            if (size_ == cap_) grow(size_ + n);
            const std::size_t in_block = kBlock - (size_ & (kBlock - 1));
            std::size_t k = cap_ - size_;
            if (k > in_block) k = in_block;
            if (k > n) k = n;
            fill(&(*this)[size_], k);
            size_ += k;
            n -= k;
        }
    }
    void append_fill(std::size_t n, T value) {
        append_with(n, [value](T* dst, std::size_t k) { std::fill(dst, dst + k, value); });
    }

    // The elements from `i` on that lie next to it in memory: up to the end
    // of its block or of the vector. REQUIRES: i < size().
    const T* stretch(std::size_t i, std::size_t& len) const {
        const std::size_t block_end = (i | (kBlock - 1)) + 1;
        len = (block_end < size_ ? block_end : size_) - i;
        return &(*this)[i];
    }

    // Copies the `n` elements from `from` on to `to` on, block piece by
    // block piece; the two ranges may overlap. REQUIRES: to <= from, from + n <= size().
    void move_down(std::size_t to, std::size_t from, std::size_t n) {
        while (n > 0) {
            const std::size_t k = std::min({n, kBlock - (to & (kBlock - 1)), kBlock - (from & (kBlock - 1))});
            std::memmove(&(*this)[to], &(*this)[from], k * sizeof(T));
            to += k;
            from += k;
            n -= k;
        }
    }

    // Drops elements from `n` on and frees the blocks that become unused.
    void truncate(std::size_t n) {
        if (n >= size_) return;
        size_ = n;
        blocks_.resize((n + kBlock - 1) >> kShift);
        if (blocks_.empty()) first_cap_ = 0;
        cap_ = capacity();
    }

    void clear() {
        blocks_.clear();
        blocks_.shrink_to_fit();
        size_ = 0;
        first_cap_ = 0;
        cap_ = 0;
    }

    std::size_t bytes_reserved() const { return capacity() * sizeof(T) + blocks_.capacity() * sizeof(Block); }

private:
    // A full block goes back to the kept blocks; the smaller first ones of a
    // small vector are freed.
    struct BlockFree {
        bool full = false;
        void operator()(T* p) const noexcept {
            if (full) blocks::give(p, kBlock * sizeof(T)); else ::operator delete(p);
        }
    };
    using Block = std::unique_ptr<T[], BlockFree>;
    // Throws std::bad_alloc. The elements are not initialised (trivially copyable).
    static Block new_block(std::size_t n) {
        if (n == kBlock) return Block(static_cast<T*>(blocks::take(kBlock * sizeof(T))), BlockFree{true});
        return Block(static_cast<T*>(::operator new(n * sizeof(T))), BlockFree{false});
    }

    void swap(ChunkedVector& other) noexcept {
        blocks_.swap(other.blocks_);
        std::swap(size_, other.size_);
        std::swap(first_cap_, other.first_cap_);
        std::swap(cap_, other.cap_);
    }
    std::size_t capacity() const { return blocks_.empty() ? 0 : first_cap_ + (blocks_.size() - 1) * kBlock; }

    // Throws std::bad_alloc, leaving the vector unchanged. Out of line, so
    // push_back stays small enough to inline. `want`: the elements about to
    // be there, so that a bulk append sizes the first block once instead of
    // doubling it (and copying) up to its size.
    [[gnu::noinline]] void grow(std::size_t want = 0) {
        const std::size_t fit = want < kBlock ? std::bit_ceil(want) : kBlock;
        if (blocks_.empty()) {
            const std::size_t cap = fit > kFirstBlock ? fit : kFirstBlock;
            blocks_.reserve(8);
            blocks_.push_back(new_block(cap));
            first_cap_ = cap;
        } else if (first_cap_ < kBlock) {
            // Only the first block exists while it is not full-sized.
            std::size_t cap = first_cap_ * 2 < kBlock ? first_cap_ * 2 : kBlock;
            if (fit > cap) cap = fit;
            Block bigger = new_block(cap);
            std::copy(blocks_[0].get(), blocks_[0].get() + size_, bigger.get());
            blocks_[0] = std::move(bigger);
            first_cap_ = cap;
        } else {
            if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() * 2);
            blocks_.push_back(new_block(kBlock));
        }
        cap_ = capacity();
    }

    std::vector<Block> blocks_;
    std::size_t size_ = 0;
    std::size_t first_cap_ = 0;  // elements the first block holds (kBlock once a second block exists)
    std::size_t cap_ = 0;        // capacity(), kept so push_back checks one number
};

}  // namespace dse
