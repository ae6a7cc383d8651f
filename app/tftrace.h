#pragma once
#include <QPlainTextEdit>
#include <QWidget>

// The trace window: the memo that shows the log while the window is open
// (and errors and normal events even while it is hidden).
class TFTrace : public QWidget {
  Q_OBJECT
 public:
  explicit TFTrace(QWidget* parent = nullptr);
  QPlainTextEdit* Memo1;
};

extern TFTrace* FTrace;
