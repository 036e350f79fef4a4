// Internal to the db layer, not part of its API (platform/db/include holds that).
// What datasets, their fields, data sources and links need of each other,
// and a delta of the client dataset it reads: members each of those classes
// keeps protected for the rest of the layer, reached here.
//
// How: a struct derived from the class names the member (a protected
// member may be named through a derived class), which yields a pointer to
// the base's member, applied here to any object of the base. None of these
// structs is ever made; each call is as cheap as the member itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/ClientDataSet.h"
#include "db/DataSet.h"
#include "db/DataSource.h"
#include "db/Field.h"

namespace db_p {

// The dataset's fields by position, kept by the dataset.
struct Fields : TFields {
    static std::vector<TField*>& List(TFields& f) { return f.*&Fields::list_; }
    static const std::vector<TField*>& List(const TFields& f) { return f.*&Fields::list_; }
};

// A field's place in its dataset, kept by the dataset.
struct Field : TField {
    static TDataSet*& DataSetOf(TField& f) { return f.*&Field::dataSet_; }
    static int& IndexOf(TField& f) { return f.*&Field::index_; }
};

// What fields, data sources and links ask of a dataset.
struct DataSet : TDataSet {
    // The current record, for the field at `col`.
    static Variant FieldValue(const TDataSet& ds, int col) { return (ds.*&DataSet::GetFieldValue)(col); }
    static Variant FieldOldValue(const TDataSet& ds, int col) { return (ds.*&DataSet::GetFieldOldValue)(col); }
    static std::optional<std::int32_t> FieldOldInteger(const TDataSet& ds, int col) {
        return (ds.*&DataSet::GetFieldOldInteger)(col);
    }
    static Variant FieldNewValue(const TDataSet& ds, int col) { return (ds.*&DataSet::GetFieldNewValue)(col); }
    static std::int32_t FieldInteger(const TDataSet& ds, int col) {
        return (ds.*&DataSet::GetFieldInteger)(col);
    }
    static void WriteField(TDataSet& ds, int col, const Variant& v) { (ds.*&DataSet::SetFieldValue)(col, v); }
    static void WriteFieldInteger(TDataSet& ds, int col, std::int32_t v) { (ds.*&DataSet::SetFieldInteger)(col, v); }
    static void AskCanChange(const TDataSet& ds) { (ds.*&DataSet::CheckCanChange)(); }
    static void Attach(TDataSet& ds, TField* f) { (ds.*&DataSet::AttachField)(f); }
    static void Detach(TDataSet& ds, TField* f) { (ds.*&DataSet::DetachField)(f); }

    static void AddSource(TDataSet& ds, TDataSource* s) { (ds.*&DataSet::AddDataSource)(s); }
    static void RemoveSource(TDataSet& ds, TDataSource* s) { (ds.*&DataSet::RemoveDataSource)(s); }
    static void TellLinked(TDataSet& ds, bool linked) { (ds.*&DataSet::SourceLinked)(linked); }

    // The display rows, for links.
    static int RowCount(const TDataSet& ds) { return (ds.*&DataSet::DisplayRecordCount)(); }
    static int ActiveRow(const TDataSet& ds) { return (ds.*&DataSet::DisplayActiveRecord)(); }
    static Variant RowValue(const TDataSet& ds, int row, int col) { return (ds.*&DataSet::DisplayValue)(row, col); }
    static TUpdateStatus RowStatus(const TDataSet& ds, int row) { return (ds.*&DataSet::DisplayStatus)(row); }
    static TApplyStatus RowApplyStatus(const TDataSet& ds, int row, std::string* message) {
        return (ds.*&DataSet::DisplayApplyStatus)(row, message);
    }
    static void MoveToRow(TDataSet& ds, int row) { (ds.*&DataSet::SetDisplayActiveRecord)(row); }
    static void TakeEditingLink(TDataSet& ds, TDataLink* l) { (ds.*&DataSet::SetEditingLink)(l); }
    static void DropEditingLink(TDataSet& ds, const TDataLink* l) { (ds.*&DataSet::ClearEditingLink)(l); }
};

// What a dataset and links ask of a data source.
struct DataSource : TDataSource {
    static void Tell(TDataSource& s, TDataEvent e, const TDataEventInfo& info) { (s.*&DataSource::DataEvent)(e, info); }
    static void Link(TDataSource& s, TDataLink* l) { (s.*&DataSource::AddLink)(l); }
    static void Unlink(TDataSource& s, TDataLink* l) { (s.*&DataSource::RemoveLink)(l); }
    static bool AnyLinks(const TDataSource& s) { return (s.*&DataSource::HasLinks)(); }
};

// What a data source asks of a link.
struct DataLink : TDataLink {
    static void Tell(TDataLink& l, TDataEvent e, const TDataEventInfo& info) { (l.*&DataLink::DataEvent)(e, info); }
    // The commit the link's control registered when its editor opened, run
    // from a copy: the commit may end the editing, which drops the link's own.
    static void Commit(TDataLink& l) {
        if (const std::function<void()> commit = l.*&DataLink::commit_) commit();
    }
    // The dataset lets go of its editing link (destroyed, or another took over).
    static void Forget(TDataLink& l) {
        (l.*&DataLink::editingIn_) = nullptr;
        (l.*&DataLink::commit_) = nullptr;
    }
};

// What a delta reads of the client dataset whose changes it holds.
struct ClientDataSet : TCustomClientDataSet {
    static const dse_api& Api(const TCustomClientDataSet& ds) { return (ds.*&ClientDataSet::EngineApi)(); }
    static dse_table* Table(const TCustomClientDataSet& ds) { return (ds.*&ClientDataSet::EngineTable)(); }
};

}  // namespace db_p
