// Internal to the engine, not part of its API (dsengine/dsengine.h is all of that).
// RowMarks: a caller's number kept on a few rows of a table, by pool row id
// (the client dataset keeps there what the last apply made of each change
// it did not accept).
//
// One array of (row, mark) pairs sorted by row: 8 bytes a marked row and
// nothing for the others; a lookup is a binary search. The array is built
// whole by assign and only thinned afterwards: an erased mark stays in place
// as 0 until the last live one goes, then the array is freed, so a table
// whose marks are all gone pays nothing again on its edits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dse {

class RowMarks {
public:
    struct Item {
        std::uint32_t row;
        std::uint32_t mark;  // 0: none
    };
    static constexpr std::uint32_t kDrop = 0xFFFFFFFFu;  // from a remap: the row is gone

    bool empty() const { return live_ == 0; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(live_); }  // rows with a mark

    // Replaces every mark. `items` need not be sorted; marks of 0 are
    // dropped, and a row given twice keeps its last mark.
    void assign(std::vector<Item> items) {
        const auto byRow = [](const Item& a, const Item& b) { return a.row < b.row; };
        // Rows changed in the order they stand come sorted already: the usual case costs one pass.
        if (!std::is_sorted(items.begin(), items.end(), byRow)) std::stable_sort(items.begin(), items.end(), byRow);
        std::size_t out = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i + 1 < items.size() && items[i + 1].row == items[i].row) continue;  // a later one wins
            if (items[i].mark != 0) items[out++] = items[i];
        }
        items.resize(out);
        items.shrink_to_fit();
        items_ = std::move(items);
        live_ = out;
    }

    std::uint32_t get(std::uint32_t row) const {
        if (live_ == 0) return 0;
        const std::size_t i = index_of(row);
        return i != kNone ? items_[i].mark : 0;
    }

    void erase(std::uint32_t row) {
        if (live_ == 0) return;
        const std::size_t i = index_of(row);
        if (i == kNone || items_[i].mark == 0) return;
        items_[i].mark = 0;
        if (--live_ == 0) clear();
    }

    void clear() {
        std::vector<Item>().swap(items_);
        live_ = 0;
    }

    // The same marks with every row given its new id: new_id(row) is the
    // id or kDrop. Leaves this one as it is.
    template <class F>
    RowMarks remapped(F new_id) const {
        RowMarks out;
        if (live_ == 0) return out;
        std::vector<Item> items;
        items.reserve(live_);
        for (const Item& i : items_) {
            if (i.mark == 0) continue;
            const std::uint32_t to = new_id(i.row);
            if (to != kDrop) items.push_back(Item{to, i.mark});
        }
        out.assign(std::move(items));
        return out;
    }

    std::size_t bytes_reserved() const { return items_.capacity() * sizeof(Item); }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t index_of(std::uint32_t row) const {
        const auto it = std::lower_bound(items_.begin(), items_.end(), row,
                                         [](const Item& i, std::uint32_t r) { return i.row < r; });
        return it != items_.end() && it->row == row ? static_cast<std::size_t>(it - items_.begin()) : kNone;
    }

    std::vector<Item> items_;  // sorted by row, one per row
    std::size_t live_ = 0;     // items whose mark is not 0
};

}  // namespace dse
