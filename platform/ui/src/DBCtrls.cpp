// TDBNavigator: ten tool buttons with glyphs drawn here in the palette's
// colours, enabled by the dataset's state and position.
#include "ui/DBCtrls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "Coalescer.h"
#include "ui/Dispatch.h"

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

// Each button's glyph, drawn as shapes on a 16x16 grid in the colour the
// palette gives button text in the icon's mode, at whatever size and
// device pixel ratio the style asks for: crisp at any scale, and readable
// on any button face. The palette is the button's at the time the icon is
// made; the navigator makes new icons when its palette changes. Right to
// left, the four move glyphs are mirrored, as the buttons' order is
// ("first" points the way the records run); a check mark, a cross or the
// refresh arrow mean the same either way and are not.
class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(TNavigateBtn which, const QPalette& palette, bool mirrored)
        : which_(which), palette_(palette), mirrored_(mirrored) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        if (mirrored_ && which_ <= nbLast) {
            painter->translate(16, 0);
            painter->scale(-1, 1);
        }
        Draw(*painter, Ink(mode));
        painter->restore();
    }
    // `size` is in device pixels: QIcon asks for the size times the ratio
    // and sets the ratio on what it gets.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        return pm;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new GlyphEngine(*this); }

private:
    QColor Ink(QIcon::Mode mode) const {
        switch (mode) {
        case QIcon::Disabled: return palette_.color(QPalette::Disabled, QPalette::ButtonText);
        case QIcon::Selected: return palette_.color(QPalette::Active, QPalette::HighlightedText);
        default: return palette_.color(QPalette::Active, QPalette::ButtonText);
        }
    }

    void Draw(QPainter& p, const QColor& ink) const {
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
        switch (which_) {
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
        case nbPost:
            p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(3.5, 8.5), QPointF(6.5, 11.5), QPointF(12.5, 4.5)}));
            break;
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
    }

    TNavigateBtn which_;
    QPalette palette_;
    bool mirrored_;
};

}  // namespace

// The navigator's widget: tells the navigator when its colours change.
class NavigatorPanel : public QWidget {
public:
    explicit NavigatorPanel(TDBNavigator::Impl& nav) : nav_(nav) {}

protected:
    void changeEvent(QEvent* e) override;

private:
    TDBNavigator::Impl& nav_;
};

class NavigatorLink : public TDataLink {
public:
    explicit NavigatorLink(TDBNavigator::Impl& nav) : nav_(nav) {}

protected:
    void DataEvent(TDataEvent event, const TDataEventInfo& info) override;

private:
    TDBNavigator::Impl& nav_;
};

struct TDBNavigator::Impl {
    explicit Impl(TDBNavigator& owner) : navigator(owner), link(*this) {}

    // Which buttons can act now.
    void UpdateButtons() {
        TDataSet* ds = link.DataSet();
        const bool active = ds && ds->Active();
        const bool editing = active && InEditMode(ds->State());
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
        // Every event of a bulk edit comes here: the buttons are touched only
        // when what they show changes.
        unsigned bits = 0;
        for (int i = 0; i < NavigateBtnCount; ++i) bits |= on[static_cast<std::size_t>(i)] ? 1u << i : 0u;
        if (bits == shown) return;
        shown = bits;
        for (int i = 0; i < NavigateBtnCount; ++i)
            if (buttons[static_cast<std::size_t>(i)]) buttons[static_cast<std::size_t>(i)]->setEnabled(on[static_cast<std::size_t>(i)]);
    }

    // New glyphs in the navigator's current colours and direction, which
    // its buttons inherit (a change reaches the navigator before its buttons).
    void UpdateGlyphs() {
        QWidget* panel = navigator.Widget();
        if (!panel) return;
        const QPalette palette = panel->palette();
        for (int i = 0; i < NavigateBtnCount; ++i)
            if (QToolButton* b = buttons[static_cast<std::size_t>(i)])  // the icon owns its engine
                b->setIcon(QIcon(new GlyphEngine(static_cast<TNavigateBtn>(i), palette, panel->isRightToLeft())));
    }

    TDBNavigator& navigator;
    NavigatorLink link;
    std::array<QToolButton*, NavigateBtnCount> buttons{};  // owned by the navigator's widget
    unsigned shown = ~0u;  // the enabled buttons, one bit each, as last set
    std::unique_ptr<Coalescer> coalescer;  // made with the panel, which it posts to
};

void NavigatorPanel::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::LayoutDirectionChange) nav_.UpdateGlyphs();
}

void NavigatorLink::DataEvent(TDataEvent event, const TDataEventInfo&) {
    // The buttons follow the state, the position and the rows in number,
    // never a row's values: a field or row changing in place leaves them.
    if (event == TDataEvent::deFieldChange || event == TDataEvent::deRowChanged)
        return;
    if (nav_.coalescer) nav_.coalescer->Changed();
}

TDBNavigator::TDBNavigator(TComponent* AOwner) : TControl(AOwner), d_(std::make_unique<Impl>(*this)) {
    auto panel = std::make_unique<NavigatorPanel>(*d_);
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
        b->setIconSize(QSize(16, 16));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Tab reaches it (the keyboard reaches every control); a click leaves
        // the focus (and a cell editor) where it was.
        b->setFocusPolicy(Qt::TabFocus);
        b->setAutoRaise(false);
        QObject::connect(b, &QToolButton::clicked, b, [this, which] { Dispatch(this, [this, which] { BtnClick(which); }); });
        row->addWidget(b);
        d_->buttons[static_cast<std::size_t>(i)] = b;
    }
    SetWidget(std::move(panel));
    d_->coalescer = std::make_unique<Coalescer>(Widget(), [d = d_.get()](bool) { d->UpdateButtons(); });
    d_->UpdateGlyphs();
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
