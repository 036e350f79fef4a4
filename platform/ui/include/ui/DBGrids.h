// TDBGrid: a data-aware grid over a TDataSource, on a Qt item view.
//
// The grid's current row is the dataset's cursor and the other way round.
// Its model asks the dataset only for the rows being painted (through the
// display API: random access, the row being inserted at its place), and
// every row has the same fixed height, so a million rows scroll smoothly.
// The row header is the indicator column: the current row with its state
// (browse, edit, insert) and, on a dataset whose changes can be applied,
// every row with a pending change; a change the last apply refused, and one
// it did not reach because of its error limit, each have a glyph of their
// own. The row's tooltip and accessible description, on the indicator and
// on its cells, say its state, the refusal's message, and that Ctrl+Z
// undoes the last change and Ctrl+Y redoes it.
//
// Editing: typing in a cell starts an edit (Edit on the dataset) and opens
// the cell editor (in a grid without rows, a new row first, as Insert);
// leaving the row, or Enter on a changed row, posts;
// Escape cancels; Insert inserts; Ctrl+Delete deletes after "Delete
// record?"; Down on the last row appends; on a client dataset whose changes
// are applied elsewhere, Ctrl+Z takes back the dataset's newest step
// wherever its row is (UndoLastChange), and Ctrl+Y or Ctrl+Shift+Z does it
// again (RedoLastChange), each once the cell editor has nothing of its own
// left to undo or redo; the context menu offers both, each enabled while
// there is something to do. Text still in the cell editor is written to
// its field before any post, whoever asks for it.
#pragma once

#include <memory>

#include "db/DataSource.h"
#include "ui/Controls.h"

class QAbstractItemModel;
class QAbstractItemView;
class QLineEdit;

class TDBGrid : public TControl {
public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    const TFont& TitleFont() const { return titleFont_; }
    void SetTitleFont(const TFont& font, int pixelsPerInch);

    void Loaded() override;

private:
    // The grid's Qt parts, which programs never reach: for tests and
    // benchmarks, through their peer (platform/ui/testing/GridTesting.h).
    friend struct GridTesting;
    QAbstractItemView* View() const;
    QAbstractItemModel* Model() const;
    QLineEdit* InplaceEditor() const;

    struct Impl;
    std::unique_ptr<Impl> d_;
    TFont titleFont_;
};
