// TJournal's lists, and the replay that follows rows through positions; see Journal.h.
#include "Journal.h"

#include <cstdint>
#include <limits>

namespace db_journal {

void TStepList::Grow() {
    steps_.reserve(steps_.size() < 16 ? 16 : steps_.size() * 2);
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
    values[0] = steps_[i].value;
    nulls[0] = steps_[i].null;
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

namespace {

// The table as the steps see it: runs of rows no step touched, and the rows
// the steps touched (visible or hidden), in table order. The rows before the
// first step are an endless run: the steps never reach past the table.
struct TReplay {
    struct Item {
        std::uint64_t count;  // rows in a run; 1 for a touched row
        std::int64_t row;     // -1 for a run
        bool visible;
    };
    std::vector<Item> items{Item{std::numeric_limits<std::uint64_t>::max() / 2, -1, true}};
    std::uint32_t rows = 0;

    // The index of the item holding the pos-th visible row, and how far into it.
    std::size_t Find(std::uint64_t pos, std::uint64_t& offset) const {
        std::uint64_t seen = 0;
        for (std::size_t i = 0;; ++i) {
            const Item& it = items[i];
            if (!it.visible) continue;
            if (pos < seen + it.count) {
                offset = pos - seen;
                return i;
            }
            seen += it.count;
        }
    }
    // The touched row at the pos-th visible place, made one if it was in a run.
    std::size_t Touch(std::uint64_t pos) {
        std::uint64_t off = 0;
        std::size_t i = Find(pos, off);
        if (items[i].row >= 0) return i;
        const Item run = items[i];
        std::vector<Item> parts;
        if (off > 0) parts.push_back(Item{off, -1, true});
        parts.push_back(Item{1, rows++, true});
        if (run.count - off - 1 > 0) parts.push_back(Item{run.count - off - 1, -1, true});
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), parts.begin(), parts.end());
        return i + (off > 0 ? 1 : 0);
    }
    // A new row before the pos-th visible one, after any hidden rows before that.
    std::size_t Insert(std::uint64_t pos) {
        std::uint64_t off = 0;
        std::size_t i = Find(pos, off);
        if (off > 0) {
            const std::uint64_t rest = items[i].count - off;
            items[i].count = off;
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, Item{rest, -1, true});
            ++i;
        }
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), Item{1, rows++, true});
        return i;
    }
    std::size_t IndexOf(std::uint32_t row) const {
        for (std::size_t i = 0;; ++i)
            if (items[i].row == row) return i;
    }
    std::uint32_t VisibleBefore(std::size_t index) const {
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < index; ++i)
            if (items[i].visible) seen += items[i].count;
        return static_cast<std::uint32_t>(seen);
    }

    // Plays every step; rowOf[i] is step i's row.
    void Play(const TStepList& steps, std::vector<std::uint32_t>& rowOf) {
        rowOf.resize(steps.Size());
        for (std::size_t s = 0; s < steps.Size(); ++s) {
            const TStep step = steps.At(s);
            std::size_t i = 0;
            switch (step.Kind) {
                case TStepKind::Edit: i = Touch(step.Pos); break;
                case TStepKind::Insert: i = Insert(step.Pos); break;
                case TStepKind::Delete:
                    i = Touch(step.Pos);
                    items[i].visible = false;
                    break;
            }
            rowOf[s] = static_cast<std::uint32_t>(items[i].row);
        }
    }
};

}  // namespace

TRowFate TraceRows(const TStepList& steps) {
    TReplay replay;
    TRowFate fate;
    replay.Play(steps, fate.Row);
    fate.Visible.assign(replay.rows, false);
    fate.PosNow.assign(replay.rows, 0);
    std::uint64_t seen = 0;
    for (const TReplay::Item& it : replay.items) {
        if (it.row >= 0) {
            fate.Visible[static_cast<std::size_t>(it.row)] = it.visible;
            fate.PosNow[static_cast<std::size_t>(it.row)] = static_cast<std::uint32_t>(seen);
        }
        if (it.visible) seen += it.count;
    }
    return fate;
}

void Rebase(TStepList& steps, const TRowFate& fate, const std::vector<bool>& keepRow) {
    TReplay replay;
    std::vector<std::uint32_t> rowOf;
    replay.Play(steps, rowOf);  // the table as it is now, every step's change in effect
    std::vector<bool> keep(steps.Size());
    // Newest first: a kept step's row is where it is once the kept steps
    // after it are taken back; the dropped steps' changes stay.
    for (std::size_t s = steps.Size(); s-- > 0;) {
        const std::uint32_t row = fate.Row[s];
        keep[s] = keepRow[row];
        if (!keep[s]) continue;
        const std::size_t i = replay.IndexOf(row);
        steps.SetPos(s, replay.VisibleBefore(i));
        switch (steps.At(s).Kind) {
            case TStepKind::Edit: break;
            case TStepKind::Insert: replay.items[i].visible = false; break;
            case TStepKind::Delete: replay.items[i].visible = true; break;
        }
    }
    steps.KeepOnly(keep);
}

}  // namespace db_journal
