// TForm (the window and its outer geometry), TApplication (start-up, the
// message loop, the error box) and the confirmation box.
#include "ui/Forms.h"

#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPalette>
#include <QWidget>
#include <QWindow>
#include <algorithm>

// The window's widget. Its geometry() is the client area; the layout's
// Width and Height are outer sizes, so once a window manager's frame is
// known the client area shrinks by it, once, before the user resizes.
class TFormWindow : public QWidget {
public:
    explicit TFormWindow(TForm& form) : form_(form) {}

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
        if (Application->MainForm() == &form_) QCoreApplication::quit();
    }

private:
    TForm& form_;
    bool fitted_ = false;
};

const TPublished::MethodEntry* TPublished::FindMethod(const std::string& name) const {
    for (const MethodEntry& m : methods_)
        if (SameText(m.name, name)) return &m;
    return nullptr;
}

// ---- TForm ----

TForm::TForm(TComponent* AOwner, std::string className)
    : TComponent(AOwner), className_(std::move(className)), window_(std::make_unique<TFormWindow>(*this)) {
    window_->setAttribute(Qt::WA_DeleteOnClose, false);  // the component tree owns the window
    window_->setAutoFillBackground(true);
}

TForm::~TForm() {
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

void TForm::Show() {
    window_->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window_->raise();
    window_->activateWindow();
}

void TForm::Close() { window_->close(); }

void TForm::DoCreate() {
    if (OnCreate) Dispatch(this, [this] { OnCreate(this); });
}

void TForm::Publish(TPublished&) {}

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

// ---- TApplication ----

namespace {
TApplication theApplication;
}
TApplication* Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) { SetDispatchTarget(this); }

TApplication::~TApplication() {
    SetDispatchTarget(nullptr);
    DestroyComponents();
    // Run() deletes the toolkit it started. Reaching here with it still
    // alive means the process is ending without Run(); Qt's own globals may
    // already be gone, so deleting it now would crash: let the process end.
    (void)qtApp_.release();
}

void TApplication::Initialize() { Initialize(0, nullptr); }

void TApplication::Initialize(int argc, char** argv) {
    if (!QCoreApplication::instance()) {
        // The toolkit keeps references to argc and argv for its whole life
        // and removes the options it took; it gets copies it may change.
        argv_.assign(argv, argv + std::max(argc, 0));
        if (argv_.empty()) {
            // No command line (a test, a probe): the toolkit still wants a program name.
            programPath_ = "application";
            argv_.push_back(programPath_.data());
        }
        argc_ = static_cast<int>(argv_.size());
        argv_.push_back(nullptr);
        qtApp_ = std::make_unique<QApplication>(argc_, argv_.data());
    }
    if (QFile::exists(QStringLiteral(":/MAINICON"))) QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
}

bool TApplication::CreateFormInstance(TForm* form) {
    try {
        form->LoadLayout(TForm::LayoutResource(form->ClassName()));
    } catch (...) {
        HandleException(this);
        delete form;
        return false;
    }
    if (!mainForm_) {
        mainForm_ = form;
        FreeNotification(form);
    }
    form->DoCreate();
    return true;
}

void TApplication::Run() {
    if (!mainForm_ || !QCoreApplication::instance()) return;
    mainForm_->Show();
    QApplication::exec();
    // The loop ends with the main window: every window goes now, while the
    // toolkit that shows them still exists.
    DestroyComponents();
    qtApp_.reset();
}

std::string TApplication::Title() const {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? std::string("Error") : name.toStdString();
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == mainForm_) mainForm_ = nullptr;
}

void TApplication::HandleException(TObject* Sender) {
    if (!std::current_exception()) return;
    try {
        try {
            throw;
        } catch (const Exception& e) {
            if (OnException) OnException(Sender, e); else ShowException(e);
        } catch (const std::exception& e) {
            const Exception wrapped(e.what());
            if (OnException) OnException(Sender, wrapped); else ShowException(wrapped);
        } catch (...) {
            const Exception wrapped("Unknown exception");
            if (OnException) OnException(Sender, wrapped); else ShowException(wrapped);
        }
    } catch (...) {
        // Reporting failed; the program still goes on.
    }
}

QWidget* TApplication::DialogParent() const {
    if (QWidget* w = QApplication::activeWindow()) return w;
    if (mainForm_ && mainForm_->Window()->isVisible()) return mainForm_->Window();
    return nullptr;
}

void TApplication::ShowException(const Exception& E) {
    if (!QCoreApplication::instance()) return;
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title()), QString::fromStdString(E.Message()),
                    QMessageBox::Ok, DialogParent());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}
