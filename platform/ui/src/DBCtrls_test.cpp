// The navigator over a dataset of its own: which of its ten buttons are
// enabled in each state and position, and a click acting on the dataset.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <functional>
#include <string>

#include "TestTables.h"
#include "ui/DBCtrls.h"

namespace {

// The buttons first .. refresh as letters, capital where enabled: "fpNLIDEocR".
std::string Enabled(const TDBNavigator& nav) {
    const char letters[] = "fpnlideocr";
    std::string out;
    for (int i = 0; i < NavigateBtnCount; ++i) {
        const char c = letters[i];
        out += nav.Button(static_cast<TNavigateBtn>(i))->isEnabled() ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

TEST(Navigator, ButtonsFollowTheStateAndPosition) {
    struct Case {
        const char* what;
        std::function<void(TClientDataSet&)> act;
        const char* enabled;  // first prior next last insert delete edit post cancel refresh
    };
    const Case cases[] = {
        {"open, on the first row", [](TClientDataSet&) {}, "fpNLIDEocR"},
        {"on the last row", [](TClientDataSet& ds) { ds.Last(); }, "FPnlIDEocR"},
        {"in between", [](TClientDataSet& ds) { ds.Next(); }, "FPNLIDEocR"},
        {"editing", [](TClientDataSet& ds) { ds.Edit(); }, "fpNLIDeOCR"},
        {"inserting (moving ends the insert)", [](TClientDataSet& ds) { ds.Insert(); }, "FPNLIDeOCR"},
        {"emptied", [](TClientDataSet& ds) { ds.EmptyDataSet(); }, "fpnlIdEocR"},
        {"closed", [](TClientDataSet& ds) { ds.Close(); }, "fpnlideocr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyTable t({0, 1, 2});
        auto* source = new TDataSource(&t.owner);
        source->SetDataSet(t.ds);
        TDBNavigator nav(&t.owner);
        nav.SetDataSource(source);
        c.act(*t.ds);
        EXPECT_EQ(Enabled(nav), c.enabled);
        nav.SetDataSource(nullptr);
    }
}

TEST(Navigator, AClickActsOnTheDataSet) {
    KeyTable t({0, 1, 2});
    auto* source = new TDataSource(&t.owner);
    source->SetDataSet(t.ds);
    TDBNavigator nav(&t.owner);
    nav.SetDataSource(source);
    nav.Button(nbLast)->click();
    EXPECT_EQ(t.ds->RecNo(), 3);
    nav.Button(nbEdit)->click();
    EXPECT_EQ(t.ds->State(), dsEdit);
    nav.Button(nbCancel)->click();
    EXPECT_EQ(t.ds->State(), dsBrowse);
    EXPECT_EQ(Enabled(nav), "FPnlIDEocR");
    nav.SetDataSource(nullptr);
}

}  // namespace
