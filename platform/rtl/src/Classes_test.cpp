// The class registry: classes found by name as the layout loader asks for
// them, properties through their parents, and references and events that
// refuse what does not fit.
#include <gtest/gtest.h>

#include "rtl/Classes.h"

namespace {

// Minimal component for the registrations below: the setters write into its fields, so the tests
// can read back what each one stored.
struct TThing : TComponent {
    using TComponent::TComponent;
    int size = 0;
    TThing* other = nullptr;
    std::function<void(int)> OnPoke;
    void SetOther(TThing* t) { other = t; }
};

// With no maker, this entry only lends its properties to child classes. Its setter casts to TThing
// unchecked, so it may only run on a TThing.
const TRegisteredClass kBase{{"TTestBase", "", nullptr, nullptr, {
    {"Size", IntegerOf<TThing>(0, 9, [](TThing& t, int v) { t.size = v; })},
}}};

// The parent is named as text and looked up on each search, so the two registrations could run in
// either order.
const TRegisteredClass kThing{{"TTestThing", "TTestBase", MakerOf<TThing>(), nullptr, {
    {"Other", ReferenceOf("a thing", &TThing::SetOther)},
    {"OnPoke", EventOf(&TThing::OnPoke)},
}}};

TEST(Classes, FindsClassesAndTheirParentsPropertiesByNameInAnyCase) {
    const TClassInfo* c = FindComponentClass("ttestTHING");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name, "TTestThing");
    // One letter short: a lookup needs the whole name, not a prefix.
    EXPECT_EQ(FindComponentClass("TTestThin"), nullptr);
    const TPropertyInfo* size = c->FindProperty("SIZE");
    ASSERT_NE(size, nullptr) << "the parent's property";
    EXPECT_EQ(size->Type, TPropertyType::ptInteger);
    EXPECT_EQ(size->Max, 9);
    EXPECT_EQ(c->FindProperty("Colour"), nullptr);
    EXPECT_EQ(FindComponentClass("TTestBase")->FindProperty("Other"), nullptr) << "a child's property is its own";

    TComponent owner(nullptr);
    // The new thing belongs to `owner`, which destroys it at the end of the test, so it must not
    // be deleted here.
    TComponent* made = c->Create(&owner);
    auto* thing = dynamic_cast<TThing*>(made);
    ASSERT_NE(thing, nullptr);
    TPropertyValue v;
    v.Integer = 4;
    EXPECT_TRUE(size->Set(*thing, v));
    EXPECT_EQ(thing->size, 4);
}

TEST(Classes, AReferenceOrHandlerOfTheWrongKindIsRefusedAndChangesNothing) {
    TThing a(nullptr), b(nullptr);
    TComponent plain(nullptr);
    const TClassInfo* c = FindComponentClass("TTestThing");
    TPropertyValue v;
    v.Component = &plain;
    // `plain` is a TComponent but no TThing, so the dynamic_cast gives null and the setter returns
    // false before SetOther is called.
    EXPECT_FALSE(c->FindProperty("Other")->Set(a, v));
    EXPECT_EQ(a.other, nullptr);
    v.Component = &b;
    EXPECT_TRUE(c->FindProperty("Other")->Set(a, v));
    EXPECT_EQ(a.other, &b);

    // std::any_cast matches the stored type exactly and converts nothing, so a
    // std::function<void()> is refused where void(int) is expected.
    const std::any wrong = std::function<void()>([] {});
    int poked = 0;
    const std::any right = std::function<void(int)>([&](int n) { poked = n; });
    TPropertyValue h;
    h.Handler = &wrong;
    EXPECT_FALSE(c->FindProperty("OnPoke")->Set(a, h));
    EXPECT_FALSE(a.OnPoke);
    h.Handler = &right;
    EXPECT_TRUE(c->FindProperty("OnPoke")->Set(a, h));
    a.OnPoke(3);
    EXPECT_EQ(poked, 3);
}

}  // namespace
