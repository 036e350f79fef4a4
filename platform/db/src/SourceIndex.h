// Internal to the db layer: where the rows of the provider's source are
// that the changes of one apply look for, by their values. Built at the
// first change the provider resolves itself and kept up to date by the
// provider's own writes: a HashIndex from the hash of a row's values to
// its slot, with a HashSieve before the index of the values wanted, and
// SlotCounts to turn a slot into the row's position.
//
// Another writer of the source meanwhile shows as a row count the index
// does not know, or a row that no longer holds what the index says, and the
// index is built again. (A row another writer gives values that are looked
// for is not seen until then.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "HashIndex.h"
#include "HashSieve.h"
#include "SlotCounts.h"
#include "db/DataSet.h"
#include "rtl/Variant.h"

namespace db_p {

// The hash of a row's values (FNV-1a over 32-bit values, null apart, with
// a shift that spreads the top bits into the tag).
struct RowHash {
    std::uint64_t operator()(const std::vector<Variant>& values) const {
        std::uint64_t h = 1469598103934665603ull;
        for (const Variant& v : values) {
            const std::uint64_t x = v.IsNull() ? 0x9e3779b97f4a7c15ull : static_cast<std::uint32_t>(v.AsInteger());
            h = (h ^ x) * 1099511628211ull;
            h ^= h >> 29;
        }
        return h;
    }
};

// Hash: a function of a row's values to 64 bits (RowHash; the tests give a
// weak one, so that rows collide).
template <class Hash>
class BasicSourceIndex {
public:
    // Indexes the rows of `ds` that hold one of the lists of values that
    // `wanted` gives (only those can be looked for), foreseeing `room`
    // appends. wanted(want) calls want(values) once per list. `ds` must
    // outlive the index; its cursor ends anywhere.
    template <class Wanted>
    BasicSourceIndex(TDataSet& ds, int room, Wanted&& wanted) : ds_(ds), room_(room) {
        wanted_.Reset(static_cast<std::size_t>(room_));
        sieve_.Reset(static_cast<std::size_t>(room_));
        // A batch of hashes at a time, their cells asked for ahead (see Build).
        constexpr int kBatch = 32;
        std::uint64_t hashes[kBatch];
        int k = 0;
        auto flush = [&] {
            for (int j = 0; j < k; ++j) {
                wanted_.Insert(hashes[j], 0);
                sieve_.Insert(hashes[j]);
            }
            k = 0;
        };
        wanted([&](const std::vector<Variant>& values) {
            hashes[k] = hash_(values);
            wanted_.Prefetch(hashes[k]);
            sieve_.Prefetch(hashes[k]);
            if (++k == kBatch) flush();
        });
        flush();
        Build();
    }

    // The position of the first row holding `values`, or -1. Leaves the
    // cursor on that row.
    int Find(const std::vector<Variant>& values) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (ds_.RecordCount() != live_) {
                Build();
                continue;
            }
            const std::uint64_t hash = hash_(values);
            int best = -1;
            slots_.ForEach(hash, [&](std::uint32_t slot) {
                if (best < 0 || static_cast<int>(slot) < best) best = static_cast<int>(slot);
            });
            if (best < 0) {
                if (attempt == 0 && !complete_) Build();
                else return -1;
                continue;
            }
            // The smallest slot is the first position; check that it holds
            // those values (hashes may collide, another writer may have been at work).
            const int pos = counts_.Before(static_cast<std::uint32_t>(best));
            ds_.SetRecNo(pos + 1);
            if (RowHolds(values)) {
                found_ = static_cast<std::uint32_t>(best);
                return pos;
            }
            // A collision, or a stale index: find it by reading every candidate.
            int first = -1;
            std::uint32_t firstSlot = 0;
            slots_.ForEach(hash, [&](std::uint32_t slot) {
                const int p = counts_.Before(slot);
                if (first >= 0 && p >= first) return;
                ds_.SetRecNo(p + 1);
                if (RowHolds(values)) {
                    first = p;
                    firstSlot = slot;
                }
            });
            if (first >= 0) {
                ds_.SetRecNo(first + 1);
                found_ = firstSlot;
                return first;
            }
            Build();
        }
        return -1;
    }

    // After the row Find returned was modified from `old` to `values`, or
    // deleted; after a row with `values` was appended at the end.
    void Modified(const std::vector<Variant>& old, const std::vector<Variant>& values) {
        slots_.Erase(hash_(old), found_);
        slots_.Insert(hash_(values), found_);
    }
    void Deleted(const std::vector<Variant>& old) {
        slots_.Erase(hash_(old), found_);
        counts_.Remove(found_);
        --live_;
    }
    void Appended(const std::vector<Variant>& values) {
        std::uint32_t slot;
        if (!counts_.Append(slot)) {
            complete_ = false;  // more appends than foreseen: found by a rebuild when asked
            return;
        }
        slots_.Insert(hash_(values), slot);
        ++live_;
    }

private:
    bool RowHolds(const std::vector<Variant>& values) const {
        for (std::size_t c = 0; c < values.size(); ++c)
            if (!(ds_.Fields[static_cast<int>(c)]->Value() == values[c])) return false;
        return true;
    }
    void Build() {
        const int n = ds_.RecordCount();
        // One pass in order over the rows, keeping those a change may look
        // for: the table stays as small as the changes, not the source.
        // A batch of rows at a time: the hashes first, asking for the sieve's
        // words and then the table's cells ahead, so a large source's probes
        // wait for memory side by side rather than one after another.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> found;
        std::vector<Variant> row(static_cast<std::size_t>(ds_.Fields.Count()));
        constexpr int kBatch = 32;
        std::uint64_t hashes[kBatch];
        bool maybe[kBatch];
        ds_.First();
        for (int pos = 0; pos < n; pos += kBatch) {
            const int k = std::min(kBatch, n - pos);
            for (int j = 0; j < k; ++j, ds_.Next()) {
                for (std::size_t c = 0; c < row.size(); ++c) row[c] = ds_.Fields[static_cast<int>(c)]->Value();
                hashes[j] = hash_(row);
                sieve_.Prefetch(hashes[j]);
            }
            for (int j = 0; j < k; ++j)
                if ((maybe[j] = sieve_.MayContain(hashes[j]))) wanted_.Prefetch(hashes[j]);
            for (int j = 0; j < k; ++j)
                if (maybe[j] && wanted_.Contains(hashes[j]))
                    found.emplace_back(hashes[j], static_cast<std::uint32_t>(pos + j));
        }
        // Every insert until the next build: those rows, and per change at
        // most one append or one modification.
        slots_.Reset(found.size() + 2 * static_cast<std::size_t>(room_));
        for (const auto& [hash, slot] : found) slots_.Insert(hash, slot);
        counts_.Reset(static_cast<std::size_t>(n), static_cast<std::size_t>(n) + static_cast<std::size_t>(room_));
        live_ = n;
        complete_ = true;
    }

    TDataSet& ds_;
    [[no_unique_address]] Hash hash_;
    int room_;                 // appends foreseen
    HashIndex wanted_;         // hashes of the values looked for
    HashSieve sieve_;          // the same, asked first
    HashIndex slots_;          // hash of a row's values -> its slots
    SlotCounts counts_;        // which slots hold a row: a slot's position
    int live_ = 0;             // rows the index knows of
    std::uint32_t found_ = 0;  // slot of the row Find returned last
    bool complete_ = true;     // every row of the source has a slot
};

}  // namespace db_p
