// The class registry: classes found by name as the layout loader asks for
// them, properties through their parents, and references and events that
// refuse what does not fit.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "rtl/Classes.h"
#include "rtl/Exception.h"

namespace {

struct TTestBase : TComponent {
    using TComponent::TComponent;
    int size = 0;
};

struct TThing : TTestBase {
    using TTestBase::TTestBase;
    TThing* other = nullptr;
    std::function<void(int)> OnPoke;
    void SetOther(TThing* t) { other = t; }
};

struct TOther : TComponent {
    using TComponent::TComponent;
};

// The registrations a layer's registration function would make.
void RegisterTestClasses() {
    TPropertyMap base{
        {"Size", IntegerOf<TTestBase>(0, 9, [](TTestBase& t, int v) { t.size = v; })},
    };
    RegisterBaseClass<TTestBase>("TTestBase", std::move(base));
    TPropertyMap thing{
        {"Other", ReferenceOf("a thing", &TThing::SetOther)},
        {"OnPoke", EventOf(&TThing::OnPoke)},
    };
    RegisterClass<TThing, TTestBase>("TTestThing", std::move(thing));
}

struct Classes : ::testing::Test {
    static void SetUpTestSuite() { RegisterTestClasses(); }
};

TEST_F(Classes, FindsClassesAndTheirParentsPropertiesByNameInAnyCase) {
    const TClassInfo* c = FindComponentClass("ttestTHING");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name, "TTestThing");
    EXPECT_EQ(c->Parent, "TTestBase") << "the name its parent type is registered under";
    EXPECT_EQ(FindComponentClass("TTestThin"), nullptr);
    const TPropertyInfo* size = c->FindProperty("SIZE");
    ASSERT_NE(size, nullptr) << "the parent's property";
    EXPECT_EQ(size->Type, TPropertyType::ptInteger);
    EXPECT_EQ(size->Max, 9);
    EXPECT_EQ(c->FindProperty("Colour"), nullptr);
    EXPECT_EQ(FindComponentClass("TTestBase")->FindProperty("Other"), nullptr) << "a child's property is its own";

    TComponent owner(nullptr);
    TComponent* made = c->Create(&owner);
    auto* thing = dynamic_cast<TThing*>(made);
    ASSERT_NE(thing, nullptr);
    TPropertyValue v;
    v.Integer = 4;
    EXPECT_TRUE(size->Set(*thing, v));
    EXPECT_EQ(thing->size, 4);
}

TEST_F(Classes, AReferenceOrHandlerOfTheWrongKindIsRefusedAndChangesNothing) {
    TThing a(nullptr), b(nullptr);
    TComponent plain(nullptr);
    const TClassInfo* c = FindComponentClass("TTestThing");
    TPropertyValue v;
    v.Component = &plain;
    EXPECT_FALSE(c->FindProperty("Other")->Set(a, v));
    EXPECT_EQ(a.other, nullptr);
    v.Component = &b;
    EXPECT_TRUE(c->FindProperty("Other")->Set(a, v));
    EXPECT_EQ(a.other, &b);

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

// A class whose parent type is not registered is refused at its
// registration, naming it, and is not found.
TEST_F(Classes, AParentNotYetRegisteredIsRefusedAtRegistration) {
    struct TOrphan : TOther {
        using TOther::TOther;
    };
    std::string message;
    try {
        RegisterClass<TOrphan, TOther>("TTestOrphan", {});
    } catch (const Exception& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "Class TTestOrphan is registered before its parent class");
    EXPECT_EQ(FindComponentClass("TTestOrphan"), nullptr);
}

}  // namespace
