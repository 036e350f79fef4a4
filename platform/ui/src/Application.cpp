// TApplication (declared in ui/Forms.h with TForm): start-up, the creation
// of windows from their stored layouts (through ui/Layout.h), the message
// loop and the error box. The window itself is in FormWindow.cpp.
#include "ui/Forms.h"

#include "ui/Layout.h"

#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QMessageBox>
#include <QPalette>
#include <QSpacerItem>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

// ---- TApplication ----

namespace {
// The application object is made before main and never destroyed. When the
// process ends from inside the toolkit (its X11 connection broke: the
// platform plugin calls exit(1) from the event loop), exit handlers run, and
// this object's destructor run there would destroy the windows through a
// toolkit that can no longer take them. A program that ends normally has
// had Run() destroy every window and the toolkit already.
alignas(TApplication) unsigned char applicationStorage[sizeof(TApplication)];

QtMessageHandler toolkitHandler = nullptr;  // the one before StartupMessage
std::string startingProgram;                // argv[0] while the toolkit starts

// What to do when the toolkit cannot start, after its own words.
std::string StartupAdvice() {
#ifdef _WIN32
    return "The program could not start its window system support: its folder must hold "
           "platforms\\qwindows.dll as installed. Reinstall the program.";
#else
    return "The program needs a graphical session, and a platform plugin of the toolkit that can show it "
           "(QT_QPA_PLATFORM or -platform names one; without either, the session's own). Without a session, "
           "run it on a virtual display:\n  xvfb-run -a " +
           startingProgram;
#endif
}

// Installed while the toolkit's application object is made. The toolkit's
// fatal message there (no display it can open, no platform plugin it can
// load) would abort the process; it is printed with what to do instead, and
// the process ends with status 1 at once: nothing has started that would
// need ending, and the half-made toolkit must not be torn down.
void StartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (toolkitHandler) toolkitHandler(type, context, message);
        else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }
    std::fprintf(stderr, "%s\n%s\n", message.toLocal8Bit().constData(), StartupAdvice().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}
}  // namespace
TApplication* Application = ::new (applicationStorage) TApplication;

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
        startingProgram = argv_[0];
        toolkitHandler = qInstallMessageHandler(StartupMessage);
        try {
            qtApp_ = std::make_unique<QApplication>(argc_, argv_.data());
        } catch (...) {
            qInstallMessageHandler(toolkitHandler);
            throw;
        }
        qInstallMessageHandler(toolkitHandler);
    }
    if (QFile::exists(QStringLiteral(":/MAINICON"))) QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    // The toolkit's own texts (the boxes' buttons, the edit box's menu) in
    // the user's language, where Qt's translations for it are installed;
    // the program's own texts are not translated and stay as they are.
    static QPointer<QTranslator> toolkit;  // owned by the toolkit's application object
    if (!toolkit) {
        auto* t = new QTranslator(QCoreApplication::instance());
        for (const std::string& folder : ToolkitTranslationFolders()) {
            if (t->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), QString::fromStdString(folder))) {
                QCoreApplication::installTranslator(t);
                toolkit = t;
                break;
            }
        }
        if (!toolkit) delete t;
    }
}

std::vector<std::string> TApplication::ToolkitTranslationFolders() {
    // Qt's own folder (Linux: qt6-translations-l10n); then translations/
    // beside the program, where the Windows packages carry them.
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString(),
            (QCoreApplication::applicationDirPath() + QStringLiteral("/translations")).toStdString()};
}

bool TApplication::CreateFormInstance(TForm* form) {
    try {
        LoadLayout(*form, TForm::LayoutResource(form->ClassName()));
    } catch (...) {
        HandleException(this);
        delete form;
        return false;
    }
    if (!mainForm_) {
        mainForm_ = form;
        form->endsLoopOnClose_ = true;
        FreeNotification(form);
        // One font for every window: the boxes, menus and tooltips take the
        // main window's, not the system's message and menu fonts (under
        // Wine a serif face beside the window's sans). Set once, here: for
        // the application, and over the fonts the platform's theme gives
        // the toolkit's classes, which would win over the application's.
        if (QCoreApplication::instance()) {
            const QFont font = form->Window()->font();
            QApplication::setFont(font);
            for (const char* themed :
                 {"QMenu", "QMenuBar", "QMenuItem", "QMessageBox", "QLabel", "QTipLabel", "QPushButton", "QCheckBox",
                  "QRadioButton", "QToolButton", "QComboMenuItem", "QComboLineEdit", "QAbstractItemView", "QListView",
                  "QHeaderView", "QStatusBar", "QDockWidgetTitle", "QMdiSubWindowTitleBar"})
                QApplication::setFont(font, themed);
        }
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
        } catch (const std::bad_alloc&) {
            const EOutOfMemory wrapped;
            if (OnException) OnException(Sender, wrapped);
            else ShowException(wrapped);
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

void TApplication::ShowAbout() {
    if (!QCoreApplication::instance() || About.Text.empty()) return;
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(About.Title), QString::fromStdString(About.Text),
                    QMessageBox::Close, DialogParent());
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setTextFormat(Qt::PlainText);
    if (!QApplication::windowIcon().isNull()) box.setIconPixmap(QApplication::windowIcon().pixmap(48, 48));
    // The whole licence and notices behind the box's own "Show Details" button, scrollable.
    if (!About.Details.empty()) box.setDetailedText(QString::fromStdString(About.Details));
    box.exec();
}

void TApplication::ShowException(const Exception& E) {
    if (!QCoreApplication::instance()) return;
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title()), QString::fromStdString(E.Message()),
                    QMessageBox::Ok, DialogParent());
    box.setObjectName(QStringLiteral("ErrorBox"));
    // Both as plain text: a message or a file name with "<b>" in it is shown as typed.
    box.setTextFormat(Qt::PlainText);
    if (!E.Detail().empty()) {
        const QString detail = QString::fromStdString(E.Detail());
        box.setInformativeText(Qt::convertFromPlainText(detail, Qt::WhiteSpaceNormal));
        // Wide enough for a path on one line (up to about 60 characters):
        // the box is otherwise only as wide as its short message, and breaks
        // the path into pieces.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            const QFontMetrics metrics(box.font());
            const int width = std::min(metrics.horizontalAdvance(detail), 60 * metrics.averageCharWidth());
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                          grid->columnCount());
        }
    }
    box.exec();
}
