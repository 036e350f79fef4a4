// Test code shared by the ui layer's tests, the window's and the benchmarks:
// the grid's testing peer, and what a grid shows.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QByteArray>
#include <QtGlobal>
#include <string>
#include <vector>

#include "ui/DBGrids.h"

// The grid's Qt parts, which programs never reach; its friend.
struct GridTesting {
    static QAbstractItemView* View(const TDBGrid* grid) { return grid->View(); }
    // The view's title row (Horizontal) and indicator column (Vertical).
    static QHeaderView* Header(const TDBGrid* grid, Qt::Orientation orientation) {
        for (QHeaderView* h : grid->View()->findChildren<QHeaderView*>(QString(), Qt::FindDirectChildrenOnly))
            if (h->orientation() == orientation) return h;
        return nullptr;
    }
    static QHeaderView* Rows(const TDBGrid* grid) { return Header(grid, Qt::Vertical); }
    static QHeaderView* Columns(const TDBGrid* grid) { return Header(grid, Qt::Horizontal); }
    // The model behind the view: one row per display row, one column per field.
    static QAbstractItemModel* Model(const TDBGrid* grid) { return grid->Model(); }
    // The open cell editor, or null.
    static QLineEdit* InplaceEditor(const TDBGrid* grid) { return grid->InplaceEditor(); }

    // Header data roles of the model's indicator column (the model's own,
    // which the ui layer's test checks): true on a row whose change the last
    // apply refused, or did not reach because of its error limit; both marks
    // are drawn, not text.
    static constexpr int RefusedRole = Qt::UserRole + 1;
    static constexpr int NotReachedRole = Qt::UserRole + 2;
};

// A read-only table of `rows` rows and `columns` columns, computed: row r,
// column c holds r * 10 + c. Each field is named C<c>.
class TComputedDataSet : public TDataSet {
public:
    TComputedDataSet(TComponent* owner, int rows, int columns) : TDataSet(owner), rows_(rows), columns_(columns) {}
    ~TComputedDataSet() override { Close(); }

protected:
    void InternalOpen() override {
        std::vector<std::pair<std::string, bool>> fields;
        for (int c = 0; c < columns_; ++c) fields.push_back({"C" + std::to_string(c), false});
        CreateDynamicFields(fields);
    }
    void InternalClose() override { DestroyDynamicFields(); }
    int StoredCount() const override { return rows_; }
    Variant StoredValue(int pos, int col) const override { return Variant(pos * 10 + col); }
    void StoredInsert(int, const std::int32_t*, const std::uint8_t*) override {}
    void StoredModify(int, const std::int32_t*, const std::uint8_t*) override {}
    void StoredDelete(int) override {}
    bool ReadOnly() const override { return true; }

private:
    int rows_, columns_;
};

// The cell texts of column 0, space-separated.
inline std::string Keys(TDBGrid* grid) {
    QAbstractItemModel* m = GridTesting::Model(grid);
    std::string out;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (r) out += ' ';
        out += m->index(r, 0).data().toString().toStdString();
    }
    return out;
}

// Item-model tester complaints (Qt's "qt.modeltest" messages), collected
// once InstallModelTesterHandler ran, since the last TakeModelTesterFailures.
namespace grid_testing {
inline std::vector<std::string> modelFailures;
inline QtMessageHandler previousHandler = nullptr;
inline void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "qt.modeltest") modelFailures.push_back(message.toStdString());
    if (previousHandler) previousHandler(type, context, message);
}
}  // namespace grid_testing

inline void InstallModelTesterHandler() { grid_testing::previousHandler = qInstallMessageHandler(grid_testing::Handler); }

inline std::vector<std::string> TakeModelTesterFailures() {
    std::vector<std::string> out;
    out.swap(grid_testing::modelFailures);
    return out;
}
