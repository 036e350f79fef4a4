// RowTree: counted B+-tree of row ids; see RowTree.h for the contract.
#include "RowTree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace dse {

namespace {
constexpr std::uint32_t kInnerCap = 64;
}  // namespace

struct RowTree::Inner : Node {
    // Every child before this one has no visible id, so a descent starts
    // here: deleting rows from the front then stays O(1) per level instead
    // of scanning ever more empty children.
    std::uint16_t first = 0;
    std::uint32_t cnt[kInnerCap];  // visible ids below each child
    std::uint64_t mk = 0;          // bit i set: a leaf below child i may hold marked ids
    Node* kid[kInnerCap];
    Inner() : Node(false) {}
};

std::uint32_t RowTree::count_of(const Node* node) {
    if (node->leaf) return static_cast<const Leaf*>(node)->vis;
    auto* in = static_cast<const Inner*>(node);
    std::uint32_t sum = 0;
    for (std::uint16_t i = 0; i < in->n; ++i) sum += in->cnt[i];
    return sum;
}

// A leaf's count of marks; for an inner node, nonzero when a child has any.
std::uint32_t RowTree::marks_of(const Node* node) {
    if (node->leaf) return static_cast<const Leaf*>(node)->marks;
    return static_cast<const Inner*>(node)->mk != 0 ? 1u : 0u;
}

namespace {
constexpr std::uint64_t Bit(unsigned i) { return std::uint64_t{1} << i; }
// The child bits of an inner node after a child was put in at `at` (the
// ones from `at` on move up one); `marked` is the new child's.
constexpr std::uint64_t InsertBit(std::uint64_t bits, unsigned at, bool marked) {
    const std::uint64_t low = bits & (Bit(at) - 1);
    const std::uint64_t high = at + 1 < 64 ? (bits >> at) << (at + 1) : 0;
    return low | high | (marked ? Bit(at) : 0);
}
void SetBit(std::uint64_t& bits, unsigned i, bool on) { bits = on ? bits | Bit(i) : bits & ~Bit(i); }
}  // namespace

void RowTree::destroy(Node* node) {
    if (!node) return;
    if (node->leaf) {
        delete static_cast<Leaf*>(node);
        return;
    }
    auto* in = static_cast<Inner*>(node);
    for (std::uint16_t i = 0; i < in->n; ++i) destroy(in->kid[i]);
    delete in;
}

// Appends ids in order into full leaves, then stacks full inner levels on
// them: O(n), and the result is as compact as the tree can be.
class RowTree::Builder {
public:
    explicit Builder(RowTree& out) : out_(out) {}
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    ~Builder() {
        if (done_) return;
        for (Leaf* l = first_; l;) {
            Leaf* next = l->next;
            delete l;
            l = next;
        }
    }

    void add(std::uint32_t id, bool marked = false) {
        make_room();
        if (id & kHidden) {
            last_->hidden[last_->n / 64] |= std::uint64_t{1} << (last_->n % 64);
        } else {
            ++last_->vis;
            ++visible_;
        }
        last_->ids[last_->n++] = id;
        if (marked) ++last_->marks;
        ++physical_;
    }

    // Adds the ids 0 .. n-1, visible and unmarked, a leaf at a time (a
    // loaded table's rows). REQUIRES: nothing added yet.
    void add_sequence(std::uint32_t n) {
        std::uint32_t id = 0;
        while (n > 0) {
            make_room();
            const std::uint32_t room = kLeafCap - last_->n;
            const std::uint32_t k = n < room ? n : room;
            std::uint32_t* ids = last_->ids + last_->n;
            for (std::uint32_t i = 0; i < k; ++i) ids[i] = id + i;
            last_->n = static_cast<std::uint16_t>(last_->n + k);
            last_->vis += k;
            visible_ += k;
            physical_ += k;
            id += k;
            n -= k;
        }
    }

    // Moves the built tree into out_, freeing what it held before. Throws
    // std::bad_alloc before out_ is touched.
    void finish() {
        std::vector<Node*> level;
        std::vector<Inner*> made;  // freed if an allocation fails midway
        try {
            level.reserve(leaves_);
            for (Leaf* l = first_; l; l = l->next) level.push_back(l);
            while (level.size() > 1) {
                std::vector<Node*> up;
                up.reserve(level.size() / kInnerCap + 1);
                for (std::size_t i = 0; i < level.size(); i += kInnerCap) {
                    // Listed in `made` the moment it exists, so that a failing push frees it too.
                    std::unique_ptr<Inner> node(new Inner);
                    made.push_back(node.get());
                    Inner* in = node.release();
                    bytes_ += sizeof(Inner);
                    for (std::size_t j = i; j < level.size() && j < i + kInnerCap; ++j) {
                        in->kid[in->n] = level[j];
                        in->cnt[in->n] = count_of(level[j]);
                        SetBit(in->mk, in->n, marks_of(level[j]) != 0);
                        ++in->n;
                    }
                    up.push_back(in);
                }
                level.swap(up);
            }
        } catch (...) {
            for (Inner* in : made) {
                in->n = 0;  // children are leaves or other made nodes
                delete in;
            }
            throw;
        }
        destroy(out_.root_);
        out_.root_ = level.empty() ? nullptr : level[0];
        out_.first_ = first_;
        out_.visible_ = visible_;
        out_.physical_ = physical_;
        out_.nodes_bytes_ = bytes_;
        out_.cache_ = Cursor{};
        out_.path_leaf_ = nullptr;  // the old tree's way, and what it had pending, went with it
        out_.path_delta_ = 0;
        out_.path_marked_ = false;
        out_.spares_ready_ = false;  // the height changed
        out_.identity_ = false;      // build_sequence says otherwise
        out_.seq_ = false;
        done_ = true;
    }

private:
    // Opens a new last leaf when there is none or the last one is full.
    void make_room() {
        if (last_ && last_->n < kLeafCap) return;
        Leaf* l = new Leaf;
        bytes_ += sizeof(Leaf);
        l->prev = last_;
        if (last_) last_->next = l; else first_ = l;
        last_ = l;
        ++leaves_;
    }

    RowTree& out_;
    Leaf* first_ = nullptr;
    Leaf* last_ = nullptr;
    std::size_t leaves_ = 0;
    std::uint32_t visible_ = 0;
    std::uint32_t physical_ = 0;
    std::size_t bytes_ = 0;
    bool done_ = false;
};

RowTree::RowTree() = default;
RowTree::~RowTree() {
    destroy(root_);
    free_spares();
}

RowTree::RowTree(RowTree&& other) noexcept { swap(other); }
RowTree& RowTree::operator=(RowTree&& other) noexcept {
    if (this != &other) {
        clear();
        swap(other);
    }
    return *this;
}

void RowTree::swap(RowTree& other) noexcept {
    flush_path();
    other.flush_path();
    path_leaf_ = other.path_leaf_ = nullptr;
    std::swap(root_, other.root_);
    std::swap(first_, other.first_);
    std::swap(visible_, other.visible_);
    std::swap(physical_, other.physical_);
    std::swap(nodes_bytes_, other.nodes_bytes_);
    std::swap(cache_, other.cache_);
    std::swap(spare_leaf_, other.spare_leaf_);
    std::swap(spare_inner_, other.spare_inner_);
    std::swap(spares_ready_, other.spares_ready_);
    std::swap(identity_, other.identity_);
    std::swap(seq_, other.seq_);
}

void RowTree::clear() {
    destroy(root_);
    root_ = nullptr;
    first_ = nullptr;
    visible_ = physical_ = 0;
    nodes_bytes_ = 0;
    cache_ = Cursor{};
    identity_ = true;
    seq_ = true;
    path_leaf_ = nullptr;
    path_delta_ = 0;
    path_marked_ = false;
    free_spares();
}

std::size_t RowTree::bytes_reserved() const { return nodes_bytes_; }

void RowTree::locate(std::uint32_t pos) const {
    Cursor& c = cache_;
    if (c.leaf && !(pos >= c.start && pos < c.start + c.leaf->vis)) {
        // Step to a neighbouring leaf when the position lies just beside the
        // cached one: sequential scans then never descend the tree.
        if (pos == c.start + c.leaf->vis) {
            const std::uint32_t s = c.start + c.leaf->vis;
            Leaf* l = c.leaf->next;
            while (l && l->vis == 0) l = l->next;
            c = l ? Cursor{l, s, 0, 0} : Cursor{};
        } else if (pos + 1 == c.start) {
            Leaf* l = c.leaf->prev;
            while (l && l->vis == 0) l = l->prev;
            c = l ? Cursor{l, c.start - l->vis, l->n, l->vis} : Cursor{};
        } else {
            c = Cursor{};
        }
    }
    if (!c.leaf) {
        flush_path();
        const Node* node = root_;
        std::uint32_t start = 0, local = pos;
        int depth = 0;
        while (!node->leaf) {
            auto* in = static_cast<const Inner*>(node);
            std::uint16_t i = in->first;
            while (i + 1 < in->n && local >= in->cnt[i]) {
                local -= in->cnt[i];
                start += in->cnt[i];
                ++i;
            }
            if (depth < kMaxDepth) {
                path_[depth] = const_cast<Inner*>(in);
                slot_[depth] = i;
            }
            ++depth;
            node = in->kid[i];
        }
        c = Cursor{const_cast<Leaf*>(static_cast<const Leaf*>(node)), start, 0, 0};
        path_depth_ = depth;
        path_leaf_ = depth <= kMaxDepth ? c.leaf : nullptr;
        path_to_last_ = false;
    }
    const Leaf* l = c.leaf;
    const std::uint32_t target = pos - c.start;
    if (l->vis == l->n) {  // no hidden ids: direct index
        c.idx = c.before = target;
        return;
    }
    // From the cursor (c.before visible ids lie before index c.idx), on or
    // back: a scan either way finds the next row in the same word.
    c.idx = target >= c.before ? next_shown(l, c.idx, target - c.before) : prev_shown(l, c.idx, c.before - target - 1);
    c.before = target;
}

std::uint32_t RowTree::prev_shown(const Leaf* l, std::uint32_t i, std::uint32_t skip) {
    std::uint32_t w = i / 64;
    std::uint64_t x = i % 64 ? ~l->hidden[w] & ((std::uint64_t{1} << (i % 64)) - 1) : 0;
    for (;; x = ~l->hidden[--w]) {
        const auto in_word = static_cast<std::uint32_t>(std::popcount(x));
        if (skip < in_word) break;
        skip -= in_word;
    }
    for (; skip > 0; --skip) x &= ~(std::uint64_t{1} << (63 - std::countl_zero(x)));
    return w * 64 + 63 - static_cast<std::uint32_t>(std::countl_zero(x));
}

std::uint32_t RowTree::select_shown(const Leaf* l, std::uint32_t w, std::uint64_t x, std::uint32_t skip) {
    for (;; x = ~l->hidden[++w]) {
        const auto in_word = static_cast<std::uint32_t>(std::popcount(x));
        if (skip < in_word) break;
        skip -= in_word;
    }
    for (; skip > 0; --skip) x &= x - 1;
    return w * 64 + static_cast<std::uint32_t>(std::countr_zero(x));
}

void RowTree::insert_shown(Leaf* l, std::uint32_t idx) {
    // Bits from idx on move up one (the top ones are past n, so 0); idx's is clear.
    const std::uint32_t w = idx / 64;
    for (std::uint32_t j = kWords - 1; j > w; --j) l->hidden[j] = l->hidden[j] << 1 | l->hidden[j - 1] >> 63;
    const std::uint64_t low = l->hidden[w] & ((std::uint64_t{1} << (idx % 64)) - 1);
    l->hidden[w] = low | (l->hidden[w] & ~low) << 1;
}

void RowTree::recount(Leaf* l) {
    std::uint32_t vis = 0;
    for (std::uint64_t& word : l->hidden) word = 0;
    for (std::uint32_t i = 0; i < l->n; ++i) {
        if (l->ids[i] & kHidden) l->hidden[i / 64] |= std::uint64_t{1} << (i % 64);
        else ++vis;
    }
    l->vis = vis;
}

bool RowTree::consistent() const {
    if (seq_) return !root_ && !first_ && !cache_.leaf && !path_leaf_ && visible_ == physical_ && identity_;
    flush_path();
    std::uint32_t visible = 0, physical = 0;
    const Leaf* prev = nullptr;
    for (const Leaf* l = first_; l; prev = l, l = l->next) {
        if (l->prev != prev || l->n > kLeafCap || l->marks > l->n) return false;
        std::uint32_t vis = 0;
        for (std::uint32_t i = 0; i < kWords * 64; ++i) {
            const bool bit = (l->hidden[i / 64] >> (i % 64)) & 1;
            if (bit != (i < l->n && (l->ids[i] & kHidden) != 0)) return false;
            vis += i < l->n && !(l->ids[i] & kHidden);
        }
        if (vis != l->vis) return false;
        visible += vis;
        physical += l->n;
    }
    if (visible != visible_ || physical != physical_) return false;
    // Every inner count is the sum of the visible ids below its child.
    const std::function<bool(const Node*, std::uint32_t&)> counts = [&](const Node* node, std::uint32_t& below) {
        if (node->leaf) {
            below = static_cast<const Leaf*>(node)->vis;
            return true;
        }
        auto* in = static_cast<const Inner*>(node);
        below = 0;
        for (std::uint16_t i = 0; i < in->n; ++i) {
            std::uint32_t kid = 0;
            if (!counts(in->kid[i], kid) || kid != in->cnt[i]) return false;
            if (i < in->first && kid != 0) return false;
            below += kid;
        }
        return true;
    };
    std::uint32_t total = 0;
    return !root_ || (counts(root_, total) && total == visible_);
}

std::uint32_t RowTree::at_located(std::uint32_t pos) const {
    locate(pos);
    return cache_.leaf->ids[cache_.idx];
}

std::uint32_t RowTree::hide_located(std::uint32_t pos) {
    if (seq_) build_sequence();
    // One descent that keeps the way to the row's leaf, so that the next
    // deletions there go the inline way.
    cache_ = Cursor{};
    locate(pos);
    Leaf* l = cache_.leaf;
    if (l != path_leaf_) return hide_by_descent(pos);  // a tree deeper than kMaxDepth: not built
    --path_delta_;
    path_marked_ = true;
    return hide_in_leaf(l, pos - cache_.start);
}

void RowTree::apply_path() const {
    if (path_leaf_) {
        const std::int32_t delta = path_delta_;
        for (int d = 0; d < path_depth_; ++d) {
            Inner* in = path_[d];
            const std::uint16_t i = slot_[d];
            in->cnt[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(in->cnt[i]) + delta);
            if (in->cnt[i] == 0 && i == in->first && i + 1 < in->n) in->first = static_cast<std::uint16_t>(i + 1);
            in->mk |= Bit(i);
        }
        if (path_marked_ && path_leaf_->marks == 0) path_leaf_->marks = 1;
    }
    path_delta_ = 0;
    path_marked_ = false;
}

// hide() where no way could be kept: counts taken off on the way down.
std::uint32_t RowTree::hide_by_descent(std::uint32_t pos) {
    flush_path();
    Node* node = root_;
    std::uint32_t start = 0, local = pos;
    while (!node->leaf) {
        auto* in = static_cast<Inner*>(node);
        std::uint16_t i = in->first;
        while (i + 1 < in->n && local >= in->cnt[i]) {
            local -= in->cnt[i];
            start += in->cnt[i];
            ++i;
        }
        if (--in->cnt[i] == 0 && i == in->first && i + 1 < in->n) in->first = static_cast<std::uint16_t>(i + 1);
        in->mk |= Bit(i);
        node = in->kid[i];
    }
    auto* l = static_cast<Leaf*>(node);
    path_leaf_ = nullptr;
    cache_ = Cursor{l, start, 0, 0};
    if (l->marks == 0) l->marks = 1;
    return hide_in_leaf(l, local);
}

RowTree::Node* RowTree::insert_rec(Node* node, std::uint32_t local, std::uint32_t id) {
    if (node->leaf) {
        auto* l = static_cast<Leaf*>(node);
        // Physical index of the local-th visible id, or the end.
        std::uint32_t idx = l->n;
        if (local < l->vis) idx = l->vis == l->n ? local : next_shown(l, 0, local);
        if (l->n < kLeafCap) {
            std::memmove(&l->ids[idx + 1], &l->ids[idx], (l->n - idx) * sizeof(std::uint32_t));
            l->ids[idx] = id;
            if (l->vis != l->n) insert_shown(l, idx);  // else every bit is clear
            ++l->n;
            ++l->vis;
            ++l->marks;
            return nullptr;
        }
        Leaf* right = take_leaf();
        right->prev = l;
        right->next = l->next;
        if (l->next) l->next->prev = right;
        l->next = right;
        if (idx == l->n && !right->next) {
            // Appending at the very end: keep the left leaf full.
            right->ids[0] = id;
            right->n = 1;
            right->vis = 1;
            right->marks = 1;
            return right;
        }
        const std::uint16_t marks = l->marks;  // which ids they are is not known: both halves keep them
        const std::uint32_t keep = kLeafCap / 2;
        right->n = static_cast<std::uint16_t>(l->n - keep);
        std::memcpy(right->ids, &l->ids[keep], right->n * sizeof(std::uint32_t));
        l->n = static_cast<std::uint16_t>(keep);
        Leaf* into = l;
        if (idx > keep) {
            into = right;
            idx -= keep;
        }
        std::memmove(&into->ids[idx + 1], &into->ids[idx], (into->n - idx) * sizeof(std::uint32_t));
        into->ids[idx] = id;
        ++into->n;
        recount(l);
        recount(right);
        l->marks = static_cast<std::uint16_t>(std::min<std::uint32_t>(marks, l->n));
        right->marks = static_cast<std::uint16_t>(std::min<std::uint32_t>(marks, right->n));
        ++into->marks;
        if (into->marks > into->n) into->marks = into->n;
        return right;
    }

    auto* in = static_cast<Inner*>(node);
    std::uint16_t i = in->first;
    while (i + 1 < in->n && local >= in->cnt[i]) {
        local -= in->cnt[i];
        ++i;
    }
    // Nothing below allocates (reserve_spares took what a split may need up
    // front), so the counts are brought up to date after the child's insert.
    Inner* split = nullptr;
    Node* sibling = insert_rec(in->kid[i], local, id);
    if (!sibling) {
        ++in->cnt[i];
        in->mk |= Bit(i);
        return nullptr;
    }
    in->cnt[i] = count_of(in->kid[i]);
    SetBit(in->mk, i, marks_of(in->kid[i]) != 0);
    const std::uint32_t sibling_count = count_of(sibling);
    const std::uint32_t sibling_marks = marks_of(sibling);
    in->first = 0;  // children shift below; start descents from the front again
    if (in->n == kInnerCap) {
        split = take_inner();
        const std::uint16_t keep = kInnerCap / 2;
        split->n = static_cast<std::uint16_t>(in->n - keep);
        std::memcpy(split->kid, &in->kid[keep], split->n * sizeof(Node*));
        std::memcpy(split->cnt, &in->cnt[keep], split->n * sizeof(std::uint32_t));
        split->mk = in->mk >> keep;
        in->mk &= Bit(keep) - 1;
        in->n = keep;
    }
    Inner* into = in;
    std::uint16_t at = static_cast<std::uint16_t>(i + 1);
    if (split && at > in->n) {
        into = split;
        at = static_cast<std::uint16_t>(at - in->n);
    }
    std::memmove(&into->kid[at + 1], &into->kid[at], (into->n - at) * sizeof(Node*));
    std::memmove(&into->cnt[at + 1], &into->cnt[at], (into->n - at) * sizeof(std::uint32_t));
    into->mk = InsertBit(into->mk, at, sibling_marks != 0);
    into->kid[at] = sibling;
    into->cnt[at] = sibling_count;
    ++into->n;
    return split;
}

RowTree::Leaf* RowTree::take_leaf() {
    Leaf* l = spare_leaf_;
    spare_leaf_ = nullptr;
    spares_ready_ = false;
    l->n = 0;
    l->vis = 0;
    l->marks = 0;
    l->prev = l->next = nullptr;
    for (std::uint64_t& word : l->hidden) word = 0;
    nodes_bytes_ += sizeof(Leaf);
    return l;
}

RowTree::Inner* RowTree::take_inner() {
    Inner* in = spare_inner_.back();
    spare_inner_.pop_back();
    spares_ready_ = false;
    in->n = 0;
    in->first = 0;
    in->mk = 0;
    nodes_bytes_ += sizeof(Inner);
    return in;
}

void RowTree::reserve_spares() {
    // An insert splits at most one leaf and one inner node per level, plus a
    // new root. Allocating them up front keeps a failed allocation from
    // leaving a half-split tree behind. Only a split uses them up, so most
    // inserts find them ready.
    if (spares_ready_) return;
    std::size_t height = 0;
    for (const Node* n = root_; n && !n->leaf; n = static_cast<const Inner*>(n)->kid[0]) ++height;
    if (!spare_leaf_) spare_leaf_ = new Leaf;
    spare_inner_.reserve(height + 1);
    while (spare_inner_.size() < height + 1) spare_inner_.push_back(new Inner);
    spares_ready_ = true;
}

void RowTree::free_spares() {
    delete spare_leaf_;
    spare_leaf_ = nullptr;
    for (Inner* in : spare_inner_) delete in;
    spare_inner_.clear();
    spares_ready_ = false;
}

bool RowTree::append_in_place(std::uint32_t id) {
    // One descent along the last children, remembering the way (as the
    // way to the last leaf); the append then goes the inline way. A tree of
    // 2^31 ids with inner nodes at least half full is far less than
    // kMaxDepth high.
    if (!path_leaf_ || !path_to_last_) {
        flush_path();
        int depth = 0;
        Node* node = root_;
        while (!node->leaf) {
            auto* in = static_cast<Inner*>(node);
            if (depth == kMaxDepth) {  // unreachable; the caller then inserts the general way
                path_leaf_ = nullptr;
                return false;
            }
            path_[depth] = in;
            slot_[depth] = static_cast<std::uint16_t>(in->n - 1);
            ++depth;
            node = in->kid[in->n - 1];
        }
        path_depth_ = depth;
        path_leaf_ = static_cast<Leaf*>(node);
        path_to_last_ = true;
    }
    Leaf* l = path_leaf_;
    if (l->n == kLeafCap) return false;
    push_to_last_leaf(l, id);
    return true;
}

void RowTree::insert_slow(std::uint32_t pos, std::uint32_t id) {
    if (seq_) build_sequence();
    // Appends (a log table grows only at its end) need no split and no descent by count.
    if (pos == visible_ && root_ && append_in_place(id)) return;
    flush_path();
    const bool identity = identity_ && pos == visible_ && id == physical_;
    reserve_spares();  // the only step that may throw
    if (!root_) {
        // A one-row tree never splits, so the spare leaf can be the root.
        Leaf* l = take_leaf();
        root_ = l;
        first_ = l;
    }
    Node* sibling = insert_rec(root_, pos, id);
    if (sibling) {
        Inner* top = take_inner();
        top->n = 2;
        top->kid[0] = root_;
        top->cnt[0] = count_of(root_);
        top->kid[1] = sibling;
        top->cnt[1] = count_of(sibling);
        top->mk = (marks_of(root_) != 0 ? Bit(0) : 0) | (marks_of(sibling) != 0 ? Bit(1) : 0);
        root_ = top;
    }
    ++visible_;
    ++physical_;
    identity_ = identity;
    cache_ = Cursor{};
    path_leaf_ = nullptr;
}

std::uint32_t RowTree::copy_visible(std::uint32_t from, std::uint32_t* out, std::uint32_t max) const {
    if (from >= visible_ || max == 0) return 0;
    if (seq_) {
        const std::uint32_t n = std::min(max, visible_ - from);
        for (std::uint32_t i = 0; i < n; ++i) out[i] = from + i;
        return n;
    }
    locate(from);
    const Leaf* l = cache_.leaf;
    std::uint32_t i = cache_.idx, n = 0;
    while (l && n < max) {
        if (l->vis == l->n) {  // no hidden id: one copy
            std::uint32_t k = l->n - i;
            if (k > max - n) k = max - n;
            std::memcpy(out + n, l->ids + i, k * sizeof(std::uint32_t));
            n += k;
            i += k;
        } else {
            for (; i < l->n && n < max; ++i)
                if (!(l->ids[i] & kHidden)) out[n++] = l->ids[i];
        }
        if (i < l->n) break;  // out is full
        l = l->next;
        i = 0;
    }
    return n;
}

void RowTree::for_each(const std::function<void(std::uint32_t, bool)>& f) const {
    if (seq_) {
        for (std::uint32_t id = 0; id < physical_; ++id) f(id, false);
        return;
    }
    for (const Leaf* l = first_; l; l = l->next)
        for (std::uint16_t i = 0; i < l->n; ++i) f(l->ids[i] & ~kHidden, (l->ids[i] & kHidden) != 0);
}

void RowTree::assign_sequence(std::uint32_t n) noexcept {
    destroy(root_);
    root_ = nullptr;
    first_ = nullptr;
    visible_ = physical_ = n;
    nodes_bytes_ = 0;
    cache_ = Cursor{};
    path_leaf_ = nullptr;
    path_delta_ = 0;
    path_marked_ = false;
    spares_ready_ = false;  // the height changes
    identity_ = true;
    seq_ = true;
}

void RowTree::build_sequence() {
    Builder b(*this);
    b.add_sequence(physical_);
    b.finish();
    identity_ = true;
}

void RowTree::rebuild(const std::function<std::uint32_t(std::uint32_t, bool)>& map,
                      const std::function<bool(std::uint32_t)>& marked) {
    Builder b(*this);
    if (seq_)
        for (std::uint32_t id = 0; id < physical_; ++id) {
            const std::uint32_t to = map(id, false);
            if (to != kDrop) b.add(to, marked && marked(id));
        }
    for (const Leaf* l = first_; l; l = l->next)
        for (std::uint16_t i = 0; i < l->n; ++i) {
            const std::uint32_t id = l->ids[i] & ~kHidden;
            const std::uint32_t to = map(id, (l->ids[i] & kHidden) != 0);
            if (to != kDrop) b.add(to, marked && marked(id));
        }
    b.finish();
}

std::uint32_t RowTree::show(std::uint32_t id) {
    if (!root_ || id > kMaxId) return kNotFound;  // a sequence hides nothing
    flush_path();
    for (bool everywhere : {false, true}) {
        std::uint32_t before = 0;
        if (show_rec(root_, id | kHidden, everywhere, before)) {
            ++visible_;
            cache_ = Cursor{};
            path_leaf_ = nullptr;
            return before;
        }
    }
    return kNotFound;
}

std::uint32_t RowTree::show_near(std::uint32_t id, std::uint32_t near) {
    if (!root_ || id > kMaxId) return kNotFound;  // a sequence hides nothing
    flush_path();
    std::uint32_t before = 0;
    if (near <= visible_ && show_near_rec(root_, id | kHidden, near, before)) {
        ++visible_;
        cache_ = Cursor{};
        path_leaf_ = nullptr;
        return before;
    }
    return show(id);
}

bool RowTree::show_near_rec(Node* node, std::uint32_t stored, std::uint32_t near, std::uint32_t& before) {
    if (node->leaf) return show_rec(node, stored, true, before);
    auto* in = static_cast<Inner*>(node);
    for (std::uint16_t i = 0; i < in->n; ++i) {
        if (before > near) return false;
        if (before + in->cnt[i] < near) {
            before += in->cnt[i];
            continue;
        }
        if (show_near_rec(in->kid[i], stored, near, before)) {
            ++in->cnt[i];
            if (i < in->first) in->first = i;
            return true;
        }
    }
    return false;
}

bool RowTree::show_rec(Node* node, std::uint32_t stored, bool everywhere, std::uint32_t& before) {
    if (node->leaf) {
        auto* l = static_cast<Leaf*>(node);
        if (everywhere || l->marks > 0) {
            std::uint32_t seen = 0;
            for (std::uint16_t i = 0; i < l->n; ++i) {
                if (l->ids[i] == stored) {
                    l->ids[i] &= ~kHidden;
                    l->hidden[i / 64] &= ~(std::uint64_t{1} << (i % 64));
                    ++l->vis;
                    before += seen;
                    return true;
                }
                seen += !(l->ids[i] & kHidden);
            }
        }
        before += l->vis;
        return false;
    }
    auto* in = static_cast<Inner*>(node);
    for (std::uint16_t i = 0; i < in->n; ++i) {
        if (!everywhere && !(in->mk & Bit(i))) {
            before += in->cnt[i];
            continue;
        }
        if (show_rec(in->kid[i], stored, everywhere, before)) {
            ++in->cnt[i];
            if (i < in->first) in->first = i;
            return true;
        }
    }
    return false;
}

bool RowTree::marked() const {
    flush_path();
    return root_ && marks_of(root_) > 0;
}

void RowTree::sweep(const std::function<unsigned(std::uint32_t, bool)>& f) {
    if (!marked()) return;
    sweep_rec(root_, f);
    cache_ = Cursor{};
    identity_ = false;
    path_leaf_ = nullptr;
}

void RowTree::sweep_rec(Node* node, const std::function<unsigned(std::uint32_t, bool)>& f) {
    if (node->leaf) {
        auto* l = static_cast<Leaf*>(node);
        std::uint16_t out = 0, marks = 0;
        for (std::uint16_t i = 0; i < l->n; ++i) {
            std::uint32_t stored = l->ids[i];
            const unsigned what = f(stored & ~kHidden, (stored & kHidden) != 0);
            if (what & kSweepRemove) {
                --physical_;
                if (!(stored & kHidden)) --visible_;
                continue;
            }
            if ((what & kSweepShow) && (stored & kHidden)) {
                stored &= ~kHidden;
                ++visible_;
            }
            if (what & kSweepMarked) ++marks;
            l->ids[out++] = stored;
        }
        l->n = out;
        recount(l);
        l->marks = marks;
        return;
    }
    auto* in = static_cast<Inner*>(node);
    for (std::uint16_t i = 0; i < in->n; ++i) {
        if (!(in->mk & Bit(i))) continue;
        sweep_rec(in->kid[i], f);
        in->cnt[i] = count_of(in->kid[i]);
        SetBit(in->mk, i, marks_of(in->kid[i]) != 0);
    }
    // Shown ids may sit before the first child with visible ids.
    in->first = 0;
    while (in->first + 1 < in->n && in->cnt[in->first] == 0) ++in->first;
}

}  // namespace dse
