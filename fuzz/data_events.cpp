// Fuzz target: handlers of a dataset's events that try to change or free
// what is telling them. A working table served through a provider, with
// links that each act once at some kind of event (close it, move it, post,
// apply, free it or the data source passing the event on, ...), and a run
// of edits, moves, applies and cancels over it.
//
// Every call a handler makes to the dataset that is notifying it, or to the
// data source passing the event on, must be refused with its message; a
// data source that is not passing the event on may go. Every operation
// either returns or raises Exception, and one that returns leaves a
// consistent table: open, a Post or an Apply that returned left nothing
// being edited, and every row reads.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestTables.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

const std::string kBusy = "Cannot change a dataset while it is notifying its controls";
const std::string kDataSetBusy = "Cannot destroy a dataset while it is notifying its controls";
const std::string kSourceBusy = "Cannot destroy a data source while it is notifying its controls";

struct World {
    Served s{0, 1, 2};
    TDataSource* sources[2] = {new TDataSource(&s.source.owner), new TDataSource(&s.source.owner)};
    World() {
        for (TDataSource* src : sources) src->SetDataSet(s.working);
    }
};

// Runs action `what` from a handler of a link on `mine` (`writing`: the
// link asked for its pending text as the editing link); checks the refusal.
void Meddle(World& w, int what, bool writing, TDataSource*& mine, TDataSource*& other) {
    TClientDataSet& d = *w.s.working;
    const std::function<void()> calls[] = {
        [&] { d.Open(); },          [&] { d.Close(); },         [&] { d.First(); },
        [&] { d.Next(); },          [&] { d.Prior(); },         [&] { d.Last(); },
        [&] { d.SetRecNo(2); },     [&] { d.Append(); },        [&] { d.Insert(); },
        [&] { d.Edit(); },          [&] { d.Post(); },          [&] { d.Cancel(); },
        [&] { d.Delete(); },        [&] { d.Refresh(); },       [&] { d.ApplyUpdates(-1); },
        [&] { d.CancelUpdates(); }, [&] { d.RevertRecord(); },  [&] { d.EmptyDataSet(); },
        [&] { d.CheckBrowseMode(); }, [&] { d.SetData(Variant()); },
    };
    constexpr int kCalls = static_cast<int>(sizeof calls / sizeof calls[0]);
    if (what < kCalls) {
        Require(Raised(calls[what]) == kBusy);
        return;
    }
    switch (what - kCalls) {
        case 0: Require(DeleteCaught(w.s.working) == kDataSetBusy); return;
        case 1: Require(DeleteCaught(static_cast<TComponent*>(w.s.working)) == kDataSetBusy); return;
        case 2:
            if (writing) {
                // Asked by the dataset itself: its source passes nothing on, and may go.
                const std::string got = DeleteCaught(mine);
                Require(got == "deleted" || got == kSourceBusy);
                if (got == "deleted") mine = nullptr;
                return;
            }
            Require(DeleteCaught(mine) == kSourceBusy);
            return;
        case 3:
            if (d.Active()) Require(DeleteCaught(d.Fields[0]) == kBusy);
            return;
        default:
            // The other source is not passing this event on: it may go, but
            // only while it is not passing on one of its own further up.
            if (other) {
                const std::string got = DeleteCaught(other);
                Require(got == "deleted" || got == kSourceBusy);
                if (got == "deleted") other = nullptr;
            }
            return;
    }
}
constexpr int kActions = 25;

// Acts at event kind `when`, or past the last kind (kAskedForText) when
// asked for its pending text, as its dataset's editing link.
constexpr int kAskedForText = static_cast<int>(TDataEvent::deUpdateState) + 1;

class Meddler : public TDataLink {
public:
    Meddler(World& w, int slot, int when, int what) : w_(w), slot_(slot), when_(when), what_(what) {
        SetDataSource(w.sources[slot]);
        if (when_ == kAskedForText) BeginEditing([this] { Commit(); });
        armed_ = true;
    }
    ~Meddler() override {
        armed_ = false;
        SetDataSource(nullptr);
    }

protected:
    // Only events the dataset sends: a source that lets go of its dataset
    // (it is being destroyed) tells its links too, with no dataset left.
    void DataEvent(TDataEvent e, const TDataEventInfo&) override {
        if (static_cast<int>(e) == when_) Act(false);
    }
    void Commit() {
        if (when_ == kAskedForText) Act(true);
    }

private:
    void Act(bool writing) {
        if (!armed_ || done_ || !w_.sources[slot_] || DataSet() != w_.s.working) return;
        done_ = true;
        Meddle(w_, what_, writing, w_.sources[slot_], w_.sources[1 - slot_]);
    }

    World& w_;
    int slot_;
    int when_;
    int what_;
    bool armed_ = false;  // not while it attaches or detaches itself
    bool done_ = false;
};

void Step(TClientDataSet& d, std::uint8_t op, std::uint8_t arg) {
    switch (op % 16) {
        case 0: d.Edit(); break;
        case 1: d.Fields[0]->SetAsInteger(static_cast<std::int8_t>(arg)); break;
        case 2:
            d.Post();
            Require(d.Active() && !InEditMode(d.State()));
            break;
        case 3: d.Cancel(); break;
        case 4: d.Append(); break;
        case 5: d.Insert(); break;
        case 6: d.Delete(); break;
        case 7: d.First(); break;
        case 8: d.Next(); break;
        case 9: d.Last(); break;
        case 10: d.SetRecNo(arg % 8); break;
        case 11:
            d.ApplyUpdates(-1);
            Require(d.Active() && d.State() == dsBrowse && d.ChangeCount() == 0);
            break;
        case 12: d.CancelUpdates(); break;
        case 13: d.Refresh(); break;
        case 14: d.Close(); break;
        default: d.Open(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    World w;
    std::vector<std::unique_ptr<Meddler>> links;
    const int count = 1 + next() % 3;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t when = next(), what = next();
        links.push_back(std::make_unique<Meddler>(w, i % 2, when % (kAskedForText + 1), what % kActions));
    }
    for (int ops = 0; at < size && ops < 64; ++ops) {
        const std::uint8_t op = next(), arg = next();
        Raised([&] { Step(*w.s.working, op, arg); });
        if (w.s.working->Active()) {
            Require(!Rows(*w.s.working, true, true).empty() || w.s.working->IsEmpty());
        }
    }
    links.clear();
    return 0;
}
