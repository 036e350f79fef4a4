// IndicatorHeader: the grid's indicator column (see GridIndicator.h).
#include "GridIndicator.h"

#include <QPainter>
#include <algorithm>

#include "GridModel.h"

void IndicatorRows::SetSource(const QAbstractItemModel* source) {
    if (source == source_) return;
    beginResetModel();
    Disconnect();
    source_ = source;
    if (source_) {
        aboutToReset_ = connect(source_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        reset_ = connect(source_, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    }
    endResetModel();
}

IndicatorRows::~IndicatorRows() { Disconnect(); }

void IndicatorRows::Disconnect() {
    disconnect(aboutToReset_);
    disconnect(reset_);
}

int IndicatorRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !source_ ? 0 : source_->rowCount();
}

int IndicatorRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !source_ ? 0 : source_->columnCount();
}

QVariant IndicatorRows::headerData(int section, Qt::Orientation orientation, int role) const {
    return source_ ? source_->headerData(section, orientation, role) : QVariant();
}

void IndicatorHeader::setModel(QAbstractItemModel* model) {
    if (model == source_) return;
    disconnect(inserted_);
    disconnect(removed_);
    disconnect(headerChanged_);
    source_ = model;
    rows_.SetSource(model);
    if (this->model() != &rows_) QHeaderView::setModel(&rows_);
    if (!model) return;
    inserted_ = connect(model, &QAbstractItemModel::rowsInserted, this, &IndicatorHeader::Recount);
    removed_ = connect(model, &QAbstractItemModel::rowsRemoved, this, &IndicatorHeader::Recount);
    headerChanged_ = connect(model, &QAbstractItemModel::headerDataChanged, this, &IndicatorHeader::Repaint);
}

void IndicatorHeader::Recount(const QModelIndex& parent) {
    if (parent.isValid() || !source_) return;
    const int rows = source_->rowCount();
    const int had = count();
    if (rows == had) return;
    if (rows == 0) initializeSections();  // no sections left to go over
    else if (rows > had) initializeSections(had, rows - 1);
    else initializeSections(0, rows - 1);  // drops the sections from `rows` on
}

void IndicatorHeader::paintEvent(QPaintEvent*) {
    if (count() == 0 || !model()) return;
    QPainter painter(viewport());
    const int h = RowHeight(), width = viewport()->width(), height = viewport()->height();
    int y = 0;
    for (int row = TopSection(); row < count() && y < height; ++row, y += h) {
        painter.save();
        paintSection(&painter, QRect(0, y, width, h), row);
        painter.restore();
    }
    if (y < height) {
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = QRect(0, y, width, height - y);
        style()->drawControl(QStyle::CE_HeaderEmptyArea, &opt, &painter, this);
    }
}

void IndicatorHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    if (!option || !model()) return;
    QStyleOptionHeader& opt = *option;
    if (window()->isActiveWindow()) opt.state |= QStyle::State_Active;
    const QVariant align = model()->headerData(logicalIndex, Qt::Vertical, Qt::TextAlignmentRole);
    opt.section = logicalIndex;
    opt.textAlignment = !align.isValid()                                           ? defaultAlignment()
                        : align.metaType() == QMetaType::fromType<Qt::Alignment>() ? align.value<Qt::Alignment>()
                                                                                   : Qt::Alignment(align.toInt());
    opt.iconAlignment = Qt::AlignVCenter;
    opt.text = model()->headerData(logicalIndex, Qt::Vertical, Qt::DisplayRole).toString();
    const bool first = logicalIndex == 0, last = logicalIndex == count() - 1;
    opt.position = first && last ? QStyleOptionHeader::OnlyOneSection
                   : first       ? QStyleOptionHeader::Beginning
                   : last        ? QStyleOptionHeader::End
                                 : QStyleOptionHeader::Middle;
    opt.orientation = Qt::Vertical;
    opt.selectedPosition = QStyleOptionHeader::NotAdjacent;
}

void IndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (!model()) return;
    const bool refused = model()->headerData(logicalIndex, Qt::Vertical, GridModel::RefusedRole).toBool();
    if (!refused && !model()->headerData(logicalIndex, Qt::Vertical, GridModel::NotReachedRole).toBool()) return;
    const qreal d = std::min<qreal>(9, rect.height() - 4);
    if (d < 4) return;
    // Towards the row: on the right, or on the left where the column stands right of the cells.
    const qreal left = isRightToLeft() ? rect.left() + 0.5 : rect.right() - d - 0.5;
    const QRectF disc(left, rect.top() + (rect.height() - d) / 2, d, d);
    const QColor ink = palette().color(QPalette::ButtonText);
    const qreal w = d / 5;
    painter->save();
    painter->setClipRect(rect);  // the base leaves a clip of its own behind
    painter->setRenderHint(QPainter::Antialiasing);
    if (refused) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        painter->drawEllipse(disc);
        painter->setBrush(palette().color(QPalette::Button));
        const qreal x = disc.center().x() - w / 2;
        painter->drawRect(QRectF(x, disc.top() + d * 0.18, w, d * 0.42));
        painter->drawRect(QRectF(x, disc.top() + d * 0.70, w, w));
    } else {
        painter->setPen(QPen(ink, w));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(disc.adjusted(w / 2, w / 2, -w / 2, -w / 2));
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        painter->drawRect(QRectF(disc.left() + d * 0.25, disc.center().y() - w / 2, d * 0.5, w));
    }
    painter->restore();
}
