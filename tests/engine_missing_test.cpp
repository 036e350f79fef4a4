// The built program's window started from a folder without libdsengine.so:
// "Error loading dsengine" is shown with the reason as its detail (the load
// error the data layer keeps, as its testing peer reads it), the
// window opens all the same with
// every table closed, and Apply reports an error instead of crashing. The
// same probe run beside the engine shows the normal start, so the contrast
// is the library alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "testing/RunProgram.h"

namespace fs = std::filesystem;

namespace {

// Runs a program and returns its standard output and exit status.
std::string RunProgram(const fs::path& exe, int& status) {
    const auto run = testing_support::RunProgram(exe, exe.parent_path() / (exe.stem().string() + ".stderr.txt"));
    status = run.status;
    return run.out;
}

}  // namespace

TEST(EngineMissing, WindowOpensWithTablesClosedAndApplyReportsAnError) {
    const fs::path probe = PROBE_PATH;
    const fs::path dir = fs::temp_directory_path() / ("keytables-no-engine-" + std::to_string(std::hash<std::string>{}(probe.string()) % 100000));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path copy = dir / probe.filename();
    fs::copy_file(probe, copy);
    ASSERT_FALSE(fs::exists(dir / ENGINE_NAME));

    int status = 0;
    const std::string out = RunProgram(copy, status);
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << out;
    // The box's detail says which file is missing; the rest is the same everywhere.
    const std::string detailStart = "detail: ", detailEnd = "\nstarted:";
    const std::size_t from = out.find(detailStart), to = out.find(detailEnd);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << out;
    const std::string detail = out.substr(from + detailStart.size(), to - from - detailStart.size());
    EXPECT_NE(detail.find(std::string(ENGINE_NAME) + ": No such file or directory"), std::string::npos) << detail;
    EXPECT_EQ(out.substr(0, from) + out.substr(to + 1),
              "shown: Error loading dsengine\n"
              "started: window open, tables 000, working rows 0\n"
              "shown: Cannot perform this operation on a closed dataset\n"
              "after Apply: window open, tables 000, working rows 0\n"
              "load error kept: the detail shown\n");
}

TEST(EngineMissing, BesideTheEngineTheSameProbeStartsNormally) {
    ASSERT_TRUE(fs::exists(fs::path(PROBE_PATH).parent_path() / ENGINE_NAME));
    int status = 0;
    const std::string out = RunProgram(PROBE_PATH, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "started: window open, tables 111, working rows 3\n"
              "after Apply: window open, tables 111, working rows 3\n"
              "load error kept: none\n");
}
