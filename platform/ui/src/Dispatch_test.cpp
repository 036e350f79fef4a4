// The dispatch points: what an action raises reaches the dispatch target
// (the application object's HandleException) and stops there, whatever it
// raised; an action that returns is reported as done; each dispatch counts
// as one action.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "rtl/Component.h"
#include "rtl/Exception.h"
#include "ui/Dispatch.h"

namespace {

// Records what it is handed, as HandleException would show it.
struct Recorder : TDispatchTarget {
    std::string seen;
    TObject* sender = nullptr;
    void HandleException(TObject* Sender) override {
        sender = Sender;
        try {
            throw;
        } catch (const Exception& e) {
            seen = "Exception: " + e.Message();
        } catch (const std::exception& e) {
            seen = std::string("std: ") + e.what();
        } catch (...) {
            seen = "unknown";
        }
    }
    QWidget* DialogParent() const override { return nullptr; }
};

TEST(Dispatch, WhatAnActionRaisesGoesToTheTargetAndNoFurther) {
    struct Case {
        const char* what;
        void (*action)();
        bool done;
        const char* seen;
    };
    const Case cases[] = {
        {"returns", [] {}, true, ""},
        {"raises Exception", [] { throw Exception("error"); }, false, "Exception: error"},
        {"raises a standard exception", [] { throw std::runtime_error("bad"); }, false, "std: bad"},
        {"raises something else", [] { throw 7; }, false, "unknown"},
    };
    Recorder target;
    SetDispatchTarget(&target);
    TObject sender;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target.seen.clear();
        target.sender = nullptr;
        const unsigned long before = DispatchSerial();
        EXPECT_EQ(Dispatch(&sender, c.action), c.done);
        EXPECT_EQ(target.seen, c.seen);
        EXPECT_EQ(target.sender, c.done ? nullptr : &sender);
        EXPECT_EQ(DispatchSerial(), before + 1) << "one action";
    }
    SetDispatchTarget(nullptr);
    EXPECT_FALSE(Dispatch(&sender, [] { throw Exception("dropped"); })) << "no target: dropped, still caught";
}

}  // namespace
