#include "app/mainwindow.h"

#include "app/levellog.h"

TfMIRAVOLT* FMIRAVOLT = nullptr;

TfMIRAVOLT::TfMIRAVOLT(QWidget* parent) : QMainWindow(parent) {
  setObjectName("FMIRAVOLT");
  setWindowTitle(QStringLiteral("miravolt - v.%1").arg(QStringLiteral(MV_VERSION)));
  resize(1032, 682);
}

TfMIRAVOLT::~TfMIRAVOLT() = default;

void TfMIRAVOLT::traceLog(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}
