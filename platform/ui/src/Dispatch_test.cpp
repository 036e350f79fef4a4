// The dispatch points: what an action raises reaches the dispatch target
// (the application object's HandleException) and stops there, whatever it
// raised; an action that returns is reported as done; each dispatch counts
// as one action.
#include <gtest/gtest.h>

#include <QPushButton>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Exception.h"
#include "ui/Dispatch.h"
#include "ui/StdCtrls.h"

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

// A click whose handler raised tells the button's OnClickRaised first, with
// the message the error box shows, then goes on to the dispatch target; a
// click that freed its button tells nothing after raising.
TEST(Dispatch, AButtonTellsThatItsClickRaisedAndWhyUnlessTheClickFreedIt) {
    struct Case {
        const char* what;
        void (*raise)();
        const char* told;
    };
    const Case cases[] = {
        {"Exception", [] { throw Exception("Component 'X' no longer exists"); }, "Component 'X' no longer exists"},
        {"memory running out", [] { throw std::bad_alloc(); }, EOutOfMemory::kMessage},
        {"a standard exception", [] { throw std::runtime_error("bad"); }, "bad"},
        {"something else", [] { throw 7; }, "Unknown exception"},
    };
    Recorder target;
    SetDispatchTarget(&target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TComponent owner(nullptr);
        auto* button = new TButton(&owner);
        std::vector<std::string> told;
        button->OnClick = [raise = c.raise](TObject*) { raise(); };
        button->OnClickRaised = [&](TObject* sender, const std::string& message) {
            EXPECT_EQ(sender, button);
            EXPECT_TRUE(target.seen.empty()) << "told before the error box";
            told.push_back(message);
        };
        target.seen.clear();
        button->PushButton()->click();
        EXPECT_EQ(told, std::vector<std::string>{c.told});
        EXPECT_FALSE(target.seen.empty());
    }
    // A click that returns tells nothing; one that frees its button and raises tells nothing either.
    TComponent owner(nullptr);
    auto* button = new TButton(&owner);
    int told = 0;
    button->OnClickRaised = [&](TObject*, const std::string&) { ++told; };
    button->OnClick = [](TObject*) {};
    button->PushButton()->click();
    button->OnClick = [button](TObject*) {
        delete button;
        throw Exception("gone");
    };
    target.seen.clear();
    button->PushButton()->click();
    EXPECT_EQ(told, 0);
    EXPECT_EQ(target.seen, "Exception: gone");
    SetDispatchTarget(nullptr);
}

}  // namespace
