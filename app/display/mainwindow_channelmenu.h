#pragma once
// The pop-up menu PMChannel of a scope channel (opened by the scope input on
// a trace): the trace's Y offset up, down or cleared, and the removal of a
// loaded scan's channel.
#include <QObject>
#include <QPoint>

class QMenu;
class TfMIRAVOLT;

class ChannelMenu : public QObject {
 public:
  explicit ChannelMenu(TfMIRAVOLT& w);

  // Each step opens the menu again at the same place.
  void YOffset1Click();
  void YOffset2Click();
  void ClearYOffset1Click();
  void Remove1Click();

  QMenu* PMChannel = nullptr;
  // The channel the menu was opened on (-1 none) and where it opened.
  int channelMenuIndex = -1;
  QPoint channelMenuPos;

 private:
  TfMIRAVOLT& w_;
};
