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

}  // namespace
