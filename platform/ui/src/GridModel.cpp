// GridModel: the dataset's display rows as a Qt table model.
#include "GridModel.h"

#include <algorithm>

namespace {

// The indicator of one row, as text for the row header and as words for a
// tooltip and assistive technology. The marks of the last apply (refused,
// not reached) are not text: the header draws their glyphs.
struct Indicator {
    QString glyph;
    QString words;
    TApplyStatus drawn = asPending;  // the apply's mark the header draws, if any

    void Say(const QString& part) {  // "Current row; modified, not applied"
        if (words.isEmpty()) words = part;
        else words += QStringLiteral("; ") + part.left(1).toLower() + part.mid(1);
    }
};

Indicator IndicatorFor(bool current, TDataSetState state, TUpdateStatus status, TApplyStatus verdict,
                       const std::string& message) {
    Indicator ind;
    if (current) {
        if (state == dsEdit) {
            ind = {QStringLiteral("I"), QStringLiteral("Current row, being edited")};
        } else if (state == dsInsert) {
            ind = {QStringLiteral("*"), QStringLiteral("Current row, being inserted")};
        } else {
            ind = {QStringLiteral("\u25B6"), QStringLiteral("Current row")};
        }
    }
    // A row being inserted is not stored yet, so it has no pending change of its own.
    const bool buffered = current && state == dsInsert;
    const bool editing = current && InEditMode(state);
    if (!buffered && status != usUnmodified) {
        const QString kind = status == usModified ? QStringLiteral("Modified") : QStringLiteral("Inserted");
        if (verdict == asRefused) {
            ind.Say(kind + QStringLiteral(", refused: ") + QString::fromStdString(message));
        } else if (verdict == asNotReached) {
            ind.Say(kind + QStringLiteral(", not reached: the apply stopped at its error limit before it"));
        } else {
            ind.glyph += status == usModified ? QStringLiteral("\u2022") : QStringLiteral("+");
            ind.Say(kind + QStringLiteral(", not applied"));
        }
        ind.drawn = verdict;
    }
    // Where there is something to take back, say how.
    if (editing || (!buffered && status != usUnmodified))
        ind.words += QStringLiteral("; Ctrl+Z undoes the last change, Ctrl+Y redoes it");
    return ind;
}

// The indicator of display row `row` of an open dataset.
Indicator IndicatorOf(const TDataLink& link, int row) {
    TDataSet* ds = link.DataSet();
    // A table whose changes go nowhere (the log) has nothing pending to show.
    const bool pendingShows = ds->CanApplyUpdates();
    const TUpdateStatus status = pendingShows ? link.DisplayStatus(row) : usUnmodified;
    std::string message;
    const TApplyStatus verdict =
        pendingShows && status != usUnmodified ? link.DisplayApplyStatus(row, &message) : asPending;
    return IndicatorFor(row == link.DisplayActiveRecord(), ds->State(), status, verdict, message);
}

}  // namespace

QVariant GridModel::data(const QModelIndex& index, int role) const {
    try {
        return Data(index, role);
    } catch (...) {
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    try {
        return HeaderData(section, orientation, role);
    } catch (...) {
        return {};
    }
}

int GridModel::LiveRow(int row) const {
    if (shift_ == 0 || row < shiftFrom_) return row;
    if (shift_ < 0 && row < shiftFrom_ - shift_) return -1;
    return row + shift_;
}

QVariant GridModel::Data(const QModelIndex& index, int role) const {
    if (!Live() || !index.isValid() || index.row() >= rows_ || index.column() >= cols_) return {};
    const int row = LiveRow(index.row());
    if (row < 0) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return QString::fromStdString(link_.DisplayValue(row, index.column()).ToString());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);  // integers line up on the right
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        // A cell says what its row's indicator says: the pointer need not find the narrow column.
        const QString words = IndicatorOf(link_, row).words;
        return words.isEmpty() ? QVariant() : QVariant(words);
    }
    default:
        return {};
    }
}

QVariant GridModel::HeaderData(int section, Qt::Orientation orientation, int role) const {
    if (!Live()) return {};
    TDataSet* ds = link_.DataSet();
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= cols_) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QString::fromStdString(ds->Fields[section]->FieldName());
        return {};
    }
    if (section < 0 || section >= rows_) return {};
    const int row = LiveRow(section);
    if (row < 0) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole &&
        role != Qt::AccessibleDescriptionRole && role != Qt::TextAlignmentRole && role != RefusedRole &&
        role != NotReachedRole)
        return {};
    const Indicator ind = IndicatorOf(link_, row);
    if (role == RefusedRole) return ind.drawn == asRefused;
    if (role == NotReachedRole) return ind.drawn == asNotReached;
    // A drawn glyph takes the half towards the row, the row's state the
    // other (mirrored right to left).
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(ind.drawn != asPending ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    if (role == Qt::DisplayRole) {
        // Right to left the column stands on the right: the arrow points at the row from there.
        if (view_ && view_->isRightToLeft()) return QString(ind.glyph).replace(QChar(0x25B6), QChar(0x25C0));
        return ind.glyph;
    }
    if (role == Qt::AccessibleTextRole) return QStringLiteral("Row %1").arg(section + 1);
    return ind.words.isEmpty() ? QVariant() : QVariant(ind.words);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Live() && link_.DataSet()->CanModify()) f |= Qt::ItemIsEditable;
    return f;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !Live() || !index.isValid() || index.column() >= cols_ ||
        LiveRow(index.row()) != link_.DisplayActiveRecord())
        return false;
    try {
        link_.DataSet()->Fields[index.column()]->SetAsString(value.toString().toStdString());
        return true;  // the field's change event marks the row for the next flush
    } catch (...) {
        writeError_ = std::current_exception();
        return false;
    }
}

void GridModel::RethrowWriteError() {
    if (!writeError_) return;
    std::exception_ptr e;
    e.swap(writeError_);
    std::rethrow_exception(e);
}

void GridModel::Reset() {
    beginResetModel();
    const bool active = Live();
    rows_ = active ? link_.DisplayRecordCount() : 0;
    cols_ = active ? link_.DataSet()->Fields.Count() : 0;
    dataLast_ = headerLast_ = -1;  // a reset reads everything again
    appended_ = 0;
    endResetModel();
    ++generation_;
    ++resets_;
}

void GridModel::Mark(int first, int last, bool values) {
    first = std::max(first, 0);
    last = std::min(last, rows_ - 1);
    if (first > last) return;
    if (values && cols_ > 0) {
        dataFirst_ = dataLast_ < 0 ? first : std::min(dataFirst_, first);
        dataLast_ = std::max(dataLast_, last);
    }
    headerFirst_ = headerLast_ < 0 ? first : std::min(headerFirst_, first);
    headerLast_ = std::max(headerLast_, last);
}

void GridModel::ShiftMarks(int from, int by) {
    auto shift = [&](int& first, int& last) {
        if (last < 0) return;
        if (by < 0 && last >= from && first < from - by) {
            // Some marked rows went: keep the span over what is left of it.
            last = std::max(from - 1, last + by);
            if (first >= from) first = from;
        } else {
            if (first >= from) first += by;
            if (last >= from) last += by;
        }
        first = std::max(first, 0);
        last = std::min(last, rows_ - 1);
        if (first > last) last = -1;
    };
    shift(dataFirst_, dataLast_);
    shift(headerFirst_, headerLast_);
}

void GridModel::AnnounceAppended() {
    if (appended_ <= 0) return;
    const int count = appended_;
    appended_ = 0;
    beginInsertRows(QModelIndex(), rows_, rows_ + count - 1);
    rows_ += count;
    endInsertRows();
    ++generation_;
    Mark(rows_ - count, rows_ - 1, false);  // their indicators, when Qt reads them
}

void GridModel::Flush(int visibleFirst, int visibleLast) {
    AnnounceAppended();
    const int dFirst = dataFirst_, dLast = std::min(dataLast_, rows_ - 1);
    const int hFirst = std::max(headerFirst_, visibleFirst), hLast = std::min({headerLast_, visibleLast, rows_ - 1});
    dataLast_ = headerLast_ = -1;
    if (dLast >= dFirst && cols_ > 0) emit dataChanged(index(dFirst, 0), index(dLast, cols_ - 1));
    if (hLast >= hFirst && hFirst >= 0) emit headerDataChanged(Qt::Vertical, hFirst, hLast);
}

void GridModel::AllChanged() {
    appended_ = 0;  // the rows are matched in number below
    const bool active = Live();
    const int rows = active ? link_.DisplayRecordCount() : 0;
    if (cols_ != (active ? link_.DataSet()->Fields.Count() : 0)) {
        Reset();
        return;
    }
    // Every row is read again anyway: the rows in number are matched at the
    // end, which costs what changed, where a reset would cost every row
    // (a header keeps one entry per row).
    if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
        ++generation_;
    } else if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
        ++generation_;
    }
    Mark(0, rows_ - 1, true);
}

void GridModel::OnDataEvent(TDataEvent event, const TDataEventInfo& info, bool deferAppends) {
    // Read only by the events that check the shape against it (0 while
    // there is no open dataset); rows kept as appended count as known.
    const auto expected = [this] { return link_.DisplayRecordCount() - appended_; };
    if (event == TDataEvent::deRowsInserted && deferAppends && info.Count > 0 && info.Row == rows_ + appended_ &&
        rows_ + appended_ + info.Count == link_.DisplayRecordCount()) {
        appended_ += info.Count;
        return;
    }
    if (event == TDataEvent::deRowsRemoved && info.Count > 0 && info.Row >= rows_ &&
        info.Row + info.Count <= rows_ + appended_ && rows_ + appended_ - info.Count == link_.DisplayRecordCount()) {
        appended_ -= info.Count;  // gone before Qt heard of them
        return;
    }
    // Any other change of the shape comes after the appended rows: Qt hears of those first.
    if (event == TDataEvent::deRowsInserted || event == TDataEvent::deRowsRemoved) AnnounceAppended();
    switch (event) {
    case TDataEvent::deLayoutChange:
        Reset();
        return;
    case TDataEvent::deDataSetChange:
        AllChanged();
        return;
    case TDataEvent::deRowsInserted:
        if (info.Count <= 0 || info.Row < 0 || info.Row > rows_ || rows_ + info.Count != expected()) break;
        shiftFrom_ = info.Row;
        shift_ = info.Count;
        beginInsertRows(QModelIndex(), info.Row, info.Row + info.Count - 1);
        rows_ += info.Count;
        shift_ = 0;
        endInsertRows();
        ++generation_;
        ShiftMarks(info.Row, info.Count);
        Mark(info.Row, info.Row + info.Count - 1, false);  // their indicators, when Qt reads them
        return;
    case TDataEvent::deRowsRemoved:
        if (info.Count <= 0 || info.Row < 0 || info.Row + info.Count > rows_ || rows_ - info.Count != expected()) break;
        shiftFrom_ = info.Row;
        shift_ = -info.Count;
        beginRemoveRows(QModelIndex(), info.Row, info.Row + info.Count - 1);
        rows_ -= info.Count;
        shift_ = 0;
        endRemoveRows();
        ++generation_;
        ShiftMarks(info.Row, -info.Count);
        return;
    case TDataEvent::deRowChanged:
        if (rows_ != expected()) break;
        Mark(info.Row, info.Row, true);
        return;
    case TDataEvent::deFieldChange: {
        if (rows_ != expected()) break;
        const int active = link_.DisplayActiveRecord();  // -1, and so nothing marked, while closed
        Mark(active, active, true);
        return;
    }
    case TDataEvent::deUpdateState: {
        if (!Live()) return;  // closing: the change of layout that follows resets
        if (rows_ != expected()) break;
        const int active = link_.DisplayActiveRecord();
        Mark(active, active, false);
        Mark(info.Row, info.Row, true);  // a post or cancel: that row's values (none when -1)
        return;
    }
    case TDataEvent::deDataSetScroll:
        if (rows_ != expected()) break;
        return;
    }
    // The event does not fit the shape Qt knows (an event missed, a dataset
    // replaced underneath): start over rather than show wrong rows.
    Reset();
}
