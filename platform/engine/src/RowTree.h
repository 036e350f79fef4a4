// Internal to the engine, not part of its API (dsengine/dsengine.h is all of that).
// RowTree: the order of a table's rows, as a counted B+-tree of row ids.
//
// Leaves hold row ids in table order; each inner node keeps, per child, how
// many visible ids lie below it, so finding the k-th visible row, inserting
// before it and hiding it each cost O(log n). A hidden id (a deleted row) keeps
// its place, so rolling back a deletion restores the row where it was; hidden
// ids are dropped by rebuild() and sweep(). Sequential access (k, k+1, ...)
// is O(1) amortised through a cached leaf.
//
// A tree as assigned by assign_sequence (a loaded table) is the ids 0 ..
// n-1 and holds no nodes at all: its k-th row is k. The first insert or
// hide builds them (O(n), once), so a table only read or modified in place
// never pays for its order.
//
// Each leaf also keeps a bit per id, set while the id is hidden, so the
// k-th visible id of a leaf that holds hidden ones is found by counting the
// clear bits a word at a time (and the next one by a trailing-zero count),
// not by walking the hidden ids; appending a visible id sets no bit.
//
// A hide or an append in the leaf of the last descent only changes that
// leaf: what it does to the counts (and marks) of the inner nodes on the way
// to it is kept as one pending difference, brought onto them before anything
// reads them or the way changes. A run of deletions or appends in one leaf
// thus touches no inner node.
//
// Every insert and hide also marks the path to its leaf, so sweep() can visit
// just the leaves those changes touched: undoing a few insertions and
// deletions costs O(changes · log n), not a pass over the whole tree. Marks
// are an upper bound (a split gives both halves its leaf's count); sweep
// recounts the leaves it visits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Blocks.h"

namespace dse {

class RowTree {
public:
    static constexpr std::uint32_t kHidden = 0x80000000u;  // flag bit on a stored id
    static constexpr std::uint32_t kMaxId = kHidden - 1;

    RowTree();
    ~RowTree();
    RowTree(const RowTree&) = delete;
    RowTree& operator=(const RowTree&) = delete;
    RowTree(RowTree&& other) noexcept;
    RowTree& operator=(RowTree&& other) noexcept;

    std::uint32_t visible() const { return visible_; }
    std::uint32_t physical() const { return physical_; }
    // Whether the stored ids are 0 .. physical()-1 in order, none hidden: a
    // table as loaded or only appended to, whose k-th row is pool id k.
    bool identity() const { return identity_; }

    // REQUIRES: pos < visible(). The id of the pos-th visible row. Inline
    // where the cached leaf holds the position and no hidden id (a scan, or
    // a read and a write of one row): no search at all.
    std::uint32_t at(std::uint32_t pos) const {
        if (seq_) return pos;
        const Leaf* l = cache_.leaf;
        const std::uint32_t k = pos - cache_.start;
        if (l && k < l->vis && l->vis == l->n) {
            cache_.idx = cache_.before = k;
            return l->ids[k];
        }
        return at_located(pos);
    }
    // REQUIRES: pos <= visible(), id <= kMaxId. Inserts a visible id before
    // the pos-th visible row (at the end for pos == visible()).
    // Throws std::bad_alloc, leaving the tree as it was (perhaps with the
    // nodes of its sequence built). Inline at the end
    // of the last leaf, by the way the last append took: no descent at all.
    void insert(std::uint32_t pos, std::uint32_t id) {
        Leaf* l = path_leaf_;
        if (pos == visible_ && l && path_to_last_ && l->n < kLeafCap) {
            push_to_last_leaf(l, id);
            return;
        }
        insert_slow(pos, id);
    }
    // REQUIRES: pos < visible(). Hides the pos-th visible row; returns its id.
    // Throws std::bad_alloc only when it builds the nodes of a sequence,
    // then changing nothing. Inline where the row is in the cursor's leaf and the way to it is
    // known (a deletion after a read or another deletion there).
    std::uint32_t hide(std::uint32_t pos) {
        Leaf* l = cache_.leaf;
        const std::uint32_t k = pos - cache_.start;
        if (!(l && l == path_leaf_ && k < l->vis)) return hide_located(pos);
        // One off the count of every subtree on the way, when they are next read.
        --path_delta_;
        path_marked_ = true;
        return hide_in_leaf(l, k);
    }
    // Shows the hidden `id` again where it is; returns its visible position,
    // or kNotFound (and changes nothing) when no hidden id is `id`. Looks in
    // the leaves hides marked first: O(marked leaves), a full pass only
    // when the marks miss it.
    static constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;
    std::uint32_t show(std::uint32_t id);
    // show, told where the id shows again: among the hidden ids just before
    // the near-th visible one (or after the last, for near == visible()).
    // Looks only in the leaves around that place, O(depth + leaf); a wrong
    // place costs the search of show.
    std::uint32_t show_near(std::uint32_t id, std::uint32_t near);

    // Copies the ids of up to `max` visible rows, from the from-th on, into
    // `out`; returns how many it copied. O(max) after one positioning.
    std::uint32_t copy_visible(std::uint32_t from, std::uint32_t* out, std::uint32_t max) const;
    // Calls f(id, hidden) for every stored id in order.
    void for_each(const std::function<void(std::uint32_t, bool)>& f) const;
    // Replaces the contents with the ids 0 .. n-1, all visible, as a
    // sequence without nodes. O(1) (but the nodes it frees).
    void assign_sequence(std::uint32_t n) noexcept;
    // Rewrites every stored id in order: map(id, hidden) returns the new id
    // with kHidden set to hide it, or kDrop to remove it. Throws std::bad_alloc,
    // leaving the tree unchanged.
    // `marked(old id)`, when given, keeps the mark on a kept id (a change
    // still pending); without it the rebuilt tree has no marks.
    static constexpr std::uint32_t kDrop = 0xFFFFFFFFu;
    void rebuild(const std::function<std::uint32_t(std::uint32_t, bool)>& map,
                 const std::function<bool(std::uint32_t)>& marked = nullptr);

    // Visits every id in a leaf that an insert or hide marked since that
    // leaf was last swept (and perhaps a few more), in order; what f(id,
    // hidden) returns says what becomes of it: kSweepRemove takes it out,
    // kSweepShow makes it visible, kSweepMarked keeps it marked for the next
    // sweep (its change is still pending), 0 leaves it as it is. Never throws.
    static constexpr unsigned kSweepRemove = 1, kSweepShow = 2, kSweepMarked = 4;
    void sweep(const std::function<unsigned(std::uint32_t, bool)>& f);
    bool marked() const;  // whether a sweep would visit anything
    void clear();

    // Bytes held by the nodes.
    std::size_t bytes_reserved() const;

    // Whether every leaf's visible count and hidden bits agree with its
    // ids, every inner count with what lies below it, and visible() and
    // physical() with the leaves. O(n); for tests.
    bool consistent() const;

private:
    static constexpr std::uint32_t kLeafCap = 250;  // a leaf is about 1 KiB
    static constexpr std::uint32_t kWords = (kLeafCap + 63) / 64;
    struct Node {
        bool leaf;
        std::uint16_t n = 0;  // ids (leaf) or children (inner)
        explicit Node(bool is_leaf) : leaf(is_leaf) {}
        // Leaves and inner nodes are kept for the next tree when freed
        // (Blocks.h). Always deleted as their own type (Leaf or Inner).
        static void* operator new(std::size_t bytes) { return blocks::take(bytes); }
        static void operator delete(void* p, std::size_t bytes) noexcept { blocks::give(p, bytes); }
    };
    struct Leaf : Node {
        std::uint32_t vis = 0;    // ids without kHidden
        // Nonzero while an id inserted or hidden here since the last sweep
        // may be in the leaf (only whether it is zero is read); at most n.
        // A hide's mark on the leaf of the remembered way waits in path_marked_.
        std::uint16_t marks = 0;
        Leaf* prev = nullptr;
        Leaf* next = nullptr;
        // Bit i set: ids[i] is hidden (kHidden set); bits from n on are 0.
        std::uint64_t hidden[kWords] = {};
        std::uint32_t ids[kLeafCap];
        Leaf() : Node(true) {}
    };
    struct Inner;
    class Builder;

    struct Cursor {
        Leaf* leaf = nullptr;
        std::uint32_t start = 0;  // visible position of the leaf's first visible id
        std::uint32_t idx = 0;    // a physical index inside the leaf
        std::uint32_t before = 0; // visible ids in the leaf before idx
    };

    void locate(std::uint32_t pos) const;  // points cache_ at the pos-th visible row
    // The physical index of the `skip`-th visible id at or after index i
    // of `l`. REQUIRES: there is one.
    // (The clear bits from n on read as visible ids; the one looked for
    // comes before them.)
    static std::uint32_t next_shown(const Leaf* l, std::uint32_t i, std::uint32_t skip) {
        std::uint32_t w = i / 64;
        std::uint64_t x = ~l->hidden[w] & (~std::uint64_t{0} << (i % 64));
        if (skip == 0) {  // the next visible id: a run of deletions or a scan
            while (x == 0) x = ~l->hidden[++w];
            return w * 64 + static_cast<std::uint32_t>(std::countr_zero(x));
        }
        return select_shown(l, w, x, skip);
    }
    // next_shown from word w, whose visible ids from i on are the bits of x.
    static std::uint32_t select_shown(const Leaf* l, std::uint32_t w, std::uint64_t x, std::uint32_t skip);
    // The physical index of the `skip`-th visible id before index i of `l`,
    // going back. REQUIRES: there is one.
    static std::uint32_t prev_shown(const Leaf* l, std::uint32_t i, std::uint32_t skip);
    // Recounts vis and the hidden bits of `l` from its ids.
    static void recount(Leaf* l);
    // The bits of `l` after a visible id was put in at idx (the ids from idx on moved up one).
    static void insert_shown(Leaf* l, std::uint32_t idx);
    // Hides the k-th visible id of the cursor's leaf `l`; the counts and
    // marks (the leaf's own too) are the caller's. The cursor stays on the (now hidden) id, with the
    // same visible ids before it, so it stays valid for this leaf.
    std::uint32_t hide_in_leaf(Leaf* l, std::uint32_t k) {
        std::uint32_t idx = k;
        if (l->vis != l->n) {
            // From where the cursor is (it is always on this leaf's ids, with
            // `before` visible ones before it): a run of deletions finds the
            // next row in the same or the next bitmap word.
            std::uint32_t i = cache_.idx, seen = cache_.before;
            if (seen > k) i = seen = 0;
            idx = next_shown(l, i, k - seen);
        }
        const std::uint32_t id = l->ids[idx];
        l->ids[idx] = id | kHidden;
        l->hidden[idx / 64] |= std::uint64_t{1} << (idx % 64);
        --l->vis;
        --visible_;
        identity_ = false;
        cache_.idx = idx;
        cache_.before = k;
        return id;
    }
    [[gnu::cold]] std::uint32_t hide_located(std::uint32_t pos);  // hide() without a known way to the row's leaf
    [[gnu::cold]] std::uint32_t hide_by_descent(std::uint32_t pos);
    std::uint32_t at_located(std::uint32_t pos) const;  // at() through locate()
    static void destroy(Node* node);
    static std::uint32_t count_of(const Node* node);
    static std::uint32_t marks_of(const Node* node);
    void sweep_rec(Node* node, const std::function<unsigned(std::uint32_t, bool)>& f);
    // Shows the hidden id `stored` (kHidden set) below `node`; `before` gains
    // the visible ids before it, or all of node's when it is not there.
    bool show_rec(Node* node, std::uint32_t stored, bool everywhere, std::uint32_t& before);
    // The same in the subtrees whose visible ids reach `near` (before <= near
    // <= before + their count), the only ones that can hold it there.
    bool show_near_rec(Node* node, std::uint32_t stored, std::uint32_t near, std::uint32_t& before);
    Node* insert_rec(Node* node, std::uint32_t local, std::uint32_t id);
    void swap(RowTree& other) noexcept;
    // Appends at the very end when the last leaf has room; false otherwise.
    // Positions before the end do not move, so the cursor stays valid.
    bool append_in_place(std::uint32_t id);
    // REQUIRES: l is the leaf of the remembered way to the last leaf, with
    // room. Appends a visible id there; the inner counts on the way take the
    // change later, as one pending difference.
    void push_to_last_leaf(Leaf* l, std::uint32_t id) {
        identity_ = identity_ && id == physical_;
        l->ids[l->n++] = id;
        ++l->vis;
        ++l->marks;
        ++visible_;
        ++physical_;
        ++path_delta_;
        path_marked_ = true;
    }
    void insert_slow(std::uint32_t pos, std::uint32_t id);
    // Brings the pending difference onto the counts and marks on the way to
    // path_leaf_; before any inner count or mark is read, or the way changes.
    void flush_path() const {
        if (path_delta_ != 0 || path_marked_) apply_path();
    }
    void apply_path() const;
    void reserve_spares();  // may throw std::bad_alloc
    void free_spares();
    Leaf* take_leaf();      // REQUIRES: reserve_spares() since the last take
    Inner* take_inner();

    Node* root_ = nullptr;
    Leaf* first_ = nullptr;
    std::uint32_t visible_ = 0;
    std::uint32_t physical_ = 0;
    std::size_t nodes_bytes_ = 0;
    mutable Cursor cache_;  // valid while cache_.leaf != nullptr
    // The way from the root to path_leaf_ as the last descent took it: the
    // inner node at each depth and the child taken there. Kept while the
    // tree keeps its shape (counts may change; a split, a sweep or a
    // rebuild forgets it), so a hide in the cursor's leaf need not search.
    static constexpr int kMaxDepth = 16;
    mutable Inner* path_[kMaxDepth];
    mutable std::uint16_t slot_[kMaxDepth];
    mutable int path_depth_ = 0;
    mutable Leaf* path_leaf_ = nullptr;  // null: no way known
    mutable bool path_to_last_ = false;  // path_leaf_ is the last leaf, by the last children
    // Visible ids path_leaf_ gained (lost, when negative) that the counts
    // on the way to it do not show yet, and whether it was marked since.
    mutable std::int32_t path_delta_ = 0;
    mutable bool path_marked_ = false;
    Leaf* spare_leaf_ = nullptr;        // preallocated for the next split
    std::vector<Inner*> spare_inner_;   // one per level, plus a new root
    bool spares_ready_ = false;         // the spares above suffice; cleared when one is taken
    bool identity_ = true;              // see identity(); cleared by anything but an append of the next id
    // The ids are 0 .. physical_-1, all visible and unmarked, with no nodes
    // (root_ and first_ null, no cursor or way); see the top of this file.
    bool seq_ = true;
    void build_sequence();  // the nodes of the sequence; then !seq_. Throws std::bad_alloc, changing nothing
};

}  // namespace dse
