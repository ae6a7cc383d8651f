#pragma once
#include <QWidget>
#include <functional>

class QLabel;

// Message window: created once at start, then only shown and hidden. It
// tells the user to wait while a long step runs.
class TFPopMsg : public QWidget {
  Q_OBJECT
 public:
  explicit TFPopMsg(QWidget* parent = nullptr);
  // Shown with text, painted before the step goes on.
  void showMessage(const QString& text);
  QLabel* LMsg = nullptr;
};

// The wait message while the object lives (nothing without the window).
class PopMsgScope {
 public:
  explicit PopMsgScope(const QString& text);
  ~PopMsgScope();
  PopMsgScope(const PopMsgScope&) = delete;
  PopMsgScope& operator=(const PopMsgScope&) = delete;
};

// Runs work on a thread of its own while the wait note shows `note`: the
// window's event loop keeps running meanwhile (windows paint, timers fire),
// while the user's input waits until the work is done. For steps that wait
// on ports or the network; work must not touch any window.
void runWithWaitNote(const QString& note, const std::function<void()>& work);

extern TFPopMsg* FPopMsg;
