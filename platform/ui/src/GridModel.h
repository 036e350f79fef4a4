// Internal to the ui layer, not part of its API (platform/ui/include holds that).
// GridModel: the item model behind a TDBGrid, one row per display row of the
// link's dataset and one column per field, with the indicator column as its
// vertical header.
//
// The shape Qt knows (rows_, cols_) changes only through the model's own
// signals: the dataset's events with rows become row insertions and
// removals at once, except rows appended at the end while the caller defers
// them, which are told as one insertion at the next Flush (or before any
// other change of the shape); where anything may have changed (a cancel of every
// change, a refresh, emptying), the rows are matched in number at the end
// and all read again; a reset only where the fields change (open, close).
// Values are read from the dataset each time Qt asks, and only within that
// shape, so they are never stale; that rows show other values or
// indicators is gathered, and told (dataChanged, headerDataChanged) by
// Flush, once for a whole burst of changes.
#pragma once

#include <QAbstractTableModel>
#include <exception>
#include <QWidget>

#include "db/DataSource.h"

class GridModel : public QAbstractTableModel {
public:
    // Header data roles of the indicator column: true on a row whose change
    // the last apply refused, or did not reach; the header draws their glyphs.
    static constexpr int RefusedRole = Qt::UserRole + 1;
    static constexpr int NotReachedRole = Qt::UserRole + 2;

    explicit GridModel(const TDataLink& link) : link_(link) {}
    // The view whose direction the current-row arrow follows (null: left to right).
    void SetView(const QWidget* view) { view_ = view; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : cols_; }
    // Called by Qt while painting: nothing raises out of these, and a value
    // that cannot be read shows as empty.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The cell editor's commit: text for the field of the current row, in
    // edit or insert state. Called by Qt, so nothing raises out of it: what
    // the field raises is kept for RethrowWriteError and gives false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Raises what the last setData kept, if anything, and forgets it.
    void RethrowWriteError();

    // Takes one event of the dataset: a change of the shape is signalled
    // now, a change of values or indicators kept for Flush. With
    // `deferAppends`, rows appended at the end are kept too (a burst of
    // thousands then costs Qt one insertion instead of one each).
    void OnDataEvent(TDataEvent event, const TDataEventInfo& info, bool deferAppends = false);
    // The indicators of rows first..last (clipped to the shape) may show otherwise.
    void IndicatorsChanged(int first, int last) { Mark(first, last, false); }
    // Every row Qt knows may show other values and indicators.
    void RowsChanged() {
        if (dataFirst_ != 0 || dataLast_ != rows_ - 1 || headerFirst_ != 0 || headerLast_ != rows_ - 1) Mark(0, rows_ - 1, true);
    }
    // Something is kept for Flush.
    bool HasPending() const { return appended_ > 0 || dataLast_ >= 0 || headerLast_ >= 0; }
    // Tells Qt of the rows appended and kept, if any.
    void AnnounceAppended();
    // Signals what was kept: the rows appended, the rows' values, and their indicators within
    // visibleFirst..visibleLast (a header measures every section it is told of).
    void Flush(int visibleFirst, int visibleLast);

    // Start over with the dataset's shape now.
    void Reset();
    // Bumped by every change of the shape (reset, rows in or out): indexes
    // taken before a different value are stale.
    unsigned Generation() const { return generation_; }
    unsigned Resets() const { return resets_; }

private:
    QVariant Data(const QModelIndex& index, int role) const;
    QVariant HeaderData(int section, Qt::Orientation orientation, int role) const;
    bool Live() const { return link_.Active(); }
    // The dataset's display row for a row of the shape Qt knows; -1 for a
    // row that is already gone. Differs only between the begin and end of a
    // change of the shape: the dataset has changed by then, Qt's view not yet.
    int LiveRow(int row) const;
    // Rows first..last show other values (and so indicators), or only other indicators.
    void Mark(int first, int last, bool values);
    // Everything may differ: values in place when the shape still fits, else a reset.
    void AllChanged();
    // Keeps the marked rows on the same rows of the dataset across rows in or out.
    void ShiftMarks(int from, int by);

    const TDataLink& link_;
    std::exception_ptr writeError_;  // from setData, until RethrowWriteError
    const QWidget* view_ = nullptr;  // not owned
    int rows_ = 0;
    int cols_ = 0;
    unsigned generation_ = 0;
    unsigned resets_ = 0;
    int shiftFrom_ = 0;  // while Qt is told of rows in or out: rows from here on
    int shift_ = 0;      // ... are this many rows further on in the dataset (0: none)
    int appended_ = 0;   // rows appended after rows_ that Qt has not been told of
    // Kept for Flush; last < 0 when nothing is.
    int dataFirst_ = 0, dataLast_ = -1;
    int headerFirst_ = 0, headerLast_ = -1;
};
