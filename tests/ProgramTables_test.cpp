// ProgramTables, the copy of the program's data layer that the db tests,
// the demo, the benchmarks and the fuzz targets use, held against the real
// window: the same non-visual components with the same links as the stored
// layout makes, and the same rows, log and pending changes as the window's
// own handlers give for the same edits and applies.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <typeinfo>

#include "ProgramTables.h"
#include "TestTables.h"
#include "Unit1.h"

namespace {

// One component's class and links, as text.
std::string Describe(TComponent* c) {
    std::string out = std::string(typeid(*c).name()) + " " + c->Name();
    auto name = [](TComponent* x) { return x ? x->Name() : std::string("(none)"); };
    if (auto* f = dynamic_cast<TField*>(c))
        out += " field " + f->FieldName() + (f->Required() ? " required" : "") + " of " + name(f->DataSet());
    if (auto* p = dynamic_cast<TDataSetProvider*>(c))
        out += " serves " + name(p->DataSet()) + (p->BeforeUpdateRecord ? " with hook" : "");
    if (auto* s = dynamic_cast<TDataSource*>(c)) out += " shows " + name(s->DataSet());
    if (auto* ds = dynamic_cast<TClientDataSet*>(c)) {
        out += " provider '" + ds->ProviderName() + "'";
        for (int i = 0; i < ds->Fields.Count(); ++i) out += " [" + ds->Fields[i]->Name() + "]";
    }
    return out;
}

// Every component of `owner` but the controls, in creation order.
std::vector<std::string> NonVisual(const TComponent& owner) {
    std::vector<std::string> out;
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (!dynamic_cast<TControl*>(owner.Components(i))) out.push_back(Describe(owner.Components(i)));
    std::sort(out.begin(), out.end());
    return out;
}

struct Edits {
    const char* name;
    // On the working table: 'm' modifies row a to b, 'd' deletes row a,
    // 'a' appends the key b, 'e' leaves row a being edited to b.
    std::vector<std::tuple<char, int, int>> steps;
    const char* editText;
    bool cancel;  // Cancel instead of Apply
};

void RunEdits(TClientDataSet& w, const Edits& e) {
    for (const auto& [op, a, b] : e.steps) {
        if (op == 'a') {
            w.Append();
        } else {
            w.SetRecNo(a);
            if (op == 'd') {
                w.Delete();
                continue;
            }
            w.Edit();
        }
        w.Fields[0]->SetAsInteger(b);
        if (op != 'e') w.Post();
    }
}

// As ctest lists the case: its name, steps and what ends it ("NegativeLimit: m1=8 m3=9 apply '-5'").
void PrintTo(const Edits& e, std::ostream* os) {
    *os << e.name << ":";
    for (const auto& [op, a, b] : e.steps)
        *os << ' ' << op << (op == 'a' ? "" : std::to_string(a)) << (op == 'd' ? "" : "=" + std::to_string(b));
    *os << (e.cancel ? " cancel" : " apply '" + std::string(e.editText) + "'");
}

class ProgramTablesMatch : public ::testing::TestWithParam<Edits> {};

}  // namespace

TEST(ProgramTables, HasTheNonVisualComponentsAndLinksOfTheStoredLayout) {
    Application->OnException = [](TObject*, const Exception& e) { ADD_FAILURE() << e.Message(); };
    Application->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    ProgramTables t;
    t.FormCreate();
    EXPECT_EQ(NonVisual(t.form), NonVisual(*Form1));
    delete Form1;
    Form1 = nullptr;
    Application->OnException = nullptr;
}

TEST_P(ProgramTablesMatch, GivesWhatTheWindowsHandlersGive) {
    const Edits& e = GetParam();
    Application->OnException = [](TObject*, const Exception& x) { ADD_FAILURE() << x.Message(); };
    Application->CreateForm(Form1);  // runs FormCreate
    ASSERT_NE(Form1, nullptr);
    ProgramTables t;
    t.FormCreate();
    EXPECT_EQ(Render(*t.ClientDataSet2), Render(*Form1->ClientDataSet2)) << "after start-up";

    RunEdits(*Form1->ClientDataSet2, e);
    RunEdits(*t.ClientDataSet2, e);
    if (e.cancel) {
        Form1->Button2Click(nullptr);
        t.Cancel();
    } else {
        Form1->Edit1->SetText(e.editText);
        Form1->Button1Click(nullptr);
        t.Apply(e.editText);
    }
    EXPECT_EQ(Render(*t.ClientDataSet1), Render(*Form1->ClientDataSet1)) << "source";
    EXPECT_EQ(Render(*t.ClientDataSet2), Render(*Form1->ClientDataSet2)) << "working table";
    EXPECT_EQ(Render(*t.ClientDataSet3), Render(*Form1->ClientDataSet3)) << "log";
    EXPECT_EQ(t.ClientDataSet2->ChangeCount(), Form1->ClientDataSet2->ChangeCount());
    delete Form1;
    Form1 = nullptr;
    Application->OnException = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramTablesMatch,
    ::testing::Values(Edits{"EveryKindNoLimit", {{'m', 1, 5}, {'m', 2, 3}, {'d', 3, 0}, {'a', 0, 8}}, "-1", false},
                      Edits{"StopsAtFirstRefusal", {{'m', 2, 9}, {'m', 1, 8}}, "", false},
                      Edits{"NegativeLimit", {{'m', 1, 8}, {'m', 3, 9}}, "-5", false},
                      Edits{"RowLeftBeingEdited", {{'m', 3, 7}, {'e', 1, 40}}, "1", false},
                      Edits{"Cancel", {{'m', 1, 5}, {'d', 2, 0}, {'a', 0, 8}, {'e', 1, 6}}, "", true}),
    [](const auto& info) { return std::string(info.param.name); });
