// TDBNavigator: ten tool buttons with glyphs drawn here, enabled by the
// dataset's state and position.
#include "ui/DBCtrls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "ui/Forms.h"

namespace {

struct ButtonInfo {
    const char* objectName;
    const char* hint;  // tooltip and accessible name
};

constexpr std::array<ButtonInfo, NavigateBtnCount> kButtons = {{
    {"First", "First record"},
    {"Prior", "Prior record"},
    {"Next", "Next record"},
    {"Last", "Last record"},
    {"Insert", "Insert record"},
    {"Delete", "Delete record"},
    {"Edit", "Edit record"},
    {"Post", "Post edit"},
    {"Cancel", "Cancel edit"},
    {"Refresh", "Refresh data"},
}};

// A 16x16 glyph for each button, in the given colour.
QIcon Glyph(TNavigateBtn which) {
    QPixmap normal(16, 16);
    normal.fill(Qt::transparent);
    QPainter p(&normal);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 0, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    auto triangle = [&](double x, bool left) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 5, 3.5);
            path.lineTo(x, 8);
            path.lineTo(x + 5, 12.5);
        } else {
            path.moveTo(x, 3.5);
            path.lineTo(x + 5, 8);
            path.lineTo(x, 12.5);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (which) {
    case nbFirst:
        p.drawRect(QRectF(4, 3.5, 1.5, 9));
        triangle(6, true);
        break;
    case nbPrior:
        triangle(5.5, true);
        break;
    case nbNext:
        triangle(5.5, false);
        break;
    case nbLast:
        triangle(5, false);
        p.drawRect(QRectF(10.5, 3.5, 1.5, 9));
        break;
    case nbInsert:
        p.drawRect(QRectF(3, 7, 10, 2));
        p.drawRect(QRectF(7, 3, 2, 10));
        break;
    case nbDelete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case nbEdit: {
        QPainterPath path;
        path.moveTo(3, 11);
        path.lineTo(8, 5);
        path.lineTo(13, 11);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case nbPost: {
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3.5, 8.5), QPointF(6.5, 11.5), QPointF(12.5, 4.5)}));
        break;
    }
    case nbCancel:
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
        break;
    case nbRefresh: {
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3.5, 3.5, 9, 9), 60 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        QPainterPath head;
        head.moveTo(9, 1.5);
        head.lineTo(13, 4.5);
        head.lineTo(9, 6.5);
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    }
    p.end();
    return QIcon(normal);  // the style greys it out when disabled
}

}  // namespace

class NavigatorLink : public TDataLink {
public:
    explicit NavigatorLink(TDBNavigator::Impl& nav) : nav_(nav) {}
    void DataEvent(TDataEvent event, TField* field) override;

private:
    TDBNavigator::Impl& nav_;
};

struct TDBNavigator::Impl {
    explicit Impl(TDBNavigator& owner) : navigator(owner), link(*this) {}

    // Which buttons can act now.
    void UpdateButtons() {
        TDataSet* ds = link.DataSet();
        const bool active = ds && ds->Active();
        const bool editing = active && (ds->State() == dsEdit || ds->State() == dsInsert);
        const bool canModify = active && ds->CanModify();
        const bool empty = !active || (ds->Bof() && ds->Eof());
        std::array<bool, NavigateBtnCount> on{};
        on[nbFirst] = on[nbPrior] = active && !ds->Bof();
        on[nbNext] = on[nbLast] = active && !ds->Eof();
        on[nbInsert] = canModify;
        on[nbDelete] = canModify && !empty;
        on[nbEdit] = canModify && !editing;
        on[nbPost] = on[nbCancel] = canModify && editing;
        on[nbRefresh] = active;
        for (int i = 0; i < NavigateBtnCount; ++i)
            if (buttons[static_cast<std::size_t>(i)]) buttons[static_cast<std::size_t>(i)]->setEnabled(on[static_cast<std::size_t>(i)]);
    }

    TDBNavigator& navigator;
    NavigatorLink link;
    std::array<QToolButton*, NavigateBtnCount> buttons{};  // owned by the navigator's widget
};

void NavigatorLink::DataEvent(TDataEvent event, TField*) {
    if (event != TDataEvent::deUpdateRecord) nav_.UpdateButtons();
}

TDBNavigator::TDBNavigator(TComponent* AOwner) : TControl(AOwner), d_(std::make_unique<Impl>(*this)) {
    auto panel = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(panel.get());  // owned by the panel
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < NavigateBtnCount; ++i) {
        const auto which = static_cast<TNavigateBtn>(i);
        auto* b = new QToolButton(panel.get());  // owned by the panel
        const ButtonInfo& info = kButtons[static_cast<std::size_t>(i)];
        b->setObjectName(QString::fromLatin1(info.objectName));
        b->setToolTip(QString::fromLatin1(info.hint));
        b->setAccessibleName(QString::fromLatin1(info.hint));
        b->setIcon(Glyph(which));
        b->setIconSize(QSize(16, 16));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setFocusPolicy(Qt::NoFocus);  // a click leaves the focus (and a cell editor) where it was
        b->setAutoRaise(false);
        QObject::connect(b, &QToolButton::clicked, b, [this, which] { Dispatch(this, [this, which] { BtnClick(which); }); });
        row->addWidget(b);
        d_->buttons[static_cast<std::size_t>(i)] = b;
    }
    SetWidget(std::move(panel));
    d_->UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
    d_->link.SetDataSource(nullptr);
    d_->buttons = {};
    DestroyWidget();
}

TDataSource* TDBNavigator::DataSource() const { return d_->link.DataSource(); }

void TDBNavigator::SetDataSource(TDataSource* source) {
    d_->link.SetDataSource(source);
    d_->UpdateButtons();
}

QAbstractButton* TDBNavigator::Button(TNavigateBtn button) const { return d_->buttons.at(static_cast<std::size_t>(button)); }

void TDBNavigator::BtnClick(TNavigateBtn button) {
    TDataSet* ds = d_->link.DataSet();
    if (!ds) return;
    switch (button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete:
        if (!confirmDelete_ || ConfirmDialog("Delete record?")) ds->Delete();
        break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    }
}

void TDBNavigator::Loaded() {
    TControl::Loaded();
    for (QToolButton* b : d_->buttons) b->setObjectName(QString::fromStdString(Name()) + b->objectName());
}
