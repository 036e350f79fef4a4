// The grid over a large table asks the dataset only for the rows it shows
// (a real TDataSet whose million rows are computed, row i holding i, and
// which counts how often it is read); after a burst of changes from a
// program's loop it shows what the dataset holds.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "GridModel.h"
#include "GridTesting.h"
#include "TestTables.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"

// The roles the tests read the indicator column's marks by are its model's.
static_assert(GridTesting::RefusedRole == GridModel::RefusedRole &&
              GridTesting::NotReachedRole == GridModel::NotReachedRole);

namespace {

class TCountingDataSet : public TDataSet {
public:
    TCountingDataSet(TComponent* owner, int rows) : TDataSet(owner), rows_(rows) {}
    ~TCountingDataSet() override { Close(); }

    mutable std::set<int> rowsRead;  // rows whose value or status was read since the last clear

protected:
    void InternalOpen() override { CreateDynamicFields({{"Key", false}}); }
    void InternalClose() override { DestroyDynamicFields(); }
    int StoredCount() const override { return rows_; }
    Variant StoredValue(int pos, int) const override {
        rowsRead.insert(pos);
        return Variant(pos);
    }
    TUpdateStatus StoredStatus(int pos) const override {
        rowsRead.insert(pos);
        return usUnmodified;
    }
    void StoredInsert(int, const std::int32_t*, const std::uint8_t*) override {}
    void StoredModify(int, const std::int32_t*, const std::uint8_t*) override {}
    void StoredDelete(int) override {}
    bool ReadOnly() const override { return true; }

private:
    int rows_;
};

// A grid over `data` in `host`, shown (both owned by `host`).
TDBGrid* ShowGrid(TForm& host, TDataSet* data) {
    host.SetBounds(0, 0, 300, 200);
    auto* source = new TDataSource(&host);
    auto* grid = new TDBGrid(&host);
    source->SetDataSet(data);
    grid->SetDataSource(source);
    grid->SetParentWidget(host.Window());
    grid->SetBounds(8, 8, 241, 121);
    host.Show();
    return grid;
}

}  // namespace

TEST(Grid, AMillionRowsAreReadOnlyWhereTheyAreShown) {
    constexpr int kRows = 1000000;
    TForm host(nullptr, "TGridHost");
    auto* data = new TCountingDataSet(&host, kRows);
    TDBGrid* grid = ShowGrid(host, data);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Window()));

    data->Open();
    QAbstractItemView* view = GridTesting::View(grid);
    ASSERT_EQ(view->model()->rowCount(), kRows);
    EXPECT_EQ(GridTesting::Rows(grid)->sectionResizeMode(0), QHeaderView::Fixed);

    const int visibleRows = view->viewport()->height() / GridTesting::Rows(grid)->defaultSectionSize() + 1;
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"first paint", [] {}},
        {"scrolled to the end", [&] { view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum()); }},
        {"page up from the end", [&] { view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); }},
        {"cursor to the last row", [&] { data->Last(); }},
        {"a blank typed",
         [&] {
             view->setFocus();
             QTest::keyClick(view, Qt::Key_Space);
         }},
    };
    for (const Step& s : steps) {
        data->rowsRead.clear();
        s.act();
        view->viewport()->repaint();
        GridTesting::Rows(grid)->viewport()->repaint();
        // Only the rows on screen were read (the row the cursor left may be
        // read once more, for its indicator).
        const int top = GridTesting::Rows(grid)->logicalIndexAt(0);
        ASSERT_FALSE(data->rowsRead.empty()) << s.what << ": nothing was painted";
        EXPECT_LE(static_cast<int>(data->rowsRead.size()), visibleRows + 1) << s.what;
        int outside = 0;
        for (int r : data->rowsRead) outside += (r < top || r > top + visibleRows) ? 1 : 0;
        EXPECT_LE(outside, 1) << s.what << ": rows read " << *data->rowsRead.begin() << ".." << *data->rowsRead.rbegin()
                              << ", shown from " << top;
    }
    EXPECT_EQ(view->currentIndex().row(), kRows - 1);
    EXPECT_EQ(view->model()->index(kRows - 1, 0).data().toString(), "999999");
}

namespace {

// The event loop run until nothing is left to do.
void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Counts the paint events a widget receives.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

}  // namespace

TEST(Grid, AfterABurstOfChangesItShowsWhatTheDataSetHolds) {
    KeyTable t({});
    for (int k = 0; k < 40; ++k) {
        t.ds->Append();
        t.ds->Fields[0]->SetAsInteger(k);
    }
    t.ds->CheckBrowseMode();
    t.ds->First();
    TForm host(nullptr, "TGridHost");
    TDBGrid* grid = ShowGrid(host, t.ds);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Window()));
    InstallModelTesterHandler();
    QAbstractItemModelTester tester(GridTesting::Model(grid), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemView* view = GridTesting::View(grid);
    Settle();
    PaintCount count(view->viewport());

    // Every row changed in place, the cursor back where it was: the view is
    // told of every row whose value changed, though its current row stays.
    std::vector<bool> told(40);
    const QMetaObject::Connection telling = QObject::connect(GridTesting::Model(grid), &QAbstractItemModel::dataChanged,
                                                             [&](const QModelIndex& a, const QModelIndex& b) {
                                                                 for (int r = a.row(); r <= b.row(); ++r)
                                                                     told.at(static_cast<std::size_t>(r)) = true;
                                                             });
    for (int i = 0; i < 10; ++i) {  // more changes than are shown one by one
        t.ds->Next();
        t.ds->Prior();
    }
    while (!t.ds->Eof()) {
        t.ds->Edit();
        t.ds->Fields[0]->SetAsInteger(t.ds->Fields[0]->AsInteger() + 100);
        t.ds->Post();
        t.ds->Next();
    }
    t.ds->First();
    Settle();
    EXPECT_EQ(Keys(grid), Rows(*t.ds, false));
    EXPECT_EQ(view->currentIndex().row(), 0);
    for (int r = 0; r < 40; ++r) EXPECT_TRUE(told[r]) << "row " << r << " changed untold";
    EXPECT_EQ(count.paints, 1) << "the burst is painted in one pass";
    QObject::disconnect(telling);

    // Rows appended at the end, one of them dropped again, and one row
    // removed from the middle: the grid ends with the dataset's rows, the
    // cursor on the last.
    for (int k = 0; k < 30; ++k) {
        t.ds->Append();
        t.ds->Fields[0]->SetAsInteger(500 + k);
        if (k == 7) t.ds->Cancel();
        else t.ds->Post();
    }
    t.ds->SetRecNo(20);
    t.ds->Delete();
    t.ds->Last();
    Settle();
    EXPECT_EQ(GridTesting::Model(grid)->rowCount(), t.ds->RecordCount());
    EXPECT_EQ(Keys(grid), Rows(*t.ds, false));
    EXPECT_EQ(view->currentIndex().row(), t.ds->RecordCount() - 1);
    const std::vector<std::string> failures = TakeModelTesterFailures();
    EXPECT_TRUE(failures.empty()) << failures.front();
    grid->SetDataSource(nullptr);
}

namespace {

// The source of `s` holds the keys 0..rows-1, and its working table has fetched them.
void Refetch(Served& s, int rows) {
    for (int k = 0; k < rows; ++k) {
        s.source.ds->Append();
        s.source.ds->Fields[0]->SetAsInteger(k);
    }
    s.source.ds->CheckBrowseMode();
    s.working->Close();
    s.working->Open();
}

}  // namespace

// Undoing one change tells the view of the row it concerns, never of the
// whole table: a deletion undone with Ctrl+Z is one row inserted at its
// place, and the header keeps as many rows as the model, rows going and
// coming in the middle of the table as well as at its end.
TEST(Grid, UndoingADeletionIsOneRowInsertedAtItsPlace) {
    Served s({});
    Refetch(s, 40);
    TForm host(nullptr, "TGridHost");
    TDBGrid* grid = ShowGrid(host, s.working);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Window()));
    InstallModelTesterHandler();
    QAbstractItemModelTester tester(GridTesting::Model(grid), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemView* view = GridTesting::View(grid);
    QAbstractItemModel* model = GridTesting::Model(grid);
    Settle();

    // As soon as the model has told of rows going or coming, the header has
    // as many sections as there are rows (Qt's own later layout would hide a
    // miscount from a check made after the event).
    std::string miscount;  // the first time it had not, as "40 sections for 39 rows"
    const auto recount = [&] {
        const int sections = GridTesting::Rows(grid)->count(), rows = model->rowCount();
        if (sections != rows && miscount.empty())
            miscount = std::to_string(sections) + " sections for " + std::to_string(rows) + " rows";
    };
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, recount);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, recount);

    std::string told;  // what the view heard, as "insert@20 data@20..20"
    const auto say = [&](const std::string& what) { told += (told.empty() ? "" : " ") + what; };
    const QMetaObject::Connection connections[] = {
        QObject::connect(model, &QAbstractItemModel::modelReset, [&] { say("reset"); }),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [&] { say("layout"); }),
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int last) {
                             say("insert@" + std::to_string(first) + ".." + std::to_string(last));
                         }),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int last) {
                             say("remove@" + std::to_string(first) + ".." + std::to_string(last));
                         }),
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& a, const QModelIndex& b) {
                             if (b.row() - a.row() > 1) say("data@" + std::to_string(a.row()) + ".." + std::to_string(b.row()));
                         }),
    };
    s.working->SetRecNo(21);
    s.working->Delete();
    Settle();
    EXPECT_EQ(told, "remove@20..20");
    told.clear();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(told, "insert@20..20") << "no other rows are told of";
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);

    EXPECT_EQ(Keys(grid), Rows(*s.working, false));
    EXPECT_EQ(s.working->RecNo(), 21);
    EXPECT_EQ(s.working->ChangeCount(), 0);
    EXPECT_EQ(view->currentIndex().row(), 20);
    EXPECT_EQ(GridTesting::Rows(grid)->count(), model->rowCount());

    // The header follows the rows in number wherever they go or come, and
    // every row stays where the view shows it.
    s.working->SetRecNo(3);
    s.working->Delete();
    s.working->SetRecNo(10);
    s.working->Insert();
    s.working->Fields[0]->SetAsInteger(-1);
    s.working->Post();
    Settle();
    EXPECT_EQ(GridTesting::Rows(grid)->count(), model->rowCount());
    EXPECT_EQ(GridTesting::Rows(grid)->logicalIndexAt(GridTesting::Rows(grid)->sectionViewportPosition(9) + 1), 9);
    EXPECT_EQ(view->currentIndex().row(), 9);
    s.working->CancelUpdates();
    while (!s.working->IsEmpty()) s.working->Delete();
    Settle();
    EXPECT_EQ(GridTesting::Rows(grid)->count(), 0);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(miscount, "");
    const std::vector<std::string> failures = TakeModelTesterFailures();
    EXPECT_TRUE(failures.empty()) << failures.front();
    grid->SetDataSource(nullptr);
}

// Ctrl+Z and Ctrl+Y reach a step whose row is far out of view: the view
// goes to that row and shows it, and hears of that row alone (an edit is
// one row's data, an insertion undone one row removed), never a reset.
TEST(Grid, UndoAndRedoGoToTheStepsRowWhereverItIs) {
    Served s({});
    Refetch(s, 200);
    TForm host(nullptr, "TGridHost");
    TDBGrid* grid = ShowGrid(host, s.working);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Window()));
    InstallModelTesterHandler();
    QAbstractItemModelTester tester(GridTesting::Model(grid), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemView* view = GridTesting::View(grid);
    QAbstractItemModel* model = GridTesting::Model(grid);
    s.working->SetRecNo(150);
    s.working->Edit();
    s.working->Fields[0]->SetAsInteger(-5);
    s.working->Post();
    s.working->SetRecNo(180);
    s.working->Insert();
    s.working->Fields[0]->SetAsInteger(-7);
    s.working->Post();
    s.working->First();
    Settle();
    std::string told;
    const auto say = [&](const std::string& what) { told += (told.empty() ? "" : " ") + what; };
    const QMetaObject::Connection connections[] = {
        QObject::connect(model, &QAbstractItemModel::modelReset, [&] { say("reset"); }),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int) { say("remove@" + std::to_string(first)); }),
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int) { say("insert@" + std::to_string(first)); }),
    };
    view->setFocus();
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int row;           // the view's current row after it
        const char* told;  // what the model said of it
        const char* at;    // the key at the 150th row
    };
    const Press presses[] = {
        {Qt::Key_Z, Qt::ControlModifier, 179, "remove@179", "-5"},
        {Qt::Key_Z, Qt::ControlModifier, 149, "", "149"},
        {Qt::Key_Y, Qt::ControlModifier, 149, "", "-5"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 179, "insert@179", "-5"},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(std::to_string(p.key) + " to row " + std::to_string(p.row));
        told.clear();
        QTest::keyClick(view, p.key, p.mods);
        Settle();
        EXPECT_EQ(told, p.told);
        EXPECT_EQ(view->currentIndex().row(), p.row);
        EXPECT_EQ(s.working->RecNo(), p.row + 1);
        const QRect shown = view->visualRect(model->index(p.row, 0));
        EXPECT_TRUE(view->viewport()->rect().contains(shown)) << "the row is in view";
        EXPECT_EQ(model->index(149, 0).data().toString().toStdString(), p.at);
    }
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
    const std::vector<std::string> failures = TakeModelTesterFailures();
    EXPECT_TRUE(failures.empty()) << failures.front();
    grid->SetDataSource(nullptr);
}

// Where the grid shows each row (worked out from the top row and the one row
// height) agrees with where its header puts that row, after scrolling,
// paging and rows going or coming in the middle; a page moves the cursor by
// the rows that fit whole and leaves it in view, and a click lands on the
// row under the pointer.
TEST(Grid, RowsShowWhereTheHeaderPutsThemAndPagesMoveByTheRowsInView) {
    Served s({});
    Refetch(s, 60);
    TForm host(nullptr, "TGridHost");
    TDBGrid* grid = ShowGrid(host, s.working);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Window()));
    QAbstractItemView* view = GridTesting::View(grid);
    QHeaderView* rows = GridTesting::Rows(grid);
    QScrollBar* bar = view->verticalScrollBar();
    Settle();
    const int fit = view->viewport()->height() / rows->defaultSectionSize();
    ASSERT_GE(fit, 2);

    // Every row on screen, and the one below the last: the view's own
    // rectangle and hit test against the header's positions.
    auto agree = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(rows->count(), view->model()->rowCount());
        EXPECT_EQ(rows->sectionViewportPosition(bar->value()), 0) << "the top row is whole";
        for (int r = bar->value(); r <= std::min(bar->value() + fit, view->model()->rowCount() - 1); ++r) {
            const QRect cell = view->visualRect(view->model()->index(r, 0));
            EXPECT_EQ(cell.top(), rows->sectionViewportPosition(r)) << "row " << r;
            EXPECT_EQ(cell.height(), rows->sectionSize(r) - 1) << "row " << r;
            // Its first and last pixel rows, the grid line under it included.
            for (const int y : {cell.top(), cell.top() + rows->sectionSize(r) - 1}) {
                EXPECT_EQ(view->indexAt(QPoint(cell.center().x(), y)).row(), r) << "row " << r << " at " << y;
                EXPECT_EQ(rows->logicalIndexAt(y), r) << "row " << r << " at " << y;
            }
        }
    };
    view->setFocus();
    agree("at the top");
    // Down to the last whole row keeps the top; one more, the row just
    // below it, scrolls by one row to bring it whole into view.
    for (int r = 1; r < fit; ++r) QTest::keyClick(view, Qt::Key_Down);
    Settle();
    EXPECT_EQ(view->currentIndex().row(), fit - 1);
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    Settle();
    EXPECT_EQ(view->currentIndex().row(), fit);
    EXPECT_EQ(bar->value(), 1) << "the row below the last whole one is scrolled into view";
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
    s.working->SetRecNo(1);
    Settle();
    ASSERT_EQ(bar->value(), 0);
    QTest::keyClick(view, Qt::Key_PageDown);
    Settle();
    EXPECT_EQ(s.working->RecNo(), 1 + fit);
    EXPECT_EQ(view->currentIndex().row(), fit);
    agree("a page down");
    QTest::keyClick(view, Qt::Key_PageDown);
    QTest::keyClick(view, Qt::Key_PageUp);
    Settle();
    EXPECT_EQ(view->currentIndex().row(), fit);
    const QRect shown = view->visualRect(view->currentIndex());
    EXPECT_TRUE(view->viewport()->rect().contains(shown)) << "the current row is in view, whole";
    agree("down and up again");

    bar->setValue(bar->maximum());
    Settle();
    agree("scrolled to the end");
    const int top = bar->value();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(top + 1, 0)).center());
    Settle();
    EXPECT_EQ(s.working->RecNo(), top + 2) << "the click lands on the row under the pointer";

    s.working->SetRecNo(30);
    s.working->Delete();
    s.working->SetRecNo(20);
    s.working->Insert();
    s.working->Fields[0]->SetAsInteger(-1);
    s.working->Post();
    Settle();
    EXPECT_EQ(view->currentIndex().row(), 19);
    agree("a row gone and one come in the middle");
    EXPECT_EQ(view->model()->index(19, 0).data().toString(), "-1");
    grid->SetDataSource(nullptr);
}
