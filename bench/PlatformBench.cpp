// The workloads on the platform's data layer: the program's tables
// (ProgramTables) with a source of keys 0..N-1; the hook either follows the
// program's rule (even old key: applied and logged; odd: refused with an
// exception) or accepts every change.
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <stdexcept>

#include "AllocCounter.h"
#include "ClientDataSetTesting.h"
#include "ProgramTables.h"
#include "Workloads.h"
#include "db/EngineMemory.h"

namespace bench {
namespace {

// The program's tables with a source of keys 0..n-1; the working table is
// closed between uses, and each use opens it again (a fresh fetch).
struct Fixture {
    ProgramTables tables;
    TClientDataSet* log = tables.ClientDataSet3;

    explicit Fixture(int n) {
        std::vector<int> keys(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) keys[static_cast<std::size_t>(k)] = k;
        tables.FormCreate(keys);
        tables.ClientDataSet2->Close();
    }

    // The working table, open, with nothing pending.
    TClientDataSet* Fetch() {
        TClientDataSet* w = Closed();
        w->Open();
        return w;
    }
    TClientDataSet* Closed() {
        tables.ClientDataSet2->Close();
        return tables.ClientDataSet2;
    }

    void UseProgramRule() {
        tables.DataSetProvider1->BeforeUpdateRecord = [this](TObject* Sender, TDataSet* SourceDS,
                                                             TCustomClientDataSet* DeltaDS, TUpdateKind UpdateKind,
                                                             bool& Applied) {
            tables.BeforeUpdateRecord(Sender, SourceDS, DeltaDS, UpdateKind, Applied);
        };
    }
    void UseAcceptAll() {
        tables.DataSetProvider1->BeforeUpdateRecord = [this](TObject*, TDataSet*, TCustomClientDataSet* DeltaDS,
                                                             TUpdateKind, bool& Applied) {
            // The old key as the program's hook reads it: an integer, no variant.
            const std::optional<std::int32_t> old = DeltaDS->Fields[0]->OldInteger();
            if (!old) throw Exception("no old key");
            Applied = true;
            log->Append();
            log->Fields[0]->SetAsInteger(*old);
            log->Post();
        };
    }
};

Fixture& FixtureFor(int rows) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[rows];
    if (!f) f = std::make_unique<Fixture>(rows);
    return *f;
}

// Modifies every row as the grid does: Edit, write the field, Post, Next.
[[gnu::noinline]] void EditAll(TClientDataSet& w, int rows) {
    w.First();
    while (!w.Eof()) {
        w.Edit();
        w.Fields[0]->SetAsInteger(NewKey(w.Fields[0]->AsInteger(), rows));
        w.Post();
        w.Next();
    }
}

void Expect(benchmark::State& state, bool ok, const char* what) {
    if (!ok) state.SkipWithError(what);
}

void Fetch(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Closed();
        sw.Start();
        w->Open();
        sw.Stop(state);
        Expect(state, w->RecordCount() == n, "fetch lost rows");
    }
}

void Edit(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        sw.Start();
        EditAll(*w, n);
        sw.Stop(state);
        Expect(state, w->ChangeCount() == n, "edit lost changes");
    }
}

// Appends n rows to a fetched table of n rows: Append, set, Post.
void Insert(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        sw.Start();
        for (int k = 0; k < n; ++k) {
            w->Append();
            w->Fields[0]->SetAsInteger(NewKey(k, n));
            w->Post();
        }
        sw.Stop(state);
        Expect(state, w->ChangeCount() == n && w->RecordCount() == 2 * n, "insert lost rows");
    }
}

void Delete(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        sw.Start();
        w->First();
        while (!w->IsEmpty()) w->Delete();
        sw.Stop(state);
        Expect(state, w->ChangeCount() == n, "delete lost changes");
    }
}

void ApplyWith(benchmark::State& state, bool programRule) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    if (programRule) f.UseProgramRule(); else f.UseAcceptAll();
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        EditAll(*w, n);
        f.log->EmptyDataSet();
        sw.Start();
        const int failed = w->ApplyUpdates(-1);
        sw.Stop(state);
        const int refused = programRule ? n / 2 : 0;
        Expect(state, failed == refused && w->ChangeCount() == refused && f.log->RecordCount() == n - refused,
               "apply gave the wrong outcome");
    }
}
void ApplyRule(benchmark::State& state) { ApplyWith(state, true); }

// The program's rule with an error limit of 0: the first change (old key 0)
// is accepted, the second refused, and every other change is left pending
// as not reached, each with that verdict kept. `before` runs on the edited
// table, off the clock, before the apply that must leave `pending` changes
// pending.
template <class Before>
void ApplyLimit0After(benchmark::State& state, Before before, int pending, const char* wrong) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    f.UseProgramRule();
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        EditAll(*w, n);
        before(*w, n);
        f.log->EmptyDataSet();
        sw.Start();
        const int failed = w->ApplyUpdates(0);
        sw.Stop(state);
        Expect(state, failed == 1 && w->ChangeCount() == pending && f.log->RecordCount() == 1, wrong);
    }
}

void ApplyLimit0(benchmark::State& state) {
    ApplyLimit0After(
        state, [](TClientDataSet&, int) {}, static_cast<int>(state.range(0)) - 1,
        "apply with limit 0 gave the wrong outcome");
}

// The same with one row inserted before the first after the edits: a
// journal whose steps move rows, which the apply works out by replaying
// them all (edits and rows appended at the end need no replay).
void ApplyLimit0Mixed(benchmark::State& state) {
    const auto insertFirst = [](TClientDataSet& w, int n) {
        w.First();
        w.Insert();
        w.Fields[0]->SetAsInteger(NewKey(n, n));
        w.Post();
    };
    ApplyLimit0After(state, insertFirst, static_cast<int>(state.range(0)),
                     "apply with limit 0 after an insertion gave the wrong outcome");
}

// A provider with no hook applies each change to its source itself, finding
// the row by its old values: every tenth row modified, then applied.
void ApplyNoHook(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Tables of its own: this apply writes the source, which the other
    // benchmarks expect to hold 0..N-1.
    Fixture f(n);
    f.tables.DataSetProvider1->BeforeUpdateRecord = nullptr;
    TClientDataSet* src = f.tables.ClientDataSet1;
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        int lastRow = 0;
        std::int32_t lastKey = 0;
        for (int row = 1; row <= n; row += 10) {
            w->SetRecNo(row);
            w->Edit();
            lastKey = w->Fields[0]->AsInteger() + n;
            w->Fields[0]->SetAsInteger(lastKey);
            w->Post();
            lastRow = row;
        }
        sw.Start();
        const int failed = w->ApplyUpdates(-1);
        sw.Stop(state);
        src->SetRecNo(lastRow);
        const bool written = src->Fields[0]->AsInteger() == lastKey;
        Expect(state, failed == 0 && w->ChangeCount() == 0 && written, "apply without a hook went wrong");
    }
}
void ApplyAll(benchmark::State& state) { ApplyWith(state, false); }

void Cancel(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        EditAll(*w, n);
        sw.Start();
        w->CancelUpdates();
        sw.Stop(state);
        w->Last();
        Expect(state, w->ChangeCount() == 0 && w->Fields[0]->AsInteger() == n - 1, "cancel left changes");
    }
}

void PacketRead(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    TClientDataSet* w = f.Fetch();
    Stopwatch sw;
    for (auto _ : state) {
        sw.Start();
        Variant data = w->Data();
        sw.Stop(state);
        Expect(state, data.IsPacket() && data.AsPacket().size() > static_cast<std::size_t>(n), "packet too small");
    }
}

void PacketWrite(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    const Variant data = f.Fetch()->Data();
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet t(nullptr);
        sw.Start();
        t.SetData(data);
        sw.Stop(state);
        Expect(state, t.RecordCount() == n, "packet lost rows");
    }
}

// Undoing one change must cost O(log n), not a pass over the table: kCycles
// rounds of one change and CancelUpdates on a table of n rows.
constexpr int kCycles = 1000;

void CancelAfterInsert(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        sw.Start();
        for (int i = 0; i < kCycles; ++i) {
            w->Append();
            w->Fields[0]->SetAsInteger(-1 - i);
            w->Post();
            w->CancelUpdates();
        }
        sw.Stop(state);
        w->Last();
        Expect(state, w->RecordCount() == n && w->ChangeCount() == 0 && w->Fields[0]->AsInteger() == n - 1,
               "cancel after an insertion went wrong");
    }
    state.counters["ops"] = kCycles;
}

void CancelAfterDelete(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        sw.Start();
        for (int i = 0; i < kCycles; ++i) {
            w->SetRecNo(static_cast<int>((static_cast<long long>(i) * 7919) % n) + 1);
            w->Delete();
            w->CancelUpdates();
        }
        sw.Stop(state);
        w->SetRecNo(n / 2 + 1);
        Expect(state, w->RecordCount() == n && w->ChangeCount() == 0 && w->Fields[0]->AsInteger() == n / 2,
               "cancel after a deletion went wrong");
    }
    state.counters["ops"] = kCycles;
}

// The journal, a step at a time: kCycles changes at rows spread over a table
// of n rows (an edit, an insertion and a deletion in turn, each after a
// SetRecNo to its row), then every one undone, newest first, then every one
// done again. The benchmark times one of the three parts: per step.
enum class StepPart { Change, Undo, Redo };

void JournalSteps(benchmark::State& state, StepPart part) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        if (part == StepPart::Change) sw.Start();
        for (int i = 0; i < kCycles; ++i) {
            w->SetRecNo(static_cast<int>((static_cast<long long>(i) * 7919) % n) + 1);
            switch (i % 3) {
                case 0: w->Edit(); break;
                case 1: w->Insert(); break;
                default: w->Delete(); continue;
            }
            w->Fields[0]->SetAsInteger(-1 - i);
            w->Post();
        }
        if (part == StepPart::Change) sw.Stop(state);
        const int changes = w->ChangeCount();
        bool ok = changes > 0 && w->RecordCount() == n;
        if (part == StepPart::Undo) sw.Start();
        for (int i = 0; i < kCycles; ++i) ok = w->UndoLastChange() && ok;
        if (part == StepPart::Undo) sw.Stop(state);
        ok = ok && w->ChangeCount() == 0 && w->RecordCount() == n && !w->CanUndo();
        if (part == StepPart::Redo) {
            sw.Start();
            for (int i = 0; i < kCycles; ++i) ok = w->RedoLastChange() && ok;
            sw.Stop(state);
            ok = ok && w->ChangeCount() == changes && w->RecordCount() == n && !w->CanRedo();
        }
        Expect(state, ok, "a step was lost");
    }
    state.counters["ops"] = kCycles;
}

void StepChange(benchmark::State& state) { JournalSteps(state, StepPart::Change); }
void StepUndo(benchmark::State& state) { JournalSteps(state, StepPart::Undo); }
void StepRedo(benchmark::State& state) { JournalSteps(state, StepPart::Redo); }

// OldValue on the working table after every row was modified, read on 1%
// of the rows; the first read of a fresh table builds the engine's index of
// its log, and is timed with the rest.
void OldValue(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fixture& f = FixtureFor(n);
    const int reads = n / 100;
    Stopwatch sw;
    for (auto _ : state) {
        TClientDataSet* w = f.Fetch();
        EditAll(*w, n);
        long long sum = 0;
        sw.Start();
        for (int i = 0; i < reads; ++i) {
            w->SetRecNo(i * 100 + 1);
            sum += w->Fields[0]->OldValue().AsInteger();
        }
        sw.Stop(state);
        Expect(state, sum == 100LL * reads * (reads - 1) / 2, "OldValue read the wrong keys");
    }
    state.counters["ops"] = reads;
}

// Destroying an owner of n components, each watching the next one as a data
// source watches its dataset.
void DestroyOwner(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Stopwatch sw;
    for (auto _ : state) {
        auto* owner = new TComponent(nullptr);
        TComponent* prev = nullptr;
        for (int i = 0; i < n; ++i) {
            auto* c = new TComponent(owner);
            if (prev) prev->FreeNotification(c);
            prev = c;
        }
        Expect(state, owner->ComponentCount() == n, "components lost");
        sw.Start();
        delete owner;
        sw.Stop(state);
    }
    state.counters["ops"] = n;
}

}  // namespace

Memory PlatformMemory(int rows) {
    Fixture& f = FixtureFor(rows);
    TClientDataSet* w = f.Closed();
    // The blocks of tables closed before would be taken without the heap
    // growing: the table is measured on fresh memory, as it costs.
    ReleaseEngineMemory();
    const std::size_t before = alloc_counter::Live();
    const std::size_t before_mi = alloc_counter::MallinfoInUse();
    alloc_counter::ResetPeak();
    w->Open();
    EditAll(*w, rows);
    if (w->ChangeCount() != rows) throw std::runtime_error("memory probe: edits lost");
    return Memory{static_cast<double>(alloc_counter::Peak() - before),
                  static_cast<double>(alloc_counter::Live() - before),
                   static_cast<double>(alloc_counter::MallinfoInUse()) - static_cast<double>(before_mi)};
}

JournalMemory JournalMemoryOf(int rows) {
    Fixture& f = FixtureFor(rows);
    TClientDataSet* w = f.Fetch();
    JournalMemory m;
    EditAll(*w, rows);
    if (w->ChangeCount() != rows) throw std::runtime_error("journal probe: edits lost");
    m.once = static_cast<double>(ClientDataSetTesting::JournalBytes(*w)) / rows;
    EditAll(*w, rows);  // every row again: a second step each, the same pending change
    if (w->ChangeCount() != rows) throw std::runtime_error("journal probe: edits lost");
    m.twice = static_cast<double>(ClientDataSetTesting::JournalBytes(*w)) / rows;
    f.Closed();
    return m;
}

double RefusalMemory(int rows, bool deletions) {
    ProgramTables t;
    std::vector<int> keys(static_cast<std::size_t>(rows));
    for (int k = 0; k < rows; ++k) keys[static_cast<std::size_t>(k)] = 2 * k + 1;  // odd: every change refused
    t.FormCreate(keys);
    TClientDataSet& w = *t.ClientDataSet2;
    if (deletions) {
        w.Last();
        while (!w.IsEmpty()) w.Delete();
    } else {
        EditAll(w, rows);
    }
    t.ClientDataSet3->EmptyDataSet();
    const std::size_t before = alloc_counter::Live();
    if (w.ApplyUpdates(-1) != rows) throw std::runtime_error("refusal probe: changes not refused");
    return (static_cast<double>(alloc_counter::Live()) - static_cast<double>(before)) / rows;
}

void RegisterPlatform() {
    Register("fetch/platform", Fetch, true);
    Register("edit/platform", Edit, true);
    Register("insert/platform", Insert, true);
    Register("delete/platform", Delete, true);
    Register("apply_rule/platform", ApplyRule, true);
    Register("apply_all/platform", ApplyAll, true);
    Register("apply_limit0/platform", ApplyLimit0, true);
    Register("apply_limit0_mixed/platform", ApplyLimit0Mixed);
    Register("apply_nohook/platform", ApplyNoHook, true);
    Register("cancel/platform", Cancel, true);
    Register("packet_read/platform", PacketRead, true);
    Register("packet_write/platform", PacketWrite, true);
    Register("cancel_after_insert/platform", CancelAfterInsert);
    Register("cancel_after_delete/platform", CancelAfterDelete);
    Register("old_value/platform", OldValue);
    Register("step_change/platform", StepChange);
    Register("step_undo/platform", StepUndo);
    Register("step_redo/platform", StepRedo);
    Register("destroy_owner/platform", DestroyOwner);
}

}  // namespace bench
