// Handlers of the window that free the window, the working table, its
// data source or the log: the Apply and Cancel clicks, the provider's hook,
// and the data events its controls hear. What they free goes at once, or is
// refused (with its message) while something is still reading it; nothing
// is used after it went (the sanitizer build, scripts/test-sanitize, checks
// that): the window's fields let go of it, a later click that needs it says
// so in the error box, and the Apply button tells no apply that did not
// happen (an Apply click that raised says it did not run, and why).
#include <QApplication>
#include <QPushButton>
#include <new>
#include <string>
#include <vector>

#include "Driver.h"
#include "TestTables.h"  // Keys of a dataset
#include "db/DataSource.h"

namespace {

enum class Target { Window, WorkingTable, DataSource, Log };
const char* NameOf(Target t) {
    return t == Target::Window         ? "the window"
           : t == Target::WorkingTable ? "the working table"
           : t == Target::DataSource   ? "the data source"
                                       : "the log";
}

// The window's field that holds it (the window itself: Form1).
TComponent* FieldOf(Target what) {
    return what == Target::Window         ? static_cast<TComponent*>(Form1)
           : what == Target::WorkingTable ? static_cast<TComponent*>(Form1->ClientDataSet2)
           : what == Target::DataSource   ? static_cast<TComponent*>(Form1->DataSource1)
                                          : static_cast<TComponent*>(Form1->ClientDataSet3);
}

// Frees that component of Form1: "deleted", or the message it was refused with.
std::string Free(Target what) {
    TComponent* c = FieldOf(what);
    try {
        delete c;
    } catch (const Exception& e) {
        return e.Message();
    }
    if (what == Target::Window) Form1 = nullptr;
    return "deleted";
}

const std::string kNotifying = "Cannot destroy a dataset while it is notifying its controls";
const std::string kSourceNotifying = "Cannot destroy a data source while it is notifying its controls";
const std::string kApplying = "Cannot destroy a dataset while its updates are being applied";
const std::string kProviderApplying = "Cannot destroy a provider while it applies updates";

// What the window shows once a handler freed `what`: the working grid's
// keys (none without its table or source), and what Apply tells.
std::string Left(Target what) {
    if (what == Target::Window) return Form1 ? "the window is still there" : "(no window)";
    return "keys [" + Keys(Form1->DBGrid1) + "] apply [" + Form1->Button1->Widget()->toolTip().toStdString() + "]";
}

// A control of the test's on DataSource1 that frees `what` at the first
// event of kind `when` it hears, and keeps what that answered.
class FreeAtEvent : public TDataLink {
public:
    FreeAtEvent(TDataEvent when, Target what) : when_(when), what_(what) { SetDataSource(Form1->DataSource1); }
    ~FreeAtEvent() override { SetDataSource(nullptr); }
    std::string answer = "(no such event)";

protected:
    void DataEvent(TDataEvent e, const TDataEventInfo&) override {
        if (e != when_ || done_ || !DataSet()) return;
        done_ = true;
        answer = Free(what_);
    }

private:
    TDataEvent when_;
    Target what_;
    bool done_ = false;
};

}  // namespace

// A click that frees: the program's own handler runs first, then the
// freeing; everything goes at once, and the window left shows what is true.
// Then Apply and Cancel once more: a handler that needs what went raises
// (shown, the program goes on), one that does not works as ever.
TEST_F(WindowTest, AClickThatFreesTheWindowOrAComponentLeavesNothingDangling) {
    struct Case {
        bool apply;  // else Cancel
        Target what;
        const char* left;
        std::string later;  // after one more Apply and Cancel: the error boxes, the working table, Apply's tooltip
    };
    const std::string applied = "Last Apply: 1 change accepted, 1 refused, 0 not reached";
    const std::string noTable = "Component 'ClientDataSet2' no longer exists; ";
    const std::string noLog = "Component 'ClientDataSet3' no longer exists; ";
    const std::string cancelled = "\nSince then cancelled: the refused change is pending no more";
    // An Apply click that raised before its apply could says so.
    const std::string noTableRun = "Last Apply did not run: Component 'ClientDataSet2' no longer exists";
    const std::string noLogRun = "Last Apply did not run: Component 'ClientDataSet3' no longer exists";
    const Case cases[] = {
        {true, Target::Window, "(no window)", ""},
        {true, Target::WorkingTable, "", noTable + noTable + "table [gone] apply [" + noTableRun + "]"},
        {true, Target::DataSource, "",
         "table [1 2] apply [Last Apply: 0 changes accepted, 1 refused, 0 not reached" + cancelled + "]"},
        {true, Target::Log, "", noLog + "table [1 2] apply [" + noLogRun + "]"},
        {false, Target::Window, "(no window)", ""},
        {false, Target::WorkingTable, "", noTable + noTable + "table [gone] apply [" + noTableRun + "]"},
        {false, Target::DataSource, "", "table [0 1 2] apply [Last Apply: nothing was pending]"},
        {false, Target::Log, "", noLog + "table [0 1 2] apply [" + noLogRun + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.apply ? "Apply" : "Cancel") + " frees " + NameOf(c.what));
        Restart();
        tester1.reset();  // the grids' models may go with the window
        tester2.reset();
        Do("edit 1 11; griddel 0");
        TypeInEdit(Form1->Edit1, "-1");
        TButton* button = c.apply ? Form1->Button1 : Form1->Button2;
        std::string freed;
        const TNotifyEvent program = button->OnClick;
        button->OnClick = [program, what = c.what, out = &freed](TObject* Sender) {
            program(Sender);
            // The closure goes with the button: nothing of it is read after the freeing.
            std::string* answer = out;
            *answer = Free(what);
        };
        Click(button->PushButton());
        QApplication::processEvents();
        EXPECT_EQ(freed, "deleted");
        EXPECT_TRUE(shown.empty()) << shown.front();
        if (c.what == Target::Window) {
            EXPECT_EQ(Left(c.what), c.left);
            continue;
        }
        EXPECT_EQ(FieldOf(c.what), nullptr) << "the window lets go of what went";
        if (c.what != Target::Log) {
            EXPECT_EQ(Keys(Form1->DBGrid1), "") << "the grid lets go of what went";
        }
        EXPECT_EQ(Form1->Button1->Widget()->toolTip().toStdString(), c.apply ? applied : "");
        if (c.what == Target::DataSource) {
            EXPECT_EQ(Keys(*Form1->ClientDataSet2), c.apply ? "11 2" : "0 1 2")
                << "the table stays as the click left it";
        }
        button->OnClick = program;
        Click(Form1->Button1->PushButton());
        Click(Form1->Button2->PushButton());
        QApplication::processEvents();
        std::string later;
        for (const std::string& m : shown) later += m + "; ";
        later += "table [" + (Form1->ClientDataSet2 ? Keys(*Form1->ClientDataSet2) : std::string("gone")) +
                 "] apply [" + Form1->Button1->Widget()->toolTip().toStdString() + "]";
        EXPECT_EQ(later, c.later);
        shown.clear();
    }
}

// The provider's hook runs while the working table's updates are applied:
// the table and the window that owns it (and the provider) refuse to go
// then, the data source may; each refusal is that change's refusal, and the apply ends as usual.
TEST_F(WindowTest, TheHookCanFreeOnlyWhatTheApplyIsNotReading) {
    struct Case {
        Target what;
        const char* answer;
        const char* told;
        const char* grid;
    };
    const Case cases[] = {
        {Target::Window, kProviderApplying.c_str(), "Last Apply: 1 change accepted, 1 refused, 0 not reached",
         "10 1 11"},
        {Target::WorkingTable, kApplying.c_str(), "Last Apply: 1 change accepted, 1 refused, 0 not reached", "10 1 11"},
        {Target::DataSource, "deleted", "Last Apply: 2 changes accepted, 0 refused, 0 not reached", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("the hook frees ") + NameOf(c.what));
        Restart();
        Do("edit 0 10; edit 2 11");  // old keys 0 and 2: both accepted, unless the hook refuses the first
        std::vector<std::string> answers;
        TDataSetProvider* provider = Form1->DataSetProvider1;
        provider->BeforeUpdateRecord = [program = provider->BeforeUpdateRecord, what = c.what, &answers](
                                           TObject* Sender, TDataSet* SourceDS, TCustomClientDataSet* DeltaDS,
                                           TUpdateKind UpdateKind, bool& Applied) {
            if (answers.empty()) {
                answers.push_back(Free(what));
                if (answers.back() != "deleted") throw Exception(answers.back());
            }
            program(Sender, SourceDS, DeltaDS, UpdateKind, Applied);
        };
        Apply("-1");
        EXPECT_EQ(answers, std::vector<std::string>{c.answer});
        ASSERT_NE(Form1, nullptr);
        EXPECT_EQ(Form1->Button1->Widget()->toolTip().toStdString(), c.told);
        EXPECT_EQ(Keys(Form1->DBGrid1), c.grid);
        EXPECT_TRUE(shown.empty()) << shown.front();
    }
}

// A control hearing a data event may not free the table telling it, the
// window that owns that, or the data source passing it on: each refuses,
// and the user's actions go on as if nothing had been tried.
TEST_F(WindowTest, ADataEventCannotFreeWhatIsTellingIt) {
    const TDataEvent events[] = {TDataEvent::deFieldChange, TDataEvent::deRowsInserted,  TDataEvent::deRowsRemoved,
                                 TDataEvent::deRowChanged,  TDataEvent::deDataSetChange, TDataEvent::deDataSetScroll,
                                 TDataEvent::deUpdateState};
    for (TDataEvent when : events) {
        SCOPED_TRACE("at event " + std::to_string(static_cast<int>(when)));
        Restart();
        // One control for each: every one is refused, so each still finds what it tries.
        FreeAtEvent window(when, Target::Window), table(when, Target::WorkingTable), source(when, Target::DataSource);
        Do("edit 1 11; undo; edit 1 11; insert 0 7; griddel 1");
        Click(Form1->Button2->PushButton());  // Cancel
        Apply("-1");
        // The window refuses as the first of its components that does: the data source.
        EXPECT_EQ(window.answer, kSourceNotifying);
        EXPECT_EQ(table.answer, kNotifying);
        EXPECT_EQ(source.answer, kSourceNotifying);
        ASSERT_NE(Form1, nullptr);
        EXPECT_EQ(Keys(Form1->DBGrid1), "0 1 2");
        EXPECT_EQ(Form1->Button1->Widget()->toolTip().toStdString(), "Last Apply: nothing was pending");
        EXPECT_TRUE(shown.empty()) << shown.front();
    }
}

// A handler that frees the working table and makes a new one in the very
// place it held: the new table is not the old one's subscription, so no
// apply is told that did not happen, not even one of the new table's.
TEST_F(WindowTest, ANewTableWhereAFreedOneWasIsToldOfNothing) {
    Do("griddel 1");
    Apply("-1");
    const std::string told = "Last Apply: 0 changes accepted, 1 refused, 0 not reached\ndelete of key 1 refused: error";
    ASSERT_EQ(Form1->Button1->Widget()->toolTip().toStdString(), told);
    TClientDataSet* const old = Form1->ClientDataSet2;
    Form1->Button1->OnClick = [old](TObject*) {
        void* place = old;
        old->~TClientDataSet();  // destroyed, its memory kept for the new one
        auto* fresh = ::new (place) TClientDataSet(Form1);
        fresh->SetName("ClientDataSet2");
        fresh->SetProviderName("DataSetProvider1");
        fresh->Open();
        Form1->DataSource1->SetDataSet(fresh);
        Form1->ClientDataSet2 = fresh;  // the window let go of the old one
    };
    Click(Form1->Button1->PushButton());
    ASSERT_EQ(Form1->ClientDataSet2, old) << "the same address";
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 1 2");
    EXPECT_EQ(Form1->Button1->Widget()->toolTip().toStdString(), told);
    Do("griddel 0");
    EXPECT_EQ(Form1->ClientDataSet2->ApplyUpdates(-1), 0);
    EXPECT_EQ(Keys(Form1->DBGrid2), "0") << "the new table applied";
    EXPECT_EQ(Form1->Button1->Widget()->toolTip().toStdString(), told) << "to nobody who listens";
    EXPECT_TRUE(shown.empty());
}

// The window tells the working table's news on the Apply button as long as
// that exists: freed, it is let go of, and the news goes nowhere.
TEST_F(WindowTest, OnceTheApplyButtonIsFreedTheNewsGoesNowhere) {
    Form1->Button2->OnClick = [](TObject*) { delete Form1->Button1; };
    Click(Form1->Button2->PushButton());
    EXPECT_EQ(Form1->Button1, nullptr);
    Do("griddel 1");
    EXPECT_EQ(Form1->ClientDataSet2->ApplyUpdates(-1), 1);
    Form1->ClientDataSet2->CancelUpdates();
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 1 2");
    EXPECT_TRUE(shown.empty());
}
