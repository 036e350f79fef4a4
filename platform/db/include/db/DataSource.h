// TDataSource and TDataLink: how data-aware controls follow a dataset.
//
// A dataset tells each attached data source of every change; the source
// passes it on to its links (one per control). A link sees its data
// source's dataset, which may change or vanish at any time.
#pragma once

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

    // From the dataset: passes the event on to every link.
    void DataEvent(TDataEvent event, TField* field);

    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TDataSet* dataSet_ = nullptr;  // not owned
    std::vector<TDataLink*> links_;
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

    // Every event of the dataset; deLayoutChange also when the data source
    // or its dataset is replaced or removed.
    virtual void DataEvent(TDataEvent event, TField* field) = 0;

private:
    friend class TDataSource;
    TDataSource* dataSource_ = nullptr;  // not owned
};
