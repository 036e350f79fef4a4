// What controls read while they are told of a change: a navigator enables
// its buttons from Bof and Eof when it hears of a new row, so the dataset
// must have set them by then.
#include <gtest/gtest.h>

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

}  // namespace
