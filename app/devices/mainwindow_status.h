#pragma once
// The status strip StatusDisplay under the window's panels: the devices'
// text, then the status hints in turn (devices/deviceadapt.h's StatusStrip,
// the window's statusStrip, decides), red while a hint warns; its View item
// "Status Display" shows or hides it (SDON). A mouse move over it holds the
// text for five seconds.
#include <QObject>
#include <string>

#include "base/events.h"

class QAction;
class QLabel;
class TfMIRAVOLT;

class StatusLine : public QObject {
 public:
  // Builds the strip at the bottom of the window and its item in the View menu.
  explicit StatusLine(TfMIRAVOLT& w);

  void updateStatusDisplay(bool force);
  void evalStatusHint();
  // Whether status hint n holds now (the running modes, the processor, the
  // radio, the VNA's RF switch, the noise figure).
  bool statusHintHolds(int n);
  void StatusDisplay1Click();
  void StatusDisplayMouseMove();
  // A note for the user (why a value ran otherwise than typed), in red,
  // kept for five seconds before the strip goes on.
  void showNote(const std::string& text);

  QLabel* StatusDisplay = nullptr;
  QAction* StatusDisplay1 = nullptr;

 private:
  TfMIRAVOLT& w_;
  Subscription spanLimited_;
};
