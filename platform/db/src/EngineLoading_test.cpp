// Loading the engine at run time: a copy of a small program is run from a
// folder where the library is missing, is not a library, is cut short, is
// unsafe to load (writable by others, owned by another user, in a folder
// others may write to), or is the real one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "testing/RunProgram.h"

namespace fs = std::filesystem;

namespace {

const fs::path kProbe = PROBE_PATH;
const fs::path kEngine = ENGINE_PATH;

const char* const kFailedTwice = "raised: Error loading dsengine, active=0\nraised: Error loading dsengine, active=0\n";
const char* const kCreatedTwice = "created, active=1\ncreated, active=1\n";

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
        std::ifstream in(kEngine, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_LT(bytes, data.size());
        std::ofstream(library, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
    }
};

TEST(EngineLoading, MissingLibraryRaisesAndTheNextCreationTriesAgain) {
    Folder f;
    std::string reasons;
    EXPECT_EQ(f.Run(&reasons), kFailedTwice);
    EXPECT_NE(reasons.find("not found"), std::string::npos) << reasons;
}

TEST(EngineLoading, AFileThatIsNotTheEngineIsRefusedTheSameWay) {
    Folder f;
    std::ofstream(f.library) << "not a shared library";
    std::string reasons;
    EXPECT_EQ(f.Run(&reasons), kFailedTwice);
    EXPECT_NE(reasons.find(f.library.filename().string()), std::string::npos) << reasons;
}

TEST(EngineLoading, TheEngineBesideTheProgramIsUsed) {
    Folder f;
    fs::copy_file(kEngine, f.library);
    std::string reasons;
    EXPECT_EQ(f.Run(&reasons), kCreatedTwice);
    EXPECT_EQ(reasons, "");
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
        EXPECT_EQ(f.Run(), kFailedTwice);
    }
}

#ifndef _WIN32
// What another user could have planted or swapped is never loaded; the
// reason says which rule refused it.
TEST(EngineLoading, ALibraryOthersCouldHaveWrittenIsRefused) {
    struct Case {
        const char* what;
        fs::perms library, folder;  // permissions of the library and of its folder
        bool loads;
        const char* reason;
    };
    const fs::perms rx = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
    const Case cases[] = {
        {"as built", rx, rx, true, ""},
        {"library writable by others", rx | fs::perms::others_write, rx, false, "writable by group or others"},
        {"library writable by its group", rx | fs::perms::group_write, rx, false, "writable by group or others"},
        {"folder writable by everyone", rx, fs::perms::all, false, "writable by group or others"},
        {"folder writable by everyone, sticky as /tmp", rx, fs::perms::all | fs::perms::sticky_bit, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        fs::copy_file(kEngine, f.library);
        fs::permissions(f.library, c.library);
        fs::permissions(f.path, c.folder);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons), c.loads ? kCreatedTwice : kFailedTwice);
        EXPECT_NE(reasons.find(c.reason), std::string::npos) << reasons;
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
    EXPECT_NE(reasons.find("not found"), std::string::npos) << reasons;

    fs::copy_file(kEngine, lib / kEngine.filename());
    EXPECT_EQ(f.Run(&reasons, bin / kProbe.filename(), fromElsewhere), kCreatedTwice);
    EXPECT_EQ(reasons, "");
}

TEST(EngineLoading, ALibraryOrFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    const uid_t nobody = 65534;
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder of another user" : "library of another user");
        Folder f;
        fs::copy_file(kEngine, f.library);
        ASSERT_EQ(::chown((folder ? f.path : f.library).c_str(), nobody, static_cast<gid_t>(-1)), 0);
        std::string reasons;
        EXPECT_EQ(f.Run(&reasons), kFailedTwice);
        EXPECT_NE(reasons.find("owned by uid 65534"), std::string::npos) << reasons;
    }
}
#endif

}  // namespace
