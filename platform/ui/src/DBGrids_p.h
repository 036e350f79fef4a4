// Internal to the ui layer, not part of its API (platform/ui/include holds
// that): TDBGrid's private class, which the grid's parts share.
//
// The grid by role: GridModel (the rows Qt is told of, read from the
// dataset), GridView with its IndicatorHeader (laying out and painting the
// visible rows) and GridAccessible (the view as assistive technology reads
// it), GridEditor (the cell editor and its state), GridActions
// with the key table of GridKeys (what keys and clicks do), and TDBGrid
// (DBGrids.cpp), the facade that owns them, with the link that brings the
// dataset's events and keeps the view in step with them.
#pragma once

#include <memory>

#include "Coalescer.h"
#include "GridActions.h"
#include "GridEditor.h"
#include "GridModel.h"
#include "db/DataSource.h"
#include "ui/DBGrids.h"

class GridView;
struct GridImpl;

class GridLink : public TDataLink {
public:
    explicit GridLink(GridImpl& grid) : grid_(grid) {}

protected:
    void DataEvent(TDataEvent event, const TDataEventInfo& info) override;

private:
    GridImpl& grid_;
};

struct GridImpl {
    explicit GridImpl(TDBGrid& owner);
    ~GridImpl();
    GridImpl(const GridImpl&) = delete;
    GridImpl& operator=(const GridImpl&) = delete;

    TDataSet* DataSet() const { return link.DataSet(); }

    // The view's current row follows the dataset's cursor.
    void SyncCurrent();
    // What the view shows follows the dataset: its current row, and the rows
    // and indicators the model kept. After a burst the view also lays itself
    // out now: left to its paint, the layout would ask for a second pass.
    void Flush(bool burst);
    // The view shows less than the dataset holds.
    bool Stale() const;
    // After each event: the view follows at once, or once per burst.
    void Changed();
    // Whatever reaches the view finds it up to date.
    void FlushDeferred() {
        if (coalescer) coalescer->FlushDeferred();
    }
    void OnDataEvent(TDataEvent event, const TDataEventInfo& info);

    TDBGrid& grid;
    GridLink link;
    GridModel model;  // reads through link
    GridEditor editor;
    GridActions actions;
    GridView* view = nullptr;              // owned by the control, as its widget
    bool syncing = false;                  // the view's current row is being set from the dataset
    int shownActive = -1;                  // the row whose indicator shows the cursor
    std::unique_ptr<Coalescer> coalescer;  // made with the view, which it posts to
};
