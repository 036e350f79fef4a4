// The platform's dispatch points: where it calls into program code from an
// event of Qt's (a click, a key in a grid, OnCreate). Qt allows no exception
// through its event loop, so Dispatch catches whatever the action raises and
// hands it to the dispatch target, which the application object is
// (Application->HandleException shows it); the program goes on. The
// question box before deleting a record lives here too, as the data-aware
// controls need it and nothing else of the application object.
#pragma once

#include <string>

class QWidget;
class TObject;

// What the dispatch points report to; the application object installs
// itself for its lifetime.
class TDispatchTarget {
public:
    // Called inside a catch block. Never raises.
    virtual void HandleException(TObject* Sender) = 0;
    // The window a box stands over, or null.
    virtual QWidget* DialogParent() const = 0;

protected:
    ~TDispatchTarget() = default;
};

// Null: caught exceptions are dropped, boxes have no parent.
void SetDispatchTarget(TDispatchTarget* target);

namespace dispatch_detail {
extern unsigned long serial;  // bumped by Begin
void Begin() noexcept;
void Failed(TObject* Sender) noexcept;  // inside a catch block
}  // namespace dispatch_detail

// Counts the actions dispatched so far: a control can tell one user action
// from the next (see TDBGrid). Inline: controls read it for every event.
inline unsigned long DispatchSerial() { return dispatch_detail::serial; }

// Runs `action`; an exception leaving it goes to the dispatch target.
// Returns false when that happened.
template <class F>
bool Dispatch(TObject* Sender, F&& action) noexcept {
    dispatch_detail::Begin();
    try {
        action();
        return true;
    } catch (...) {
        dispatch_detail::Failed(Sender);
        return false;
    }
}

// Inside a catch block: the message the application object's error box
// shows for the exception being handled ("Out of memory" for
// std::bad_alloc, "Unknown exception" for what is no std::exception).
std::string CaughtMessage();

// The question box used before deleting a record: OK and Cancel, OK the
// default. True for OK.
bool ConfirmDialog(const std::string& message);
