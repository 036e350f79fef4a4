// Internal to the ui layer, not part of its API (platform/ui/include holds that).
// IndicatorHeader: the grid's indicator column, a header of the view's own
// beside its rows.
//
// A header measures its size hint from the texts of its first and last
// hundred sections, and measures again after every change of an indicator;
// this one has a fixed width, so it never reads rows that are not on screen.
//
// Its sections are all alike (one fixed height, none hidden or moved), so
// rows coming or going anywhere only change how many there are: the header
// adds or drops sections at its end. Left to itself it would insert and
// remove them at their place, and on every removal go over all the others
// to renumber the hidden ones (none here). So the header is never told of
// rows in or out: it sits on a model of its own (IndicatorRows) that
// passes on the grid model's header data and resets, and nothing else, and
// it counts the grid model's rows itself when they change. Where a row
// shows is arithmetic (its offset is always the top row's, see GridView).
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMetaObject>

// The grid model as its indicator column sees it: its rows' header data
// and its resets. Its rows come and go without a signal (the header
// counts them itself, from the grid model's own signals).
class IndicatorRows : public QAbstractTableModel {
public:
    // The model whose header data this passes on; not owned, null for none.
    void SetSource(const QAbstractItemModel* source);
    ~IndicatorRows() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Disconnect();
    const QAbstractItemModel* source_ = nullptr;  // not owned
    QMetaObject::Connection aboutToReset_, reset_;
};

class IndicatorHeader : public QHeaderView {
public:
    static constexpr int kWidth = 22;
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    // Off IndicatorRows before it goes, which the base would still use.
    ~IndicatorHeader() override { QHeaderView::setModel(nullptr); }
    QSize sizeHint() const override { return QSize(kWidth, defaultSectionSize()); }

    // The view's model: the header shows its rows through IndicatorRows.
    void setModel(QAbstractItemModel* model) override;
    // Only a selection of its own rows: the view's is the grid model's, and
    // the header draws no selection anyway.
    void setSelectionModel(QItemSelectionModel* selection) override {
        if (selection && selection->model() == model()) QHeaderView::setSelectionModel(selection);
    }

    int RowHeight() const { return std::max(1, defaultSectionSize()); }
    // The section at the top of the viewport.
    int TopSection() const { return offset() / RowHeight(); }

protected:
    // The rows on screen, from the top one down, then the face below the last.
    void paintEvent(QPaintEvent*) override;
    // What Qt's own fills in for a section, less what it finds by asking
    // for section positions: with none hidden or moved, the row's number
    // says where it stands. The selection is not drawn here.
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    // The last apply's marks, in the header's text colour on its face, so
    // they read under any palette and are sharp at any scale: a refused
    // change is a disc with an exclamation mark cut out; a change the apply
    // never reached is a ring with a bar across, open where the disc is full.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    // Indicators changed: the few rows on screen are painted again.
    void Repaint(Qt::Orientation orientation) {
        if (orientation == Qt::Vertical) viewport()->update();
    }
    // As many sections as the grid model has rows, added or dropped at the end.
    void Recount(const QModelIndex& parent);

    IndicatorRows rows_;
    const QAbstractItemModel* source_ = nullptr;  // the grid model; not owned
    QMetaObject::Connection inserted_, removed_, headerChanged_;
};
