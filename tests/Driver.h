// Driving the real window as a user does: clicks on cells and buttons, keys
// typed into the grid and the edit box, answers to the question and error
// boxes; and reading back what the grids show.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GridTesting.h"  // the grid's testing peer; Keys: what a grid shows
#include "Unit1.h"

// The indicator column, one entry per row, '|'-separated ("▶|•|"); the
// glyphs the header draws for the last apply's marks as "!" (refused) and
// "~" (not reached).
std::string Indicators(TDBGrid* grid);

void ClickCell(TDBGrid* grid, int row);
// Typed at the grid: the first key goes to the grid (which opens its cell
// editor), the rest to the editor once it is open.
void TypeInGrid(TDBGrid* grid, const QString& text);
// A key pressed wherever the grid has its keyboard: the cell editor if open.
void KeyInGrid(TDBGrid* grid, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
void Click(QWidget* widget);
// Contrast ratio of two colours as accessibility guidelines define it:
// 1 for equal colours, 21 for black against white.
double Contrast(const QColor& a, const QColor& b);
void TypeInEdit(TEdit* edit, const QString& text);
// What the Apply button tells, to the pointer and to a screen reader alike
// (both texts, when they differ).
std::string ApplyTold();

// Arms an answer for the next modal message box: once it is up, records its
// text (its title and informative text) and presses `button`. Check Answered() afterwards.
class BoxAnswer {
public:
    explicit BoxAnswer(QMessageBox::StandardButton button);
    bool Answered() const { return *answered_; }
    const std::string& Text() const { return *text_; }
    const std::string& Title() const { return *title_; }
    const std::string& InformativeText() const { return *informative_; }
    const std::string& DetailedText() const { return *detailed_; }

private:
    std::shared_ptr<bool> answered_ = std::make_shared<bool>(false);
    std::shared_ptr<std::string> text_ = std::make_shared<std::string>();
    std::shared_ptr<std::string> title_ = std::make_shared<std::string>();
    std::shared_ptr<std::string> informative_ = std::make_shared<std::string>();
    std::shared_ptr<std::string> detailed_ = std::make_shared<std::string>();
    std::shared_ptr<std::function<void()>> poll_ = std::make_shared<std::function<void()>>();
};

// The main window made by the application object as the entry makes it,
// shown, with the error box replaced by a list of what it would show, and
// an item-model tester on each grid's model.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a small script of user actions, ';'-separated:
    //   edit R V    click row R, type V, press Enter
    //   type R V    click row R, type V (left in the cell editor)
    //   insert R V  click row R, press Insert, type V, press Enter
    //   append V    click the last row, press Down, type V, press Enter
    //   navdel R    click row R, the navigator's delete, answer OK
    //   griddel R   click row R, Ctrl+Delete, answer OK
    //   undo        press Ctrl+Z in the working grid, wherever its cursor is
    //   redo        press Ctrl+Y there
    void Do(const std::string& script);
    void Apply(const QString& maxErrors);
    // The program started afresh, for the next case of a table.
    void Restart() {
        TearDown();
        SetUp();
    }

    std::vector<std::string> shown;  // messages HandleException would have shown
    std::unique_ptr<QAbstractItemModelTester> tester1, tester2;
};
