// The reference model of the working table and the machinery around it,
// shared by the model-based random test (Model_test.cpp) and the fuzz
// target that lets coverage pick the sequences (fuzz/model_ops.cpp).
//
// Operations and bursts of them, the plain model of rows, pending changes,
// cursor and the apply loop, the real tables wired as the window wires
// them, the comparison of the two after every step, random sequences, and
// the shrinking of a diverging sequence. Test code: everything here is
// internal to the one file of each program that includes it.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ProgramTables.h"
#include "TestTables.h"

// The model and the comparison are not what a fuzzer should learn from: its
// coverage feedback (and the cost of tracing every comparison of their
// loops) belongs to the platform's code.
#if defined(__clang__)
#define KT_HARNESS [[clang::no_sanitize("coverage")]]
#else
#define KT_HARNESS
#endif

namespace {


using Key = std::optional<std::int32_t>;

std::string Show(const Key& k) { return k ? std::to_string(*k) : "null"; }
std::string Show(const Variant& v) { return v.IsNull() ? "null" : v.IsInteger() ? v.ToString() : "(packet)"; }
// Whether a cell holds the key, without making text of either.
bool Same(const Variant& v, const Key& k) { return v.IsNull() ? !k : v.IsInteger() && k && v.AsInteger() == *k; }

// ---- operations ----

enum class Prim {
    Append, Insert, Edit, SetKey, ClearKey, Post, Cancel, Delete,
    First, Next, Prior, Last, SetRecNo, Apply, CancelUpdates, Refresh, EmptyLog,
    Reopen,        // Close, then Open: a fresh fetch, pending changes dropped
    ReloadOwnData, // write the table's own Data back: its rows, with no pending changes
    RevertRecord,
    Undo, Redo     // the journal's newest step taken back, the newest undone done again
};

// One step of a sequence: a single operation, or a burst of `count`
// repetitions of a short pattern (used to grow and shrink large tables).
enum class Burst { None, InsertRows, AppendRows, DeleteRows, EditRows, UndoSteps, RedoSteps };

struct Op {
    Prim prim = Prim::First;
    std::int64_t arg = 0;  // key for SetKey, record number for SetRecNo, limit for Apply
    Burst burst = Burst::None;
    int count = 0;         // repetitions of a burst
    std::uint32_t seed = 0;  // keys written by a burst
};

std::int32_t BurstKey(std::uint32_t seed, int i) {
    std::uint32_t x = seed * 2654435761u + static_cast<std::uint32_t>(i) * 40503u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return static_cast<std::int32_t>(x % 2001u) - 1000;
}

struct Step {
    Prim prim;
    std::int64_t arg;
};

// The primitive steps an op stands for.
KT_HARNESS std::vector<Step> Expand(const Op& op) {
    std::vector<Step> out;
    auto key = [&](int i) { return static_cast<std::int64_t>(BurstKey(op.seed, i)); };
    switch (op.burst) {
        case Burst::None: out.push_back({op.prim, op.arg}); break;
        case Burst::InsertRows:
            for (int i = 0; i < op.count; ++i) {
                out.push_back({Prim::Insert, 0});
                out.push_back({Prim::SetKey, key(i)});
                out.push_back({Prim::Post, 0});
            }
            break;
        case Burst::AppendRows:
            for (int i = 0; i < op.count; ++i) {
                out.push_back({Prim::Append, 0});
                out.push_back({Prim::SetKey, key(i)});
            }
            out.push_back({Prim::Post, 0});
            break;
        case Burst::DeleteRows:
            for (int i = 0; i < op.count; ++i) out.push_back({Prim::Delete, 0});
            break;
        case Burst::EditRows:
            for (int i = 0; i < op.count; ++i) {
                out.push_back({Prim::Edit, 0});
                out.push_back({Prim::SetKey, key(i)});
                out.push_back({Prim::Post, 0});
                out.push_back({Prim::Next, 0});
            }
            break;
        case Burst::UndoSteps:
        case Burst::RedoSteps:
            for (int i = 0; i < op.count; ++i) out.push_back({op.burst == Burst::UndoSteps ? Prim::Undo : Prim::Redo, 0});
            break;
    }
    return out;
}

std::string PrimName(Prim p) {
    switch (p) {
        case Prim::Append: return "Append";
        case Prim::Insert: return "Insert";
        case Prim::Edit: return "Edit";
        case Prim::SetKey: return "SetKey";
        case Prim::ClearKey: return "ClearKey";
        case Prim::Post: return "Post";
        case Prim::Cancel: return "Cancel";
        case Prim::Delete: return "Delete";
        case Prim::First: return "First";
        case Prim::Next: return "Next";
        case Prim::Prior: return "Prior";
        case Prim::Last: return "Last";
        case Prim::SetRecNo: return "SetRecNo";
        case Prim::Apply: return "ApplyUpdates";
        case Prim::CancelUpdates: return "CancelUpdates";
        case Prim::Refresh: return "Refresh";
        case Prim::EmptyLog: return "EmptyLog";
        case Prim::Reopen: return "Reopen";
        case Prim::ReloadOwnData: return "ReloadOwnData";
        case Prim::RevertRecord: return "RevertRecord";
        case Prim::Undo: return "UndoLastChange";
        case Prim::Redo: return "RedoLastChange";
    }
    return "?";
}

std::string OpText(const Op& op) {
    switch (op.burst) {
        case Burst::InsertRows: return "InsertRows(" + std::to_string(op.count) + ", seed " + std::to_string(op.seed) + ")";
        case Burst::AppendRows: return "AppendRows(" + std::to_string(op.count) + ", seed " + std::to_string(op.seed) + ")";
        case Burst::DeleteRows: return "DeleteRows(" + std::to_string(op.count) + ")";
        case Burst::EditRows: return "EditRows(" + std::to_string(op.count) + ", seed " + std::to_string(op.seed) + ")";
        case Burst::UndoSteps: return "UndoSteps(" + std::to_string(op.count) + ")";
        case Burst::RedoSteps: return "RedoSteps(" + std::to_string(op.count) + ")";
        case Burst::None: break;
    }
    switch (op.prim) {
        case Prim::SetKey:
        case Prim::SetRecNo:
        case Prim::Apply: return PrimName(op.prim) + "(" + std::to_string(op.arg) + ")";
        default: return PrimName(op.prim);
    }
}

// ---- the reference model ----

// Gone: a deletion an apply accepted; the row is no longer in the table,
// but its id may still stand among the deleted rows until the order is
// next rebuilt (a cancel, a fetch), which drops it.
enum class RowState { Clean, Modified, Inserted, Deleted, Gone };

struct MRow {
    int id;
    Key cur;   // the row's values now (for a deleted row: its last values)
    Key base;  // as last fetched or applied; meaningless for an inserted row
    RowState st;
    TApplyStatus verdict = asPending;  // of the last apply, while the row's change stays as it was
    std::vector<int> tombs = {};       // ids of the deleted rows that stand right before this one
    std::uint64_t seq = 0;             // when its pending change began: the changes go in this order
};

// A sequence of ints with a gap where it was last changed: inserting or
// erasing next to the previous change is O(1), elsewhere O(distance). A
// burst works at one place, so each of its rows costs O(1).
class GapIds {
public:
    std::size_t size() const { return buf_.size() - gap_; }
    KT_HARNESS int operator[](std::size_t i) const { return buf_[i < at_ ? i : i + gap_]; }
    void assign(std::vector<int> v) {
        buf_ = std::move(v);
        at_ = buf_.size();
        gap_ = 0;
    }
    KT_HARNESS void insert(std::size_t i, int x) {
        if (gap_ == 0) Grow();
        MoveGap(i);
        buf_[at_++] = x;
        --gap_;
    }
    KT_HARNESS void erase(std::size_t i) {
        MoveGap(i);
        ++gap_;
    }

private:
    KT_HARNESS void MoveGap(std::size_t i) {
        for (; at_ > i; --at_) buf_[at_ - 1 + gap_] = buf_[at_ - 1];
        for (; at_ < i; ++at_) buf_[at_] = buf_[at_ + gap_];
    }
    KT_HARNESS void Grow() {
        const std::size_t more = std::max<std::size_t>(16, size() / 2);
        std::vector<int> grown(buf_.size() + more);
        for (std::size_t k = 0; k < at_; ++k) grown[k] = buf_[k];
        for (std::size_t k = at_; k < buf_.size(); ++k) grown[k + more] = buf_[k];
        buf_ = std::move(grown);
        gap_ += more;
    }

    std::vector<int> buf_;
    std::size_t at_ = 0;   // where the gap starts: the elements before it come first
    std::size_t gap_ = 0;  // its length
};

// Row ids in the order their rows were first changed. Taking one out
// leaves a hole, found through the id's own slot, so it costs O(1) wherever
// the id stands; the holes are squeezed out once they outnumber the ids.
class PendingIds {
public:
    std::size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    KT_HARNESS void push_back(int id) {
        const auto i = static_cast<std::size_t>(id);
        if (i >= slot_.size()) slot_.resize(std::max(i + 1, slot_.size() * 2), kNone);
        slot_[i] = order_.size();
        order_.push_back(id);
        ++live_;
    }
    // `id` must be in the list.
    KT_HARNESS void erase(int id) {
        std::size_t& at = slot_[static_cast<std::size_t>(id)];
        order_[at] = -1;
        at = kNone;
        --live_;
        if (order_.size() > 2 * live_ + 16) Squeeze();
    }
    KT_HARNESS void clear() {
        for (int id : order_)
            if (id >= 0) slot_[static_cast<std::size_t>(id)] = kNone;
        order_.clear();
        live_ = 0;
    }
    // The ids in order.
    KT_HARNESS bool has(int id) const {
        const auto i = static_cast<std::size_t>(id);
        return i < slot_.size() && slot_[i] != kNone;
    }
    KT_HARNESS std::vector<int> ids() const {
        std::vector<int> out;
        out.reserve(live_);
        for (int id : order_)
            if (id >= 0) out.push_back(id);
        return out;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    KT_HARNESS void Squeeze() {
        std::size_t out = 0;
        for (int id : order_) {
            if (id < 0) continue;
            slot_[static_cast<std::size_t>(id)] = out;
            order_[out++] = id;
        }
        order_.resize(out);
    }

    std::vector<int> order_;         // ids, -1 where one was taken out
    std::vector<std::size_t> slot_;  // by id: its index in order_, or kNone
    std::size_t live_ = 0;
};

// The working table as the rules say it behaves, with no engine in between:
// rows in physical order (deleted ones stay in place until applied, so a
// cancel puts them back where they were), the pending changes in the order
// their rows were first changed, and the cursor with its record buffer.
// Rows are kept by id. The physical order is the visible rows, each with the
// deleted rows right before it (and those after the last one), so that a
// row is found by position and added or deleted in O(1) where the last
// change was.
struct Model {
    std::vector<Key> source;
    std::vector<MRow> rows;    // every row since the last fetch or reload, by id
    GapIds vis_;               // ids of the visible rows, in order
    std::vector<int> tail_;    // ids of the deleted rows after the last visible one
    PendingIds pending;        // row ids, order of first change
    std::vector<std::int32_t> log;

    TDataSetState state = dsBrowse;
    int pos = -1;
    Key buf;
    int deletedId = -1;       // the row the last Delete hid, while RevertRecord may bring it back
    unsigned long changes = 0;  // steps that changed the table though its shape and cursor may not show it
    bool modified = false;
    int insertPos = -1;
    int posBeforeInsert = -1;
    bool bof = true, eof = true;
    bool cursorEndsKnown = false;  // Bof/Eof are checked only right after moving

    std::vector<std::pair<TUpdateKind, Key>> hookSaw;  // of the last apply
    int applyResult = -1;
    bool judgeInsertsByNewKey = false;  // see Sequence

    // The journal, by row id: each step with the row's values and state on
    // its other side (before it in `undo`, after it in `redo`).
    enum class StepKind { Edit, Insert, Delete };
    struct MStep {
        StepKind kind;
        int id;
        Key cur;               // Edit: the row's values on the other side; Insert (redo): the row's values
        RowState st;           // Edit, Delete (undo): the row's state before the step
        int pos = -1;          // Insert (redo), Delete of an inserted row (undo): where the row goes back
        std::size_t tombs = 0; // Delete of an inserted row (undo): the deleted rows it had before it
    };
    std::vector<MStep> undo, redo;
    std::uint64_t nextSeq = 0;

    KT_HARNESS void Pend(int id) {
        Row(id).seq = nextSeq++;
        pending.push_back(id);
    }
    KT_HARNESS void Record(MStep step) {
        undo.push_back(step);
        redo.clear();
    }
    KT_HARNESS void ForgetJournal() {
        undo.clear();
        redo.clear();
    }
    KT_HARNESS bool CanUndo() const { return !undo.empty() || (state != dsBrowse && modified); }
    KT_HARNESS bool CanRedo() const { return !redo.empty() && !(state != dsBrowse && modified); }
    // The visible position of a visible row, by a search.
    KT_HARNESS int PosOf(int id) const {
        for (std::size_t i = 0; i < vis_.size(); ++i)
            if (vis_[i] == id) return static_cast<int>(i);
        return -1;
    }

    KT_HARNESS int NewRow(Key cur, Key base, RowState st) {
        const int id = static_cast<int>(rows.size());
        rows.push_back(MRow{id, cur, base, st});
        return id;
    }
    MRow& Row(int id) { return rows[static_cast<std::size_t>(id)]; }
    const MRow& Row(int id) const { return rows[static_cast<std::size_t>(id)]; }

    // The table holds exactly these rows, clean: every earlier row and
    // pending change is gone, so ids start again from 0.
    KT_HARNESS void Reset(const std::vector<Key>& keys) {
        pending.clear();
        rows.clear();
        rows.reserve(keys.size());
        // Every row visible, in order, none deleted before it.
        std::vector<int> ids;
        ids.reserve(keys.size());
        for (const Key& k : keys) ids.push_back(NewRow(k, k, RowState::Clean));
        tail_.clear();
        vis_.assign(std::move(ids));
    }
    KT_HARNESS void Fetch() { Reset(source); }

    // Every row id in physical order, the deleted ones included (not those gone).
    KT_HARNESS std::vector<int> Physical() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < vis_.size(); ++i) {
            const MRow& r = Row(vis_[i]);
            for (int t : r.tombs)
                if (Row(t).st != RowState::Gone) out.push_back(t);
            out.push_back(r.id);
        }
        for (int t : tail_)
            if (Row(t).st != RowState::Gone) out.push_back(t);
        return out;
    }
    // Takes a physical order of ids; the rows' states say which are deleted.
    KT_HARNESS void SetPhysical(const std::vector<int>& ids) {
        std::vector<int> visible, tombs;
        for (int id : ids) {
            MRow& r = Row(id);
            if (r.st == RowState::Deleted) {
                tombs.push_back(id);
                continue;
            }
            r.tombs = std::move(tombs);
            tombs.clear();
            visible.push_back(id);
        }
        tail_ = std::move(tombs);
        vis_.assign(std::move(visible));
    }

    const GapIds& Visible() const { return vis_; }
    int Count() const { return static_cast<int>(vis_.size()); }
    KT_HARNESS MRow& At(int visPos) { return Row(vis_[static_cast<std::size_t>(visPos)]); }
    KT_HARNESS void Unpend(int id) { pending.erase(id); }
    // The deleted rows `tombs` come to stand before the visible row at
    // `visPos` (or at the end), ahead of those already there.
    KT_HARNESS void Entomb(std::vector<int> tombs, int visPos) {
        std::vector<int>& there = visPos < Count() ? At(visPos).tombs : tail_;
        tombs.insert(tombs.end(), there.begin(), there.end());
        there = std::move(tombs);
    }
    // The visible row at `visPos` leaves the table.
    KT_HARNESS void EraseVisible(int visPos) {
        std::vector<int> tombs = std::move(At(visPos).tombs);
        vis_.erase(static_cast<std::size_t>(visPos));
        Entomb(std::move(tombs), visPos);
    }
    // The visible row at `visPos` is deleted but stays in place.
    KT_HARNESS void HideVisible(int visPos) {
        MRow& r = At(visPos);
        r.st = RowState::Deleted;
        std::vector<int> tombs = std::move(r.tombs);
        r.tombs.clear();
        tombs.push_back(r.id);
        vis_.erase(static_cast<std::size_t>(visPos));
        Entomb(std::move(tombs), visPos);
    }

    // Ends an edit or insert: stores it if anything was written, drops it otherwise.
    KT_HARNESS std::string EndEdit() {
        if (state == dsBrowse) return "";
        if (modified) return Post();
        Cancel();
        return "";
    }

    KT_HARNESS std::string Post() {
        if (state == dsBrowse) return "Dataset not in edit or insert mode";
        if (!buf) return "Field 'Key' must have a value";
        if (state == dsInsert) {
            // Right before the row now at insertPos (after the deleted rows
            // before it), or at the very end.
            const int id = NewRow(buf, Key{}, RowState::Inserted);
            std::vector<int>& before = insertPos < Count() ? At(insertPos).tombs : tail_;
            Row(id).tombs = std::move(before);
            before.clear();
            vis_.insert(static_cast<std::size_t>(insertPos), id);
            Pend(id);
            pos = insertPos;
            Record({StepKind::Insert, id, Key{}, RowState::Inserted});
        } else if (modified) {
            MRow& r = At(pos);
            Record({StepKind::Edit, r.id, r.cur, r.st});
            if (r.st == RowState::Clean) {
                r.st = RowState::Modified;
                Pend(r.id);
            }
            r.cur = buf;
            r.verdict = asPending;
        }
        state = dsBrowse;
        modified = false;
        return "";
    }

    KT_HARNESS void Cancel() {
        if (state == dsBrowse) return;
        if (state == dsInsert) {
            const int n = Count();
            pos = n == 0 ? -1 : std::clamp(std::max(posBeforeInsert, 0), 0, n - 1);
        }
        state = dsBrowse;
        modified = false;
    }

    KT_HARNESS std::string BeginInsert(bool append) {
        if (std::string e = EndEdit(); !e.empty()) return e;
        posBeforeInsert = pos;
        insertPos = append ? Count() : std::max(pos, 0);
        state = dsInsert;
        buf.reset();
        modified = false;
        return "";
    }

    KT_HARNESS std::string Edit() {
        if (state != dsBrowse) return "";
        if (Count() == 0) return BeginInsert(false);
        state = dsEdit;
        buf = At(pos).cur;
        modified = false;
        return "";
    }

    KT_HARNESS std::string Write(Key k) {
        if (state == dsBrowse) return "Dataset not in edit or insert mode";
        ++changes;  // a field written is a change, even to the value it had
        buf = k;
        modified = true;
        return "";
    }

    KT_HARNESS std::string Delete() {
        if (state == dsInsert) {
            Cancel();
            return "";
        }
        if (Count() == 0) return "Cannot perform this operation on an empty dataset";
        Cancel();
        MRow& r = At(pos);
        r.verdict = asPending;
        deletedId = -1;
        Record({StepKind::Delete, r.id, Key{}, r.st, pos, r.tombs.size()});
        switch (r.st) {
            case RowState::Clean:
                Pend(r.id);
                deletedId = r.id;
                HideVisible(pos);
                break;
            case RowState::Modified:
                deletedId = r.id;
                HideVisible(pos);
                break;
            case RowState::Inserted:
                Unpend(r.id);
                EraseVisible(pos);
                break;
            case RowState::Deleted:
            case RowState::Gone: break;
        }
        const int n = Count();
        pos = n == 0 ? -1 : std::min(pos, n - 1);
        return "";
    }

    KT_HARNESS std::string Move(Prim p, std::int64_t arg) {
        if (std::string e = EndEdit(); !e.empty()) return e;
        const int n = Count();
        cursorEndsKnown = p != Prim::SetRecNo;
        if (n == 0) {
            bof = eof = true;
            return "";
        }
        switch (p) {
            case Prim::First: pos = 0; bof = true; eof = false; break;
            case Prim::Last: pos = n - 1; bof = false; eof = true; break;
            case Prim::Next:
                bof = false;
                eof = pos == n - 1;
                if (!eof) ++pos;
                break;
            case Prim::Prior:
                eof = false;
                bof = pos == 0;
                if (!bof) --pos;
                break;
            default: pos = static_cast<int>(std::clamp<std::int64_t>(arg, 1, n)) - 1; break;
        }
        return "";
    }

    // The provider's loop with the program's hook: an even old key is
    // accepted and logged, anything else refused; after each change it goes
    // on only while failures <= limit (always for -1).
    KT_HARNESS std::string Apply(int limit) {
        hookSaw.clear();
        applyResult = -1;
        if (std::string e = EndEdit(); !e.empty()) return e;
        applyResult = 0;
        std::vector<int> order = pending.ids();
        // In the order the changes began (a deletion undone takes its place back).
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return Row(a).seq < Row(b).seq; });
        for (int id : order) Row(id).verdict = asNotReached;
        for (int id : order) {
            MRow& r = Row(id);
            const TUpdateKind kind = r.st == RowState::Inserted ? ukInsert
                                     : r.st == RowState::Deleted ? ukDelete
                                                                 : ukModify;
            const Key old = r.st == RowState::Inserted ? Key{} : r.base;
            hookSaw.emplace_back(kind, old);
            const Key judged = kind == ukInsert && judgeInsertsByNewKey ? r.cur : old;
            if (judged && *judged % 2 == 0) {
                log.push_back(*judged);
                pending.erase(id);
                r.verdict = asPending;
                // An accepted deletion leaves the table (the rows around it
                // do not move: it was already hidden); the other rows are clean.
                if (r.st == RowState::Deleted) {
                    r.st = RowState::Gone;
                } else {
                    r.st = RowState::Clean;
                    r.base = r.cur;
                }
            } else {
                ++applyResult;
                r.verdict = asRefused;
            }
            if (limit != -1 && applyResult > limit) break;
        }
        // The steps of the rows still pending stay; redo ends.
        undo.erase(std::remove_if(undo.begin(), undo.end(), [this](const MStep& s) { return !pending.has(s.id); }),
                   undo.end());
        redo.clear();
        const int n = Count();
        pos = n == 0 ? -1 : std::clamp(pos, 0, n - 1);
        return "";
    }

    KT_HARNESS std::string CancelUpdates() {
        Cancel();
        const int keep = pos;
        std::vector<int> kept;
        for (int id : Physical()) {
            MRow& r = Row(id);
            if (r.st == RowState::Inserted) continue;
            r.cur = r.base;
            r.st = RowState::Clean;
            r.verdict = asPending;
            kept.push_back(id);
        }
        SetPhysical(kept);
        pending.clear();
        ForgetJournal();
        const int n = Count();
        pos = n == 0 ? -1 : std::clamp(keep, 0, n - 1);
        return "";
    }

    // Close drops an edit or insert without a word; Open starts on the first row.
    KT_HARNESS void Opened() {
        pending.clear();
        ForgetJournal();
        state = dsBrowse;
        modified = false;
        const int n = Count();
        pos = n > 0 ? 0 : -1;
        bof = true;
        eof = n == 0;
        cursorEndsKnown = true;
    }

    // Whether a Refresh now fetches anew rather than being refused: nothing
    // pending, and no edit that ending it would store.
    KT_HARNESS bool RefreshRefetches() const { return pending.empty() && !(state != dsBrowse && modified); }

    KT_HARNESS std::string Refresh() {
        if (std::string e = EndEdit(); !e.empty()) return e;
        if (!pending.empty()) return "Must apply updates before refreshing data";
        const int keep = pos;
        Fetch();
        ForgetJournal();
        const int n = Count();
        pos = n == 0 ? -1 : std::clamp(keep, 0, n - 1);
        return "";
    }

    // Only the current row: a row being inserted is dropped, an edit goes
    // with the row's change, a modified row takes its key from before and an
    // inserted one goes; the cursor stays at its position.
    KT_HARNESS std::string RevertRecord() {
        ForgetJournal();  // whatever it puts back, the steps no longer describe the rows
        if (deletedId >= 0 && state == dsBrowse) {
            // Right after a deletion: that row comes back where it was, as
            // last fetched or applied, and is current. Hiding put it among
            // the deleted rows before the visible row at its place (the
            // current one, or the end): after its own earlier ones, before
            // those that were there.
            const int id = deletedId;
            deletedId = -1;
            const bool atEnd = pos < 0 || (pos == Count() - 1 && std::find(tail_.begin(), tail_.end(), id) != tail_.end());
            const int p = atEnd ? Count() : pos;
            std::vector<int>& there = atEnd ? tail_ : At(pos).tombs;
            const auto it = std::find(there.begin(), there.end(), id);
            if (it != there.end()) {
                MRow& r = Row(id);
                r.tombs.assign(there.begin(), it);
                there.erase(there.begin(), it + 1);
                r.st = RowState::Clean;
                r.cur = r.base;
                r.verdict = asPending;
                Unpend(id);
                vis_.insert(static_cast<std::size_t>(p), id);
                pos = p;
                return "";
            }
        }
        deletedId = -1;
        if (state == dsInsert) {
            Cancel();
            return "";
        }
        Cancel();
        if (pos < 0) return "";
        MRow& r = At(pos);
        if (r.st == RowState::Modified) {
            r.cur = r.base;
            r.st = RowState::Clean;
            r.verdict = asPending;
            Unpend(r.id);
        } else if (r.st == RowState::Inserted) {
            Unpend(r.id);
            EraseVisible(pos);
            const int n = Count();
            pos = n == 0 ? -1 : std::min(pos, n - 1);
        }
        return "";
    }

    // A deleted row shows again at its place: its visible position, with the
    // deleted rows that stood before it in the same place.
    KT_HARNESS int Unhide(int id) {
        for (int p = 0; p <= Count(); ++p) {
            std::vector<int>& there = p < Count() ? At(p).tombs : tail_;
            const auto it = std::find(there.begin(), there.end(), id);
            if (it == there.end()) continue;
            MRow& r = Row(id);
            r.tombs.assign(there.begin(), it);
            there.erase(there.begin(), it + 1);
            vis_.insert(static_cast<std::size_t>(p), id);
            return p;
        }
        return -1;
    }

    KT_HARNESS std::string Undo() {
        if (state != dsBrowse) {
            const bool changed = modified;
            Cancel();
            if (changed) return "";
        }
        if (undo.empty()) return "";
        ++changes;
        const MStep s = undo.back();
        undo.pop_back();
        MRow& r = Row(s.id);
        r.verdict = asPending;
        switch (s.kind) {
            case StepKind::Edit: {
                const int p = PosOf(s.id);
                redo.push_back({StepKind::Edit, s.id, r.cur, r.st});
                r.cur = s.cur;
                if (s.st == RowState::Clean) {
                    r.st = RowState::Clean;
                    Unpend(s.id);
                }
                pos = p;
                break;
            }
            case StepKind::Insert: {
                const int p = PosOf(s.id);
                redo.push_back({StepKind::Insert, s.id, r.cur, RowState::Inserted, p});
                Unpend(s.id);
                EraseVisible(p);
                const int n = Count();
                pos = n == 0 ? -1 : std::min(p, n - 1);
                break;
            }
            case StepKind::Delete: {
                int p = s.pos;
                if (s.st == RowState::Inserted) {
                    // Its deleted rows went to the row after it, ahead of that row's own.
                    std::vector<int>& there = p < Count() ? At(p).tombs : tail_;
                    r.tombs.assign(there.begin(), there.begin() + static_cast<std::ptrdiff_t>(s.tombs));
                    there.erase(there.begin(), there.begin() + static_cast<std::ptrdiff_t>(s.tombs));
                    vis_.insert(static_cast<std::size_t>(p), s.id);
                    pending.push_back(s.id);  // its change keeps its place (seq)
                } else {
                    p = Unhide(s.id);
                    if (s.st == RowState::Clean) Unpend(s.id);
                }
                r.st = s.st;
                redo.push_back({StepKind::Delete, s.id, Key{}, s.st, p});
                pos = p;
                break;
            }
        }
        return "";
    }

    KT_HARNESS std::string Redo() {
        if (std::string e = EndEdit(); !e.empty()) return e;
        if (redo.empty()) return "";
        ++changes;
        const MStep s = redo.back();
        redo.pop_back();
        MRow& r = Row(s.id);
        r.verdict = asPending;
        switch (s.kind) {
            case StepKind::Edit: {
                pos = PosOf(s.id);
                undo.push_back({StepKind::Edit, s.id, r.cur, r.st});
                if (r.st == RowState::Clean) {
                    r.st = RowState::Modified;
                    Pend(s.id);
                }
                r.cur = s.cur;
                break;
            }
            case StepKind::Insert: {
                // Before the row now at its place, after the deleted rows before that.
                std::vector<int>& before = s.pos < Count() ? At(s.pos).tombs : tail_;
                r.tombs = std::move(before);
                before.clear();
                r.cur = s.cur;
                r.st = RowState::Inserted;
                vis_.insert(static_cast<std::size_t>(s.pos), s.id);
                Pend(s.id);
                pos = s.pos;
                undo.push_back({StepKind::Insert, s.id, Key{}, RowState::Inserted});
                break;
            }
            case StepKind::Delete: {
                pos = PosOf(s.id);
                const std::vector<MStep> keep = std::move(redo);  // Delete records a new change: redo stays here
                redo.clear();
                Delete();
                redo = keep;
                break;
            }
        }
        return "";
    }

    // One step, and whether it leaves a deletion undoable: a RevertRecord
    // undoes the last Delete only while nothing else happened to the table
    // since (no change of its state, cursor, rows or values).
    KT_HARNESS std::string Run(const Step& s) {
        const auto signature = [this] {
            return std::make_tuple(pos, static_cast<int>(state), modified, buf, Count(), pending.size(), changes);
        };
        const bool refetches = RefreshRefetches();
        const bool applies = !pending.empty() || (state != dsBrowse && modified);
        const auto before = signature();
        std::string result = RunStep(s);
        if ((s.prim == Prim::Apply && applies) || s.prim == Prim::CancelUpdates ||
            (s.prim == Prim::Refresh && refetches) || s.prim == Prim::Reopen || s.prim == Prim::ReloadOwnData)
            ++changes;
        if (s.prim != Prim::Delete && s.prim != Prim::RevertRecord && signature() != before) deletedId = -1;
        return result;
    }

    KT_HARNESS std::string RunStep(const Step& s) {
        cursorEndsKnown = false;
        switch (s.prim) {
            case Prim::Append: return BeginInsert(true);
            case Prim::Insert: return BeginInsert(false);
            case Prim::Edit: return Edit();
            case Prim::SetKey: return Write(static_cast<std::int32_t>(s.arg));
            case Prim::ClearKey: return Write(Key{});
            case Prim::Post: return Post();
            case Prim::Cancel: Cancel(); return "";
            case Prim::Delete: return Delete();
            case Prim::First:
            case Prim::Next:
            case Prim::Prior:
            case Prim::Last:
            case Prim::SetRecNo: return Move(s.prim, s.arg);
            case Prim::Apply: return Apply(static_cast<int>(s.arg));
            case Prim::CancelUpdates: return CancelUpdates();
            case Prim::Refresh: return Refresh();
            case Prim::RevertRecord: return RevertRecord();
            case Prim::Undo: return Undo();
            case Prim::Redo: return Redo();
            case Prim::EmptyLog: log.clear(); return "";
            case Prim::Reopen: Fetch(); Opened(); return "";
            case Prim::ReloadOwnData: {
                std::vector<Key> keys;
                keys.reserve(vis_.size());
                for (std::size_t i = 0; i < vis_.size(); ++i) keys.push_back(Row(vis_[i]).cur);
                Reset(keys);
                Opened();
                return "";
            }
        }
        return "unknown step";
    }
};

// ---- the real tables: the program's, with its start-up ----

struct Real : ProgramTables {
    TClientDataSet* cds1 = ClientDataSet1;
    TClientDataSet* cds2 = ClientDataSet2;
    TClientDataSet* cds3 = ClientDataSet3;
    std::vector<std::pair<TUpdateKind, Key>> hookSaw;
    int applyResult = -1;
    // The comparison's reads of the working table and the log, each a link
    // on the table's data source for the tables' whole life, as the grids
    // are (members of this class, so they detach before the base's owner
    // frees the sources and tables).
    std::unique_ptr<TView> workingView, logView;

    Real(const std::vector<Key>& source, bool judgeInsertsByNewKey) {
        this->judgeInsertsByNewKey = judgeInsertsByNewKey;
        sawChange = [this](TUpdateKind kind, const Variant& old) {
            hookSaw.emplace_back(kind, old.IsNull() ? Key{} : Key{old.AsInteger()});
        };
        std::vector<int> keys;
        for (const Key& k : source) keys.push_back(*k);
        FormCreate(keys);
        workingView = std::make_unique<TView>(*DataSource1);
        logView = std::make_unique<TView>(*DataSource2);
    }

    std::string Run(const Step& s) {
        try {
            switch (s.prim) {
                case Prim::Append: cds2->Append(); break;
                case Prim::Insert: cds2->Insert(); break;
                case Prim::Edit: cds2->Edit(); break;
                case Prim::SetKey: cds2->Fields[0]->SetAsInteger(static_cast<std::int32_t>(s.arg)); break;
                case Prim::ClearKey: cds2->Fields[0]->Clear(); break;
                case Prim::Post: cds2->Post(); break;
                case Prim::Cancel: cds2->Cancel(); break;
                case Prim::Delete: cds2->Delete(); break;
                case Prim::First: cds2->First(); break;
                case Prim::Next: cds2->Next(); break;
                case Prim::Prior: cds2->Prior(); break;
                case Prim::Last: cds2->Last(); break;
                case Prim::SetRecNo: cds2->SetRecNo(static_cast<int>(s.arg)); break;
                case Prim::Apply:
                    hookSaw.clear();
                    applyResult = -1;
                    applyResult = cds2->ApplyUpdates(static_cast<int>(s.arg));
                    break;
                case Prim::CancelUpdates: cds2->CancelUpdates(); break;
                case Prim::Refresh: cds2->Refresh(); break;
                case Prim::EmptyLog: cds3->EmptyDataSet(); break;
                case Prim::Reopen:
                    cds2->Close();
                    cds2->Open();
                    break;
                case Prim::ReloadOwnData: cds2->SetData(cds2->Data()); break;
                case Prim::RevertRecord: cds2->RevertRecord(); break;
                case Prim::Undo: cds2->UndoLastChange(); break;
                case Prim::Redo: cds2->RedoLastChange(); break;
            }
        } catch (const Exception& e) {
            return e.Message();
        } catch (const std::exception& e) {
            return std::string("(not an Exception) ") + e.what();
        }
        return "";
    }
};

// ---- comparison ----

std::string StatusName(TUpdateStatus s) {
    switch (s) {
        case usUnmodified: return "unmodified";
        case usModified: return "modified";
        case usInserted: return "inserted";
        case usDeleted: return "deleted";
    }
    return "?";
}

std::string VerdictName(TApplyStatus s) {
    switch (s) {
        case asPending: return "pending";
        case asRefused: return "refused";
        case asNotReached: return "not reached";
    }
    return "?";
}

TUpdateStatus StatusOf(RowState st) {
    switch (st) {
        case RowState::Modified: return usModified;
        case RowState::Inserted: return usInserted;
        default: return usUnmodified;
    }
}

template <class A, class B>
std::string Differ(const char* what, const A& real, const B& model) {
    std::ostringstream o;
    o << what << ": real " << real << ", model " << model;
    return o.str();
}

// The rows of `count` that a comparison reads: all for a `stride` of 1;
// otherwise every stride-th one from `offset` on and those from `near - 1`
// to `near + 1`, in order and each once.
KT_HARNESS std::vector<int> RowsToCompare(int count, int stride, int offset, int near) {
    std::vector<int> out;
    if (stride <= 1) {
        out.reserve(static_cast<std::size_t>(count));
        for (int d = 0; d < count; ++d) out.push_back(d);
        return out;
    }
    out.reserve(static_cast<std::size_t>(count / stride + 4));
    const int lo = std::max(near - 1, 0), hi = std::min(near + 1, count - 1);
    int d = offset;
    for (; d < lo && d < count; d += stride) out.push_back(d);
    for (int e = lo; e <= hi; ++e) out.push_back(e);
    for (; d <= hi; d += stride) {}
    for (; d < count; d += stride) out.push_back(d);
    return out;
}

// One row shown by the working table at display position d, against the model.
KT_HARNESS std::string CompareShownRow(const TView& wv, const Model& m, int d) {
    // The stored row shown at d: the row being inserted sits before the rows after it.
    const int stored = m.state == dsInsert && d > m.insertPos ? d - 1 : d;
    Key want;
    TUpdateStatus status;
    TApplyStatus verdict = asPending;
    if (m.state == dsInsert && d == m.insertPos) {
        want = m.buf;
        status = usInserted;
    } else {
        const MRow& row = m.Row(m.Visible()[static_cast<std::size_t>(stored)]);
        want = m.state == dsEdit && stored == m.pos ? m.buf : row.cur;
        status = StatusOf(row.st);
        verdict = row.verdict;
    }
    // The program's hook refuses with one message only.
    std::string message;
    const TApplyStatus gotVerdict = wv.DisplayApplyStatus(d, &message);
    if (gotVerdict != verdict || (verdict == asRefused) != (message == "error"))
        return Differ(("verdict of row " + std::to_string(d)).c_str(), VerdictName(gotVerdict) + " " + message,
                      VerdictName(verdict));
    const Variant got = wv.DisplayValue(d, 0);
    if (!Same(got, want)) return Differ(("row " + std::to_string(d)).c_str(), Show(got), Show(want));
    if (wv.DisplayStatus(d) != status)
        return Differ(("status of row " + std::to_string(d)).c_str(), StatusName(wv.DisplayStatus(d)),
                      StatusName(status));
    return "";
}

// First disagreement between the real tables and the model, or "".
// Every row of the three tables for a `stride` of 1; otherwise the whole
// state but, of the rows, the cursor's and its neighbours, the last log row
// and every stride-th one from `offset` on of the working table and the
// log, and none of the source's.
KT_HARNESS std::string Compare(Real& r, Model& m, bool afterApply, int stride = 1, int offset = 0) {
    try {
        TClientDataSet& w = *r.cds2;
        if (w.State() != m.state) return Differ("working state", w.State(), m.state);
        const int n = m.Count();
        if (w.RecordCount() != n) return Differ("RecordCount", w.RecordCount(), n);
        if (w.ChangeCount() != static_cast<int>(m.pending.size()))
            return Differ("ChangeCount", w.ChangeCount(), m.pending.size());
        const int recNo = m.state == dsInsert || m.pos < 0 ? 0 : m.pos + 1;
        if (w.RecNo() != recNo) return Differ("RecNo", w.RecNo(), recNo);
        if (w.Modified() != m.modified) return Differ("Modified", w.Modified(), m.modified);
        if (w.CanUndo() != m.CanUndo()) return Differ("CanUndo", w.CanUndo(), m.CanUndo());
        if (w.CanRedo() != m.CanRedo()) return Differ("CanRedo", w.CanRedo(), m.CanRedo());
        if (n == 0 && m.state == dsBrowse) {
            if (!w.Bof() || !w.Eof()) return Differ("Bof and Eof of an empty table", w.Bof() && w.Eof(), true);
        } else if (m.cursorEndsKnown) {
            if (w.Bof() != m.bof) return Differ("Bof", w.Bof(), m.bof);
            if (w.Eof() != m.eof) return Differ("Eof", w.Eof(), m.eof);
        }

        // Every row as shown, the row being inserted or edited included.
        const TView& wv = *r.workingView;
        const GapIds& vis = m.Visible();
        const int shown = n + (m.state == dsInsert ? 1 : 0);
        if (wv.DisplayRecordCount() != shown) return Differ("DisplayRecordCount", wv.DisplayRecordCount(), shown);
        const int around = m.state == dsInsert ? m.insertPos : m.pos;
        for (int d : RowsToCompare(shown, stride, offset, around))
            if (std::string e = CompareShownRow(wv, m, d); !e.empty()) return e;

        // The current record's value and its value before the pending change.
        Key cur, old;
        if (m.state != dsBrowse) {
            cur = m.buf;
        } else if (m.pos >= 0) {
            cur = m.Row(vis[static_cast<std::size_t>(m.pos)]).cur;
        }
        if (m.state != dsInsert && m.pos >= 0) {
            const MRow& row = m.Row(vis[static_cast<std::size_t>(m.pos)]);
            old = row.st == RowState::Inserted ? Key{} : row.base;
        }
        if (const Variant v = w.Fields[0]->Value(); !Same(v, cur)) return Differ("current value", Show(v), Show(cur));
        if (const Variant v = w.Fields[0]->OldValue(); !Same(v, old))
            return Differ("current OldValue", Show(v), Show(old));

        // The log table: the accepted old keys, every row posted.
        TClientDataSet& l = *r.cds3;
        const TView& lv = *r.logView;
        if (l.State() != dsBrowse) return Differ("log state", l.State(), dsBrowse);
        if (l.RecordCount() != static_cast<int>(m.log.size())) return Differ("log rows", l.RecordCount(), m.log.size());
        const int logRows = static_cast<int>(m.log.size());
        for (int i : RowsToCompare(logRows, stride, offset, logRows))
            if (!Same(lv.DisplayValue(i, 0), Key{m.log[static_cast<std::size_t>(i)]}))
                return Differ(("log row " + std::to_string(i)).c_str(), Show(lv.DisplayValue(i, 0)),
                              m.log[static_cast<std::size_t>(i)]);

        // The source table is never written.
        TClientDataSet& s = *r.cds1;
        if (s.RecordCount() != static_cast<int>(m.source.size()))
            return Differ("source rows", s.RecordCount(), m.source.size());
        if (s.ChangeCount() != static_cast<int>(m.source.size())) {
            // The source was filled by posts: its own change log holds them all.
            return Differ("source ChangeCount", s.ChangeCount(), m.source.size());
        }
        // Its rows only when every row is compared: nothing should write them,
        // and a refetch of rows gone wrong shows in the working table.
        if (stride <= 1) {
            const TView sv(s);
            for (std::size_t i = 0; i < m.source.size(); ++i)
                if (!Same(sv.DisplayValue(static_cast<int>(i), 0), m.source[i]))
                    return Differ(("source row " + std::to_string(i)).c_str(),
                                  Show(sv.DisplayValue(static_cast<int>(i), 0)), Show(m.source[i]));
        }

        if (afterApply) {
            if (r.applyResult != m.applyResult) return Differ("ApplyUpdates result", r.applyResult, m.applyResult);
            if (r.hookSaw.size() != m.hookSaw.size()) return Differ("hook calls", r.hookSaw.size(), m.hookSaw.size());
            for (std::size_t i = 0; i < m.hookSaw.size(); ++i) {
                if (r.hookSaw[i].first != m.hookSaw[i].first)
                    return Differ(("kind of change " + std::to_string(i)).c_str(), r.hookSaw[i].first,
                                  m.hookSaw[i].first);
                if (r.hookSaw[i].second != m.hookSaw[i].second)
                    return Differ(("old key of change " + std::to_string(i)).c_str(), Show(r.hookSaw[i].second),
                                  Show(m.hookSaw[i].second));
            }
        }
    } catch (const std::exception& e) {
        return std::string("reading the tables raised: ") + e.what();
    }
    return "";
}

// ---- sequences ----

struct Sequence {
    std::vector<Key> source;
    // The program's hook refuses every insertion (its old key is null). In
    // some sequences the hook judges an insertion by its new key instead, so
    // that accepted insertions, and deletions cancelled around them, are
    // exercised too.
    bool judgeInsertsByNewKey = false;
    std::vector<Op> ops;
};

struct Outcome {
    std::string divergence;  // "" when the whole sequence agreed
    std::size_t atOp = 0;    // index of the op after which it showed
    long long steps = 0;
};

// Replays the sequence on the real tables and the model, comparing them
// after every op. With a `sampleStride` above 1, every row is compared only
// at the end, and before a reopen or a refresh that the model expects to
// fetch anew (either would hide what went wrong before) when an op since
// the last such comparison changed rows away from the cursor (an apply, a
// cancel, a reload, a burst); after the other ops, the whole state, the rows
// near the cursor and every stride-th row of the working table and the log,
// starting at a different one each op, so that a row that stays wrong is
// seen within `sampleStride` ops.
KT_HARNESS Outcome Replay(const Sequence& seq, int sampleStride = 1) {
    Outcome out;
    Model m;
    m.source = seq.source;
    m.judgeInsertsByNewKey = seq.judgeInsertsByNewKey;
    m.Fetch();
    m.pos = m.Count() > 0 ? 0 : -1;
    m.bof = true;
    m.eof = m.Count() == 0;
    std::unique_ptr<Real> r;
    try {
        r = std::make_unique<Real>(seq.source, seq.judgeInsertsByNewKey);
    } catch (const std::exception& e) {
        out.divergence = std::string("start-up raised: ") + e.what();
        return out;
    }
    if (std::string d = Compare(*r, m, false, seq.ops.empty() ? 1 : sampleStride); !d.empty()) {
        out.divergence = "after start-up: " + d;
        return out;
    }
    bool farChanges = false;  // since every row was last compared, an op changed rows away from the cursor
    for (std::size_t i = 0; i < seq.ops.size(); ++i) {
        const Op& op = seq.ops[i];
        const bool refetches = op.burst == Burst::None && (op.prim == Prim::Reopen ||
                                                           (op.prim == Prim::Refresh && m.RefreshRefetches()));
        if (sampleStride > 1 && refetches && farChanges) {
            farChanges = false;
            if (std::string d = Compare(*r, m, false); !d.empty()) {
                out.divergence = d;
                out.atOp = i - 1;
                return out;
            }
        }
        farChanges = farChanges || op.burst != Burst::None || op.prim == Prim::Apply ||
                     op.prim == Prim::CancelUpdates || op.prim == Prim::ReloadOwnData;
        bool applied = false;
        for (const Step& s : Expand(op)) {
            ++out.steps;
            const std::string got = r->Run(s);
            const std::string want = m.Run(s);
            applied |= s.prim == Prim::Apply;
            if (got != want) {
                out.divergence = PrimName(s.prim) + " raised \"" + got + "\", model expects \"" + want + "\"";
                out.atOp = i;
                return out;
            }
            if (!got.empty()) break;  // a burst stops at its first error, on both sides
        }
        const bool last = i + 1 == seq.ops.size();
        const int stride = last ? 1 : sampleStride;
        if (std::string d = Compare(*r, m, applied, stride, static_cast<int>(i % static_cast<std::size_t>(stride)));
            !d.empty()) {
            out.divergence = d;
            out.atOp = i;
            return out;
        }
    }
    return out;
}

// The error limits an apply is given.
const int kLimits[] = {-5, -1, 0, 1, 2, 5};

// Delta debugging: drops ever smaller chunks of ops while `diverges` still
// holds, then halves bursts. `budget` bounds the replays; once `timeUp`
// (when given) says so before a replay, no more are tried. Returns the
// shortest sequence found that diverges (`seq` itself if none shorter was).
Sequence Shrink(Sequence seq, int budget, const std::function<bool(const Sequence&)>& diverges,
                const std::function<bool()>& timeUp = {}) {
    auto fails = [&](const Sequence& s) {
        if (budget > 0 && timeUp && timeUp()) budget = 0;
        if (budget <= 0) return false;
        --budget;
        return diverges(s);
    };
    std::size_t chunk = std::max<std::size_t>(seq.ops.size() / 2, 1);
    while (budget > 0) {
        bool removed = false;
        for (std::size_t start = 0; start < seq.ops.size() && budget > 0;) {
            Sequence trial = seq;
            const std::size_t end = std::min(start + chunk, trial.ops.size());
            trial.ops.erase(trial.ops.begin() + static_cast<std::ptrdiff_t>(start),
                            trial.ops.begin() + static_cast<std::ptrdiff_t>(end));
            if (fails(trial)) {
                seq = std::move(trial);
                removed = true;
            } else {
                start += chunk;
            }
        }
        if (chunk == 1 && !removed) break;
        if (!removed) chunk = std::max<std::size_t>(chunk / 2, 1);
    }
    for (bool smaller = true; smaller && budget > 0;) {
        smaller = false;
        for (std::size_t i = 0; i < seq.ops.size() && budget > 0; ++i) {
            if (seq.ops[i].burst == Burst::None || seq.ops[i].count <= 1) continue;
            Sequence trial = seq;
            trial.ops[i].count = (trial.ops[i].count + 1) / 2;
            if (fails(trial)) {
                seq = std::move(trial);
                smaller = true;
            }
        }
    }
    return seq;
}

std::string Describe(const Sequence& seq) {
    std::ostringstream o;
    if (seq.judgeInsertsByNewKey) o << "hook judges insertions by their new key\n";
    o << "source (" << seq.source.size() << " rows):";
    if (seq.source.size() <= 30) {
        for (const Key& k : seq.source) o << ' ' << Show(k);
    } else {
        o << " keys from the seed";
    }
    o << "\n";
    for (std::size_t i = 0; i < seq.ops.size(); ++i) o << "  " << (i + 1) << ". " << OpText(seq.ops[i]) << "\n";
    return o.str();
}

}  // namespace
