// WindowProbe: starts the program and the minimal Qt window many times with
// FirstPaintProbe preloaded, and the grid-jump executable once, and prints
// the medians. Paths come from the build (KT_PROGRAM and friends); without
// the window built there is nothing to start.
#include "WindowProbe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace bench {
#if defined(KT_PROGRAM)
namespace {

long long NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs `path` with the extra environment entries; returns its stdout, and
// in `startNs` the clock just before it was started. Empty on failure.
std::string Run(const std::string& path, const std::vector<std::string>& extraEnv, const std::vector<std::string>& args,
                long long& startNs) {
    std::vector<std::string> envStore(extraEnv);
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const bool overridden = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) {
            return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        });
        if (!overridden) envStore.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& s : envStore) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStore) argv.push_back(s.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    startNs = NowNs();
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (rc == 0) {
        char buf[256];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text.clear();
    }
    close(out[0]);
    return text;
}

// The value after `key` in the text, or -1.
double Value(const std::string& text, const char* key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return -1;
    return std::atof(text.c_str() + at + std::strlen(key));
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds from start to first paint of `runs` starts, appended to
// `ms`; false when a start failed.
bool StartUpMs(const std::string& program, int runs, std::vector<double>& ms) {
    for (int i = 0; i < runs + 2; ++i) {
        long long start = 0;
        const std::string out =
            Run(program, {"QT_QPA_PLATFORM=offscreen", std::string("LD_PRELOAD=") + KT_PAINT_PROBE}, {}, start);
        const double painted = Value(out, "first_paint_ns");
        if (painted < 0) return false;
        if (i >= 2) ms.push_back((painted - static_cast<double>(start)) / 1e6);  // the first two warm the caches
    }
    return true;
}

}  // namespace

void PrintWindowProbes() {
    std::printf("\nWindow (offscreen platform)\n\n");
    std::printf("| measurement | program | floor | x floor |\n|---|---:|---:|---:|\n");
    // Interleaved rounds, so a slow moment of the machine hits both alike.
    std::vector<double> program, minimal;
    bool ok = true;
    for (int round = 0; round < 8 && ok; ++round)
        ok = StartUpMs(KT_PROGRAM, 5, program) && StartUpMs(KT_MINIMAL_WINDOW, 5, minimal);
    if (!ok) {
        std::printf("| start-up to first paint | failed | | |\n");
    } else {
        const double p = Median(program), f = Median(minimal);
        const double pmin = *std::min_element(program.begin(), program.end());
        const double fmin = *std::min_element(minimal.begin(), minimal.end());
        std::printf("| start-up to first paint, median of %zu (ms) | %.1f | %.1f | %.2f |\n", program.size(), p, f, p / f);
        std::printf("| start-up to first paint, fastest (ms) | %.1f | %.1f | %.2f |\n", pmin, fmin, pmin / fmin);
    }
    long long start = 0;
    const std::string jump = Run(KT_GRID_JUMP, {"QT_QPA_PLATFORM=offscreen"}, {"1000000"}, start);
    const double last = Value(jump, "jump_last_ns"), ctrlEnd = Value(jump, "ctrl_end_ns");
    if (last < 0 || ctrlEnd < 0) {
        std::printf("| jump to the last of 1e6 rows | failed | | |\n");
    } else {
        std::printf("| jump to the last of 1e6 rows, Last, median of 7 (ms) | %.3f | | |\n", last / 1e6);
        std::printf("| jump to the last of 1e6 rows, Ctrl+End, median of 7 (ms) | %.3f | | |\n", ctrlEnd / 1e6);
    }
}
#else
void PrintWindowProbes() {
    std::printf("\nWindow: not measured, the window is not built in this build (KT_BUILD_UI=OFF)\n");
}
#endif

}  // namespace bench
