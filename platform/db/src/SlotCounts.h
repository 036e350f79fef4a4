// Internal to the db layer: which numbered slots hold a row, and how many
// rows the slots before a slot hold, which is that row's position. The
// provider's index numbers its source's rows so (SourceIndex.h): the rows
// there when it is built, then the rows appended, in order; a deletion
// empties a slot and moves every later row up by one. A Fenwick tree of the
// counts: Remove and Before cost O(log slots), Before O(1) while nothing has
// been removed (every slot before a filled one is filled then).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace db_p {

class SlotCounts {
public:
    // Slots 0 .. filled-1 hold a row each, filled .. capacity-1 none yet.
    // REQUIRES: filled <= capacity.
    void Reset(std::size_t filled, std::size_t capacity) {
        tree_.assign(capacity + 1, 0);
        // The counts of one per filled slot, summed into the tree in one pass.
        for (std::size_t i = 1; i < tree_.size(); ++i) {
            if (i <= filled) tree_[i] += 1;
            const std::size_t parent = i + (i & (~i + 1));
            if (parent < tree_.size()) tree_[parent] += tree_[i];
        }
        next_ = static_cast<std::uint32_t>(filled);
        removed_ = 0;
    }
    // Fills the first slot never filled since the Reset and sets `slot` to
    // it; false, and nothing changes, when every slot has been filled.
    bool Append(std::uint32_t& slot) {
        if (next_ + 1 >= tree_.size()) return false;
        slot = next_++;
        Add(slot, 1);
        return true;
    }
    // Empties a slot. REQUIRES: it holds a row.
    void Remove(std::uint32_t slot) {
        Add(slot, -1);
        ++removed_;
    }
    // The rows in the slots before `slot`: the position of its row.
    int Before(std::uint32_t slot) const {
        if (removed_ == 0) return static_cast<int>(slot);
        int sum = 0;
        for (std::size_t i = slot; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }

private:
    void Add(std::uint32_t slot, int delta) {
        for (std::size_t i = slot + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
    }

    std::vector<int> tree_;   // Fenwick tree of rows per slot, 1-based
    std::uint32_t next_ = 0;  // the first slot never filled
    int removed_ = 0;         // Removes since the Reset
};

}  // namespace db_p
