// The private-group rule of the engine loader's trust check, on the facts
// the user and group databases give: only a group that is the owner's alone
// lets its write access pass as the owner's.
#include <gtest/gtest.h>

#include "EngineLibrary.h"

using db_engine::library::GroupFacts;
using db_engine::library::NotPrivateWhy;

TEST(EngineLibrary, OnlyTheOwnersOwnGroupIsPrivate) {
    const char* const kPrivate = "";
    const char* const kNotPrivate = "which is not its owner's private group";
    const char* const kShared = "which other users share";
    struct Case {
        const char* what;
        GroupFacts facts;
        const char* why;
    };
    const Case cases[] = {
        {"the owner's group, named after the owner, no members", {true, "ann", 1000, true, "ann", 1000, {}, false}, kPrivate},
        {"listing the owner alone", {true, "ann", 1000, true, "ann", 1000, {"ann"}, false}, kPrivate},
        {"listing another member", {true, "ann", 1000, true, "ann", 1000, {"ann", "bob"}, false}, kShared},
        {"another user's primary group too", {true, "ann", 1000, true, "ann", 1000, {}, true}, kShared},
        {"named otherwise", {true, "ann", 1000, true, "staff", 1000, {}, false}, kNotPrivate},
        {"named after the owner, not the owner's primary", {true, "ann", 100, true, "ann", 1000, {}, false}, kNotPrivate},
        {"a shared group the owner is in", {true, "ann", 1000, true, "users", 100, {"ann", "bob"}, false}, kNotPrivate},
        {"an owner unknown to the user database", {false, "", 0, true, "ann", 1000, {}, false}, kNotPrivate},
        {"a group unknown to the group database", {true, "ann", 1000, false, "", 1000, {}, false}, kNotPrivate},
    };
    for (const Case& c : cases) EXPECT_EQ(NotPrivateWhy(c.facts), c.why) << c.what;
}
