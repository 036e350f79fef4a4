// What controls read while they are told of a change: a navigator enables
// its buttons from Bof and Eof when it hears of a new row, so the dataset
// must have set them by then; and what a handler of an event may not do to
// the dataset that is telling it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestTables.h"
#include "db/DataSource.h"

namespace {

// Bof and Eof as seen at each event, e.g. "rows:10 state:10".
class FlagRecorder : public TDataLink {
public:
    std::string seen;

protected:
    void DataEvent(TDataEvent e, const TDataEventInfo&) override {
        if (e != TDataEvent::deUpdateState && e != TDataEvent::deRowsInserted) return;
        TDataSet* ds = DataSet();
        seen += std::string(seen.empty() ? "" : " ") + (e == TDataEvent::deUpdateState ? "state:" : "rows:") +
                (ds->Bof() ? "1" : "0") + (ds->Eof() ? "1" : "0");
    }
};

TEST(DataSetEvents, BofAndEofAreSetBeforeControlsHearOfANewRow) {
    struct Case {
        const char* what;
        void (TDataSet::*start)();
        const char* seen;
    };
    const Case cases[] = {
        {"Insert", &TDataSet::Insert, "rows:00 state:00"},
        {"Append", &TDataSet::Append, "rows:01 state:01"},
    };
    for (const Case& c : cases) {
        KeyTable t({0, 1, 2});
        auto* source = new TDataSource(&t.owner);
        source->SetDataSet(t.ds);
        t.ds->Last();  // Eof set, so a stale flag would show
        FlagRecorder link;
        link.SetDataSource(source);
        (t.ds->*c.start)();
        EXPECT_EQ(link.seen, c.seen) << c.what;
    }
}

// Counts the scroll events it hears.
class ScrollCounter : public TDataLink {
public:
    int scrolls = 0;

protected:
    void DataEvent(TDataEvent e, const TDataEventInfo&) override { scrolls += e == TDataEvent::deDataSetScroll; }
};

// A dataset sends events only while a source of it has a link: the count
// it keeps of such sources must follow every way links and sources come and
// go, or a control would go deaf (or a dataset would keep talking to none).
TEST(DataSetEvents, LinksHearTheirDataSetHoweverSourcesAndLinksAreRewired) {
    KeyTable a({0, 1, 2}), b({0, 1, 2});
    // Moves each table's cursor once: what a link on it must hear.
    auto scrollBoth = [&] {
        a.ds->Next();
        b.ds->Next();
        a.ds->First();
        b.ds->First();
    };
    auto* s1 = new TDataSource(&a.owner);
    auto* s2 = new TDataSource(&a.owner);
    ScrollCounter l1, l2;
    s1->SetDataSet(a.ds);
    l1.SetDataSource(s1);  // source first, then link
    l2.SetDataSource(s2);
    s2->SetDataSet(a.ds);  // link first, then source
    scrollBoth();
    EXPECT_EQ(l1.scrolls, 2);
    EXPECT_EQ(l2.scrolls, 2);

    s2->SetDataSet(b.ds);  // a linked source moves to another dataset
    scrollBoth();
    EXPECT_EQ(l1.scrolls, 4);
    EXPECT_EQ(l2.scrolls, 4);

    l1.SetDataSource(s2);  // a's last linked source loses its link; both hear b
    scrollBoth();
    EXPECT_EQ(l1.scrolls, 6);
    EXPECT_EQ(l2.scrolls, 6);

    l1.SetDataSource(s1);  // and gets one again
    s2->SetDataSet(a.ds);
    scrollBoth();
    EXPECT_EQ(l1.scrolls, 8);
    EXPECT_EQ(l2.scrolls, 8);

    delete s2;  // a linked source destroyed: its link is let go, the other still hears
    scrollBoth();
    EXPECT_EQ(l1.scrolls, 10);
    EXPECT_EQ(l2.scrolls, 8);
    EXPECT_EQ(l2.DataSource(), nullptr);
    l2.SetDataSource(s1);  // two links on one source, one leaves
    l1.SetDataSource(nullptr);
    scrollBoth();
    EXPECT_EQ(l1.scrolls, 10);
    EXPECT_EQ(l2.scrolls, 10);
}

// A link that runs `act` on the first event of kind `when` it hears, or
// with `writing` the first time it is asked for its pending text as its
// dataset's editing link, and keeps what that raised ("no exception" when
// nothing).
class Meddler : public TDataLink {
public:
    TDataEvent when = TDataEvent::deFieldChange;
    bool writing = false;
    std::function<void()> act;
    std::string raised;  // empty until it acted
    bool catches = true;  // false: what act raises leaves the handler

    // The commit it registers as its dataset's editing link.
    void Commit() {
        if (writing) Act();
    }

protected:
    void DataEvent(TDataEvent e, const TDataEventInfo&) override {
        if (!writing && e == when) Act();
    }

private:
    void Act() {
        if (!act || !raised.empty()) return;
        if (!catches) {
            raised = "acted";
            act();
            return;
        }
        raised = Raised(act);
    }
};

// A post whose control closes the dataset while it is asked for its text
// stored nothing: it must not report that it did.
TEST(DataSetEvents, AHandlerThatClosesTheDatasetDuringAPostMakesThePostRaise) {
    Served s({0, 1, 2});
    auto* source = new TDataSource(&s.source.owner);
    source->SetDataSet(s.working);
    Meddler link;
    link.SetDataSource(source);
    link.BeginEditing([&link] { link.Commit(); });
    link.writing = true;
    link.catches = false;
    link.act = [&] { s.working->Close(); };
    s.working->Edit();
    s.working->Fields[0]->SetAsInteger(7);
    EXPECT_EQ(Raised([&] { s.working->Post(); }), "Cannot change a dataset while it is notifying its controls");
    EXPECT_EQ(s.working->State(), dsEdit) << "the edit is still there";
    EXPECT_EQ(s.working->Fields[0]->AsInteger(), 7);
    s.working->Post();  // the link acts once
    EXPECT_EQ(Render(*s.working), "7* 1 2");
    s.working->CancelUpdates();
    EXPECT_EQ(Render(*s.working), "0 1 2");
    link.SetDataSource(nullptr);
}

// Every event kind, and every call a handler of it could make to change or
// free the dataset that is telling it, or the data source passing it on:
// each is refused, the handler sees why, and the steps that sent the event
// go on as if it had not been there.
TEST(DataSetEvents, AHandlerCannotChangeOrFreeWhatIsNotifyingIt) {
    const std::string busy = "Cannot change a dataset while it is notifying its controls";
    using Act = std::function<std::string(Served&, TDataSource*)>;
    auto call = [](void (*f)(TClientDataSet&)) {
        return Act([f](Served& s, TDataSource*) { return Raised([&] { f(*s.working); }); });
    };
    const struct {
        const char* what;
        Act act;
        std::string refusal;
    } acts[] = {
        {"Open", call([](TClientDataSet& d) { d.Open(); }), busy},
        {"Close", call([](TClientDataSet& d) { d.Close(); }), busy},
        {"First", call([](TClientDataSet& d) { d.First(); }), busy},
        {"Next", call([](TClientDataSet& d) { d.Next(); }), busy},
        {"MoveBy", call([](TClientDataSet& d) { d.MoveBy(-1); }), busy},
        {"SetRecNo", call([](TClientDataSet& d) { d.SetRecNo(1); }), busy},
        {"Append", call([](TClientDataSet& d) { d.Append(); }), busy},
        {"Insert", call([](TClientDataSet& d) { d.Insert(); }), busy},
        {"Edit", call([](TClientDataSet& d) { d.Edit(); }), busy},
        {"Post", call([](TClientDataSet& d) { d.Post(); }), busy},
        {"Cancel", call([](TClientDataSet& d) { d.Cancel(); }), busy},
        {"CheckBrowseMode", call([](TClientDataSet& d) { d.CheckBrowseMode(); }), busy},
        {"Delete", call([](TClientDataSet& d) { d.Delete(); }), busy},
        {"Refresh", call([](TClientDataSet& d) { d.Refresh(); }), busy},
        {"ApplyUpdates", call([](TClientDataSet& d) { d.ApplyUpdates(-1); }), busy},
        {"CancelUpdates", call([](TClientDataSet& d) { d.CancelUpdates(); }), busy},
        {"RevertRecord", call([](TClientDataSet& d) { d.RevertRecord(); }), busy},
        {"EmptyDataSet", call([](TClientDataSet& d) { d.EmptyDataSet(); }), busy},
        {"write Data", call([](TClientDataSet& d) { d.SetData(Variant()); }), busy},
        {"CreateDataSet", call([](TClientDataSet& d) { d.CreateDataSet(); }), busy},
        {"move as a grid does", [](Served&, TDataSource* src) {
             TView view(*src);
             return Raised([&] { view.SetDisplayActiveRecord(0); });
         }, busy},
        {"free the dataset", [](Served& s, TDataSource*) { return DeleteCaught(s.working); },
         "Cannot destroy a dataset while it is notifying its controls"},
        {"free the dataset as a component", [](Served& s, TDataSource*) {
             return DeleteCaught(static_cast<TComponent*>(s.working));
         }, "Cannot destroy a dataset while it is notifying its controls"},
        {"free the data source", [](Served&, TDataSource* src) { return DeleteCaught(src); },
         "Cannot destroy a data source while it is notifying its controls"},
        {"free another data source of the dataset", [](Served& s, TDataSource*) {
             return DeleteCaught(dynamic_cast<TDataSource*>(s.source.owner.FindComponent("Other")));
         }, "deleted"},  // not the one passing the event on: it may go
    };
    // Steps that send every kind of event at least once, with what they leave.
    auto steps = [](Served& s) {
        s.working->Edit();                      // state
        s.working->Fields[0]->SetAsInteger(7);  // field
        s.working->Post();                      // state, with the row
        s.working->RevertRecord();              // row
        s.working->Edit();
        s.working->Fields[0]->SetAsInteger(7);
        s.working->Post();
        s.working->Next();                      // scroll
        s.working->Append();                    // insert
        s.working->Fields[0]->SetAsInteger(8);
        s.working->Post();
        s.working->First();
        s.working->Delete();                    // remove
        s.working->CancelUpdates();             // all
        s.working->Close();                     // layout
        s.working->Open();
        s.working->Last();
        s.working->Delete();
        return Render(*s.working);
    };
    std::string expected;
    {
        Served s({0, 1, 2});
        expected = steps(s);
    }
    ASSERT_EQ(expected, "0 1");
    const TDataEvent kinds[] = {TDataEvent::deFieldChange,   TDataEvent::deRowsInserted,  TDataEvent::deRowsRemoved,
                                TDataEvent::deRowChanged,    TDataEvent::deDataSetChange, TDataEvent::deDataSetScroll,
                                TDataEvent::deLayoutChange,  TDataEvent::deUpdateState};
    // Each kind of event, then (past the last) the editing link asked for its text.
    for (std::size_t k = 0; k <= std::size(kinds); ++k) {
        const bool writing = k == std::size(kinds);
        const TDataEvent kind = writing ? TDataEvent::deFieldChange : kinds[k];
        for (const auto& a : acts) {
            SCOPED_TRACE(std::string(a.what) + (writing ? " asked for its text" : " at event " + std::to_string(static_cast<int>(kind))));
            Served s({0, 1, 2});
            auto* source = new TDataSource(&s.source.owner);
            source->SetDataSet(s.working);
            auto* other = new TDataSource(&s.source.owner);
            other->SetName("Other");
            other->SetDataSet(s.working);
            Meddler link;
            link.SetDataSource(source);
            if (writing) link.BeginEditing([&link] { link.Commit(); });
            link.writing = writing;
            link.when = kind;
            std::string seen;
            link.act = [&] { seen = a.act(s, source); };
            std::string rendered;
            const std::string raised = Raised([&] { rendered = steps(s); });
            EXPECT_EQ(raised, "no exception");
            EXPECT_FALSE(link.raised.empty()) << "the handler never ran";
            // Asked for its text, the link hears it from the dataset itself:
            // its data source passes nothing on then, and may go (the link
            // lets go of the dataset with it).
            const bool sourceGoes = writing && std::string(a.what) == "free the data source";
            EXPECT_EQ(seen, sourceGoes ? "deleted" : a.refusal);
            EXPECT_EQ(rendered, expected);
            EXPECT_EQ(link.DataSet(), sourceGoes ? nullptr : s.working);
            link.SetDataSource(nullptr);
        }
    }
}

}  // namespace
