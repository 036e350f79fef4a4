// ChunkedVector: an append-only array stored in fixed blocks.
//
// Growth never moves existing elements and never holds two copies of the
// data at once (a std::vector's reallocation briefly needs both), so the
// engine's peak memory stays close to what it keeps. Index access is two
// loads. Elements must be trivially copyable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace dse {

template <class T, unsigned kShift = 12>
class ChunkedVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr std::size_t kBlock = std::size_t{1} << kShift;

    ChunkedVector() = default;
    ChunkedVector(ChunkedVector&&) noexcept = default;
    ChunkedVector& operator=(ChunkedVector&&) noexcept = default;
    ChunkedVector(const ChunkedVector&) = delete;
    ChunkedVector& operator=(const ChunkedVector&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }

    // Throws std::bad_alloc when out of memory; the vector is then unchanged.
    void push_back(T value) {
        if ((size_ & (kBlock - 1)) == 0 && (size_ >> kShift) == blocks_.size()) {
            if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.empty() ? 8 : blocks_.size() * 2);
            blocks_.emplace_back(new T[kBlock]);
        }
        (*this)[size_++] = value;
    }

    // Drops elements from `n` on and frees the blocks that become unused.
    void truncate(std::size_t n) {
        if (n >= size_) return;
        size_ = n;
        blocks_.resize((n + kBlock - 1) >> kShift);
    }

    void clear() {
        blocks_.clear();
        blocks_.shrink_to_fit();
        size_ = 0;
    }

    std::size_t bytes_reserved() const {
        return blocks_.size() * kBlock * sizeof(T) + blocks_.capacity() * sizeof(std::unique_ptr<T[]>);
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace dse
