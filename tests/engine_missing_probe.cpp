// The program's window as the entry makes it, on the offscreen platform,
// reporting on stdout instead of showing error boxes: what it showed at
// start-up, whether the window is open, which tables are open, and what a
// click on "Apply" showed, and whether the load error the data layer kept is
// the detail that was shown. engine_missing_test runs a copy of it from a
// folder without the engine library.
#include <QApplication>
#include <QPushButton>
#include <iostream>
#include <string>

#include "ClientDataSetTesting.h"
#include "Unit1.h"

namespace {
std::string shownDetail;  // the last error box's detail

void Report(const char* when) {
    std::cout << when << ": window " << (Form1->Window()->isVisible() ? "open" : "closed") << ", tables "
              << Form1->ClientDataSet1->Active() << Form1->ClientDataSet2->Active() << Form1->ClientDataSet3->Active()
              << ", working rows " << (Form1->ClientDataSet2->Active() ? Form1->ClientDataSet2->RecordCount() : 0)
              << std::endl;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Its own toolkit instance, as in the tests: the probe never runs the
    // message loop, which is where the program's entry ends the toolkit.
    QApplication app(argc, argv);
    Application->Initialize();
    Application->OnException = [](TObject*, const Exception& e) {
        std::cout << "shown: " << e.Message() << std::endl;
        if (!e.Detail().empty()) std::cout << "detail: " << e.Detail() << std::endl;
        if (!e.Detail().empty()) shownDetail = e.Detail();
    };
    Application->CreateForm(Form1);
    if (!Form1) return 2;
    Form1->Show();
    Report("started");
    Form1->Button1->PushButton()->click();
    Report("after Apply");
    const std::string& kept = ClientDataSetTesting::EngineLoadError();
    std::cout << "load error kept: "
              << (kept.empty()          ? "none"
                  : kept == shownDetail ? "the detail shown"
                                        : kept)
              << std::endl;
    delete Form1;
    Form1 = nullptr;
    return 0;
}
