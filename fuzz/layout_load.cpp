// Fuzz target: the loader of a window's stored layout, on the program's own
// window class TForm1 (its published component fields and handlers), with
// Qt on its offscreen platform.
//
// Every input must either load, filling every published field, or raise an
// Exception with a message that shows every character it quotes and leave
// the window with no components and its fields empty. A layout that loads then runs its OnCreate as the program
// would; what that raises goes to the application object, as in the program.
#include <QApplication>
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Unit1.h"
#include "rtl/Exception.h"
#include "ui/Layout.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

int Published(const TForm1& f) {
    const void* fields[] = {f.DataSource1,  f.ClientDataSet1,   f.ClientDataSet1Key, f.DBGrid1, f.DBNavigator1,
                            f.Edit1,        f.Button1,          f.DataSetProvider1, f.ClientDataSet2,
                            f.ClientDataSet3, f.DataSource2,    f.DBGrid2,           f.Button2};
    int set = 0;
    for (const void* p : fields) set += p != nullptr;
    return set;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    static QApplication app(qtArgc, qtArgv);
    // No modal error box: what OnCreate raises is only counted.
    Application->OnException = [](TObject*, const Exception& e) { Require(!e.Message().empty()); };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto form = std::make_unique<TForm1>(nullptr);
    try {
        LoadLayout(*form, QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    } catch (const Exception& e) {
        // Either the document as a whole or the entry it names.
        const std::string m = e.Message();
        Require(m.rfind("Error reading ", 0) == 0 || m.rfind("The layout ", 0) == 0);
        Require(VisibleText(m) == m);  // no character of the layout's text hides in it
        Require(form->ComponentCount() == 0);
        Require(Published(*form) == 0);
        Require(!form->OnCreate);
        return 0;
    }
    Require(Published(*form) == 13);
    form->DoCreate();
    return 0;
}
