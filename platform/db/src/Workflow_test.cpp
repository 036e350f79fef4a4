// The program's whole road on the data layer, without a window: the
// start-up sequence, applies through a hook with the program's rule, and
// cancel, on the program's tables as ProgramTables wires them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ProgramTables.h"
#include "TestTables.h"

namespace {

// The program's tables with its handlers' steps, recording what the hook saw.
struct Window : ProgramTables {
    std::vector<Variant> hookSaw;  // old keys, in the order the hook saw them
    std::string editText;

    Window() {
        sawChange = [this](TUpdateKind, const Variant& old) { hookSaw.push_back(old); };
    }
    void Apply() {
        hookSaw.clear();
        ProgramTables::Apply(editText);
    }
    void Modify(int recNo, int to) {
        ClientDataSet2->SetRecNo(recNo);
        ClientDataSet2->Edit();
        ClientDataSet2->Fields[0]->SetAsInteger(to);
        ClientDataSet2->Post();
    }
    void DeleteAt(int recNo) {
        ClientDataSet2->SetRecNo(recNo);
        ClientDataSet2->Delete();
    }
};

}  // namespace

TEST(Workflow, StartUpFillsSourceAndWorkingTablesAndShapesTheLog) {
    Window w;
    w.FormCreate();
    EXPECT_EQ(Keys(*w.ClientDataSet1), "0 1 2");
    EXPECT_EQ(Keys(*w.ClientDataSet2), "0 1 2");
    EXPECT_EQ(w.ClientDataSet2->RecNo(), 1);
    EXPECT_EQ(w.ClientDataSet2->ChangeCount(), 0);
    ASSERT_TRUE(w.ClientDataSet3->Active());
    EXPECT_EQ(w.ClientDataSet3->RecordCount(), 0);
    ASSERT_EQ(w.ClientDataSet3->Fields.Count(), 1);
    EXPECT_EQ(w.ClientDataSet3->Fields[0]->FieldName(), "Key");
    ASSERT_EQ(w.ClientDataSet2->Fields.Count(), 1);
    EXPECT_EQ(w.ClientDataSet2->Fields[0]->FieldName(), "Key");
    EXPECT_TRUE(w.ClientDataSet2->Fields[0]->Required());
}

// One row per apply: the edits made, the edit box's text, then what the log,
// the working table and the hook show afterwards.
struct ApplyCase {
    const char* name;
    std::vector<std::pair<char, std::pair<int, int>>> edits;  // 'm' recNo->key, 'd' recNo
    const char* text;
    const char* log;      // log table after the apply
    const char* working;  // working table after the apply
    int pending;          // ChangeCount after the apply
    int hookCalls;
};

// As ctest lists the case: its name, edits and edit box text ("modify0: m1=5 text ''").
void PrintTo(const ApplyCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const auto& [op, args] : c.edits) {
        *os << ' ' << op;
        if (op == 'm') *os << args.first << '=' << args.second;
        if (op == 'd') *os << args.first;
    }
    *os << " text '" << c.text << "'";
}

class ApplyRule : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyRule, LogsAcceptedOldKeysAndKeepsRefusedPending) {
    const ApplyCase& c = GetParam();
    Window w;
    w.FormCreate();
    for (const auto& [op, args] : c.edits) {
        if (op == 'm') {
            w.Modify(args.first, args.second);
        } else if (op == 'd') {
            w.DeleteAt(args.first);
        } else {  // append the key 4
            w.ClientDataSet2->Append();
            w.ClientDataSet2->Fields[0]->SetAsInteger(4);
            w.ClientDataSet2->Post();
        }
    }
    w.editText = c.text;
    w.Apply();
    EXPECT_EQ(Keys(*w.ClientDataSet3), c.log);
    EXPECT_EQ(Keys(*w.ClientDataSet2), c.working);
    EXPECT_EQ(w.ClientDataSet2->ChangeCount(), c.pending);
    EXPECT_EQ(static_cast<int>(w.hookSaw.size()), c.hookCalls);
    EXPECT_EQ(Keys(*w.ClientDataSet1), "0 1 2") << "the source table is never written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyRule,
    ::testing::Values(
        ApplyCase{"modify0", {{'m', {1, 5}}}, "", "0", "5 1 2", 0, 1},
        ApplyCase{"modify1refused", {{'m', {2, 4}}}, "", "", "0 4 2", 1, 1},
        ApplyCase{"delete2", {{'d', {3, 0}}}, "-1", "2", "0 1", 0, 1},
        ApplyCase{"delete2modify1", {{'d', {3, 0}}, {'m', {2, 3}}}, "-1", "2", "0 3", 1, 2},
        ApplyCase{"twoAccepted", {{'m', {1, 7}}, {'d', {3, 0}}}, "-1", "0 2", "7 1", 0, 2},
        // Limit 0 ends the apply at the first failure; 0 (later) is never reached.
        ApplyCase{"zeroStopsAtFirstFailure", {{'m', {2, 9}}, {'m', {1, 8}}}, "abc", "", "8 9 2", 2, 1},
        ApplyCase{"emptyTextIsZero", {{'m', {2, 9}}, {'m', {1, 8}}}, "", "", "8 9 2", 2, 1},
        ApplyCase{"noLimit", {{'m', {2, 9}}, {'m', {1, 8}}}, "-1", "0", "8 9 2", 1, 2},
        // Any other negative limit: only the first change, even when accepted.
        ApplyCase{"minusFive", {{'m', {1, 8}}, {'m', {3, 9}}}, "-5", "0", "8 1 9", 1, 1},
        ApplyCase{"insertedKeyHasNullOldKey", {{'i', {0, 0}}}, "-1", "", "0 1 2 4", 1, 1},
        ApplyCase{"nothingPending", {}, "-1", "", "0 1 2", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Workflow, PositiveLimitStopsAtTheFailureThatExceedsIt) {
    // Four refused changes with limit 2: the third failure ends the apply.
    Window w;
    w.FormCreate();
    for (int i = 0; i < 4; ++i) {
        w.ClientDataSet2->Append();
        w.ClientDataSet2->Fields[0]->SetAsInteger(10 + i);
        w.ClientDataSet2->Post();
    }
    w.editText = "2";
    w.Apply();
    EXPECT_EQ(w.hookSaw.size(), 3u);
    EXPECT_EQ(w.ClientDataSet2->ChangeCount(), 4);
}

TEST(Workflow, SecondApplyShowsOnlyWhatItAccepted) {
    Window w;
    w.FormCreate();
    w.Modify(1, 5);
    w.editText = "-1";
    w.Apply();
    EXPECT_EQ(Keys(*w.ClientDataSet3), "0");
    w.Modify(3, 6);  // old key 2
    w.Apply();
    EXPECT_EQ(Keys(*w.ClientDataSet3), "2");
    EXPECT_EQ(Keys(*w.ClientDataSet2), "5 1 6");
}

TEST(Workflow, RowBeingEditedIsStoredBeforeApply) {
    Window w;
    w.FormCreate();
    w.ClientDataSet2->First();
    w.ClientDataSet2->Edit();
    w.ClientDataSet2->Fields[0]->SetAsInteger(40);
    w.editText = "-1";
    w.Apply();
    EXPECT_EQ(w.ClientDataSet2->State(), dsBrowse);
    EXPECT_EQ(Keys(*w.ClientDataSet3), "0");
    EXPECT_EQ(w.ClientDataSet2->ChangeCount(), 0);
}

TEST(Workflow, CancelRestoresLastFetchAndKeepsTheLog) {
    Window w;
    w.FormCreate();
    w.Modify(1, 5);
    w.editText = "-1";
    w.Apply();  // accepts 0 -> 5
    w.Modify(2, 9);
    w.DeleteAt(3);
    w.ClientDataSet2->Append();
    w.ClientDataSet2->Fields[0]->SetAsInteger(7);
    w.ClientDataSet2->Post();
    w.ClientDataSet2->Edit();
    w.ClientDataSet2->Fields[0]->SetAsInteger(8);  // still being edited
    w.ClientDataSet2->CancelUpdates();
    EXPECT_EQ(Keys(*w.ClientDataSet2), "5 1 2");
    EXPECT_EQ(w.ClientDataSet2->State(), dsBrowse);
    EXPECT_EQ(w.ClientDataSet2->ChangeCount(), 0);
    EXPECT_EQ(Keys(*w.ClientDataSet3), "0");
}

TEST(Workflow, RefreshIsRefusedWhilePendingAndRefetchesOtherwise) {
    Window w;
    w.FormCreate();
    w.Modify(2, 9);
    try {
        w.ClientDataSet2->Refresh();
        FAIL() << "refresh went through";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Must apply updates before refreshing data");
    }
    EXPECT_EQ(Keys(*w.ClientDataSet2), "0 9 2");
    w.ClientDataSet2->CancelUpdates();
    w.Modify(1, 4);
    w.editText = "-1";
    w.Apply();  // accepted: only marked applied, the source keeps 0
    EXPECT_EQ(Keys(*w.ClientDataSet2), "4 1 2");
    w.ClientDataSet2->Refresh();
    EXPECT_EQ(Keys(*w.ClientDataSet2), "0 1 2");
}
