// For tests that run another program of the build: its standard output,
// standard error and exit status, on Linux and on Windows (where the
// command goes through cmd.exe, and text-mode line ends are turned back
// into '\n').
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

struct ProgramRun {
    int status = -1;     // exit status as the system reports it; -1 when it did not start
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs `exe` with no arguments; its standard error goes through `errFile`.
// `shellPrefix` is put before the command as it is (for example
// "cd /somewhere && NAME=value ").
inline ProgramRun RunProgram(const std::filesystem::path& exe, const std::filesystem::path& errFile,
                             const std::string& shellPrefix = "") {
    std::string command = shellPrefix + "\"" + exe.string() + "\" 2>\"" + errFile.string() + "\"";
#ifdef _WIN32
    command = "\"" + command + "\"";  // cmd /c drops one outer pair of quotes
    FILE* p = _popen(command.c_str(), "r");
#else
    FILE* p = popen(command.c_str(), "r");
#endif
    ProgramRun run;
    if (!p) return run;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) run.out.append(buf, n);
#ifdef _WIN32
    run.status = _pclose(p);
#else
    run.status = pclose(p);
#endif
    std::ifstream in(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    for (std::string* s : {&run.out, &run.err})
        for (auto i = s->find('\r'); i != std::string::npos; i = s->find('\r', i)) s->erase(i, 1);
    return run;
}

}  // namespace testing_support
