// The start-up floor: the least a Qt Widgets program with one table view
// does before its window is painted. Same size as the program's window,
// three rows of keys.
#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardItemModel model(3, 1);
    model.setHorizontalHeaderLabels({"Key"});
    for (int r = 0; r < 3; ++r) model.setItem(r, 0, new QStandardItem(QString::number(r)));
    QTableView view;
    view.setModel(&model);
    view.setWindowTitle("Form1");
    view.resize(400, 211);
    view.show();
    return QApplication::exec();
}
