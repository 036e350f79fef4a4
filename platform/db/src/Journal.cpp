// TJournal's lists, and the replay that follows rows through positions; see Journal.h.
#include "Journal.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace db_journal {

void TStepList::Grow() {
    // By a quarter: the room a list holds stays within 1.25 times its steps
    // (15 bytes a step), and the copies its growth makes come to at most
    // five a step on average (1 + 4/5 + (4/5)^2 + ...); the earliest steps
    // are copied at every growth.
    steps_.reserve(steps_.size() < 16 ? 16 : steps_.size() + steps_.size() / 4);
    if (columns_ > 1) {
        moreValues_.reserve(steps_.capacity() * (columns_ - 1));
        moreNulls_.reserve(steps_.capacity() * (columns_ - 1));
    }
}

void TStepList::PushMore(const std::int32_t* values, const std::uint8_t* nulls) {
    const std::size_t n = columns_ - 1;
    if (values) {
        moreValues_.insert(moreValues_.end(), values + 1, values + 1 + n);
        moreNulls_.insert(moreNulls_.end(), nulls + 1, nulls + 1 + n);
    } else {
        moreValues_.resize(moreValues_.size() + n);
        moreNulls_.resize(moreNulls_.size() + n);
    }
}

void TStepList::Record(std::size_t i, std::int32_t* values, std::uint8_t* nulls) const {
    values[0] = steps_[i].value();
    nulls[0] = steps_[i].null();
    const std::size_t n = columns_ > 0 ? columns_ - 1 : 0;
    for (std::size_t c = 0; c < n; ++c) {
        values[c + 1] = moreValues_[i * n + c];
        nulls[c + 1] = moreNulls_[i * n + c];
    }
}

void TStepList::KeepOnly(const std::vector<bool>& keep) {
    const std::size_t n = columns_ > 0 ? columns_ - 1 : 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < Size(); ++i) {
        if (!keep[i]) continue;
        steps_[out] = steps_[i];
        for (std::size_t c = 0; c < n; ++c) {
            moreValues_[out * n + c] = moreValues_[i * n + c];
            moreNulls_[out * n + c] = moreNulls_[i * n + c];
        }
        ++out;
    }
    steps_.resize(out);
    moreValues_.resize(out * n);
    moreNulls_.resize(out * n);
}

void TStepList::DropAt(const std::vector<std::uint32_t>& at) noexcept {
    if (at.empty()) return;
    const std::size_t n = columns_ > 0 ? columns_ - 1 : 0;
    // Each run of kept steps between two dropped ones moves down at once.
    std::size_t out = at[0];
    for (std::size_t k = 0; k < at.size(); ++k) {
        const std::size_t from = at[k] + 1;
        const std::size_t to = k + 1 < at.size() ? at[k + 1] : steps_.size();
        if (from < to && out != from) {
            std::copy(steps_.begin() + static_cast<std::ptrdiff_t>(from),
                      steps_.begin() + static_cast<std::ptrdiff_t>(to),
                      steps_.begin() + static_cast<std::ptrdiff_t>(out));
            if (n > 0) {
                std::copy(moreValues_.begin() + static_cast<std::ptrdiff_t>(from * n),
                          moreValues_.begin() + static_cast<std::ptrdiff_t>(to * n),
                          moreValues_.begin() + static_cast<std::ptrdiff_t>(out * n));
                std::copy(moreNulls_.begin() + static_cast<std::ptrdiff_t>(from * n),
                          moreNulls_.begin() + static_cast<std::ptrdiff_t>(to * n),
                          moreNulls_.begin() + static_cast<std::ptrdiff_t>(out * n));
            }
        }
        out += to > from ? to - from : 0;
    }
    steps_.resize(out);
    moreValues_.resize(out * n);
    moreNulls_.resize(out * n);
}

namespace {

// The table as the steps see it: runs of rows no step touched, and the rows
// the steps touched (visible or hidden), in table order. The rows before the
// first step are an endless run: the steps never reach past the table.
// Kept in blocks of a few hundred items, each with its count of visible
// rows, so that finding a position or a row costs O(blocks + block size),
// about O(sqrt(steps)), not a walk of every item.
struct TReplay {
    struct Item {
        std::uint64_t count;  // rows in a run; 1 for a touched row
        std::int64_t row;     // -1 for a run
        bool visible;
    };
    struct Block {
        std::vector<Item> items;
        std::uint64_t visible = 0;  // rows its visible items hold
        std::size_t index = 0;      // its place among the blocks
    };
    std::vector<std::unique_ptr<Block>> blocks;
    std::vector<Block*> blockOf;  // by row: the block that holds it
    std::uint32_t rows = 0;
    std::size_t cap = 256;  // items a block holds before it splits

    explicit TReplay(std::size_t steps) {
        while (cap * cap < steps) cap *= 2;
        auto b = std::make_unique<Block>();
        const std::uint64_t endless = std::numeric_limits<std::uint64_t>::max() / 4;
        b->items.push_back(Item{endless, -1, true});
        b->visible = endless;
        blocks.push_back(std::move(b));
    }

    // The block and item holding the pos-th visible row, and how far into it.
    Block* Find(std::uint64_t pos, std::size_t& item, std::uint64_t& offset) const {
        std::uint64_t seen = 0;
        std::size_t bi = 0;
        while (seen + blocks[bi]->visible <= pos) seen += blocks[bi++]->visible;
        Block* b = blocks[bi].get();
        for (std::size_t i = 0;; ++i) {
            const Item& it = b->items[i];
            if (!it.visible) continue;
            if (pos < seen + it.count) {
                item = i;
                offset = pos - seen;
                return b;
            }
            seen += it.count;
        }
    }
    std::uint32_t NewRow(Block* b) {
        blockOf.push_back(b);
        return rows++;
    }
    // A block grown past its room splits in two.
    void Balance(Block* b) {
        if (b->items.size() <= 2 * cap) return;
        auto right = std::make_unique<Block>();
        right->items.assign(b->items.begin() + static_cast<std::ptrdiff_t>(cap), b->items.end());
        b->items.resize(cap);
        b->visible = 0;
        for (const Item& it : b->items)
            if (it.visible) b->visible += it.count;
        for (const Item& it : right->items) {
            if (it.visible) right->visible += it.count;
            if (it.row >= 0) blockOf[static_cast<std::size_t>(it.row)] = right.get();
        }
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b->index) + 1, std::move(right));
        for (std::size_t i = b->index + 1; i < blocks.size(); ++i) blocks[i]->index = i;
    }
    // The touched row at the pos-th visible place, made one if it was in a run.
    std::uint32_t Touch(std::uint64_t pos) {
        std::size_t i = 0;
        std::uint64_t off = 0;
        Block* b = Find(pos, i, off);
        if (b->items[i].row >= 0) return static_cast<std::uint32_t>(b->items[i].row);
        const Item run = b->items[i];
        Item parts[3];
        std::size_t n = 0;
        if (off > 0) parts[n++] = Item{off, -1, true};
        const std::uint32_t row = NewRow(b);
        parts[n++] = Item{1, row, true};
        if (run.count - off - 1 > 0) parts[n++] = Item{run.count - off - 1, -1, true};
        b->items[i] = parts[0];
        b->items.insert(b->items.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts + 1, parts + n);
        Balance(b);
        return row;
    }
    // A new row before the pos-th visible one, after any hidden rows before that.
    std::uint32_t Insert(std::uint64_t pos) {
        std::size_t i = 0;
        std::uint64_t off = 0;
        Block* b = Find(pos, i, off);
        if (off > 0) {
            const std::uint64_t rest = b->items[i].count - off;
            b->items[i].count = off;
            b->items.insert(b->items.begin() + static_cast<std::ptrdiff_t>(i) + 1, Item{rest, -1, true});
            ++i;
        }
        const std::uint32_t row = NewRow(b);
        b->items.insert(b->items.begin() + static_cast<std::ptrdiff_t>(i), Item{1, row, true});
        b->visible += 1;
        Balance(b);
        return row;
    }
    Item& ItemOf(std::uint32_t row, Block*& b) {
        b = blockOf[row];
        for (Item& it : b->items)
            if (it.row == row) return it;
        return b->items.front();  // unreachable: a row's block holds it
    }
    void SetVisible(std::uint32_t row, bool visible) {
        Block* b = nullptr;
        Item& it = ItemOf(row, b);
        if (it.visible == visible) return;
        it.visible = visible;
        if (visible) b->visible += 1;
        else b->visible -= 1;
    }
    // Visible rows before the row (where it shows, or would show again).
    std::uint32_t VisibleBefore(std::uint32_t row) const {
        const Block* b = blockOf[row];
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < b->index; ++i) seen += blocks[i]->visible;
        for (const Item& it : b->items) {
            if (it.row == row) break;
            if (it.visible) seen += it.count;
        }
        return static_cast<std::uint32_t>(seen);
    }
    bool Visible(std::uint32_t row) {
        Block* b = nullptr;
        return ItemOf(row, b).visible;
    }

    // Plays every step; rowOf[i] is step i's row.
    void Play(const TStepList& steps, std::vector<std::uint32_t>& rowOf) {
        rowOf.resize(steps.Size());
        for (std::size_t s = 0; s < steps.Size(); ++s) {
            const TStep step = steps.At(s);
            switch (step.Kind) {
                case TStepKind::Edit: rowOf[s] = Touch(step.Pos); break;
                case TStepKind::Insert: rowOf[s] = Insert(step.Pos); break;
                case TStepKind::Delete:
                    rowOf[s] = Touch(step.Pos);
                    SetVisible(rowOf[s], false);
                    break;
            }
        }
    }
};

}  // namespace

namespace {
// Whether every step is an edit: then no step moves a row, and a position
// names one row all along.
bool EditsOnly(const TStepList& steps) {
    for (std::size_t s = 0; s < steps.Size(); ++s)
        if (steps.At(s).Kind != TStepKind::Edit) return false;
    return true;
}
}  // namespace

TRowFate TraceRows(const TStepList& steps) {
    TRowFate fate;
    if (EditsOnly(steps)) {
        // Rows numbered as the replay numbers them: in the order they first show up.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> byPos(steps.Size());  // position, step
        for (std::size_t s = 0; s < steps.Size(); ++s) byPos[s] = {steps.At(s).Pos, static_cast<std::uint32_t>(s)};
        std::sort(byPos.begin(), byPos.end());
        std::vector<std::uint32_t> firstStep(steps.Size());
        for (std::size_t i = 0; i < byPos.size(); ++i)
            firstStep[byPos[i].second] =
                i > 0 && byPos[i - 1].first == byPos[i].first ? firstStep[byPos[i - 1].second] : byPos[i].second;
        fate.Row.resize(steps.Size());
        std::vector<std::uint32_t> rowOfFirst(steps.Size());
        std::uint32_t rows = 0;
        for (std::size_t s = 0; s < steps.Size(); ++s) {
            if (firstStep[s] == s) {
                rowOfFirst[s] = rows++;
                fate.Visible.push_back(true);
                fate.PosNow.push_back(steps.At(s).Pos);
            }
            fate.Row[s] = rowOfFirst[firstStep[s]];
        }
        return fate;
    }
    TReplay replay(steps.Size());
    replay.Play(steps, fate.Row);
    fate.Visible.assign(replay.rows, false);
    fate.PosNow.assign(replay.rows, 0);
    // One pass over the blocks gives every row's place.
    std::uint64_t seen = 0;
    for (const auto& b : replay.blocks)
        for (const TReplay::Item& it : b->items) {
            if (it.row >= 0) {
                fate.Visible[static_cast<std::size_t>(it.row)] = it.visible;
                fate.PosNow[static_cast<std::size_t>(it.row)] = static_cast<std::uint32_t>(seen);
            }
            if (it.visible) seen += it.count;
        }
    return fate;
}

void Rebase(TStepList& steps, const TRowFate& fate, const std::vector<bool>& keepRow) {
    if (EditsOnly(steps)) {  // no row moves: the kept steps keep their positions
        std::vector<bool> keep(steps.Size());
        for (std::size_t s = 0; s < steps.Size(); ++s) keep[s] = keepRow[fate.Row[s]];
        steps.KeepOnly(keep);
        return;
    }
    TReplay replay(steps.Size());
    std::vector<std::uint32_t> rowOf;
    replay.Play(steps, rowOf);  // the table as it is now, every step's change in effect
    std::vector<bool> keep(steps.Size());
    // Newest first: a kept step's row is where it is once the kept steps
    // after it are taken back; the dropped steps' changes stay.
    for (std::size_t s = steps.Size(); s-- > 0;) {
        const std::uint32_t row = rowOf[s];
        keep[s] = keepRow[fate.Row[s]];
        if (!keep[s]) continue;
        steps.SetPos(s, replay.VisibleBefore(row));
        switch (steps.At(s).Kind) {
            case TStepKind::Edit: break;
            case TStepKind::Insert: replay.SetVisible(row, false); break;
            case TStepKind::Delete: replay.SetVisible(row, true); break;
        }
    }
    steps.KeepOnly(keep);
}

}  // namespace db_journal
