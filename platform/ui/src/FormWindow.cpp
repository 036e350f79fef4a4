// TForm: the window, its outer geometry, its tab order and the layout
// resource compiled in for its class; and TPublished's lookup of handlers.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "ui/Forms.h"

#include "rtl/Exception.h"

// The window's widget. Its geometry() is the client area; the layout's
// Width and Height are outer sizes, so once a window manager's frame is
// known the client area shrinks by it, once, before the user resizes.
class TFormWindow : public QWidget {
public:
    explicit TFormWindow(TForm& form) : form_(form) {
        // F1, anywhere in the window: the application's About box.
        auto* about = new QShortcut(QKeySequence::HelpContents, this);  // owned by the window
        QObject::connect(about, &QShortcut::activated, this, [this] { Dispatch(&form_, [] { Application->ShowAbout(); }); });
    }

    void FitOuterSize() {
        if (fitted_ || !isVisible() || !windowHandle()) return;
        const QMargins m = windowHandle()->frameMargins();
        if (m.isNull()) return;  // no frame (yet): client size is outer size
        fitted_ = true;
        resize(std::max(1, form_.Width() - m.left() - m.right()), std::max(1, form_.Height() - m.top() - m.bottom()));
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        FitOuterSize();
    }
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        FitOuterSize();  // a window manager reparents, and so moves, the client once it framed it
    }
    void closeEvent(QCloseEvent* e) override {
        e->accept();
        // Closing the main window ends the message loop.
        if (form_.endsLoopOnClose_) QCoreApplication::quit();
    }

private:
    TForm& form_;
    bool fitted_ = false;
};

namespace {
// Assistive technology sees a window as a frame, as it does any
// application's main window, not as a pane inside something else (a plain
// widget's role).
QAccessibleInterface* FormWindowAccessible(const QString&, QObject* object) {
    if (auto* w = dynamic_cast<TFormWindow*>(object)) return new QAccessibleWidget(w, QAccessible::Window);
    return nullptr;
}
}  // namespace

const TPublished::MethodEntry* TPublished::FindMethod(const std::string& name) const {
    for (const MethodEntry& m : methods_)
        if (SameText(m.name, name)) return &m;
    return nullptr;
}

// ---- TForm ----

TForm::TForm(TComponent* AOwner, std::string className)
    : TComponent(AOwner), className_(std::move(className)), window_(std::make_unique<TFormWindow>(*this)) {
    static const bool accessible = (QAccessible::installFactory(FormWindowAccessible), true);
    (void)accessible;
    window_->setAttribute(Qt::WA_DeleteOnClose, false);  // the component tree owns the window
    window_->setAutoFillBackground(true);
}

void forms_detail::RaiseNoComponent(const std::string& field) {
    if (field.empty()) throw Exception("A component field was used before its window's layout was loaded");
    throw Exception("Component " + QuotedText(field) + " no longer exists");
}

TForm::~TForm() {
    publishedFields_.clear();  // the fields were the derived window's, which is gone
    // Controls delete their own widgets; that must happen while the window
    // that shows them still exists, and before it is deleted.
    DestroyComponents();
}

QWidget* TForm::Window() const { return window_.get(); }

std::string TForm::Caption() const { return window_->windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& caption) { window_->setWindowTitle(QString::fromStdString(caption)); }

void TForm::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    window_->move(left, top);  // a window's position is that of its frame
    window_->resize(width, height);
}

void TForm::SetFont(const TFont& font) {
    const QFont f = font.ToQFont(pixelsPerInch_);
    SetSystemColor(window_.get(), QPalette::WindowText, font.Color);
    font_ = font;
    window_->setFont(f);
}

void TForm::SetPixelsPerInch(int ppi) {
    if (ppi <= 0) throw Exception("PixelsPerInch must be positive");
    pixelsPerInch_ = ppi;
    window_->setFont(font_.ToQFont(pixelsPerInch_));
}

void TForm::SetColor(const std::string& colorName) {
    SetSystemColor(window_.get(), QPalette::Window, colorName);
    color_ = colorName;
}

QPoint KeepOnScreen(const QRect& outer, const QRect& available) {
    int x = outer.x(), y = outer.y();
    // Past the right or bottom edge: back by the overhang; then, for a
    // window larger than the area, the left and top edges win.
    x = std::min(x, available.x() + available.width() - outer.width());
    y = std::min(y, available.y() + available.height() - outer.height());
    x = std::max(x, available.x());
    y = std::max(y, available.y());
    return {x, y};
}

void TForm::MoveOntoScreen() {
    // The screen the designed place lies on, else the one the window is on.
    QScreen* screen = QGuiApplication::screenAt(QPoint(left_, top_));
    if (!screen) screen = window_->screen();
    if (!screen) return;
    const QPoint at = KeepOnScreen(QRect(left_, top_, width_, height_), screen->availableGeometry());
    if (at != QPoint(left_, top_)) window_->move(at);
}

void TForm::Show() {
    if (!window_->isVisible()) MoveOntoScreen();
    window_->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window_->raise();
    window_->activateWindow();
}

void TForm::Close() { window_->close(); }

void TForm::DoCreate() {
    if (OnCreate) Dispatch(this, [this] { OnCreate(this); });
}

void TForm::Publish(TPublished&) {}

void TForm::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove)
        for (const TPublished::FieldEntry& f : publishedFields_) f.forget(AComponent);
}

void TForm::ApplyTabOrder() {
    std::vector<TControl*> controls;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(Components(i)); c && c->Widget()->parentWidget() == window_.get())
            controls.push_back(c);
    std::stable_sort(controls.begin(), controls.end(), [](TControl* a, TControl* b) {
        const auto key = [](TControl* c) { return c->TabOrder() < 0 ? 1 << 30 : c->TabOrder(); };
        return key(a) < key(b);
    });
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1]->Widget(), controls[i]->Widget());
}

QByteArray TForm::LayoutResource(const std::string& className) {
    QFile file(QStringLiteral(":/forms/") + QString::fromStdString(className));
    if (!file.open(QIODevice::ReadOnly)) throw Exception("No stored layout for class " + className);
    return file.readAll();
}
