// RowTree against a plain vector of (id, hidden): random inserts, hides and
// reads across many leaf and inner-node splits, checked after every step.
#include "RowTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace dse {
namespace {

struct Reference {
    std::vector<std::pair<std::uint32_t, bool>> ids;  // in order, with hidden flag
    std::size_t physical_of(std::uint32_t pos) const {  // index of the pos-th visible id
        for (std::size_t i = 0, seen = 0; i < ids.size(); ++i)
            if (!ids[i].second && seen++ == pos) return i;
        return ids.size();
    }
    std::uint32_t visible() const {
        std::uint32_t n = 0;
        for (auto& e : ids) n += !e.second;
        return n;
    }
};

void ExpectSame(const RowTree& tree, const Reference& ref) {
    ASSERT_TRUE(tree.consistent()) << "leaf bits, visible counts or inner counts disagree with the ids";
    ASSERT_EQ(tree.visible(), ref.visible());
    ASSERT_EQ(tree.physical(), ref.ids.size());
    std::vector<std::pair<std::uint32_t, bool>> stored;
    tree.for_each([&](std::uint32_t id, bool hidden) { stored.emplace_back(id, hidden); });
    ASSERT_EQ(stored, ref.ids);
    std::uint32_t pos = 0;
    for (auto& [id, hidden] : ref.ids)
        if (!hidden) {
            ASSERT_EQ(tree.at(pos++), id);
        }
    // The packet encoder trusts identity() to read pool ids 0..n-1 in order.
    if (tree.identity()) {
        for (std::uint32_t i = 0; i < ref.ids.size(); ++i) {
            ASSERT_EQ(ref.ids[i], std::make_pair(i, false));
        }
    }
}

// identity() holds for a tree as loaded and while only the next id is
// appended, and is dropped by anything else (it may stay dropped after).
TEST(RowTree, IdentityHoldsOnlyForTheSequenceAndItsAppends) {
    RowTree tree;
    EXPECT_TRUE(tree.identity());
    tree.assign_sequence(3000);
    EXPECT_TRUE(tree.identity());
    for (std::uint32_t id = 3000; id < 3100; ++id) tree.insert(id, id);
    EXPECT_TRUE(tree.identity());
    RowTree moved(std::move(tree));
    EXPECT_TRUE(moved.identity());
    struct Case {
        const char* what;
        void (*change)(RowTree&);
    };
    const Case cases[] = {
        {"an insert before the end", [](RowTree& t) { t.insert(5, t.physical()); }},
        {"an append of another id", [](RowTree& t) { t.insert(t.visible(), t.physical() + 1); }},
        {"a hide", [](RowTree& t) { t.hide(t.visible() - 1); }},
        {"a rebuild", [](RowTree& t) { t.rebuild([](std::uint32_t id, bool) { return id; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowTree t;
        t.assign_sequence(100);
        c.change(t);
        EXPECT_FALSE(t.identity());
    }
    moved.clear();
    EXPECT_TRUE(moved.identity());
}

TEST(RowTree, RandomEditsMatchAPlainVector) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        RowTree tree;
        Reference ref;
        std::uint32_t next_id = 0;
        for (int step = 0; step < 30000; ++step) {
            const std::uint32_t vis = ref.visible();
            const int op = static_cast<int>(rng() % 10);
            if (op < 6 || vis == 0) {
                // Inserts cluster at the front, the end and random places.
                const std::uint32_t pos = op == 0 ? 0 : op == 1 ? vis : static_cast<std::uint32_t>(rng() % (vis + 1));
                const std::size_t at = pos == vis ? ref.ids.size() : ref.physical_of(pos);
                tree.insert(pos, next_id);
                ref.ids.insert(ref.ids.begin() + static_cast<long>(at), {next_id, false});
                ++next_id;
            } else if (op < 9) {
                const std::uint32_t pos = static_cast<std::uint32_t>(rng() % vis);
                const std::size_t at = ref.physical_of(pos);
                ASSERT_EQ(tree.hide(pos), ref.ids[at].first);
                ref.ids[at].second = true;
            } else {
                // Random reads in both directions keep the cached cursor honest.
                const std::uint32_t pos = static_cast<std::uint32_t>(rng() % vis);
                ASSERT_EQ(tree.at(pos), ref.ids[ref.physical_of(pos)].first);
                if (pos > 0) {
                    ASSERT_EQ(tree.at(pos - 1), ref.ids[ref.physical_of(pos - 1)].first);
                }
                if (pos + 1 < vis) {
                    ASSERT_EQ(tree.at(pos + 1), ref.ids[ref.physical_of(pos + 1)].first);
                }
            }
            if (step % 997 == 0) ExpectSame(tree, ref);
        }
        ExpectSame(tree, ref);
    }
}

// show_near finds a hidden id from where it shows again (the visible ids
// before it), and a place that is wrong, or past the end, falls back to the
// whole search: each shows the id at the same position show would, with
// every count right, in a tree of several levels.
TEST(RowTree, AHiddenIdShowsFromWhereItWasAsFromAnywhere) {
    for (const int hint : {0, 1, 2}) {  // the right place, a random one, past the end
        SCOPED_TRACE(hint);
        std::mt19937 rng(7u + static_cast<unsigned>(hint));
        RowTree tree;
        Reference ref;
        std::uint32_t next_id = 0;
        for (int step = 0; step < 20000; ++step) {
            const std::uint32_t vis = ref.visible();
            if (rng() % 3 != 0 || vis == 0) {
                const std::uint32_t pos = static_cast<std::uint32_t>(rng() % (vis + 1));
                const std::size_t at = pos == vis ? ref.ids.size() : ref.physical_of(pos);
                tree.insert(pos, next_id);
                ref.ids.insert(ref.ids.begin() + static_cast<long>(at), {next_id++, false});
            } else {
                const std::uint32_t pos = static_cast<std::uint32_t>(rng() % vis);
                const std::size_t at = ref.physical_of(pos);
                ASSERT_EQ(tree.hide(pos), ref.ids[at].first);
                ref.ids[at].second = true;
            }
        }
        for (int round = 0; round < 300; ++round) {
            std::vector<std::size_t> hidden;
            for (std::size_t i = 0; i < ref.ids.size(); ++i)
                if (ref.ids[i].second) hidden.push_back(i);
            if (hidden.empty()) break;
            const std::size_t at = hidden[rng() % hidden.size()];
            const auto before = static_cast<std::uint32_t>(std::count_if(
                ref.ids.begin(), ref.ids.begin() + static_cast<long>(at), [](const auto& e) { return !e.second; }));
            const std::uint32_t near = hint == 0   ? before
                                       : hint == 1 ? static_cast<std::uint32_t>(rng() % (ref.visible() + 1))
                                                   : ref.visible() + 5;
            ASSERT_EQ(tree.show_near(ref.ids[at].first, near), before);
            ref.ids[at].second = false;
            if (round % 50 == 0) ExpectSame(tree, ref);
        }
        ExpectSame(tree, ref);
        EXPECT_EQ(tree.show_near(next_id + 1, 0), RowTree::kNotFound);  // no such hidden id
    }
}

// Hides in the cursor's leaf and appends at the end take the way to their
// leaf the last descent found instead of descending again; that way must be
// dropped whenever the tree changes shape. Bursts of hides around one place
// (read first, as a deletion does, or not), appends and hides at the end,
// with inserts in the middle that split leaves and inner nodes between them.
TEST(RowTree, HidesAndAppendsAlongAKnownWayMatchAPlainVector) {
    for (std::uint32_t seed : {4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        RowTree tree;
        Reference ref;
        const std::uint32_t n = 17000;  // two inner levels
        tree.assign_sequence(n);
        for (std::uint32_t id = 0; id < n; ++id) ref.ids.emplace_back(id, false);
        std::uint32_t next_id = n, anchor = 0;
        for (int step = 0; step < 6000; ++step) {
            const std::uint32_t vis = ref.visible();
            if (step % 150 == 0) anchor = static_cast<std::uint32_t>(rng() % vis);
            const int op = static_cast<int>(rng() % 10);
            if (op < 4 && vis > 0) {
                const std::uint32_t pos = std::min(anchor + static_cast<std::uint32_t>(rng() % 3), vis - 1);
                const std::size_t at = ref.physical_of(pos);
                if (rng() % 2) {
                    ASSERT_EQ(tree.at(pos), ref.ids[at].first);
                }
                ASSERT_EQ(tree.hide(pos), ref.ids[at].first) << "step " << step;
                ref.ids[at].second = true;
            } else if (op < 7) {
                tree.insert(vis, next_id);
                ref.ids.emplace_back(next_id++, false);
            } else if (op < 8 && vis > 0) {
                const std::size_t at = ref.physical_of(vis - 1);
                ASSERT_EQ(tree.hide(vis - 1), ref.ids[at].first) << "step " << step;
                ref.ids[at].second = true;
            } else if (op < 9) {
                const std::uint32_t pos = static_cast<std::uint32_t>(rng() % (vis + 1));
                const std::size_t at = pos == vis ? ref.ids.size() : ref.physical_of(pos);
                tree.insert(pos, next_id);
                ref.ids.insert(ref.ids.begin() + static_cast<long>(at), {next_id++, false});
            } else if (vis > 0) {
                const std::uint32_t pos = static_cast<std::uint32_t>(rng() % vis);
                ASSERT_EQ(tree.at(pos), ref.ids[ref.physical_of(pos)].first);
            }
            if (step % 500 == 0) ExpectSame(tree, ref);
        }
        ExpectSame(tree, ref);
    }
}

// A leaf finds its k-th visible id through its bitmap words: hidden ids at
// and around the words' edges, reads in shuffled order and by strides
// either way (a skip inside one word and across several), then inserts at
// the edges that move bits from one word into the next, up to the split.
TEST(RowTree, LeafBitsFindEveryRowWhateverIsHidden) {
    const std::vector<std::vector<std::uint32_t>> patterns = {
        {0, 62, 63, 64, 65, 126, 127, 128, 129, 190, 191, 192, 193, 248, 249},
        {},  // filled below: every other id
        {},  // every id but the first and the last
        {},  // a random half
    };
    std::mt19937 rng(11);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        SCOPED_TRACE(p);
        std::set<std::uint32_t> hidden(patterns[p].begin(), patterns[p].end());
        for (std::uint32_t id = 0; id < 250; ++id)
            if ((p == 1 && id % 2) || (p == 2 && id != 0 && id != 249) || (p == 3 && rng() % 2)) hidden.insert(id);
        RowTree tree;
        Reference ref;
        tree.assign_sequence(250);  // one full leaf
        for (std::uint32_t id = 0; id < 250; ++id) ref.ids.emplace_back(id, false);
        for (std::uint32_t id : hidden) {
            std::uint32_t pos = 0;
            for (std::uint32_t i = 0; i < id; ++i) pos += !ref.ids[i].second;
            ASSERT_EQ(tree.hide(pos), id);
            ref.ids[id].second = true;
        }
        ExpectSame(tree, ref);
        const std::uint32_t vis = ref.visible();
        std::vector<std::uint32_t> order(vis);
        for (std::uint32_t i = 0; i < vis; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (std::uint32_t pos : order) ASSERT_EQ(tree.at(pos), ref.ids[ref.physical_of(pos)].first) << pos;
        for (std::uint32_t stride : {1u, 3u, 40u, 70u, 130u}) {
            for (std::uint32_t pos = 0; pos < vis; pos += stride)
                ASSERT_EQ(tree.at(pos), ref.ids[ref.physical_of(pos)].first);
            for (std::uint32_t pos = vis; pos-- > 0;) {
                ASSERT_EQ(tree.at(pos), ref.ids[ref.physical_of(pos)].first);
                pos = pos >= stride ? pos - stride + 1 : 0;
                if (pos == 0) break;
            }
        }
        std::uint32_t next_id = 250;
        for (std::uint32_t edge : {63u, 64u, 0u, 127u, 128u, 200u, 1u}) {
            const std::uint32_t now = ref.visible();
            const std::uint32_t pos = std::min(edge, now);
            const std::size_t at = pos == now ? ref.ids.size() : ref.physical_of(pos);
            tree.insert(pos, next_id);
            ref.ids.insert(ref.ids.begin() + static_cast<long>(at), {next_id++, false});
            ExpectSame(tree, ref);
            ASSERT_EQ(tree.at(pos), next_id - 1);
        }
    }
}

// A loaded table's order is a sequence without nodes until its first insert
// or hide: it reads, copies, maps and sweeps as the ids 0 .. n-1 would,
// holds no bytes, and its first change builds what the change needs.
TEST(RowTree, ASequenceWithoutNodesActsAsItsIdsUntilItsFirstChange) {
    for (const std::uint32_t n : {0u, 1u, 250u, 251u, 17000u}) {
        SCOPED_TRACE(n);
        Reference ref;
        for (std::uint32_t id = 0; id < n; ++id) ref.ids.emplace_back(id, false);
        RowTree tree;
        tree.assign_sequence(n);
        ExpectSame(tree, ref);
        EXPECT_EQ(tree.bytes_reserved(), 0u);
        EXPECT_FALSE(tree.marked());
        EXPECT_EQ(tree.show(n / 2), RowTree::kNotFound);
        std::vector<std::uint32_t> out(300);
        for (const std::uint32_t from : {0u, n / 3, n > 0 ? n - 1 : 0u}) {
            const std::uint32_t got = tree.copy_visible(from, out.data(), 300);
            ASSERT_EQ(got, std::min(300u, n - std::min(n, from)));
            for (std::uint32_t i = 0; i < got; ++i) ASSERT_EQ(out[i], from + i);
        }
        int swept = 0;
        tree.sweep([&](std::uint32_t, bool) {
            ++swept;
            return 0u;
        });
        EXPECT_EQ(swept, 0) << "nothing is marked";
        // Maps like its ids: odd ones kept as id/2, every third of those hidden.
        RowTree mapped;
        mapped.assign_sequence(n);
        mapped.rebuild([](std::uint32_t id, bool) {
            if (id % 2 == 0) return RowTree::kDrop;
            return id / 2 | (id % 3 == 0 ? RowTree::kHidden : 0u);
        });
        Reference odd;
        for (std::uint32_t id = 1; id < n; id += 2) odd.ids.emplace_back(id / 2, id % 3 == 0);
        ExpectSame(mapped, odd);
        if (n == 0) continue;
        // The first hide, and the first insert inside, build the nodes.
        RowTree hid;
        hid.assign_sequence(n);
        Reference hid_ref = ref;
        ASSERT_EQ(hid.hide(n / 2), n / 2);
        hid_ref.ids[n / 2].second = true;
        ExpectSame(hid, hid_ref);
        EXPECT_GT(hid.bytes_reserved(), 0u);
        tree.insert(n / 2, n);
        ref.ids.insert(ref.ids.begin() + n / 2, {n, false});
        ExpectSame(tree, ref);
        EXPECT_FALSE(tree.identity());
        // A sequence assigned again drops the nodes.
        tree.assign_sequence(3);
        ExpectSame(tree, Reference{{{0, false}, {1, false}, {2, false}}});
        EXPECT_EQ(tree.bytes_reserved(), 0u);
    }
}

TEST(RowTree, DeletingFromTheFrontAndWalkingBackwardsStayConsistent) {
    RowTree tree;
    const std::uint32_t n = 100000;
    tree.assign_sequence(n);
    for (std::uint32_t i = 0; i < n / 2; ++i) ASSERT_EQ(tree.hide(0), i);
    ASSERT_EQ(tree.visible(), n / 2);
    for (std::uint32_t pos = tree.visible(); pos-- > 0;) ASSERT_EQ(tree.at(pos), n / 2 + pos);
    for (std::uint32_t pos = 0; pos < tree.visible(); pos += 7) ASSERT_EQ(tree.at(pos), n / 2 + pos);
}

// Deleting from the front empties whole leaves and inner nodes, which
// descents then skip; inserts at the front, the end and the middle in
// between must still land where a plain sequence puts them.
TEST(RowTree, FrontDeletionsAcrossInnerNodesKeepPositionsWithInserts) {
    RowTree tree;
    const std::uint32_t n = 70000;  // two inner levels
    tree.assign_sequence(n);
    std::deque<std::uint32_t> ref;
    for (std::uint32_t id = 0; id < n; ++id) ref.push_back(id);
    std::uint32_t next_id = n;
    auto check = [&] {
        ASSERT_EQ(tree.visible(), ref.size());
        for (std::uint32_t pos = 0; pos < ref.size(); ++pos) ASSERT_EQ(tree.at(pos), ref[pos]) << pos;
    };
    for (int step = 1; step <= 60000; ++step) {
        ASSERT_EQ(tree.hide(0), ref.front());
        ref.pop_front();
        if (step % 250 == 0) {
            tree.insert(0, next_id);
            ref.push_front(next_id++);
            const auto vis = static_cast<std::uint32_t>(ref.size());
            tree.insert(vis, next_id);
            ref.push_back(next_id++);
            ASSERT_EQ(tree.at(0), ref.front());
            ASSERT_EQ(tree.at(vis), ref.back());
        }
        if (step % 1000 == 0) {
            const auto mid = static_cast<std::uint32_t>(ref.size() / 2);
            tree.insert(mid, next_id);
            ref.insert(ref.begin() + mid, next_id++);
            ASSERT_EQ(tree.at(mid), ref[mid]);
        }
        if (step % 15000 == 0) check();
    }
    // Hide the last rows too, then append: the new id goes after them all.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(tree.hide(static_cast<std::uint32_t>(ref.size() - 1)), ref.back());
        ref.pop_back();
    }
    tree.insert(static_cast<std::uint32_t>(ref.size()), next_id);
    ref.push_back(next_id++);
    check();
}

TEST(RowTree, RebuildMapsDropsAndHides) {
    RowTree tree;
    tree.assign_sequence(1000);
    tree.hide(10);  // id 10 hidden
    // Drop the even ids, renumber the others to id/2, keep 11 hidden as well.
    tree.rebuild([](std::uint32_t id, bool hidden) {
        if (id % 2 == 0) return RowTree::kDrop;
        return (id / 2) | ((hidden || id == 11) ? RowTree::kHidden : 0);
    });
    EXPECT_EQ(tree.physical(), 500u);
    EXPECT_EQ(tree.visible(), 499u);
    EXPECT_EQ(tree.at(0), 0u);
    EXPECT_EQ(tree.at(5), 6u);  // 5 (id 11) is hidden: the next is 13 -> 6
    tree.insert(0, 9999);
    EXPECT_EQ(tree.at(0), 9999u);
    EXPECT_EQ(tree.at(1), 0u);
}

// A sweep visits only the leaves that inserts and hides marked since the
// last sweep: undoing one change in a large tree looks at one leaf or two.
TEST(RowTree, SweepVisitsOnlyWhatChangesMarked) {
    RowTree tree;
    tree.assign_sequence(100000);
    int calls = 0;
    tree.sweep([&](std::uint32_t, bool) { ++calls; return 0u; });
    EXPECT_EQ(calls, 0) << "a loaded tree has no marks";
    EXPECT_FALSE(tree.marked());

    tree.hide(50000);
    tree.insert(70000, 100000);  // before id 70001 (50000 is hidden)
    EXPECT_TRUE(tree.marked());
    std::set<std::uint32_t> seen;
    tree.sweep([&](std::uint32_t id, bool hidden) {
        ++calls;
        seen.insert(id);
        if (id == 100000) return RowTree::kSweepRemove;
        return hidden ? RowTree::kSweepShow : 0u;
    });
    EXPECT_LE(calls, 2 * 250) << "two leaves at most";
    EXPECT_TRUE(seen.count(50000) && seen.count(100000));
    EXPECT_EQ(tree.visible(), 100000u);
    EXPECT_EQ(tree.physical(), 100000u);
    for (std::uint32_t pos : {0u, 49999u, 50000u, 50001u, 70000u, 99999u}) EXPECT_EQ(tree.at(pos), pos);

    // A kept mark brings the sweep back to its leaf; then nothing is left.
    tree.hide(10);
    calls = 0;
    tree.sweep([&](std::uint32_t id, bool) {
        ++calls;
        return id == 10 ? RowTree::kSweepMarked : 0u;
    });
    EXPECT_GT(calls, 0);
    seen.clear();
    tree.sweep([&](std::uint32_t id, bool hidden) {
        seen.insert(id);
        return hidden ? RowTree::kSweepShow : 0u;
    });
    EXPECT_TRUE(seen.count(10));
    calls = 0;
    tree.sweep([&](std::uint32_t, bool) { ++calls; return 0u; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(tree.at(10), 10u);
}

// Random inserts and hides with sweeps in between against a plain vector:
// every id touched since the last sweep is visited, and what the sweep
// removes or shows is exactly what the reference does.
TEST(RowTree, RandomSweepsMatchAPlainVector) {
    for (std::uint32_t seed : {7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        RowTree tree;
        const std::uint32_t n = 17000;  // more leaves than one inner node holds
        tree.assign_sequence(n);
        Reference ref;
        for (std::uint32_t id = 0; id < n; ++id) ref.ids.emplace_back(id, false);
        std::uint32_t next_id = n;
        std::set<std::uint32_t> touched, kept;  // since the last sweep; marks a sweep kept
        for (int step = 0; step < 8000; ++step) {
            const std::uint32_t vis = ref.visible();
            const unsigned op = rng() % 100;
            if (op < 48 || vis == 0) {
                const auto pos = static_cast<std::uint32_t>(rng() % (vis + 1));
                const std::size_t at = pos == vis ? ref.ids.size() : ref.physical_of(pos);
                tree.insert(pos, next_id);
                ref.ids.insert(ref.ids.begin() + static_cast<long>(at), {next_id, false});
                touched.insert(next_id++);
            } else if (op < 97) {
                const auto pos = static_cast<std::uint32_t>(rng() % vis);
                const std::size_t at = ref.physical_of(pos);
                ASSERT_EQ(tree.hide(pos), ref.ids[at].first);
                ref.ids[at].second = true;
                touched.insert(ref.ids[at].first);
            } else {
                std::map<std::uint32_t, bool> hiddenNow;  // the reference's view, for the check in f
                for (auto& [id, hidden] : ref.ids) hiddenNow[id] = hidden;
                std::map<std::uint32_t, unsigned> decided;
                std::set<std::uint32_t> visited, keep;
                tree.sweep([&](std::uint32_t id, bool hidden) {
                    visited.insert(id);
                    EXPECT_EQ(hiddenNow.at(id), hidden);
                    const unsigned r = rng() % 4;
                    const unsigned what = r == 0 ? RowTree::kSweepRemove : r == 1 ? RowTree::kSweepShow
                                         : r == 2 ? RowTree::kSweepMarked : 0u;
                    if (r == 2) keep.insert(id);
                    decided[id] = what;
                    return what;
                });
                std::vector<std::pair<std::uint32_t, bool>> after;
                for (auto [id, hidden] : ref.ids) {
                    const auto d = decided.find(id);
                    const unsigned what = d == decided.end() ? 0u : d->second;
                    if (what & RowTree::kSweepRemove) continue;
                    after.emplace_back(id, hidden && !(what & RowTree::kSweepShow));
                }
                ref.ids = after;
                for (std::uint32_t id : touched) ASSERT_TRUE(visited.count(id)) << "step " << step << " id " << id;
                for (std::uint32_t id : kept) ASSERT_TRUE(visited.count(id)) << "step " << step << " id " << id;
                touched.clear();
                kept = keep;
            }
            if (step % 997 == 0) ExpectSame(tree, ref);
        }
        ExpectSame(tree, ref);
    }
}

}  // namespace
}  // namespace dse
