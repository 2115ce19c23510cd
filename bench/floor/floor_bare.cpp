// The lowest start-up Qt Widgets allows: one empty top-level window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Floor bare");
  window.setFixedSize(432, 518);
  window.show();
  return application.exec();
}
