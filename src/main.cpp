// The program's entry: the application object, the main window from its
// stored layout, and the message loop until that window is closed. The
// command line is the toolkit's (-platform, -style, -reverse, ...); the
// program has no options of its own.
#include "Unit1.h"
#include "ui/Forms.h"

int main(int argc, char** argv) {
    Application->Initialize(argc, argv);
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
