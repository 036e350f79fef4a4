// Who the program is: its name and version, what it says to --version and
// --help, and what its About box shows. The command line is read before
// the toolkit starts, so these options need no display.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "ui/Forms.h"

// "keytables 0.1": the program's name and version.
std::string ProgramVersion();

// Reads the program's own options from the command line, leaving the
// toolkit's (-platform NAME, -reverse, ...) to it. Returns the exit status
// when no window is to open: 0 after --version or --help, printed on `out`;
// 2 after an option neither the program nor the toolkit knows, or a
// toolkit option without its value, said on `err`. Returns nullopt when the
// window is to open. Starts nothing and reads nothing but argv.
std::optional<int> ReadCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The About box: name, version, licence, the toolkit's version and licence,
// and in its details the licence and the third-party notices in full.
TAboutInfo ProgramAbout();
