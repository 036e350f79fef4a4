// The program's name and version, its command-line options and its About box.
#include "Identity.h"

#include <QFile>
#include <QString>
#include <array>
#include <ostream>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#endif

namespace {

// Identifies the program and decides from its arguments whether a window opens at all.
// ReadCommandLine checks each argument against its own options and a fixed table of the toolkit's,
// and the same table supplies the option list in the usage text. Help, version and error output
// first goes through AttachToParentConsole, which does something only on Windows. ProgramAbout
// builds its text from the same version constant and reads the long licence texts from Qt
// resources.
constexpr const char* kName = "keytables";
// KT_VERSION must be defined as a string constant when this file is compiled; --version and the
// About box both show it.
constexpr const char* kVersion = KT_VERSION;

// The toolkit's options that still work with this program (QGuiApplication's
// and QApplication's, and the X11 ones of the xcb platform), and whether
// each takes a value in the next argument.
struct ToolkitOption {
    // Without dashes: ReadCommandLine strips one or two before it looks the name up.
    std::string_view name;
    const char* value;  // the value's name in the usage; null for a flag
    const char* help;
};
// Both the parser and the usage read this table, so an entry added here is accepted and listed at
// once. The value column matters to parsing: with a name there, the argument after the option is
// skipped unchecked; with null, it is parsed as an option itself.
constexpr std::array kToolkitOptions{
    ToolkitOption{"platform", "NAME[:OPTIONS]", "the window system: xcb, wayland, offscreen, windows"},
    ToolkitOption{"platformpluginpath", "PATH", "where to look for window system plugins"},
    ToolkitOption{"platformtheme", "NAME", "the desktop theme to follow"},
    ToolkitOption{"plugin", "NAME", "an input plugin to load"},
    ToolkitOption{"display", "DISPLAY", "the X display to use (xcb)"},
    ToolkitOption{"style", "NAME", "the widget style: Fusion, Windows"},
    ToolkitOption{"stylesheet", "FILE", "a Qt style sheet for the window"},
    ToolkitOption{"qwindowgeometry", "GEOMETRY", "the window's size and place, as WIDTHxHEIGHT+X+Y"},
    ToolkitOption{"geometry", "GEOMETRY", "the same (xcb)"},
    ToolkitOption{"qwindowtitle", "TITLE", "the window's title"},
    ToolkitOption{"title", "TITLE", "the same (xcb)"},
    ToolkitOption{"qwindowicon", "FILE", "the window's icon"},
    ToolkitOption{"icon", "FILE", "the same (xcb)"},
    ToolkitOption{"name", "NAME", "the application's X resource name (xcb)"},
    ToolkitOption{"session", "ID", "restore the session ID"},
    ToolkitOption{"reverse", nullptr, "lay the window out right to left"},
    ToolkitOption{"widgetcount", nullptr, "report the number of widgets left at exit"},
    ToolkitOption{"nograb", nullptr, "never grab the mouse or keyboard"},
    ToolkitOption{"dograb", nullptr, "grab them even under a debugger"},
    ToolkitOption{"sync", nullptr, "X calls synchronous, for debugging (xcb)"},
};

// Exact and case-sensitive. The pointer is into the constant table, so it stays valid and is never
// to be freed.
const ToolkitOption* FindToolkitOption(std::string_view name) {
    for (const ToolkitOption& o : kToolkitOptions)
        if (o.name == name) return &o;
    return nullptr;
}

void PrintUsage(std::ostream& out) {
    out << "Usage: " << kName << " [OPTION]...\n"
        << "One window over a table of integer keys: edit a cached copy in a grid, then\n"
        << "apply the changes through a rule that accepts some and refuses others, or\n"
        << "cancel them. Nothing is saved; F1 in the window shows the About box.\n"
        << "\n"
        << "  -h, --help                 show this help and exit\n"
        << "  -v, --version              show the name and version and exit\n"
        << "\n"
        << "The toolkit's (Qt's) own options, also with two dashes:\n";
    for (const ToolkitOption& o : kToolkitOptions) {
        std::string left = "  -" + std::string(o.name);
        if (o.value) left += std::string(" ") + o.value;
        out << left;
        // Pads to column 29, where the help texts start: "  -platform NAME[:OPTIONS]" is 26
        // characters and gets 3 spaces. An entry of 29 or more gets none, and its help goes on a
        // line of its own, indented to the same column.
        for (std::size_t i = left.size(); i < 29; ++i) out << ' ';
        if (left.size() >= 29) out << "\n" << std::string(29, ' ');
        out << o.help << "\n";
    }
    out << "\nExit status: 0 when the window is closed or after --help or --version,\n"
        << "2 after an unknown option.\n";
}

#ifdef _WIN32
// A window program has no console: printed from a command prompt, the text
// goes to the prompt's console, unless it already has somewhere to go (a
// file, a pipe).
void AttachToParentConsole() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
    // Fails when the parent has no console, as when started from the desktop; the streams then
    // stay as they were.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE* ignored = nullptr;
    (void)freopen_s(&ignored, "CONOUT$", "w", stdout);
    (void)freopen_s(&ignored, "CONOUT$", "w", stderr);
}
#else
void AttachToParentConsole() {}
#endif

// A file that cannot be opened gives an empty string, not an error.
std::string Resource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace

std::string ProgramVersion() { return std::string(kName) + " " + kVersion; }

// Arguments are taken left to right and the first decisive one ends the reading: "-bogus --help"
// returns 2, while "-reverse --help" prints the usage and returns 0.
std::optional<int> ReadCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    for (int i = 1; i < argc; ++i) {
        // A null entry reads as an empty argument, which is refused below as unexpected.
        std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h" || arg == "-?") {
            AttachToParentConsole();
            PrintUsage(out);
            out.flush();
            return 0;
        }
        if (arg == "--version" || arg == "-v") {
            AttachToParentConsole();
            out << ProgramVersion() << "\nCopyright (c) 2026 The Key tables developers. MIT licence: no warranty.\n";
            out.flush();
            return 0;
        }
        std::string_view name = arg;
        // "--style" and "-style" both become "style". A bare word or a single "-" leaves the name
        // empty, while "--" alone becomes "-", an unknown option.
        if (name.size() > 2 && name.substr(0, 2) == "--") name.remove_prefix(2);
        else if (name.size() > 1 && name[0] == '-') name.remove_prefix(1);
        else name = {};
        bool hasInlineValue = false;
        // Cuts "style=Fusion" to "style" for the lookup; the value is then part of this argument,
        // so the next one is not consumed.
        if (const auto eq = name.find('='); eq != std::string_view::npos) {
            name = name.substr(0, eq);
            hasInlineValue = true;
        }
        const ToolkitOption* option = name.empty() ? nullptr : FindToolkitOption(name);
        // A flag given a value, such as "-reverse=1", is refused like an unknown option.
        if (!option || (hasInlineValue && !option->value)) {
            AttachToParentConsole();
            err << kName << ": " << (name.empty() ? "unexpected argument '" : "unknown option '") << arg << "'\n"
                << "Try '" << kName << " --help' for the options.\n";
            err.flush();
            return 2;
        }
        if (option->value && !hasInlineValue) {
            if (i + 1 >= argc) {
                AttachToParentConsole();
                err << kName << ": option '" << arg << "' needs a value (" << option->value << ")\n"
                    << "Try '" << kName << " --help' for the options.\n";
                err.flush();
                return 2;
            }
            // Skipping it also keeps it from being read as an option: in "-title --help", "--help"
            // is the title and no usage is printed.
            ++i;  // the toolkit reads the value
        }
    }
    return std::nullopt;
}

TAboutInfo ProgramAbout() {
    TAboutInfo about;
    about.Title = "About Key tables";
    // qVersion() gives the version of the Qt library in use at run time, which can differ from the
    // one compiled against.
    about.Text = "Key tables " + std::string(kVersion) +
                 "\n\nOne window over a table of integer keys: edit a cached copy, then apply or cancel the "
                 "changes.\n\nCopyright (c) 2026 The Key tables developers.\nUnder the MIT licence.\n\nBuilt on Qt " +
                 std::string(qVersion()) +
                 ", used under the GNU LGPL version 3. The licence and the notices of what the program ships "
                 "are in the details.";
    about.Details = Resource(QStringLiteral(":/about/LICENSE")) + "\n\n" +
                    Resource(QStringLiteral(":/about/THIRD-PARTY-NOTICES"));
    return about;
}
