// The yardstick for bench/startup.sh: the least a Qt 6 Widgets program
// does to show a window, one label in it.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label("f=500 Hz");
  label.setWindowTitle("one label");
  label.show();
  return QApplication::exec();
}
