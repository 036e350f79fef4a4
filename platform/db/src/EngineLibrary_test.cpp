// The engine loader's trust check on the facts it gathers: the
// private-group rule on what the user and group databases give (only a
// group that is the owner's alone lets its write access pass as the
// owner's), and access control lists as their attribute holds them.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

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

using db_engine::library::Acl;
using db_engine::library::AclEntry;
using db_engine::library::AclWritableWhy;
using db_engine::library::ParseAcl;

namespace {

// The attribute's bytes for `entries`: version 2, then each entry's tag,
// permissions and id, little-endian.
std::string AclBytes(const std::vector<AclEntry>& entries, unsigned version = 2) {
    std::string out;
    const auto put = [&](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(version, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return out;
}

constexpr unsigned kNoId = 0xffffffff;
const AclEntry kOwnerRwx{AclEntry::kOwner, 7, kNoId}, kOthersRx{AclEntry::kOthers, 5, kNoId};

}  // namespace

// What reading the attribute gave: no list where the file system keeps none
// or the file has none; a refusal with its reason where it cannot be read
// or is of a form this reader does not know.
TEST(EngineLibrary, AnAccessControlListIsReadFromItsAttribute) {
    for (int none : {ENOTSUP, ENODATA}) {
        const Acl acl = ParseAcl(none, {});
        EXPECT_FALSE(acl.present) << none;
        EXPECT_EQ(acl.unreadable, "") << none;
    }
    EXPECT_EQ(ParseAcl(EIO, {}).unreadable, "its access control list cannot be read (Input/output error)");
    const char* const kUnknownForm = "its access control list is of a form this program does not know";
    const std::string whole = AclBytes({kOwnerRwx, {AclEntry::kUser, 6, 65534}, {AclEntry::kMask, 7, kNoId}});
    EXPECT_EQ(ParseAcl(0, AclBytes({kOwnerRwx}, 1)).unreadable, kUnknownForm);
    EXPECT_EQ(ParseAcl(0, whole.substr(0, whole.size() - 1)).unreadable, kUnknownForm);
    EXPECT_EQ(ParseAcl(0, "").unreadable, kUnknownForm);
    EXPECT_EQ(ParseAcl(0, AclBytes({kOwnerRwx, {0x40, 7, 0}})).unreadable,
              "its access control list has an entry of a kind this program does not know");

    const Acl acl = ParseAcl(0, whole);
    EXPECT_TRUE(acl.present);
    EXPECT_EQ(acl.unreadable, "");
    ASSERT_EQ(acl.entries.size(), 3u);
    EXPECT_EQ(acl.entries[1].tag, unsigned{AclEntry::kUser});
    EXPECT_EQ(acl.entries[1].perm, 6u);
    EXPECT_EQ(acl.entries[1].id, 65534u);
    EXPECT_EQ(acl.entries[2].id, kNoId);
}

// Who else may write, with the mask applied as the system applies it: to
// named users, the owning group and named groups, never to the owner or
// others. The owner is ann (1000), whose private group is 1000.
TEST(EngineLibrary, AnAccessControlListLetsOnlyTheOwnerWrite) {
    const auto notPrivate = [](unsigned gid) { return gid == 1000 ? std::string() : std::string("which other users share"); };
    const auto mask = [](unsigned perm) { return AclEntry{AclEntry::kMask, perm, kNoId}; };
    const auto user = [](unsigned id, unsigned perm) { return AclEntry{AclEntry::kUser, perm, id}; };
    const auto group = [](unsigned id, unsigned perm) { return AclEntry{AclEntry::kGroup, perm, id}; };
    const auto owning = [](unsigned perm) { return AclEntry{AclEntry::kOwningGroup, perm, kNoId}; };
    struct Case {
        const char* what;
        std::vector<AclEntry> entries;
        unsigned owningGroup;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a named user with write", {kOwnerRwx, user(65534, 6), owning(5), mask(7), kOthersRx}, 1000,
         "writable by user 65534 through an access control list"},
        {"the mask takes that write away", {kOwnerRwx, user(65534, 6), owning(5), mask(5), kOthersRx}, 1000, ""},
        {"a named user who may only read", {kOwnerRwx, user(65534, 4), owning(5), mask(7), kOthersRx}, 1000, ""},
        {"the owner named", {kOwnerRwx, user(1000, 7), owning(5), mask(7), kOthersRx}, 1000, ""},
        {"root named", {kOwnerRwx, AclEntry{AclEntry::kUser, 7, 0}, owning(5), mask(7), kOthersRx}, 1000, ""},
        {"the second named user writes", {kOwnerRwx, user(1001, 4), user(1002, 2), owning(5), mask(7), kOthersRx}, 1000,
         "writable by user 1002 through an access control list"},
        {"no mask: nothing is masked", {kOwnerRwx, user(65534, 2), owning(5), kOthersRx}, 1000,
         "writable by user 65534 through an access control list"},
        {"a named group with write", {kOwnerRwx, owning(5), group(100, 7), mask(7), kOthersRx}, 1000,
         "writable by group 100 through an access control list"},
        {"a named group, the mask takes its write away", {kOwnerRwx, owning(5), group(100, 7), mask(5), kOthersRx}, 1000, ""},
        {"the owner's private group named", {kOwnerRwx, owning(5), group(1000, 7), mask(7), kOthersRx}, 1000, ""},
        {"the owning group, private, with write", {kOwnerRwx, owning(7), mask(7), kOthersRx}, 1000, ""},
        {"the owning group, shared, with write", {kOwnerRwx, owning(7), mask(7), kOthersRx}, 100,
         "writable by the group users, which other users share"},
        {"the owning group, shared, its write masked", {kOwnerRwx, owning(7), mask(5), kOthersRx}, 100, ""},
        // The mode's group bits show the mask's write here; the owning group has none.
        {"the owning group, shared, reading only under a wide mask", {kOwnerRwx, user(1000, 7), owning(5), mask(7), kOthersRx},
         100, ""},
        {"others with write, never masked", {kOwnerRwx, owning(5), mask(4), AclEntry{AclEntry::kOthers, 7, kNoId}}, 1000,
         "writable by others"},
    };
    for (const Case& c : cases) {
        Acl acl;
        acl.present = true;
        acl.entries = c.entries;
        EXPECT_EQ(AclWritableWhy(acl, 1000, c.owningGroup, c.owningGroup == 1000 ? "ann" : "users", notPrivate), c.why)
            << c.what;
    }
}
