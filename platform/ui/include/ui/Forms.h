// TForm, a window built from its stored layout, and TApplication, the one
// application object that creates the windows, runs the message loop and
// shows the errors that reach it.
//
// A window class derived from TForm lists its published component fields
// and handlers in Publish(); CreateForm constructs it, loads the layout that
// the resource ":/forms/<class name>" holds (components created by class
// name, properties set, references and events linked by name, the published
// fields filled, each cleared again when its component is freed), and then
// runs OnCreate.
//
// The application object is the dispatch target (ui/Dispatch.h): what a
// dispatch point catches reaches Application->HandleException.
#pragma once

#include <QPoint>
#include <QRect>
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Exception.h"
#include "ui/Controls.h"
#include "ui/Dispatch.h"

class QApplication;
class QByteArray;
class QWidget;
class TFormWindow;

namespace forms_detail {
[[noreturn]] void RaiseNoComponent(const std::string& field);
}

// A window's published component field: the component its layout filled it
// with, until that component is freed, when the window clears it (so it
// never dangles). Reading through an empty one (->, *) raises Exception
// "Component 'NAME' no longer exists" instead of following a null pointer:
// a handler that needs a freed component fails at the dispatch boundary,
// and its message is shown. As a plain pointer it is null once freed.
// The window watches only what its layout filled in; a component the
// program puts here itself is the program's to watch.
template <class T>
class TComponentRef {
public:
    TComponentRef() = default;
    TComponentRef(T* component) : component_(component) {}  // implicit: it stands for the pointer (c ? ref : nullptr)
    TComponentRef(const TComponentRef&) = default;
    // Another field's component, not its name: a field keeps its own.
    TComponentRef& operator=(const TComponentRef& other) { return *this = other.component_; }
    TComponentRef& operator=(T* component) {
        component_ = component;
        return *this;
    }
    operator T*() const { return component_; }
    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }

private:
    friend class TPublished;
    T& Checked() const {
        if (!component_) forms_detail::RaiseNoComponent(name_);
        return *component_;
    }
    T* component_ = nullptr;
    std::string name_;  // as published; "" before the window's layout is loaded
};

// What a window class publishes to its stored layout: component fields that
// the layout fills by name, and handlers that its events name.
class TPublished {
public:
    // REQUIRES: `field` outlives what this registers, as a window's own member does.
    template <class T>
    void Field(const std::string& name, TComponentRef<T>& field) {
        field.name_ = name;
        fields_.push_back({name,
                           [&field](TComponent* c) {
                               // Null clears the field (a layout that failed to load).
                               T* typed = dynamic_cast<T*>(c);
                               if (typed || !c) field.component_ = typed;
                               return typed != nullptr || !c;
                           },
                           [&field](const TComponent* c) {
                               // An upcast of the address alone: `c` is being destroyed.
                               if (field.component_ && static_cast<const TComponent*>(field.component_) == c)
                                   field.component_ = nullptr;
                           }});
    }
    template <class C, class... Args>
    void Method(const std::string& name, C* self, void (C::*method)(Args...)) {
        methods_.push_back({name, std::function<void(Args...)>([self, method](Args... args) {
                                (self->*method)(std::forward<Args>(args)...);
                            })});
    }

    struct FieldEntry {
        std::string name;
        std::function<bool(TComponent*)> assign;        // false when the component has the wrong class
        std::function<void(const TComponent*)> forget;  // clears the field if it holds that component
    };
    struct MethodEntry {
        std::string name;
        std::any handler;  // a std::function of the method's own signature
    };
    const std::vector<FieldEntry>& Fields() const { return fields_; }
    const std::vector<MethodEntry>& Methods() const { return methods_; }
    const MethodEntry* FindMethod(const std::string& name) const;

private:
    std::vector<FieldEntry> fields_;
    std::vector<MethodEntry> methods_;
};

// Where a window with the outer rectangle `outer` goes on a screen whose
// available area is `available`: its own place where it fits; otherwise
// moved, never resized, just far enough to lie inside, and where it is
// larger than the area, with its top left corner (the title bar) inside.
QPoint KeepOnScreen(const QRect& outer, const QRect& available);

class TForm : public TComponent {
public:
    // `className` names the layout resource and must match the layout's class.
    TForm(TComponent* AOwner, std::string className);
    ~TForm() override;

    const std::string& ClassName() const { return className_; }
    // The top-level widget; its client area holds the controls. Owned here.
    QWidget* Window() const;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // Outer bounds on the screen, frame included where a window manager
    // draws one.
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int ppi);
    void SetColor(const std::string& colorName);
    const std::string& Color() const { return color_; }

    // Shows the window at its place (Left, Top), moved onto the screen's
    // available area where it does not fit there (KeepOnScreen).
    void Show();
    void Close();

    // Run once, after the layout is loaded and linked, before the window shows.
    TNotifyEvent OnCreate;

    // Runs OnCreate at the dispatch boundary.
    void DoCreate();

    // The layout compiled in for a window class; raises when there is none.
    static QByteArray LayoutResource(const std::string& className);

protected:
    // Lists the published fields and handlers; the default publishes none.
    virtual void Publish(TPublished& published);
    // Clears every published field that holds a component being freed.
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TFormWindow;
    friend class TApplication;
    friend void LoadLayout(TForm& form, const QByteArray& json);  // ui/Layout.h
    void ApplyTabOrder();
    void MoveOntoScreen();

    std::string className_;
    std::unique_ptr<TFormWindow> window_;
    // The published fields once the layout filled them, each component in
    // them watched for its freeing; emptied before the derived window's
    // members are gone.
    std::vector<TPublished::FieldEntry> publishedFields_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TFont font_;
    int pixelsPerInch_ = 96;
    std::string color_ = "clBtnFace";
    bool endsLoopOnClose_ = false;  // the application's main window: closing it ends the message loop
};

// What the About box says (F1 in any window of the application): a title,
// the text (the name, version and licence), and details shown on request
// (the licence's and the notices' whole text). Plain text throughout.
struct TAboutInfo {
    std::string Title;
    std::string Text;
    std::string Details;
};

// Called with the exception that reached the application; replaces the
// error box (for a program that reports otherwise, and for tests).
using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;

class TApplication : public TComponent, public TDispatchTarget {
public:
    TApplication();
    ~TApplication() override;

    // Starts the toolkit (unless the process already has a QApplication,
    // as a test does) and sets the application icon MAINICON. The command
    // line goes to the toolkit, which takes its own options from it
    // (-platform, -style, -reverse, ...); the platform reads nothing else
    // there. argv must live until Run() returns, as main's does.
    void Initialize(int argc, char** argv);
    // The same with no options: only the program's own path.
    void Initialize();
    // Where Initialize looks for the toolkit's own translations
    // (qtbase_<language>.qm for the user's language), in this order: Qt's
    // translations folder, then translations/ beside the program.
    static std::vector<std::string> ToolkitTranslationFolders();

    // Creates a window of class T owned by the application: Reference is
    // set first (OnCreate may use it), the layout is loaded, OnCreate runs.
    // The first window created becomes the main window, and its font the
    // application's (the boxes' and menus'). A layout that
    // cannot be loaded is reported through HandleException, the window is
    // destroyed and Reference is null.
    template <class T>
    void CreateForm(T*& Reference) {
        static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes windows");
        Reference = new T(this);
        if (!CreateFormInstance(Reference)) Reference = nullptr;
    }

    // Shows the main window and dispatches events until it is closed, then
    // destroys the windows (and, if Initialize started it, the toolkit).
    // Returns at once when there is no main window.
    void Run();

    TForm* MainForm() const { return mainForm_; }
    std::string Title() const;

    // Call inside a catch block: shows the caught exception's message in a
    // modal error box (or passes it to OnException), after which the
    // program goes on. Never raises.
    void HandleException(TObject* Sender) override;
    // The modal error box with the message.
    void ShowException(const Exception& E);
    TExceptionEvent OnException;

    // The active window, else the main window while it shows.
    QWidget* DialogParent() const override;

    // Shown by ShowAbout; F1 in a window shows nothing while its Text is empty.
    TAboutInfo About;
    // The modal About box, over the active window.
    void ShowAbout();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    bool CreateFormInstance(TForm* form);  // deletes the form and returns false on failure

    std::unique_ptr<QApplication> qtApp_;  // only when Initialize started the toolkit
    TForm* mainForm_ = nullptr;            // owned as a component, watched for removal
    int argc_ = 1;
    std::string programPath_;
    std::vector<char*> argv_;
};

// The application object; exists for the whole life of the process.
extern TApplication* Application;
