// TComponent: ownership, names and removal notifications.
#include "rtl/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Exception.h"

namespace {

std::vector<std::string>* g_destroyed = nullptr;
long g_notifications = 0;  // Notification calls that Probes received
long g_dangling = 0;       // Probes destroyed while still pointing at a destroyed component

class Probe : public TComponent {
public:
    Probe(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
    ~Probe() override {
        if (g_destroyed) g_destroyed->push_back(Name());
        if (watched) ++g_dangling;
    }
    TComponent* watched = nullptr;

protected:
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        ++g_notifications;
        if (op == TOperation::opRemove && c == watched) watched = nullptr;
    }
};

TEST(Component, OwnerDestroysWhatItOwnsNewestFirst) {
    std::vector<std::string> destroyed;
    g_destroyed = &destroyed;
    {
        TComponent owner(nullptr);
        new Probe(&owner, "First");
        auto* second = new Probe(&owner, "Second");
        new Probe(second, "Child");
        new Probe(&owner, "Third");
        EXPECT_EQ(owner.ComponentCount(), 3);
        EXPECT_EQ(owner.FindComponent("second"), second);
        EXPECT_EQ(owner.FindComponent("Child"), nullptr) << "only direct components are found";
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"Third", "Second", "Child", "First"}));
    g_destroyed = nullptr;
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
    std::vector<std::string> destroyed;
    g_destroyed = &destroyed;
    TComponent owner(nullptr);
    auto* a = new Probe(&owner, "Edit1");
    auto* b = new Probe(&owner, "Edit2");
    EXPECT_THROW(b->SetName("EDIT1"), Exception);
    EXPECT_EQ(b->Name(), "Edit2");
    for (const char* bad : {"1Edit", "Edit 1", "Ed-it", "É"}) EXPECT_THROW(a->SetName(bad), Exception) << bad;
    EXPECT_EQ(a->Name(), "Edit1");
    a->SetName("_ok9");
    EXPECT_EQ(owner.FindComponent("_OK9"), a);
    g_destroyed = nullptr;
}

TEST(Component, ReferencesAreClearedWhenTheTargetGoes) {
    std::vector<std::string> destroyed;
    g_destroyed = &destroyed;
    TComponent owner(nullptr), other(nullptr);
    auto* sibling = new Probe(&owner, "Sibling");
    auto* watcher = new Probe(&owner, "Watcher");
    auto* far = new Probe(&other, "Far");
    watcher->watched = sibling;
    delete sibling;  // siblings are told
    EXPECT_EQ(watcher->watched, nullptr);
    watcher->watched = far;
    watcher->FreeNotification(far);  // another owner's: only when asked
    delete far;
    EXPECT_EQ(watcher->watched, nullptr);
    EXPECT_EQ(owner.ComponentCount(), 1);
    g_destroyed = nullptr;
}

// Destroying an owner tells only those who asked about each component,
// not every sibling about every other (N - 1 notifications, not N * N / 2):
// each of N components watching the next one (as a data source watches a
// table made after it) is told exactly once, and none is left pointing at a
// destroyed one. (What the bookkeeping costs is not counted here.)
TEST(Component, DestroyingAnOwnerTellsEachWatcherOnceNotEverySibling) {
    constexpr int kCount = 2000;
    std::vector<std::string> destroyed;
    g_destroyed = &destroyed;
    auto* owner = new TComponent(nullptr);
    std::vector<Probe*> probes;
    for (int i = 0; i < kCount; ++i) probes.push_back(new Probe(owner, "P" + std::to_string(i)));
    for (int i = 0; i + 1 < kCount; ++i) {
        probes[i]->watched = probes[i + 1];
        probes[i]->FreeNotification(probes[i + 1]);
    }
    g_notifications = 0;
    g_dangling = 0;
    delete owner;
    EXPECT_EQ(destroyed.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(destroyed.front(), "P" + std::to_string(kCount - 1)) << "newest first";
    EXPECT_EQ(g_notifications, kCount - 1) << "one per watched component, not one per pair of siblings";
    EXPECT_EQ(g_dangling, 0) << "every link to a destroyed component was cleared before its holder went";
    g_destroyed = nullptr;
}

// A component that refuses to go while `busy` is set.
class Busy : public TComponent {
public:
    using TComponent::TComponent;
    bool busy = true;

protected:
    void CheckCanDestroy() const override {
        if (busy) throw Exception("busy");
        TComponent::CheckCanDestroy();
    }
};

// The refusal leaves a plain `delete` expression for the caller's own catch
// (a destroying delete is implicitly noexcept, which would end the program),
// whether the compiler knows the dynamic type or not, and destroys nothing.
TEST(Component, ARefusedDeleteReachesTheCallersCatch) {
    std::vector<std::string> destroyed;
    g_destroyed = &destroyed;
    auto* owner = new TComponent(nullptr);
    auto* probe = new Probe(owner, "Kept");
    auto* busy = new Busy(probe);
    std::string caught;
    try {
        delete busy;  // static type is the dynamic type
    } catch (const Exception& e) {
        caught += e.Message() + ";";
    }
    TComponent* asBase = busy;
    try {
        delete asBase;  // through the base
    } catch (const Exception& e) {
        caught += e.Message() + ";";
    }
    try {
        delete owner;  // refused by what it owns
    } catch (const Exception& e) {
        caught += e.Message() + ";";
    }
    EXPECT_EQ(caught, "busy;busy;busy;");
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(owner->FindComponent("Kept"), probe);
    EXPECT_EQ(probe->ComponentCount(), 1);
    busy->busy = false;
    delete owner;
    EXPECT_EQ(destroyed, (std::vector<std::string>{"Kept"}));
    g_destroyed = nullptr;
}

TEST(Component, NamesCompareIgnoringAsciiCaseOnly) {
    const struct {
        const char* a;
        const char* b;
        int order;  // sign of CompareText(a, b)
    } cases[] = {
        {"Key", "KEY", 0}, {"a", "B", -1}, {"B", "a", 1}, {"ab", "a", 1}, {"", "", 0},
        {"_", "a", -1},     // '_' (0x5F) sorts before 'a', though after 'A'
        {"\xC4", "\xE4", -1},  // beyond ASCII not folded: bytes as they are
    };
    for (const auto& c : cases) {
        const int got = CompareText(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(SameText(c.a, c.b), c.order == 0) << c.a << " vs " << c.b;
    }
}

}  // namespace
