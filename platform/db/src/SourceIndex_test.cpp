// The provider's index of its source's rows against a std::vector of the
// same keys, where the first row holding a key is found by a scan. A weak
// hash (the key modulo a few, the same tag for all) makes most rows collide,
// so the index must read past rows that share a hash; the real hash runs
// the same steps.
#include "SourceIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TestTables.h"

namespace {

struct WeakHash {
    std::uint64_t operator()(const std::vector<Variant>& values) const {
        return values[0].IsNull() ? 3 : static_cast<std::uint64_t>(values[0].AsInteger() % 3);
    }
};

template <class Hash>
void FindsTheFirstRowAsAScanDoes(bool otherWriter) {
    std::mt19937 random(5);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    KeyTable source({});
    std::vector<int> ref;
    for (int i = 0; i < 200; ++i) {
        ref.push_back(below(40));
        source.ds->Append();
        source.ds->Fields[0]->SetAsInteger(ref.back());
    }
    source.ds->CheckBrowseMode();
    // Looked for: the keys below 30 (and those the steps make); room for 20 appends.
    constexpr int kRoom = 20;
    db_p::BasicSourceIndex<Hash> index(*source.ds, kRoom, [](auto want) {
        for (int k = 0; k < 30; ++k) want(std::vector<Variant>{Variant(k)});
    });
    int appends = 0;
    for (int step = 0; step < 400; ++step) {
        const int key = below(30);
        const std::vector<Variant> old{Variant(key)};
        const auto at = std::find(ref.begin(), ref.end(), key);
        const int expected = at == ref.end() ? -1 : static_cast<int>(at - ref.begin());
        const int pos = index.Find(old);
        ASSERT_EQ(pos, expected) << "key " << key << " at step " << step;
        if (pos < 0) continue;
        ASSERT_EQ(source.ds->RecNo(), pos + 1) << "the cursor on the row found";
        switch (below(otherWriter ? 4 : 3)) {
            case 0: {  // the change's own modification, to a key looked for or not
                const int to = below(2) ? below(30) : 100 + step;
                source.ds->Edit();
                source.ds->Fields[0]->SetAsInteger(to);
                source.ds->Post();
                index.Modified(old, {Variant(to)});
                ref[static_cast<std::size_t>(pos)] = to;
                break;
            }
            case 1:
                source.ds->Delete();
                index.Deleted(old);
                ref.erase(ref.begin() + pos);
                break;
            case 2: {  // an insert, also beyond the room foreseen
                const int to = below(30);
                source.ds->Append();
                source.ds->Fields[0]->SetAsInteger(to);
                source.ds->Post();
                index.Appended({Variant(to)});
                ref.push_back(to);
                ++appends;
                break;
            }
            case 3:  // another writer takes the row's key away, or deletes a row
                if (below(2)) {
                    source.ds->Edit();
                    source.ds->Fields[0]->SetAsInteger(1000 + step);
                    source.ds->Post();
                    ref[static_cast<std::size_t>(pos)] = 1000 + step;
                } else {
                    source.ds->Delete();
                    ref.erase(ref.begin() + pos);
                }
                break;
        }
    }
    EXPECT_GT(appends, kRoom) << "the appends ran past the room foreseen";
    std::string want;
    for (int k : ref) want += (want.empty() ? "" : " ") + std::to_string(k);
    EXPECT_EQ(Keys(*source.ds), want);
}

TEST(SourceIndex, WithCollidingHashesFindsTheFirstRowAsAScanDoes) { FindsTheFirstRowAsAScanDoes<WeakHash>(false); }
TEST(SourceIndex, WithTheRowHashFindsTheFirstRowAsAScanDoes) { FindsTheFirstRowAsAScanDoes<db_p::RowHash>(false); }
TEST(SourceIndex, AnotherWritersChangesAreSeen) {
    FindsTheFirstRowAsAScanDoes<WeakHash>(true);
    FindsTheFirstRowAsAScanDoes<db_p::RowHash>(true);
}

}  // namespace
