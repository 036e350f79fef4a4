// TDataSetProvider: fetch packets and the resolution loop.
#include "db/DataSetProvider.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "db/ClientDataSet.h"
#include "db/Delta.h"
#include "rtl/Classes.h"
#include "rtl/Exception.h"
#include "Nesting.h"

TDataSetProvider::TDataSetProvider(TComponent* AOwner) : TComponent(AOwner) {}

TDataSetProvider::~TDataSetProvider() { SetDataSet(nullptr); }

void TDataSetProvider::SetDataSet(TDataSet* ds) {
    if (dataSet_) RemoveFreeNotification(dataSet_);
    dataSet_ = ds;
    if (dataSet_) FreeNotification(dataSet_);
}

void TDataSetProvider::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == dataSet_) dataSet_ = nullptr;
}

Variant TDataSetProvider::Data() {
    if (!dataSet_) throw Exception("Provider " + QuotedText(Name()) + " has no dataset");
    auto* client = dynamic_cast<TCustomClientDataSet*>(dataSet_);
    if (!client) throw Exception("Provider " + QuotedText(Name()) + " can only serve a client dataset");
    // A dataset that fetches through this provider, directly or through
    // others, would otherwise open itself without end.
    if (serving_) throw Exception("Provider " + QuotedText(Name()) + " cannot serve a dataset that fetches through it");
    serving_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{serving_};
    if (!client->Active()) client->Open();
    return client->Data();
}

namespace {
// Asks for the cache line of `p` ahead of its use, where the compiler can.
inline void Prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Slots by the hash of their row's values, several to a hash: open
// addressing with linear probing in one array, so a million rows cost one
// allocation. An erased entry stays as a mark until the next Reset, which
// sizes the table for every insert until then.
class SlotTable {
public:
    void Reset(std::size_t inserts) {
        std::size_t cap = 16;
        while (cap < inserts + inserts / 3 + 1) cap *= 2;  // at most three quarters full
        cells_.assign(cap, Cell{});
        mask_ = cap - 1;
    }
    void Insert(std::uint64_t hash, std::uint32_t slot) {
        std::size_t i = Home(hash);
        while (cells_[i].slot != kEmpty && cells_[i].slot != kErased) i = (i + 1) & mask_;
        cells_[i] = Cell{Tag(hash), slot};
    }
    void Erase(std::uint64_t hash, std::uint32_t slot) {
        for (std::size_t i = Home(hash); cells_[i].slot != kEmpty; i = (i + 1) & mask_)
            if (cells_[i].slot == slot && cells_[i].tag == Tag(hash)) {
                cells_[i].slot = kErased;
                return;
            }
    }
    void Prefetch(std::uint64_t hash) const { ::Prefetch(&cells_[Home(hash)]); }
    bool Contains(std::uint64_t hash) const {
        bool found = false;
        ForEach(hash, [&](std::uint32_t) { found = true; });
        return found;
    }
    // Calls f(slot) for every slot under `hash` (and, rarely, one under
    // another hash with the same tag: the caller checks the row anyway).
    template <class F>
    void ForEach(std::uint64_t hash, F&& f) const {
        for (std::size_t i = Home(hash); cells_[i].slot != kEmpty; i = (i + 1) & mask_)
            if (cells_[i].slot != kErased && cells_[i].tag == Tag(hash)) f(cells_[i].slot);
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::uint32_t kErased = 0xFFFFFFFEu;  // slots stay below both (row limit)
    struct Cell {
        std::uint32_t tag = 0;
        std::uint32_t slot = kEmpty;
    };
    static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
    std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash * 0x9e3779b97f4a7c15ull >> 20) & mask_; }

    std::vector<Cell> cells_;
    std::size_t mask_ = 0;
};

// A set of hashes that may answer "perhaps" for one it does not hold (about
// one in eight), in one bit per hash of a table eight times as large: a
// sieve in front of a SlotTable whose probes, one per row of a large
// source, would each miss the cache.
class HashSieve {
public:
    void Reset(std::size_t inserts) {
        std::size_t bits = 64;
        while (bits < 8 * inserts) bits *= 2;
        words_.assign(bits / 64, 0);
        mask_ = bits - 1;
    }
    void Insert(std::uint64_t hash) {
        const std::size_t b = Bit(hash);
        words_[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    void Prefetch(std::uint64_t hash) const { ::Prefetch(&words_[Bit(hash) >> 6]); }
    bool MayContain(std::uint64_t hash) const {
        const std::size_t b = Bit(hash);
        return (words_[b >> 6] >> (b & 63)) & 1;
    }

private:
    // Bits of the hash that neither the slot's home nor its tag is made of alone.
    std::size_t Bit(std::uint64_t hash) const {
        return static_cast<std::size_t>((hash ^ (hash >> 29)) * 0xbf58476d1ce4e5b9ull >> 17) & mask_;
    }
    std::vector<std::uint64_t> words_;
    std::size_t mask_ = 0;
};
}  // namespace

// Where the rows of the source are that the changes look for, by their
// values: built once per apply, at the first change that the provider
// resolves itself, and kept up to date by the provider's own writes. Rows
// are numbered in slots: the source's rows at build time, then the rows the
// provider appends; a Fenwick tree over the slots that still hold a row
// turns a slot into the row's position. Anything else that writes the
// source meanwhile shows as a row that no longer holds what the index says,
// and the index is built again.
class TDataSetProvider::SourceIndex {
public:
    // Indexes the rows of `ds` that hold the old values of the changes
    // `from` on of `delta` (only those can be looked for), foreseeing one
    // insert per change. Leaves the delta's cursor where it was.
    SourceIndex(TDataSet& ds, TDeltaDataSet& delta, int from) : ds_(ds), room_(delta.RecordCount() - from) {
        const int keep = delta.RecNo();
        wanted_.Reset(static_cast<std::size_t>(room_));
        sieve_.Reset(static_cast<std::size_t>(room_));
        std::vector<Variant> old(static_cast<std::size_t>(delta.Fields.Count()));
        constexpr int kBatch = 32;  // hashes first, their cells asked for ahead (see Build)
        std::uint64_t hashes[kBatch];
        for (int i = from; i < delta.RecordCount();) {
            int k = 0;
            for (; k < kBatch && i < delta.RecordCount(); ++i) {
                if (delta.UpdateKindAt(i) == ukInsert) continue;
                delta.SetRecNo(i + 1);
                for (std::size_t c = 0; c < old.size(); ++c) old[c] = delta.Fields[static_cast<int>(c)]->OldValue();
                hashes[k] = Hash(old);
                wanted_.Prefetch(hashes[k]);
                sieve_.Prefetch(hashes[k]);
                ++k;
            }
            for (int j = 0; j < k; ++j) {
                wanted_.Insert(hashes[j], 0);
                sieve_.Insert(hashes[j]);
            }
        }
        delta.SetRecNo(keep);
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
            const std::uint64_t hash = Hash(values);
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
            const int pos = PositionOf(static_cast<std::uint32_t>(best));
            ds_.SetRecNo(pos + 1);
            if (RowHolds(values)) {
                found_ = static_cast<std::uint32_t>(best);
                return pos;
            }
            // A collision, or a stale index: find it by reading every candidate.
            int first = -1;
            std::uint32_t firstSlot = 0;
            slots_.ForEach(hash, [&](std::uint32_t slot) {
                const int p = PositionOf(slot);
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

    // After the row Find returned was modified to `values`, deleted, or a
    // row with `values` appended at the end.
    void Modified(const std::vector<Variant>& old, const std::vector<Variant>& values) {
        slots_.Erase(Hash(old), found_);
        slots_.Insert(Hash(values), found_);
    }
    void Deleted(const std::vector<Variant>& old) {
        slots_.Erase(Hash(old), found_);
        Add(found_, -1);
        --live_;
        ++deleted_;
    }
    void Appended(const std::vector<Variant>& values) {
        if (next_ + 1 >= tree_.size()) {
            complete_ = false;  // more appends than foreseen: found by a rebuild when asked
            return;
        }
        slots_.Insert(Hash(values), next_);
        Add(next_++, 1);
        ++live_;
    }

private:
    static std::uint64_t Hash(const std::vector<Variant>& values) {
        std::uint64_t h = 1469598103934665603ull;
        for (const Variant& v : values) {
            const std::uint64_t x = v.IsNull() ? 0x9e3779b97f4a7c15ull : static_cast<std::uint32_t>(v.AsInteger());
            h = (h ^ x) * 1099511628211ull;
            h ^= h >> 29;
        }
        return h;
    }
    bool RowHolds(const std::vector<Variant>& values) const {
        for (std::size_t c = 0; c < values.size(); ++c)
            if (!(ds_.Fields[static_cast<int>(c)]->Value() == values[c])) return false;
        return true;
    }
    void Build() {
        const int n = ds_.RecordCount();
        tree_.assign(static_cast<std::size_t>(n) + static_cast<std::size_t>(room_) + 1, 0);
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
                hashes[j] = Hash(row);
                sieve_.Prefetch(hashes[j]);
            }
            for (int j = 0; j < k; ++j)
                if ((maybe[j] = sieve_.MayContain(hashes[j]))) wanted_.Prefetch(hashes[j]);
            for (int j = 0; j < k; ++j)
                if (maybe[j] && wanted_.Contains(hashes[j])) found.emplace_back(hashes[j], static_cast<std::uint32_t>(pos + j));
        }
        // Every insert until the next build: those rows, and per change at
        // most one append or one modification.
        slots_.Reset(found.size() + 2 * static_cast<std::size_t>(room_));
        for (const auto& [hash, slot] : found) slots_.Insert(hash, slot);
        // The slots of the rows there now hold one each, the rest none: the
        // tree built in one pass.
        for (std::size_t i = 1; i < tree_.size(); ++i) {
            if (i <= static_cast<std::size_t>(n)) tree_[i] += 1;
            const std::size_t parent = i + (i & (~i + 1));
            if (parent < tree_.size()) tree_[parent] += tree_[i];
        }
        next_ = static_cast<std::uint32_t>(n);
        live_ = n;
        deleted_ = 0;
        complete_ = true;
    }
    void Add(std::uint32_t slot, int delta) {
        for (std::size_t i = slot + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
    }
    // Rows in the slots before `slot`: its position.
    int PositionOf(std::uint32_t slot) const {
        if (deleted_ == 0) return static_cast<int>(slot);  // every slot before it holds its row
        int sum = 0;
        for (std::size_t i = slot; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }

    TDataSet& ds_;
    int room_;                                            // appends foreseen
    SlotTable wanted_;                                    // hashes of the old values looked for
    HashSieve sieve_;                                     // the same, asked first
    SlotTable slots_;                                     // hash of a row's values -> its slots
    std::vector<int> tree_;                               // Fenwick tree of rows per slot, 1-based
    std::uint32_t next_ = 0;                              // slot of the next append
    int live_ = 0;                                        // rows the index knows of
    std::uint32_t found_ = 0;                             // slot of the row Find returned last
    bool complete_ = true;                                // every row of the source has a slot
    int deleted_ = 0;                                     // rows this index saw deleted since it was built
};

// Not inlined into ApplyUpdates: its calls would lengthen the table of call
// sites that each refusal's unwinding reads through there.
[[gnu::noinline]] void TDataSetProvider::ApplyToSource(TDeltaDataSet& delta, int from, TUpdateKind kind,
                                                       std::unique_ptr<SourceIndex>& index) {
    if (!dataSet_) throw Exception("Provider " + QuotedText(Name()) + " has no dataset");
    TDataSet& ds = *dataSet_;
    if (!ds.Active()) ds.Open();
    ds.CheckBrowseMode();
    const int ncols = delta.Fields.Count();
    if (ncols != ds.Fields.Count()) throw Exception("The change does not match the provider's dataset");
    std::vector<Variant> values(static_cast<std::size_t>(ncols));
    for (int c = 0; c < ncols; ++c) values[static_cast<std::size_t>(c)] = delta.Fields[c]->NewValue();
    // Writes the change's new values into the row begun by Append or Edit,
    // and stores it; a failed store leaves the source as it was.
    auto storeNewValues = [&] {
        try {
            for (int c = 0; c < ncols; ++c) ds.Fields[c]->SetValue(values[static_cast<std::size_t>(c)]);
            ds.Post();
        } catch (...) {
            ds.Cancel();
            throw;
        }
    };
    if (kind == ukInsert) {
        ds.Append();
        storeNewValues();
        if (index) index->Appended(values);
        return;
    }
    // The row is the first one that holds the change's old values.
    std::vector<Variant> old(static_cast<std::size_t>(ncols));
    for (int c = 0; c < ncols; ++c) old[static_cast<std::size_t>(c)] = delta.Fields[c]->OldValue();
    if (!index) index = std::make_unique<SourceIndex>(ds, delta, from);
    if (index->Find(old) < 0) throw Exception("Record not found or changed by another user");
    if (kind == ukDelete) {
        ds.Delete();
        index->Deleted(old);
        return;
    }
    ds.Edit();
    storeNewValues();
    index->Modified(old, values);
}

void TDataSetProvider::CheckCanDestroy() const {
    if (applying_) throw Exception("Cannot destroy a provider while it applies updates");
    TComponent::CheckCanDestroy();
}

// Back on change i, also after the hook moved the delta's cursor: the
// resolution is this change's. A call only when the cursor is elsewhere (or
// at an end), since setting it where it is changes nothing.
static void BackOn(TDeltaDataSet& delta, int i) {
    if (delta.RecNo() != i + 1 || delta.Bof() || delta.Eof()) delta.SetRecNo(i + 1);
}

// A function of its own, so that a refusal's unwinding looks through a
// small table of call sites here, not through all of ApplyUpdates'.
[[gnu::noinline]] bool TDataSetProvider::Resolve(TDeltaDataSet& Delta, int i, std::unique_ptr<SourceIndex>& index) {
    try {
        const TUpdateKind kind = Delta.UpdateKindAt(i);
        bool applied = false;
        if (BeforeUpdateRecord) {
            const TBeforeUpdateRecordEvent hook = BeforeUpdateRecord;  // survives its own replacement
            hook(this, dataSet_, &Delta, kind, applied);
            BackOn(Delta, i);
        }
        if (!applied) ApplyToSource(Delta, i, kind, index);
        Delta.MarkAppliedAt(i);
        return true;
    } catch (const std::exception& e) {
        BackOn(Delta, i);
        Delta.MarkFailedAt(i, e.what());
        return false;
    }
}

int TDataSetProvider::ApplyUpdates(TDeltaDataSet& Delta, int MaxErrors) {
    const TNesting depth(applying_);
    int errors = 0;
    const int count = Delta.RecordCount();
    std::unique_ptr<SourceIndex> index;  // made at the first change resolved here
    for (int i = 0; i < count; ++i) {
        Delta.SetRecNo(i + 1);
        if (!Resolve(Delta, i, index)) ++errors;
        if (MaxErrors != -1 && errors > MaxErrors) break;
    }
    return errors;
}

namespace {

const TRegisteredClass kDataSetProvider{{"TDataSetProvider", "", MakerOf<TDataSetProvider>(), nullptr, {
    {"DataSet", ReferenceOf("a dataset", &TDataSetProvider::SetDataSet)},
    {"BeforeUpdateRecord", EventOf(&TDataSetProvider::BeforeUpdateRecord)},
}}};

}  // namespace
