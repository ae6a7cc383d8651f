#pragma once
#include <QPlainTextEdit>
#include <QWidget>
#include <string>

class QAction;
class QMenuBar;
class QSplitter;

// The trace window: Memo1 shows the log as it is written; below a splitter
// MemoFile shows the log file once it is opened from the "File" menu.
class TFTrace : public QWidget {
  Q_OBJECT
 public:
  explicit TFTrace(QWidget* parent = nullptr);
  QPlainTextEdit* Memo1;
  QPlainTextEdit* MemoFile;
  QMenuBar* MainMenu1;
  QAction* OpenLogFile1;
  QAction* Refresh1;
  QAction* CloseLogFile1;
  QAction* Exit1;

  // "Open Log File": the log file into MemoFile, shown, caption "Trace + "
  // and its path. A file that cannot be read leaves MemoFile as it was
  // (false).
  bool OpenLogFile1Click();
  // "Refresh": the file read again, only while MemoFile shows.
  bool Refresh1Click();
  // "Close Log File": MemoFile emptied (it stays visible), caption "Trace".
  void CloseLogFile1Click();

  // Where the log file is (the main log's path when empty).
  std::string logFilePath;

 private:
  bool loadLogFile();
};

extern TFTrace* FTrace;
