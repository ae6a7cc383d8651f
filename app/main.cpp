#include <QApplication>

#include "app/mainwindow.h"
#include "platform/uipost_ui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("miravolt");
  installQtUiPoster();
  TfMIRAVOLT w;
  FMIRAVOLT = &w;
  w.show();
  const int rc = QApplication::exec();
  FMIRAVOLT = nullptr;
  return rc;
}
