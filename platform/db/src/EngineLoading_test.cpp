// Loading the engine at run time: a copy of a small program is run from a
// folder where the library is missing, is not a library, or is present.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() / ("engine-loading-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
        fs::copy_file(PROBE_PATH, path / "probe");
    }
    ~Folder() { fs::remove_all(path); }

    std::string Run() const {
        std::string out;
        FILE* p = ::popen((path / "probe").c_str(), "r");
        if (!p) return "cannot start";
        std::array<char, 256> buf{};
        while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
        const int status = ::pclose(p);
        return status == 0 ? out : out + "exit status " + std::to_string(status);
    }
};

TEST(EngineLoading, MissingLibraryRaisesAndTheNextCreationTriesAgain) {
    Folder f;
    EXPECT_EQ(f.Run(), "raised: Error loading dsengine, active=0\nraised: Error loading dsengine, active=0\n");
}

TEST(EngineLoading, AFileThatIsNotTheEngineIsRefusedTheSameWay) {
    Folder f;
    std::ofstream(f.path / "libdsengine.so") << "not a shared library";
    EXPECT_EQ(f.Run(), "raised: Error loading dsengine, active=0\nraised: Error loading dsengine, active=0\n");
}

TEST(EngineLoading, TheEngineBesideTheProgramIsUsed) {
    Folder f;
    fs::copy_file(ENGINE_PATH, f.path / "libdsengine.so");
    EXPECT_EQ(f.Run(), "created, active=1\ncreated, active=1\n");
}

}  // namespace
