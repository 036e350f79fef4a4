// Loading the engine at run time: a copy of a small program is run from a
// folder where the library is missing, is not a library, is cut short or
// damaged, is unsafe to load (writable by others, by mode bits or through an
// access control list, owned by another user, in a folder others may write
// to, reached through another user's link), is not a regular file, serves a
// table with holes, or is the real one. Every
// refusal keeps the same message, and its reason (which file, and why) is
// the exception's detail and is written to stderr once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <elf.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "testing/RunProgram.h"

namespace fs = std::filesystem;

namespace {

const fs::path kProbe = PROBE_PATH;
const fs::path kEngine = ENGINE_PATH;
const fs::path kNullEntriesEngine = NULL_ENTRIES_ENGINE_PATH;
const fs::path kNoEntryLibrary = NO_ENTRY_LIBRARY_PATH;

const char* const kFailedTwice = "raised: Error loading dsengine, active=0\nraised: Error loading dsengine, active=0\n";
const char* const kCreatedTwice = "created, active=1\ncreated, active=1\n";

// A test that cannot run here is skipped and says why, unless the run says
// that every test must run (CI, as root): then it fails.
bool MustRun() {
    const char* v = std::getenv("KT_TESTS_MUST_RUN");
    return v && *v && std::strcmp(v, "0") != 0;
}
#define RUN_ONLY_IF(condition, why)                                                         \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            if (MustRun()) FAIL() << "cannot run: " << (why) << " (KT_TESTS_MUST_RUN is set)"; \
            GTEST_SKIP() << (why);                                                          \
        }                                                                                   \
    } while (false)

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Folder {
    fs::path path;
    fs::path library;  // where the program looks for the engine
    Folder() {
        path = fs::temp_directory_path() /
               ("engine-loading-" + std::to_string(std::hash<std::string>{}(kProbe.string()) % 100000) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(kProbe, path / kProbe.filename());
        library = path / kEngine.filename();
    }
    ~Folder() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }

    // Standard output of the probe; its standard error (the reasons) in `reasons`.
    std::string Run(std::string* reasons = nullptr, const fs::path& probe = {}, const std::string& prefix = "") const {
        const testing_support::ProgramRun run =
            testing_support::RunProgram(probe.empty() ? path / kProbe.filename() : probe, path / "stderr.txt", prefix);
        if (reasons) *reasons = run.err;
        return run.status == 0 ? run.out : run.out + "exit status " + std::to_string(run.status) + "\n" + run.err;
    }

    void CopyEngineCutTo(std::uintmax_t bytes) const {
        const std::string data = ReadAll(kEngine);
        ASSERT_LT(bytes, data.size());
        std::ofstream(library, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
    }
};

// What a refusal writes to stderr: the loader's one line with the reason,
// and after each of the probe's two tries the exception's detail. The
// reason names the library file and says `why`, in words.
::testing::AssertionResult SaysOnceWhy(const std::string& err, const fs::path& library, const std::string& why) {
    std::istringstream lines(err);
    std::vector<std::string> told, details;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Error loading dsengine: ", 0) == 0) told.push_back(line.substr(24));
        else if (line.rfind("detail: ", 0) == 0) details.push_back(line.substr(8));
    }
    if (told.size() != 1) return ::testing::AssertionFailure() << "the reason is told " << told.size() << " times:\n" << err;
    if (details.size() != 2 || details[0] != told[0] || details[1] != told[0])
        return ::testing::AssertionFailure() << "the exception's detail is not the reason told:\n" << err;
    const std::string& reason = told[0];
    if (reason.find(library.filename().string()) == std::string::npos)
        return ::testing::AssertionFailure() << "the reason does not name " << library.filename() << ": " << reason;
    if (reason.find(why) == std::string::npos)
        return ::testing::AssertionFailure() << "the reason does not say \"" << why << "\": " << reason;
    // The system's texts with their placeholders filled in, as a person reads them.
    for (const char* placeholder : {"%1", "%2", "%s", "%d"})
        if (reason.find(placeholder) != std::string::npos)
            return ::testing::AssertionFailure() << "the reason has a placeholder left in it: " << reason;
    return ::testing::AssertionSuccess();
}

// The reason the loader told, whole.
std::string ReasonTold(const std::string& err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Error loading dsengine: ", 0) == 0) return line.substr(24);
    return {};
}

TEST(EngineLoading, MissingLibraryRaisesAndTheNextCreationTriesAgain) {
    Folder f;
    std::string reasons;
    EXPECT_EQ(f.Run(&reasons), kFailedTwice);
    EXPECT_TRUE(SaysOnceWhy(reasons, f.library, "No such file or directory"));
#ifndef _WIN32
    EXPECT_NE(reasons.find(f.library.string() + ": No such file or directory"), std::string::npos) << reasons;
#endif
}

TEST(EngineLoading, AFileThatIsNotTheEngineIsRefusedTheSameWay) {
    Folder f;
    std::ofstream(f.library) << "not a shared library";
    std::string reasons;
    EXPECT_EQ(f.Run(&reasons), kFailedTwice);
#ifdef _WIN32
    EXPECT_TRUE(SaysOnceWhy(reasons, f.library, ""));
#else
    EXPECT_TRUE(SaysOnceWhy(reasons, f.library, "not a library (not an ELF file)"));
#endif
}

// A whole library that is not the engine: one that exports nothing (its
// symbol hash table is empty while its relocations name what it imports)
// is not taken for a damaged one. On Linux it is refused before it is
// loaded, so its start code never runs.
TEST(EngineLoading, ALibraryWithoutTheEntryPointIsRefusedAsNotTheEngine) {
    Folder f;
    fs::copy_file(kNoEntryLibrary, f.library);
    std::string reasons;
    EXPECT_EQ(f.Run(&reasons), kFailedTwice);
    EXPECT_TRUE(SaysOnceWhy(reasons, f.library,
                            f.library.filename().string() + ": not the engine (it has no entry point dse_get_api)"));
#ifndef _WIN32
    EXPECT_EQ(reasons.find("start code ran"), std::string::npos) << reasons;
#endif
}

TEST(EngineLoading, TheEngineBesideTheProgramIsUsed) {
    Folder f;
    fs::copy_file(kEngine, f.library);
    std::string reasons;
    EXPECT_EQ(f.Run(&reasons), kCreatedTwice);
    EXPECT_EQ(reasons, "");
}

// The function table's version and size: an engine of an older version, or
// one whose table is shorter than its version's, is refused; a later one,
// whose table goes on past ours, serves us.
TEST(EngineLoading, AnEngineIsUsedWhenItsTableHasEveryEntryWeCall) {
    struct Case {
        const char* what;
        const char* library;
        bool loads;
    };
    const Case cases[] = {
        {"older version", ENGINE_OLDER_PATH, false},
        {"our version, table cut short", ENGINE_SHORT_PATH, false},
        {"later version, longer table", ENGINE_LATER_PATH, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        fs::copy_file(c.library, f.library);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons), c.loads ? kCreatedTwice : kFailedTwice);
        EXPECT_EQ(reasons.find("serves another version") != std::string::npos, !c.loads) << reasons;
    }
}

// A half-copied install: the system loader must never see pages past the end.
TEST(EngineLoading, ALibraryCutShortIsRefusedAtEveryCut) {
    const std::uintmax_t size = fs::file_size(kEngine);
    for (std::uintmax_t cut : {std::uintmax_t{0}, std::uintmax_t{63}, std::uintmax_t{4096}, std::uintmax_t{27 * 1024},
                               std::uintmax_t{30 * 1024}, std::uintmax_t{68 * 1024}, size / 2,
#ifndef _WIN32
                               // Windows maps only the sections, and rightly loads a DLL whose
                               // unmapped symbol table at the end lost a byte.
                               size - 1
#endif
         }) {
        if (cut >= size) continue;
        SCOPED_TRACE("cut to " + std::to_string(cut) + " of " + std::to_string(size) + " bytes");
        Folder f;
        f.CopyEngineCutTo(cut);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons), kFailedTwice);
#ifdef _WIN32
        EXPECT_TRUE(SaysOnceWhy(reasons, f.library, ""));
#else
        EXPECT_TRUE(SaysOnceWhy(reasons, f.library, cut == 0 ? "an empty file" : "cut short: the file ends inside"));
#endif
    }
}

// An engine that answers with the right version and size but leaves an
// entry of its table null is never called.
TEST(EngineLoading, AnEngineWithANullEntryIsRefusedAsAnotherVersion) {
    for (const char* which : {"all", "0", "1", "12", "last"}) {
        SCOPED_TRACE(std::string("null entry ") + which);
        Folder f;
        fs::copy_file(kNullEntriesEngine, f.library);
#ifdef _WIN32
        _putenv_s("KT_NULL_ENTRY", which);
#else
        ::setenv("KT_NULL_ENTRY", which, 1);
#endif
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons), kFailedTwice);
        EXPECT_TRUE(SaysOnceWhy(reasons, f.library, "serves another version"));
    }
#ifdef _WIN32
    _putenv_s("KT_NULL_ENTRY", "");
#else
    ::unsetenv("KT_NULL_ENTRY");
#endif
}

#ifndef _WIN32
const fs::perms rx = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                     fs::perms::others_exec;
const fs::perms gw = fs::perms::group_write, ow = fs::perms::others_write;
const uid_t kNobody = 65534;

struct TrustCase {
    const char* what;
    fs::perms library, folder;  // permissions of the library and of its folder
    bool loads;
    const char* reason;         // what the refusal says
};

// Each case with the library and its folder in the group `group`.
void RunTrustCases(const std::vector<TrustCase>& cases, gid_t group) {
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        fs::copy_file(kEngine, f.library);
        ASSERT_EQ(::chown(f.library.c_str(), static_cast<uid_t>(-1), group), 0) << std::strerror(errno);
        ASSERT_EQ(::chown(f.path.c_str(), static_cast<uid_t>(-1), group), 0) << std::strerror(errno);
        fs::permissions(f.library, c.library);
        fs::permissions(f.path, c.folder);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons), c.loads ? kCreatedTwice : kFailedTwice);
        if (c.loads)
            EXPECT_EQ(reasons, "");
        else
            EXPECT_TRUE(SaysOnceWhy(reasons, f.library, c.reason));
    }
}

std::string UserName(uid_t uid) {
    const struct passwd* pw = ::getpwuid(uid);
    return pw ? pw->pw_name : "";
}

// The user's primary group when it is the user's own: named after the user,
// listing no one else. -1 otherwise.
gid_t PrivateGroupOfUser() {
    const struct passwd* pw = ::getpwuid(::geteuid());
    if (!pw) return static_cast<gid_t>(-1);
    const std::string name = pw->pw_name;
    const gid_t gid = pw->pw_gid;
    const struct group* gr = ::getgrgid(gid);
    if (!gr || name != gr->gr_name) return static_cast<gid_t>(-1);
    for (char** m = gr->gr_mem; *m; ++m)
        if (name != *m) return static_cast<gid_t>(-1);
    return gid;
}

// A group this process may give its files to that is not its private one:
// any group for root, a supplementary group for anyone else. -1 if none.
gid_t SharedGroup() {
    const gid_t own = PrivateGroupOfUser();
    if (::geteuid() == 0) {
        for (const char* name : {"users", "staff", "daemon"})
            if (const struct group* gr = ::getgrnam(name); gr && gr->gr_gid != own) return gr->gr_gid;
        return 100;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (gid_t g : groups)
        if (g != own && g != ::getegid()) return g;
    return static_cast<gid_t>(-1);
}

// What another user could have planted or swapped is never loaded, and
// the reason says which rule refused it.
TEST(EngineLoading, ALibraryOthersCouldWriteToIsRefused) {
    RunTrustCases(
        {
            {"as built", rx, rx, true, ""},
            {"library writable by others", rx | ow, rx, false, "libdsengine.so: writable by others"},
            {"folder writable by others alone", rx, rx | ow, false, "is writable by others"},
            {"folder writable by everyone", rx, fs::perms::all, false, "is writable by others"},
            {"folder writable by everyone, sticky as /tmp", rx, fs::perms::all | fs::perms::sticky_bit, true, ""},
        },
        ::getegid());
}

// Umask 002 gives every user's files to the user's own private group, which
// no one else is in: write access through it is the owner's alone.
TEST(EngineLoading, WritableByTheOwnersPrivateGroupLoads) {
    const gid_t own = PrivateGroupOfUser();
    RUN_ONLY_IF(own != static_cast<gid_t>(-1), "the user's primary group is not a private group of the user's own");
    RunTrustCases(
        {
            {"library and folder writable by the private group", rx | gw, rx | gw, true, ""},
            {"and the library by others too", rx | gw | ow, rx | gw, false, "libdsengine.so: writable by others"},
            {"and the folder by others too", rx | gw, rx | gw | ow, false, "is writable by others"},
        },
        own);
}

// A group that other users share is someone else's write access.
TEST(EngineLoading, WritableByASharedGroupIsRefused) {
    const gid_t shared = SharedGroup();
    RUN_ONLY_IF(shared != static_cast<gid_t>(-1), "needs root or a group besides the user's own to give files to");
    const struct group* gr = ::getgrgid(shared);
    const std::string byGroup = "writable by the group " + (gr ? std::string(gr->gr_name) : "gid " + std::to_string(shared));
    const std::string libraryWhy = "libdsengine.so: " + byGroup, folderWhy = "is " + byGroup;
    RunTrustCases(
        {
            {"library writable by a shared group", rx | gw, rx, false, libraryWhy.c_str()},
            {"folder writable by a shared group", rx, rx | gw, false, folderWhy.c_str()},
            {"folder writable by a shared group, sticky", rx, rx | gw | fs::perms::sticky_bit, true, ""},
            {"readable only by a shared group", rx, rx, true, ""},
        },
        shared);
}

// The program and its engine in bin/ below the test's folder, as built
// (mode 755); the library's path.
fs::path InBin(const Folder& f) {
    const fs::path bin = f.path / "bin";
    fs::create_directory(bin);
    fs::permissions(bin, rx);
    fs::copy_file(kProbe, bin / kProbe.filename());
    fs::copy_file(kEngine, bin / kEngine.filename());
    fs::permissions(bin / kEngine.filename(), rx);
    return bin / kEngine.filename();
}

// Whoever may write to a folder above the library's may put another folder
// in its place: every folder up to the root counts, sticky ones (as /tmp,
// where these tests run) excepted.
TEST(EngineLoading, AFolderAboveThatOthersCouldWriteToIsRefused) {
    struct Case {
        const char* what;
        fs::perms above;
        uid_t owner;
        std::string why;  // empty when it loads
    };
    std::vector<Case> cases = {
        {"writable by others", rx | ow, ::geteuid(), "is writable by others"},
        {"writable by everyone, sticky", fs::perms::all | fs::perms::sticky_bit, ::geteuid(), ""},
    };
    if (::geteuid() == 0)
        cases.push_back({"owned by another user", rx, kNobody,
                         "is owned by " + UserName(kNobody) + " (uid 65534), neither root nor the user running the program"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        const fs::path library = InBin(f);
        fs::permissions(f.path, c.above);
        ASSERT_EQ(::chown(f.path.c_str(), c.owner, static_cast<gid_t>(-1)), 0) << std::strerror(errno);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons, library.parent_path() / kProbe.filename()), c.why.empty() ? kCreatedTwice : kFailedTwice);
        if (c.why.empty())
            EXPECT_EQ(reasons, "");
        else
            EXPECT_EQ(ReasonTold(reasons), library.string() + ": the folder " + f.path.string() + " above it " + c.why);
    }
}

// An access control list, written as the system keeps it (the attribute
// "system.posix_acl_access": version 2, then tag, permissions and id of
// each entry, little-endian), so that no tool is needed. 0 or the errno.
struct AclEntry {
    unsigned tag, perm, id;
};
const unsigned kAclUser = 0x02, kAclGroup = 0x08, kAclMask = 0x10, kNoId = 0xffffffff;
int SetAcl(const fs::path& p, std::vector<AclEntry> named, unsigned mask) {
    // The owner, the owning group and others as the mode has them, in the
    // order the system keeps: owner, named users, owning group, named groups, mask, others.
    const auto mode = static_cast<unsigned>(fs::status(p).permissions());
    std::vector<AclEntry> all{{0x01, (mode >> 6) & 7, kNoId}};
    for (const AclEntry& e : named)
        if (e.tag == kAclUser) all.push_back(e);
    all.push_back({0x04, (mode >> 3) & 7, kNoId});
    for (const AclEntry& e : named)
        if (e.tag == kAclGroup) all.push_back(e);
    all.push_back({kAclMask, mask, kNoId});
    all.push_back({0x20, mode & 7, kNoId});
    std::string value;
    const auto put = [&](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i) value.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const AclEntry& e : all) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return ::setxattr(p.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// Whatever in an access control list lets another user or group write to the
// library, to its folder or to a folder above it, is refused, with who may
// write in the reason; what grants only reading, or a write the mask takes
// away, is not. The program and its engine are in bin/, below the folder
// of the test.
TEST(EngineLoading, WriteThroughAnAccessControlListIsRefused) {
    {
        Folder probe;
        RUN_ONLY_IF(SetAcl(probe.path, {{kAclUser, 5, kNobody}}, 5) == 0,
                    "the temporary folder's file system keeps no access control lists");
    }
    enum Where { kLibrary, kFolder, kAbove };
    const gid_t own = PrivateGroupOfUser();
    struct Case {
        const char* what;
        Where where;
        std::vector<AclEntry> named;
        unsigned mask;
        std::string why;  // after the library's name and ": "; empty when it loads
    };
    const std::string byNobody = "is writable by user 65534 through an access control list";
    std::vector<Case> cases = {
        {"a named user may write the library", kLibrary, {{kAclUser, 6, kNobody}}, 7,
         "writable by user 65534 through an access control list"},
        {"a named user may write its folder", kFolder, {{kAclUser, 7, kNobody}}, 7, "its folder {bin} " + byNobody},
        {"a named user may write a folder above it", kAbove, {{kAclUser, 7, kNobody}}, 7,
         "the folder {above} above it " + byNobody},
        {"a named group may write the library", kLibrary, {{kAclGroup, 6, 65534}}, 7,
         "writable by group 65534 through an access control list"},
        {"a named group may write its folder", kFolder, {{kAclGroup, 7, 65534}}, 7,
         "its folder {bin} is writable by group 65534 through an access control list"},
        {"the mask takes a named user's write away", kLibrary, {{kAclUser, 6, kNobody}}, 5, ""},
        {"the mask takes a named group's write away from the folder", kFolder, {{kAclGroup, 7, 65534}}, 5, ""},
        {"named ones may only read", kLibrary, {{kAclUser, 4, kNobody}, {kAclGroup, 5, 65534}}, 7, ""},
        {"named ones may only read and search the folder above", kAbove, {{kAclUser, 5, kNobody}, {kAclGroup, 5, 65534}}, 7,
         ""},
        {"the owner and root named with write", kFolder, {{kAclUser, 7, ::geteuid()}, {kAclUser, 7, 0}}, 7, ""},
    };
    if (own != static_cast<gid_t>(-1))
        cases.push_back({"the owner's private group named with write", kLibrary, {{kAclGroup, 6, own}}, 7, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        const fs::path bin = f.path / "bin", library = InBin(f);
        ASSERT_EQ(SetAcl(c.where == kLibrary ? library : c.where == kFolder ? bin : f.path, c.named, c.mask), 0);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons, bin / kProbe.filename()), c.why.empty() ? kCreatedTwice : kFailedTwice);
        if (c.why.empty()) {
            EXPECT_EQ(reasons, "");
            continue;
        }
        std::string why = c.why;
        for (const auto& [name, folder] : {std::pair{std::string("{bin}"), bin}, std::pair{std::string("{above}"), f.path}})
            if (const auto at = why.find(name); at != std::string::npos) why.replace(at, name.size(), folder.string());
        EXPECT_TRUE(SaysOnceWhy(reasons, library, why));
        EXPECT_EQ(ReasonTold(reasons), library.string() + ": " + why);
    }
}

// Where the file system keeps no access control lists (ramfs), the mode
// bits alone decide.
TEST(EngineLoading, WithoutAccessControlListsTheModeBitsDecide) {
    RUN_ONLY_IF(::geteuid() == 0, "needs root to mount a file system without access control lists");
    struct Case {
        const char* what;
        fs::perms library;
        bool loads;
    };
    for (const Case& c : {Case{"as built", rx, true}, Case{"library writable by others", rx | ow, false}}) {
        SCOPED_TRACE(c.what);
        Folder f;
        const fs::path mounted = f.path / "ramfs", library = mounted / kEngine.filename();
        fs::create_directory(mounted);
        const bool isMounted = ::mount("kt-engine-loading", mounted.c_str(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
        const std::string mountError = std::strerror(errno);
        RUN_ONLY_IF(isMounted, "cannot mount a ramfs: " + mountError);
        struct Unmount {
            fs::path at;
            ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
        } unmount{mounted};
        fs::copy_file(kProbe, mounted / kProbe.filename());
        fs::copy_file(kEngine, library);
        fs::permissions(library, c.library);
        // That file system indeed keeps none.
        ASSERT_EQ(SetAcl(library, {{kAclUser, 6, kNobody}}, 7), ENOTSUP);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons, mounted / kProbe.filename()), c.loads ? kCreatedTwice : kFailedTwice);
        if (c.loads)
            EXPECT_EQ(reasons, "");
        else
            EXPECT_EQ(ReasonTold(reasons), library.string() + ": writable by others");
    }
}

// Installed, the program keeps its engine in a private library folder; what
// the current folder or LD_LIBRARY_PATH offer is never loaded instead.
TEST(EngineLoading, TheProgramsPrivateLibraryFolderIsUsedAndNothingElse) {
    Folder f;
    const fs::path bin = f.path / "bin", lib = (bin / KT_ENGINE_PRIVATE_DIR).lexically_normal();
    fs::create_directories(bin);
    fs::create_directories(lib);
    fs::copy_file(kProbe, bin / kProbe.filename());
    const fs::path elsewhere = f.path / "elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(kEngine, elsewhere / kEngine.filename());
    const std::string fromElsewhere = "cd '" + elsewhere.string() + "' && LD_LIBRARY_PATH='" + elsewhere.string() + "' ";

    std::string reasons;
    EXPECT_EQ(f.Run(&reasons, bin / kProbe.filename(), fromElsewhere), kFailedTwice);
    EXPECT_TRUE(SaysOnceWhy(reasons, bin / kEngine.filename(), "No such file or directory (nor is it in " + lib.string() + ")"));

    fs::copy_file(kEngine, lib / kEngine.filename());
    EXPECT_EQ(f.Run(&reasons, bin / kProbe.filename(), fromElsewhere), kCreatedTwice);
    EXPECT_EQ(reasons, "");
}

// Whatever is named libdsengine.so and is not a regular file is refused at
// once: a FIFO is never opened (that would wait for a writer for good).
TEST(EngineLoading, WhatIsNotARegularFileIsRefusedAtOnce) {
    struct Case {
        const char* what;
        std::function<void(const Folder&)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const Folder& f) { ASSERT_EQ(::mkfifo(f.library.c_str(), 0755), 0); }},
        {"a link to a FIFO",
         [](const Folder& f) {
             ASSERT_EQ(::mkfifo((f.path / "fifo").c_str(), 0755), 0);
             fs::create_symlink("fifo", f.library);
         }},
        {"a folder", [](const Folder& f) { fs::create_directory(f.library); }},
        {"a link to a device", [](const Folder& f) { fs::create_symlink("/dev/zero", f.library); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        c.make(f);
        std::string reasons;
        // Bounded, so that a loader that waits fails this test instead of hanging the run.
        EXPECT_EQ(f.Run(&reasons, {}, "timeout 20 "), kFailedTwice);
        EXPECT_TRUE(SaysOnceWhy(reasons, f.library, "libdsengine.so: not a regular file"));
    }
}

// ELF editing for the damaged-library cases: the engine's image with one
// field of its dynamic section or program headers changed.
class EngineImage {
public:
    EngineImage() : data_(ReadAll(kEngine)) {
        std::memcpy(&eh_, data_.data(), sizeof eh_);
        for (int i = 0; i < eh_.e_phnum; ++i) {
            Elf64_Phdr p;
            std::memcpy(&p, data_.data() + eh_.e_phoff + i * sizeof p, sizeof p);
            phdrs_.push_back(p);
        }
    }
    std::size_t PhdrOffset(std::uint32_t type) const {
        for (std::size_t i = 0; i < phdrs_.size(); ++i)
            if (phdrs_[i].p_type == type) return eh_.e_phoff + i * sizeof(Elf64_Phdr);
        return 0;
    }
    std::size_t FileOffset(std::uint64_t vaddr) const {
        for (const Elf64_Phdr& p : phdrs_)
            if (p.p_type == PT_LOAD && vaddr >= p.p_vaddr && vaddr < p.p_vaddr + p.p_filesz)
                return p.p_offset + (vaddr - p.p_vaddr);
        return 0;
    }
    // Offsets of the dynamic entries with `tag`.
    std::vector<std::size_t> Entries(std::int64_t tag) const {
        std::vector<std::size_t> out;
        Elf64_Phdr dyn;
        std::memcpy(&dyn, data_.data() + PhdrOffset(PT_DYNAMIC), sizeof dyn);
        for (std::size_t at = dyn.p_offset; at + sizeof(Elf64_Dyn) <= dyn.p_offset + dyn.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, data_.data() + at, sizeof d);
            if (d.d_tag == tag) out.push_back(at);
            if (d.d_tag == DT_NULL && tag != DT_NULL) break;
        }
        return out;
    }
    std::uint64_t Value(std::int64_t tag) const {
        const auto at = Entries(tag);
        Elf64_Dyn d{};
        if (!at.empty()) std::memcpy(&d, data_.data() + at[0], sizeof d);
        return d.d_un.d_val;
    }
    template <class T>
    void Put(std::size_t at, T value) {
        std::memcpy(data_.data() + at, &value, sizeof value);
    }
    // The value of every entry with `tag`.
    void SetValue(std::int64_t tag, std::uint64_t value) {
        for (std::size_t at : Entries(tag)) Put(at + offsetof(Elf64_Dyn, d_un), value);
    }
    void WriteTo(const fs::path& p) const { std::ofstream(p, std::ios::binary) << data_; }

private:
    std::string data_;
    Elf64_Ehdr eh_;
    std::vector<Elf64_Phdr> phdrs_;
};

// Segments intact but the dynamic section lies: the system loader would
// follow its pointers and sizes without checking, so the loader does first.
TEST(EngineLoading, ALibraryWhoseDynamicSectionLiesIsRefused) {
    if (sizeof(void*) != 8) GTEST_SKIP() << "the cases edit a 64-bit image";
    const std::uint64_t far = 0x7ff000000000;
    struct Case {
        const char* what;
        std::function<void(EngineImage&)> damage;
    };
    const Case cases[] = {
        {"string table outside", [&](EngineImage& e) { e.SetValue(DT_STRTAB, far); }},
        {"string table size huge", [&](EngineImage& e) { e.SetValue(DT_STRSZ, far); }},
        {"symbol table outside", [&](EngineImage& e) { e.SetValue(DT_SYMTAB, far); }},
        {"hash table outside",
         [&](EngineImage& e) {
             e.SetValue(DT_GNU_HASH, far);
             e.SetValue(DT_HASH, far);
         }},
        {"init-array size huge", [&](EngineImage& e) { e.SetValue(DT_INIT_ARRAYSZ, 0x10000000); }},
        {"init array outside", [&](EngineImage& e) { e.SetValue(DT_INIT_ARRAY, far); }},
        {"needed-library name offset huge", [&](EngineImage& e) { e.Put(e.Entries(DT_NEEDED).at(0) + 8, far); }},
        {"relocations outside", [&](EngineImage& e) { e.SetValue(DT_RELA, far); }},
        {"a relocation writing outside",
         [&](EngineImage& e) { e.Put(e.FileOffset(e.Value(DT_RELA)) + offsetof(Elf64_Rela, r_offset), far); }},
        {"PLT relocations size huge", [&](EngineImage& e) { e.SetValue(DT_PLTRELSZ, far); }},
        {"version needs outside", [&](EngineImage& e) { e.SetValue(DT_VERNEED, far); }},
        {"dynamic segment's address outside",
         [&](EngineImage& e) { e.Put(e.PhdrOffset(PT_DYNAMIC) + offsetof(Elf64_Phdr, p_vaddr), far); }},
        {"dynamic section without its end",
         [&](EngineImage& e) {
             for (std::size_t at : e.Entries(DT_NULL)) e.Put(at, std::int64_t{DT_DEBUG});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        EngineImage image;
        c.damage(image);
        image.WriteTo(f.library);
        fs::permissions(f.library, rx);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons), kFailedTwice);
        EXPECT_TRUE(SaysOnceWhy(reasons, f.library, "damaged: "));
    }
}

TEST(EngineLoading, ALibraryFolderOrLinkOfAnotherUserIsRefused) {
    RUN_ONLY_IF(::geteuid() == 0, "needs root to give files to another user");
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder of another user" : "library of another user");
        Folder f;
        fs::copy_file(kEngine, f.library);
        ASSERT_EQ(::chown((folder ? f.path : f.library).c_str(), kNobody, static_cast<gid_t>(-1)), 0);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons), kFailedTwice);
        EXPECT_TRUE(SaysOnceWhy(reasons, f.library, "owned by " + UserName(kNobody) + " (uid 65534), neither root nor"));
    }
    // The program in a sticky folder everyone may write to, its engine
    // missing: another user's link there (or on the way) leads to a
    // library that passes every other check.
    struct LinkCase {
        const char* what;
        bool firstByOther, secondByOther;  // a link in the program's folder, to a link beside the library
        bool loads;
    };
    for (const LinkCase& c : {LinkCase{"links of root", false, false, true},
                              LinkCase{"a link of another user beside the program", true, false, false},
                              LinkCase{"a link of another user on the way", false, true, false}}) {
        SCOPED_TRACE(c.what);
        Folder f;
        const fs::path real = f.path / "real";
        fs::create_directory(real);
        fs::copy_file(kEngine, real / kEngine.filename());
        fs::create_symlink(kEngine.filename(), real / "hop");
        fs::create_symlink(real / "hop", f.library);
        ASSERT_EQ(::lchown(f.library.c_str(), c.firstByOther ? kNobody : 0, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::lchown((real / "hop").c_str(), c.secondByOther ? kNobody : 0, static_cast<gid_t>(-1)), 0);
        fs::permissions(f.path, fs::perms::all | fs::perms::sticky_bit);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons), c.loads ? kCreatedTwice : kFailedTwice);
        if (!c.loads) {
            const fs::path link = c.firstByOther ? f.library : real / "hop";
            EXPECT_TRUE(SaysOnceWhy(reasons, f.library,
                                    "the link " + link.string() + " is owned by " + UserName(kNobody) + " (uid 65534)"));
        }
    }
}
#endif

}  // namespace
