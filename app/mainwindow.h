#pragma once
#include <QMainWindow>

// The main window. Its methods live in the folder of the subsystem they
// belong to (mainwindow_*.cpp).
class TfMIRAVOLT : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfMIRAVOLT(QWidget* parent = nullptr);
  ~TfMIRAVOLT() override;

  void traceLog(const std::string& text, const std::string& detail, int level);
  void logLine(const std::string& text) { traceLog(text, "", 0); }
};

extern TfMIRAVOLT* FMIRAVOLT;
