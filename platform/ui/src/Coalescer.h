// Internal to the ui layer, not part of its API (platform/ui/include holds that).
// Coalescer: how a data-aware control keeps up with its dataset without
// answering every single change of a bulk operation.
//
// A user's key or click (one dispatched action) changes the dataset a few
// times and sees each at once; a program's bulk work (thousands of rows
// appended to the log within one click on Apply, or a loop editing every
// row) would otherwise have the control redo its layout for every row.
// Beyond the first few changes of one action or one turn of the event loop,
// the control is brought up to date once: when the event loop next runs,
// or when the control is next used (FlushDeferred), whichever comes first.
#pragma once

#include <QObject>
#include <functional>
#include <utility>

#include "ui/Dispatch.h"

class Coalescer {
public:
    // `update` brings the control up to date, told whether it follows a
    // burst (then it may also lay itself out now rather than at its paint);
    // `context` (the control's widget) outlives nothing: a flush still
    // queued when it goes is dropped.
    Coalescer(QObject* context, std::function<void(bool burst)> update) : context_(context), update_(std::move(update)) {}
    Coalescer(const Coalescer&) = delete;
    Coalescer& operator=(const Coalescer&) = delete;

    // After a change the control should show.
    void Changed() {
        if (action_ != DispatchSerial()) {
            action_ = DispatchSerial();
            immediate_ = kImmediate;
        }
        if (immediate_ > 0) {
            --immediate_;
            update_(false);
        } else {
            deferred_ = true;
        }
        if (!posted_ && context_) {
            posted_ = true;
            QMetaObject::invokeMethod(
                context_,
                [this] {
                    posted_ = false;
                    immediate_ = kImmediate;
                    FlushDeferred();
                },
                Qt::QueuedConnection);
        }
    }
    // Changed() would do nothing now: the control is already behind within
    // this action or turn, with its flush waiting. A control may then skip
    // working out whether it is stale at all.
    bool Behind() const { return deferred_ && posted_ && immediate_ <= 0 && action_ == DispatchSerial(); }
    // Brings the control up to date now if a change is still waiting.
    void FlushDeferred() {
        if (!deferred_) return;
        deferred_ = false;
        update_(true);
    }

private:
    static constexpr int kImmediate = 8;  // changes shown at once per action or turn

    QObject* context_;                 // not owned
    std::function<void(bool)> update_;
    int immediate_ = kImmediate;       // still shown at once in this action or turn
    unsigned long action_ = 0;         // the dispatched action they belong to
    bool deferred_ = false;            // the control is behind its dataset
    bool posted_ = false;              // a flush waits in the event loop
};
