// TControl, TFont and the system colour names.
#include "ui/Controls.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <cmath>
#include <map>
#include <mutex>

#include "rtl/Classes.h"
#include "rtl/Exception.h"

namespace {

// Stored layouts name "MS Sans Serif", the classic dialog face. Windows has
// it only as a bitmap font, Wine and Linux usually not at all, and Qt's own
// fallback may then be a serif face; the toolkit's substitution table sends
// it to the sans faces that stand for it: Microsoft Sans Serif (its
// TrueType successor) on Windows, then the common sans faces of Wine and
// Linux systems.
void InstallFontSubstitutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                                    QStringLiteral("Segoe UI"), QStringLiteral("Arial"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("Noto Sans"), QStringLiteral("Nimbus Sans")});
    });
}

}  // namespace

QFont TFont::ToQFont(int pixelsPerInch) const {
    InstallFontSubstitutes();
    QFont f;
    f.setFamilies({QString::fromStdString(Name)});
    // An absent family ("MS Sans Serif" off Windows) falls back to the
    // nearest sans-serif rather than the toolkit's default face.
    f.setStyleHint(QFont::SansSerif);
    const int ppi = pixelsPerInch > 0 ? pixelsPerInch : 96;
    // In double: negating the int would overflow for its lowest value.
    const double pixels = std::fabs(static_cast<double>(Height));
    if (pixels > 0) f.setPointSizeF(pixels * 72.0 / ppi);
    for (const std::string& s : Style) {
        if (s == "fsBold") f.setBold(true);
        else if (s == "fsItalic") f.setItalic(true);
        else if (s == "fsUnderline") f.setUnderline(true);
        else if (s == "fsStrikeOut") f.setStrikeOut(true);
        else throw Exception("Unknown font style " + QuotedText(s));
    }
    return f;
}

namespace {

// The palette role a system colour name stands for.
QPalette::ColorRole SystemRole(const std::string& name) {
    struct Entry {
        const char* name;
        QPalette::ColorRole role;
    };
    static const Entry entries[] = {
        {"clBtnFace", QPalette::Button},     {"clBtnText", QPalette::ButtonText},
        {"clWindow", QPalette::Base},        {"clWindowText", QPalette::WindowText},
        {"clHighlight", QPalette::Highlight}, {"clHighlightText", QPalette::HighlightedText},
        {"clInfoBk", QPalette::ToolTipBase}, {"clInfoText", QPalette::ToolTipText},
    };
    for (const Entry& e : entries)
        if (name == e.name) return e.role;
    throw Exception("Unknown colour " + QuotedText(name));
}

// The system colours of one widget, owned by it as a child object: which
// role shows which name, put into the widget's palette again after every
// change of the application's palette.
class SystemColors : public QObject {
public:
    explicit SystemColors(QWidget* widget) : QObject(widget), widget_(widget) { widget->installEventFilter(this); }

    void Set(QPalette::ColorRole role, QPalette::ColorRole source) {
        sources_[role] = source;
        Apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The widget's palette was just resolved against the new one; the
        // roles it has of its own still hold the old colours.
        if ((e->type() == QEvent::ApplicationPaletteChange || e->type() == QEvent::PaletteChange) && !applying_) Apply();
        return false;
    }

private:
    void Apply() {
        const QPalette app = QApplication::palette();
        QPalette p = widget_->palette();
        for (const auto& [role, source] : sources_)
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                p.setColor(g, role, app.color(g, source));
        applying_ = true;  // the change this makes is no change of the theme
        widget_->setPalette(p);
        applying_ = false;
    }

    QWidget* widget_;  // the parent
    std::map<QPalette::ColorRole, QPalette::ColorRole> sources_;
    bool applying_ = false;
};

}  // namespace

void SetSystemColor(QWidget* widget, QPalette::ColorRole role, const std::string& name) {
    const QPalette::ColorRole source = SystemRole(name);
    SystemColors* colors = nullptr;
    for (QObject* child : widget->children())  // no meta-object of its own: found by its C++ type
        if (!colors) colors = dynamic_cast<SystemColors*>(child);
    if (!colors) colors = new SystemColors(widget);  // owned by the widget
    colors->Set(role, source);
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() = default;

void TControl::SetWidget(std::unique_ptr<QWidget> widget) { widget_ = std::move(widget); }

void TControl::DestroyWidget() { widget_.reset(); }

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (widget_) widget_->setGeometry(left, top, width, height);
}

void TControl::SetParentWidget(QWidget* parent) {
    if (!widget_) return;
    widget_->setParent(parent);
    widget_->setGeometry(left_, top_, width_, height_);
    if (parent) widget_->show();
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    if (!widget_) return;
    widget_->setToolTip(QString::fromStdString(hint));
    // A screen reader hears what the pointer is shown, also when it changes.
    widget_->setAccessibleDescription(QString::fromStdString(hint));
}

void TControl::Loaded() {
    if (!widget_) return;
    const QString name = QString::fromStdString(Name());
    widget_->setObjectName(name);
    widget_->setAccessibleName(name);
    if (!hint_.empty()) widget_->setAccessibleDescription(QString::fromStdString(hint_));
}

// ---- stored properties ----

TFont FontOf(const TPropertyRecord& record) {
    TFont f;
    for (const auto& [key, v] : record) {
        if (key == "Name") f.Name = v.String;
        else if (key == "Height") f.Height = v.Integer;
        else if (key == "Color") f.Color = v.String;
        else if (key == "Charset") f.Charset = v.String;
        else if (key == "Style") f.Style = v.Strings;
    }
    return f;
}
