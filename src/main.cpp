// The program's entry: its own few options (--version, --help), read before
// anything starts, then the application object, the main window from its
// stored layout, and the message loop until that window is closed. The
// rest of the command line is the toolkit's (-platform, -style, -reverse, ...).
#include <iostream>

#include "Identity.h"
#include "Unit1.h"
#include "ui/Forms.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = ReadCommandLine(argc, argv, std::cout, std::cerr)) return *status;
    Application->Initialize(argc, argv);
    Application->About = ProgramAbout();
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
