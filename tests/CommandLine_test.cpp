// The program's own options, read before the toolkit starts: what each
// prints, where, and the exit status; and that the toolkit's options pass
// through untouched, values included.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Identity.h"

namespace {

struct Case {
    std::vector<const char*> args;  // after the program's name
    int status;                     // -1: the window opens
    std::vector<const char*> out;   // each must be in what goes to stdout
    std::vector<const char*> err;   // each must be in what goes to stderr; none when empty
};

}  // namespace

TEST(CommandLine, VersionHelpAndUnknownOptionsExitAndTheToolkitsOptionsPassThrough) {
    const std::string version = ProgramVersion();
    const Case cases[] = {
        {{}, -1, {}, {}},
        {{"--version"}, 0, {version.c_str(), "MIT licence"}, {}},
        {{"-v"}, 0, {version.c_str()}, {}},
        {{"--help"}, 0, {"Usage: keytables [OPTION]...", "--version", "-platform NAME", "-reverse", "-style NAME"}, {}},
        {{"-h"}, 0, {"Usage: keytables"}, {}},
        // The first of the program's options decides, wherever it stands.
        {{"-platform", "offscreen", "--version", "--nosuch"}, 0, {version.c_str()}, {}},
        {{"--nosuch"}, 2, {}, {"keytables: unknown option '--nosuch'", "keytables --help"}},
        {{"-reverse", "-x"}, 2, {}, {"unknown option '-x'"}},
        {{"file.txt"}, 2, {}, {"unexpected argument 'file.txt'"}},
        {{"-"}, 2, {}, {"unexpected argument '-'"}},
        {{"-reverse=1"}, 2, {}, {"unknown option '-reverse=1'"}},
        {{"-platform"}, 2, {}, {"option '-platform' needs a value"}},
        {{"-style", "fusion", "-display"}, 2, {}, {"option '-display' needs a value"}},
        // The toolkit's, with one dash or two, values apart or after '=':
        // the window opens, and a value is never read as an option.
        {{"-platform", "offscreen", "-reverse", "--style", "fusion", "-style=windows", "-widgetcount"}, -1, {}, {}},
        {{"-qwindowtitle", "--version"}, -1, {}, {}},
        {{"-platform", "xcb", "-display", ":7", "-name", "kt", "-geometry", "400x211+0+0", "-sync"}, -1, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"keytables"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label;
        for (const char* a : c.args) label += std::string(" ") + a;
        SCOPED_TRACE("keytables" + label);
        std::ostringstream out, err;
        const std::optional<int> status = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
        EXPECT_EQ(status.value_or(-1), c.status);
        for (const char* want : c.out) EXPECT_NE(out.str().find(want), std::string::npos) << want << " in:\n" << out.str();
        if (c.out.empty()) {
            EXPECT_EQ(out.str(), "");
        }
        for (const char* want : c.err) EXPECT_NE(err.str().find(want), std::string::npos) << want << " in:\n" << err.str();
        if (c.err.empty()) {
            EXPECT_EQ(err.str(), "");
        }
    }
}
