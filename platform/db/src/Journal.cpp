// TJournal's lists, and the replay that follows rows through positions; see Journal.h.
#include "Journal.h"

#include <algorithm>
#include <cstdint>
#include <limits>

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
// Kept as a tree in table order with random priorities (a treap), each node
// holding the visible rows of its subtree, so that finding a position, or
// a row's place from its node upwards, costs O(log items) expected.
struct TReplay {
    static constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();
    struct Item {
        std::uint64_t count;  // rows in a run; 1 for a touched row
        std::uint64_t sum;    // visible rows in its subtree
        std::int64_t row;     // -1 for a run
        std::uint32_t left = None, right = None, up = None;
        std::uint32_t priority;
        bool visible;
        std::uint64_t Own() const { return visible ? count : 0; }
    };
    std::vector<Item> items;
    std::vector<std::uint32_t> itemOf;  // by row: the item that holds it
    std::uint32_t root = None;
    std::uint32_t rows = 0;
    std::uint64_t seed = 0x9E3779B97F4A7C15u;

    explicit TReplay(std::size_t steps) {
        items.reserve(2 * steps + 1);
        const std::uint64_t endless = std::numeric_limits<std::uint64_t>::max() / 4;
        root = New(endless, -1);
    }

    std::uint64_t Sum(std::uint32_t i) const { return i == None ? 0 : items[i].sum; }
    void Fix(std::uint32_t i) {
        Item& it = items[i];
        it.sum = Sum(it.left) + it.Own() + Sum(it.right);
    }
    std::uint32_t New(std::uint64_t count, std::int64_t row) {
        // xorshift: priorities that do not depend on the steps
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        Item it{};
        it.count = count;
        it.sum = count;
        it.row = row;
        it.priority = static_cast<std::uint32_t>(seed >> 32);
        it.visible = true;
        items.push_back(it);
        return static_cast<std::uint32_t>(items.size() - 1);
    }
    // The item holding the pos-th visible row, and how far into it.
    std::uint32_t Find(std::uint64_t pos, std::uint64_t& offset) const {
        std::uint32_t i = root;
        for (;;) {
            const Item& it = items[i];
            const std::uint64_t left = Sum(it.left);
            if (pos < left) {
                i = it.left;
                continue;
            }
            pos -= left;
            if (pos < it.Own()) {
                offset = pos;
                return i;
            }
            pos -= it.Own();
            i = it.right;
        }
    }
    // The subtree sums from i up change by what i's own rows changed by.
    void FixUp(std::uint32_t i) {
        for (; i != None; i = items[i].up) Fix(i);
    }
    // Turns i above its parent, keeping the order.
    void RotateUp(std::uint32_t i) {
        const std::uint32_t p = items[i].up;
        const std::uint32_t g = items[p].up;
        if (items[p].left == i) {
            const std::uint32_t b = items[i].right;
            items[p].left = b;
            if (b != None) items[b].up = p;
            items[i].right = p;
        } else {
            const std::uint32_t b = items[i].left;
            items[p].right = b;
            if (b != None) items[b].up = p;
            items[i].left = p;
        }
        items[p].up = i;
        items[i].up = g;
        if (g == None) root = i;
        else if (items[g].left == p) items[g].left = i;
        else items[g].right = i;
        Fix(p);
        Fix(i);
    }
    // A new item right before (or after) item at in table order.
    std::uint32_t Place(std::uint32_t at, bool before, std::uint64_t count, std::int64_t row) {
        const std::uint32_t n = New(count, row);
        std::uint32_t p = at;
        if (before) {
            if (items[p].left == None) items[p].left = n;
            else {
                p = items[p].left;
                while (items[p].right != None) p = items[p].right;
                items[p].right = n;
            }
        } else {
            if (items[p].right == None) items[p].right = n;
            else {
                p = items[p].right;
                while (items[p].left != None) p = items[p].left;
                items[p].left = n;
            }
        }
        items[n].up = p;
        FixUp(p);
        while (items[n].up != None && items[items[n].up].priority < items[n].priority) RotateUp(n);
        return n;
    }
    std::uint32_t NewRow(std::uint32_t item) {
        itemOf.push_back(item);
        return rows++;
    }
    // The touched row at the pos-th visible place, made one if it was in a run.
    std::uint32_t Touch(std::uint64_t pos) {
        std::uint64_t off = 0;
        const std::uint32_t i = Find(pos, off);
        if (items[i].row >= 0) return static_cast<std::uint32_t>(items[i].row);
        // The run's item becomes the row; what was before and after it, runs beside it.
        const std::uint64_t after = items[i].count - off - 1;
        const std::uint32_t row = NewRow(i);
        items[i].count = 1;
        items[i].row = row;
        FixUp(i);
        if (off > 0) Place(i, true, off, -1);
        if (after > 0) Place(i, false, after, -1);
        return row;
    }
    // A new row before the pos-th visible one, after any hidden rows before that.
    std::uint32_t Insert(std::uint64_t pos) {
        std::uint64_t off = 0;
        std::uint32_t i = Find(pos, off);
        if (off > 0) {
            const std::uint64_t rest = items[i].count - off;
            items[i].count = off;
            FixUp(i);
            i = Place(i, false, rest, -1);
        }
        const std::uint32_t row = static_cast<std::uint32_t>(rows);
        const std::uint32_t n = Place(i, true, 1, row);
        NewRow(n);
        return row;
    }
    void SetVisible(std::uint32_t row, bool visible) {
        const std::uint32_t i = itemOf[row];
        if (items[i].visible == visible) return;
        items[i].visible = visible;
        FixUp(i);
    }
    // Visible rows before the row (where it shows, or would show again).
    std::uint32_t VisibleBefore(std::uint32_t row) const {
        std::uint32_t i = itemOf[row];
        std::uint64_t seen = Sum(items[i].left);
        for (std::uint32_t p = items[i].up; p != None; i = p, p = items[p].up)
            if (items[p].right == i) seen += Sum(items[p].left) + items[p].Own();
        return static_cast<std::uint32_t>(seen);
    }
    // Calls f on each item in table order.
    template <class F>
    void Walk(F f) const {
        std::vector<std::uint32_t> stack;
        std::uint32_t i = root;
        while (i != None || !stack.empty()) {
            while (i != None) {
                stack.push_back(i);
                i = items[i].left;
            }
            i = stack.back();
            stack.pop_back();
            f(items[i]);
            i = items[i].right;
        }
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
    // One pass over the items in order gives every row's place.
    std::uint64_t seen = 0;
    replay.Walk([&](const TReplay::Item& it) {
        if (it.row >= 0) {
            fate.Visible[static_cast<std::size_t>(it.row)] = it.visible;
            fate.PosNow[static_cast<std::size_t>(it.row)] = static_cast<std::uint32_t>(seen);
        }
        if (it.visible) seen += it.count;
    });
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
