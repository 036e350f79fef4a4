// Helpers that drive the window with Qt Test's input events.
#include "Driver.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sstream>

// Rows are joined with the bar before every row but the first, so a row with nothing to show still
// leaves an empty entry. Three rows with an arrow on the first and a refused second read "▶|!|",
// and a model without rows gives "".
std::string Indicators(TDBGrid* grid) {
    QAbstractItemModel* m = GridTesting::Model(grid);
    std::string out;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (r) out += '|';
        out += m->headerData(r, Qt::Vertical).toString().toStdString();
        // The apply's marks are drawn, not text.
        if (m->headerData(r, Qt::Vertical, GridTesting::RefusedRole).toBool()) out += '!';
        if (m->headerData(r, Qt::Vertical, GridTesting::NotReachedRole).toBool()) out += '~';
    }
    return out;
}

// Clicks the middle of the cell in column 0. The scroll comes first because visualRect is in
// viewport coordinates, and a click at a cell outside the viewport would miss it. A bad row fails
// the test but returns only from this helper; the caller goes on.
void ClickCell(TDBGrid* grid, int row) {
    QAbstractItemView* v = GridTesting::View(grid);
    const QModelIndex index = v->model()->index(row, 0);
    ASSERT_TRUE(index.isValid()) << "no row " << row;
    v->scrollTo(index);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, v->visualRect(index).center());
}

// The target is looked up again for every character, since the first key may open the editor that
// must get the next. Characters outside Latin-1 cannot be typed this way: toLatin1 turns them into
// 0.
void TypeInGrid(TDBGrid* grid, const QString& text) {
    for (QChar c : text) {
        QWidget* target = GridTesting::InplaceEditor(grid) ? static_cast<QWidget*>(GridTesting::InplaceEditor(grid))
                                                           : GridTesting::View(grid);
        QTest::keyClick(target, c.toLatin1());
    }
}

void KeyInGrid(TDBGrid* grid, Qt::Key key, Qt::KeyboardModifiers mods) {
    QWidget* target = GridTesting::InplaceEditor(grid) ? static_cast<QWidget*>(GridTesting::InplaceEditor(grid))
                                                       : GridTesting::View(grid);
    QTest::keyClick(target, key, mods);
}

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }

// Select and delete come first so that the old text goes even when the new text is empty.
void TypeInEdit(TEdit* edit, const QString& text) {
    QLineEdit* e = edit->LineEdit();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

BoxAnswer::BoxAnswer(QMessageBox::StandardButton button) {
    // Polls from the event loop that the modal box runs, a bounded number of
    // turns, and only while this answer exists: a box that never comes
    // fails the test that expected it, not a later one.
    auto tries = std::make_shared<int>(0);
    // The function reaches itself through a weak pointer. A strong one stored inside it would be a
    // cycle, keeping it alive and polling after this answer is gone.
    std::weak_ptr<std::function<void()>> weak = poll_;
    *poll_ = [=, answered = answered_, text = text_, title = title_, informative = informative_,
              detailed = detailed_]() {
        // The texts are copied before the click, because pressing the button closes the box. They
        // go to shared strings, not through this object.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *text = box->text().toStdString();
            *title = box->windowTitle().toStdString();
            *informative = box->informativeText().toStdString();
            *detailed = box->detailedText().toStdString();
            *answered = true;
            if (QAbstractButton* b = box->button(button)) b->click();
            return;
        }
        // The counter rises before the test, so the 200th look that finds no box is the last.
        if (++*tries < 200)
            QTimer::singleShot(0, [weak] {
                // The locked pointer keeps the function alive while it runs.
                if (auto p = weak.lock()) (*p)();
            });
    };
    QTimer::singleShot(0, [weak] {
        if (auto p = weak.lock()) (*p)();
    });
}

// Failures left from earlier are dropped first, so that TearDown reports only this window's. The
// error handler is set before the form is made, to catch what its creation reports. Restart does
// not empty the list of shown messages; a test that loops clears it itself.
void WindowTest::SetUp() {
    TakeModelTesterFailures();
    Application->OnException = [this](TObject*, const Exception& e) { shown.push_back(e.Message()); };
    Application->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->Window()));
    using Mode = QAbstractItemModelTester::FailureReportingMode;
    tester1 = std::make_unique<QAbstractItemModelTester>(GridTesting::Model(Form1->DBGrid1), Mode::Warning);
    tester2 = std::make_unique<QAbstractItemModelTester>(GridTesting::Model(Form1->DBGrid2), Mode::Warning);
}

void WindowTest::TearDown() {
    // The testers go before the window whose models they watch. A test that freed the window has
    // set Form1 to null, and deleting null does nothing.
    tester1.reset();
    tester2.reset();
    delete Form1;
    Form1 = nullptr;
    // The handler captures this fixture, so it must not outlive it.
    Application->OnException = nullptr;
    QApplication::processEvents();
    const auto failures = TakeModelTesterFailures();
    EXPECT_TRUE(failures.empty()) << "item model tester: " << (failures.empty() ? "" : failures.front());
}

// Steps run in order on the first grid. In "edit 1 11; griddel 0" the blank after the semicolon is
// skipped by the stream, and a failed assertion ends the script.
void WindowTest::Do(const std::string& script) {
    std::stringstream all(script);
    std::string step;
    TDBGrid* grid = Form1->DBGrid1;
    while (std::getline(all, step, ';')) {
        std::stringstream in(step);
        std::string op, value;
        int row = 0;
        in >> op;
        if (op.empty()) continue;
        // This step has no row number, so it is handled before the row is read.
        if (op == "append") {
            in >> value;
            ClickCell(grid, GridTesting::Model(grid)->rowCount() - 1);
            KeyInGrid(grid, Qt::Key_Down);
            TypeInGrid(grid, QString::fromStdString(value));
            KeyInGrid(grid, Qt::Key_Return);
            continue;
        }
        if (op == "undo" || op == "redo") {
            KeyInGrid(grid, op == "undo" ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
            continue;
        }
        in >> row >> value;
        ClickCell(grid, row);
        if (op == "edit" || op == "type") {
            TypeInGrid(grid, QString::fromStdString(value));
            if (op == "edit") KeyInGrid(grid, Qt::Key_Return);
        } else if (op == "insert") {
            KeyInGrid(grid, Qt::Key_Insert);
            TypeInGrid(grid, QString::fromStdString(value));
            KeyInGrid(grid, Qt::Key_Return);
        } else if (op == "navdel" || op == "griddel") {
            // The answer is armed before the key or click, which does not return until the modal
            // box is closed.
            BoxAnswer ok(QMessageBox::Ok);
            if (op == "navdel") Click(Form1->DBNavigator1->Button(nbDelete));
            else KeyInGrid(grid, Qt::Key_Delete, Qt::ControlModifier);
            ASSERT_TRUE(ok.Answered()) << step;
        } else {
            FAIL() << "unknown step " << step;
        }
    }
}

void WindowTest::Apply(const QString& maxErrors) {
    TypeInEdit(Form1->Edit1, maxErrors);
    Click(Form1->Button1->PushButton());
}

std::string ApplyTold() {
    QWidget* apply = Form1->Button1->Widget();
    const std::string tip = apply->toolTip().toStdString();
    const std::string described =
        QAccessible::queryAccessibleInterface(apply)->text(QAccessible::Description).toStdString();
    return tip == described ? tip : "tooltip: " + tip + "; described: " + described;
}

// Each channel is made linear before weighting, and the lighter colour is put on top, so the order
// of arguments does not matter. Mid grey (128 of 255) has luminance of about 0.216, which against
// white gives 1.05 / 0.266, about 3.95.
double Contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
