// Memory running out while an apply tells its outcome on the button:
// this executable's operator new (FailingAllocator.h) makes the N-th
// allocation of an apply fail, for N = 1, 2, ... until the apply no longer
// allocates. An apply that ran never shows an error box, and the button
// tells what it did or nothing, never the apply before it; the next notice
// tells it again.
#include <QPushButton>
#include <new>
#include <string>

#include "Driver.h"
#include "FailingAllocator.h"
#include "rtl/Exception.h"

namespace {

constexpr const char* kRefusedBefore = "Last Apply: 0 changes accepted, 1 refused, 0 not reached";

class ApplyTellsTest : public WindowTest {
protected:
    // A fresh window whose Apply button tells an earlier apply (one
    // refusal), with one more change pending since: what a later failure
    // must not leave on the button.
    void RestartWithAnApplyTold() {
        Restart();
        Do("edit 1 11");
        Apply("-1");
        ASSERT_EQ(ApplyTold(), kRefusedBefore);
        Do("edit 0 10");
    }
};

TEST_F(ApplyTellsTest, AnApplyThatRanNeverRaisesNorLeavesTheApplyBeforeItOnTheButton) {
    const std::string told = "Last Apply: 1 change accepted, 1 refused, 0 not reached";
    const std::string cancelled = told + "\nSince then cancelled: the refused change is pending no more";
    int cleared = 0;
    for (long long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        ASSERT_NO_FATAL_FAILURE(RestartWithAnApplyTold());
        shown.clear();
        const unsigned long applies = Form1->ClientDataSet2->ApplyCount();
        long long failed = 0;
        // The grids hear of it once the memory is back: the toolkit's item
        // views do not take an allocation failing under them.
        Form1->ClientDataSet2->DisableControls();
        Form1->ClientDataSet3->DisableControls();
        {
            failing_allocator::Armed armed(n);
            try {
                Form1->ClientDataSet2->ApplyUpdates(-1);
            } catch (const std::bad_alloc&) {
                shown.push_back(EOutOfMemory::kMessage);
            } catch (const Exception& e) {
                shown.push_back(e.Message());
            }
            failed = armed.Failed();
        }
        Form1->ClientDataSet3->EnableControls();
        Form1->ClientDataSet2->EnableControls();
        if (Form1->ClientDataSet2->ApplyCount() == applies) {
            ASSERT_EQ(failed, 1);
            EXPECT_EQ(shown, std::vector<std::string>{"Out of memory"});
            const std::string now = ApplyTold();
            EXPECT_TRUE(now == "Last Apply did not run: Out of memory" || now.empty()) << now;
            continue;
        }
        EXPECT_TRUE(shown.empty()) << shown.front();
        const std::string now = ApplyTold();
        EXPECT_TRUE(now == told || now.empty()) << now;
        if (now.empty()) {
            ++cleared;
            Click(Form1->Button2->PushButton());
            EXPECT_EQ(ApplyTold(), cancelled) << "the next notice tells it again";
        }
        if (failed == 0) break;
    }
    EXPECT_GT(cleared, 0) << "no failure reached the telling";
}

// What an Apply click that raised before its apply tells goes the same way:
// the handler the button tells never raises, and the button says why or
// nothing, never the apply before.
TEST_F(ApplyTellsTest, AnApplyClickThatRaisedIsToldWithoutRaisingOrTheApplyBeforeIt) {
    const std::string message = "Component 'ClientDataSet3' no longer exists";
    int cleared = 0;
    for (long long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        ASSERT_NO_FATAL_FAILURE(RestartWithAnApplyTold());  // the click below is not that apply's
        std::string outcome = "ok";
        long long failed = 0;
        {
            failing_allocator::Armed armed(n);
            try {
                Form1->Button1->OnClickRaised(Form1->Button1, message);
            } catch (...) {
                outcome = "raised";
            }
            failed = armed.Failed();
        }
        EXPECT_EQ(outcome, "ok");
        const std::string now = ApplyTold();
        EXPECT_TRUE(now == "Last Apply did not run: " + message || now.empty()) << now;
        cleared += now.empty();
        if (failed == 0) break;
    }
    EXPECT_GT(cleared, 0) << "no failure reached the telling";
}

}  // namespace
