// GridModel on its own, over a real client dataset: each change of the
// dataset becomes the model signals it should (rows in, rows out, values,
// indicators, a reset only where anything may have changed in number), and
// Qt's item model tester watches every case.
#include "GridModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "TestTables.h"

namespace {

std::vector<std::string> testerFailures;

void CollectTesterFailures(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "qt.modeltest") testerFailures.push_back(message.toStdString());
}

// A grid without its view: the link hands every event to the model and
// flushes what the model kept at once.
class ModelLink : public TDataLink {
public:
    GridModel model{*this};

protected:
    void DataEvent(TDataEvent event, const TDataEventInfo& info) override {
        model.OnDataEvent(event, info);
        model.Flush(0, INT_MAX);
    }
};

// The model's signals as text: "insert 1-1 data 2-2 header 2-2 reset".
class SignalLog {
public:
    explicit SignalLog(GridModel& m) {
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) { Add("insert", a, b); });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) { Add("remove", a, b); });
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex& b) { Add("data", a.row(), b.row()); });
        QObject::connect(&m, &QAbstractItemModel::headerDataChanged,
                         [this](Qt::Orientation, int a, int b) { Add("header", a, b); });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { text += text.empty() ? "reset" : " reset"; });
    }
    std::string text;

private:
    void Add(const char* what, int a, int b) {
        text += (text.empty() ? "" : " ") + std::string(what) + " " + std::to_string(a) + "-" + std::to_string(b);
    }
};

// The model's column 0 as Qt reads it: "0 1 2".
std::string Column0(const GridModel& model) {
    std::string text;
    for (int r = 0; r < model.rowCount(); ++r)
        text += (r ? " " : "") + model.index(r, 0).data().toString().toStdString();
    return text;
}

}  // namespace

TEST(GridModel, EachChangeOfTheDataSetBecomesItsSignals) {
    // Each case on a fresh table 0 1 2 with the cursor on row 1 (key 1).
    struct Case {
        const char* what;
        std::function<void(TClientDataSet&)> act;
        const char* told;
        const char* rows;  // the model's column 0 afterwards
    };
    const Case cases[] = {
        {"move", [](TClientDataSet& ds) { ds.Next(); }, "", "0 1 2"},
        {"edit and post",
         [](TClientDataSet& ds) {
             ds.Edit();
             ds.Fields[0]->SetAsInteger(7);
             ds.Post();
         },
         "header 1-1 data 1-1 header 1-1 data 1-1 header 1-1", "0 7 2"},
        {"insert, then post",
         [](TClientDataSet& ds) {
             ds.Insert();
             ds.Fields[0]->SetAsInteger(9);
             ds.Post();
         },
         "insert 1-1 header 1-1 header 1-1 data 1-1 header 1-1 data 1-1 header 1-1", "0 9 1 2"},
        {"append, then cancel", [](TClientDataSet& ds) {
             ds.Append();
             ds.Cancel();
         }, "insert 3-3 header 3-3 header 3-3 remove 3-3 header 1-1", "0 1 2"},
        {"delete", [](TClientDataSet& ds) { ds.Delete(); }, "remove 1-1", "0 2"},
        {"cancel of every change, same rows", [](TClientDataSet& ds) { ds.CancelUpdates(); }, "data 0-2 header 0-2", "0 1 2"},
        {"emptied", [](TClientDataSet& ds) { ds.EmptyDataSet(); }, "remove 0-2", ""},
        {"closed", [](TClientDataSet& ds) { ds.Close(); }, "reset", ""},
    };
    const QtMessageHandler previous = qInstallMessageHandler(CollectTesterFailures);
    for (const Case& c : cases) {
        KeyTable t({0, 1, 2});
        auto* source = new TDataSource(&t.owner);
        source->SetDataSet(t.ds);
        t.ds->SetRecNo(2);
        ModelLink link;
        link.SetDataSource(source);
        QAbstractItemModelTester tester(&link.model, QAbstractItemModelTester::FailureReportingMode::Warning);
        SignalLog log(link.model);
        c.act(*t.ds);
        EXPECT_EQ(log.text, c.told) << c.what;
        EXPECT_EQ(Column0(link.model), c.rows) << c.what;
        EXPECT_TRUE(testerFailures.empty()) << c.what << ": " << testerFailures.front();
        testerFailures.clear();
        link.SetDataSource(nullptr);
    }
    qInstallMessageHandler(previous);
}

TEST(GridModel, WhatIsKeptIsToldOnceAndFollowsTheRows) {
    KeyTable t({0, 1, 2, 3, 4});
    auto* source = new TDataSource(&t.owner);
    source->SetDataSet(t.ds);
    struct Holding : TDataLink {
        GridModel model{*this};
        void DataEvent(TDataEvent event, const TDataEventInfo& info) override { model.OnDataEvent(event, info); }
    } link;
    link.SetDataSource(source);
    SignalLog log(link.model);
    // Rows 4 and 5 change (keys 3 and 4), then row 1 goes: what is told
    // at the flush is where those rows are now.
    t.ds->SetRecNo(4);
    t.ds->Edit();
    t.ds->Fields[0]->SetAsInteger(30);
    t.ds->Post();
    t.ds->Next();
    t.ds->Edit();
    t.ds->Fields[0]->SetAsInteger(40);
    t.ds->Post();
    t.ds->SetRecNo(1);
    t.ds->Delete();
    EXPECT_EQ(log.text, "remove 0-0");
    EXPECT_TRUE(link.model.HasPending());
    link.model.Flush(0, INT_MAX);
    EXPECT_EQ(log.text, "remove 0-0 data 2-3 header 2-3");
    EXPECT_FALSE(link.model.HasPending());
    link.model.Flush(0, INT_MAX);
    EXPECT_EQ(log.text, "remove 0-0 data 2-3 header 2-3") << "told once";
    link.SetDataSource(nullptr);
}

TEST(GridModel, RowsAppendedInABurstAreToldAsOneInsertion) {
    KeyTable t({0, 1, 2});
    auto* source = new TDataSource(&t.owner);
    source->SetDataSet(t.ds);
    struct Deferring : TDataLink {
        GridModel model{*this};
        void DataEvent(TDataEvent event, const TDataEventInfo& info) override { model.OnDataEvent(event, info, true); }
    } link;
    link.SetDataSource(source);
    const QtMessageHandler previous = qInstallMessageHandler(CollectTesterFailures);
    QAbstractItemModelTester tester(&link.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    SignalLog log(link.model);
    const auto append = [&](int key) {
        t.ds->Append();
        t.ds->Fields[0]->SetAsInteger(key);
        t.ds->Post();
    };
    append(5);
    append(6);
    t.ds->Append();
    t.ds->Cancel();  // a row that comes and goes within the burst is never told
    append(7);
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(Column0(link.model), "0 1 2") << "Qt sees only the rows it was told of";
    EXPECT_TRUE(link.model.HasPending());
    link.model.Flush(0, INT_MAX);
    EXPECT_EQ(log.text, "insert 3-5 header 3-5");
    EXPECT_EQ(Column0(link.model), "0 1 2 5 6 7");
    // Another change of the shape comes after the kept rows: they are told first.
    log.text.clear();
    append(8);
    t.ds->First();
    t.ds->Delete();
    EXPECT_EQ(log.text, "insert 6-6 remove 0-0");
    EXPECT_EQ(Column0(link.model), "1 2 5 6 7 8");
    EXPECT_TRUE(testerFailures.empty()) << testerFailures.front();
    testerFailures.clear();
    qInstallMessageHandler(previous);
    link.SetDataSource(nullptr);
}
