// The program's entry: the application object, the main window from its
// stored layout, and the message loop until that window is closed.
#include "Unit1.h"
#include "ui/Forms.h"

int main() {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
