// The start-up floor: the least a Qt Widgets program with the window's
// controls does before its window is painted. Same size and places as the
// program's window: two table views (three rows of keys, and an empty one
// titled "Key"), an edit box and two buttons.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Form1");
    window.resize(400, 211);
    QStandardItemModel keys(3, 1), log(0, 1);
    keys.setHorizontalHeaderLabels({"Key"});
    log.setHorizontalHeaderLabels({"Key"});
    for (int r = 0; r < 3; ++r) keys.setItem(r, 0, new QStandardItem(QString::number(r)));
    auto* grid1 = new QTableView(&window);  // owned by the window
    grid1->setModel(&keys);
    grid1->setGeometry(8, 8, 241, 121);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(264, 8, 121, 21);
    auto* apply = new QPushButton("Apply", &window);
    apply->setGeometry(264, 32, 57, 25);
    auto* grid2 = new QTableView(&window);
    grid2->setModel(&log);
    grid2->setGeometry(264, 64, 121, 97);
    auto* cancel = new QPushButton("Cancel", &window);
    cancel->setGeometry(328, 32, 57, 25);
    window.show();
    const int rc = QApplication::exec();
    // The views go before the models they show.
    delete grid1;
    delete grid2;
    return rc;
}
