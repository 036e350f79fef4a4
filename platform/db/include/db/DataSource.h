// TDataSource and TDataLink: how data-aware controls follow a dataset.
//
// A dataset tells each attached data source of every change; the source
// passes it on to its links (one per control). A link sees its data
// source's dataset, which may change or vanish at any time, and is the
// controls' view of it: the display rows (the stored rows, with a row being
// inserted at its place), read without moving the cursor.
#pragma once

#include <functional>
#include <vector>

#include "db/DataSet.h"
#include "rtl/Component.h"

class TDataLink;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* ds);
    TDataSetState State() const { return dataSet_ ? dataSet_->State() : dsInactive; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Refused while it passes an event on: it is still walking its links.
    void CheckCanDestroy() const override;

private:
    // For the dataset and links alone.
    friend class TDataSet;
    friend class TDataLink;
    // From the dataset: passes the event on to every link.
    void DataEvent(TDataEvent event, const TDataEventInfo& info);
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    bool HasLinks() const { return !links_.empty(); }

    TDataSet* dataSet_ = nullptr;  // not owned
    std::vector<TDataLink*> links_;
    int notifying_ = 0;  // DataEvent calls in progress
};

class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }
    bool Active() const { return DataSet() && DataSet()->Active(); }

    // The display rows of the dataset; 0 rows and no current row while
    // there is no open dataset. Value and Status raise "Record position out
    // of range" for a row or column outside them.
    int DisplayRecordCount() const;
    int DisplayActiveRecord() const;  // -1 when there is no current row
    Variant DisplayValue(int row, int col) const;
    TUpdateStatus DisplayStatus(int row) const;
    // What the last apply made of the row's pending change, with the
    // refusal's message in *message when asRefused (left alone otherwise).
    TApplyStatus DisplayApplyStatus(int row, std::string* message = nullptr) const;
    // Moves the cursor to that display row, ending an edit or insert first
    // (which may raise, and then the cursor stays). REQUIRES: Active().
    void SetDisplayActiveRecord(int row);

    // The control's editor opened: until EndEditing, this link is its
    // dataset's editing link, and `commit` is what the dataset calls before
    // it posts (Post, UpdateRecord): it writes the editor's pending text to
    // its field, and may raise (text the field refuses), and then the post
    // does not happen. It must not change the dataset otherwise. One link
    // edits a dataset at a time: a link whose editor opens takes over from
    // another, which is asked nothing more. A change of data source, the
    // dataset going and the link going each end the editing too.
    void BeginEditing(std::function<void()> commit);
    // The control's editor closed: its commit is called no more.
    void EndEditing();
    bool Editing() const { return editingIn_ != nullptr; }

protected:
    // Every event of the dataset; deLayoutChange also when the data source
    // or its dataset is replaced or removed.
    virtual void DataEvent(TDataEvent event, const TDataEventInfo& info) = 0;

private:
    friend class TDataSource;            // tells it the events
    friend class TDataSet;               // runs the commit, and lets go of the link
    TDataSet* editingIn_ = nullptr;      // the dataset whose editing link this is; not owned
    std::function<void()> commit_;       // while editing: the control's commit of its pending text
    TDataSource* dataSource_ = nullptr;  // not owned
};
