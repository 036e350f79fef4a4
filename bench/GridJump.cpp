// GridJump: the time to jump to the last row of the program's grid over a
// working table of a million rows, the program's tables, on the
// offscreen platform: the navigator's way (Last on the dataset) and the
// keyboard's (Ctrl+End in the grid), each until the grid has repainted.
// Prints "jump_last_ns T" and "ctrl_end_ns T", medians of several jumps.
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "GridTesting.h"
#include "ProgramTables.h"
#include "ui/DBGrids.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Settle(QWidget& w) {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    w.repaint();
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    ProgramTables tables;
    std::vector<int> keys(static_cast<std::size_t>(rows));
    for (int k = 0; k < rows; ++k) keys[static_cast<std::size_t>(k)] = k;
    tables.FormCreate(keys);
    TClientDataSet* working = tables.ClientDataSet2;

    QWidget window;
    window.resize(400, 211);
    auto* grid = new TDBGrid(&tables.form);
    grid->SetName("DBGrid1");
    grid->SetParentWidget(&window);
    grid->SetBounds(8, 8, 241, 121);
    grid->SetDataSource(tables.DataSource1);
    grid->Loaded();
    window.show();
    Settle(window);

    QWidget* viewport = GridTesting::View(grid)->viewport();
    std::vector<double> last, ctrlEnd;
    for (int i = 0; i < 7; ++i) {
        working->First();
        Settle(window);
        auto t0 = std::chrono::steady_clock::now();
        working->Last();
        QApplication::processEvents();
        viewport->repaint();
        auto t1 = std::chrono::steady_clock::now();
        if (working->RecNo() != rows) return 5;
        last.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());

        working->First();
        Settle(window);
        GridTesting::View(grid)->setFocus();
        t0 = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(GridTesting::View(grid), &press);
        QApplication::processEvents();
        viewport->repaint();
        t1 = std::chrono::steady_clock::now();
        if (working->RecNo() != rows) return 6;
        ctrlEnd.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    std::printf("jump_last_ns %.0f\nctrl_end_ns %.0f\n", Median(last), Median(ctrlEnd));
    std::fflush(stdout);
    // The window goes before the components that fill it.
    grid->SetParentWidget(nullptr);
    return 0;
}
