// TControl: the base of every visual component, a TComponent that owns one
// Qt widget and places it in its window; TFont, the font and colour
// settings a stored layout gives a window or a grid's titles; and the
// system colours, which follow the application's palette.
//
// Ownership: the component tree owns everything. A control owns its widget
// (std::unique_ptr) and deletes it when the control is destroyed; the Qt
// parent of that widget (the window) only shows it. A window therefore
// destroys its components before its own widget, so Qt never deletes a
// control's widget behind the control's back.
#pragma once

#include <QPalette>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Component.h"

class QFont;
class QWidget;

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A font as a layout describes it. Height < 0 is the character height in
// pixels at the layout's PixelsPerInch (so -11 at 96 is 8 points).
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    std::string Color = "clWindowText";
    std::string Charset = "DEFAULT_CHARSET";
    std::vector<std::string> Style;  // "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"

    // The nearest font this system has: the family when installed, else
    // its sans-serif default, at the size the height stands for.
    QFont ToQFont(int pixelsPerInch) const;
};

struct TPropertyValue;
using TPropertyRecord = std::map<std::string, TPropertyValue>;
// A font as a stored layout gives it: the entries of the registered record "TFont".
TFont FontOf(const TPropertyRecord& record);

// The ranges a stored layout's numbers must lie in, so that nothing
// downstream (Qt's geometry, font sizes, a negated height) comes near the
// limits of its arithmetic. Window-system coordinates are 16-bit signed on X11.
namespace layout_limits {
constexpr int kPositionMin = -32768, kPositionMax = 32767;  // Left, Top
constexpr int kSizeMax = 32767;                             // Width, Height (from 0)
}  // namespace layout_limits

// Gives `widget`'s palette, in `role` and in every colour group, what the
// system colour `name` ("clBtnFace", "clWindow", "clWindowText", ...)
// stands for in the application's palette; again
// whenever that palette changes, so the widget follows the theme at run
// time instead of keeping the colour it had at load. Raises Exception for
// an unknown name and then changes nothing.
void SetSystemColor(QWidget* widget, QPalette::ColorRole role, const std::string& name);

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // The control's widget; owned by the control. Never null.
    QWidget* Widget() const { return widget_.get(); }

    // Position and size relative to the parent's client area.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }

    // Place in the parent's tab sequence; -1 until set.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }

    // What the control is for, in a sentence: its tooltip and its
    // accessible description. Empty by default.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);

    // Shows the widget inside `parent` (its window's client area), or
    // takes it out of any window for null.
    void SetParentWidget(QWidget* parent);

    // Called once a stored layout has set every property: gives the widget
    // its object name and accessible name from the component name, and its
    // accessible description from the hint, if there is one.
    virtual void Loaded();

protected:
    // For the constructor of each concrete control.
    void SetWidget(std::unique_ptr<QWidget> widget);
    // Deletes the widget early, for controls whose widget must go before
    // their other members (a view before its model).
    void DestroyWidget();

private:
    std::unique_ptr<QWidget> widget_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    int tabOrder_ = -1;
    std::string hint_;
};
