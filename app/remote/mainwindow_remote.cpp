// The instrument builds the remote control; the window reads the server's
// access from its configuration, starts it, drives it from two timers (socket
// work every 10 ms, the idle watchdog every second) and ends the server
// before the devices go. Commands and pushes never pass through the window.
#include "app/remote/mainwindow_remote.h"

#include <QObject>
#include <QTimer>
#include <sstream>

#include "settings/cfg.h"
#include "app/instrument.h"
#include "app/mainwindow.h"
#include "remote/remotecontrol.h"

namespace {

constexpr const char* kRemoteObjectName = "remoteControl";

// "a, b c;d" → {a, b, c, d}
std::vector<std::string> addressList(std::string text) {
  for (char& c : text)
    if (c == ',' || c == ';') c = ' ';
  std::istringstream in(text);
  std::vector<std::string> list;
  for (std::string a; in >> a;) list.push_back(a);
  return list;
}

class RemoteWindowPart : public QObject {
 public:
  explicit RemoteWindowPart(TfMIRAVOLT& w)
      : QObject(&w), remote(w.instrument->remote) {
    setObjectName(kRemoteObjectName);
    // Loopback unless the settings name another address; the allow-list
    // (blank- or comma-separated addresses) empty lets every peer in.
    if (w.mainCfg) {
      remote.access.bindAddress = w.mainCfg->readString("settings", "CMDSrvAddress", "127.0.0.1");
      remote.access.allowList = addressList(w.mainCfg->readString("settings", "CMDSrvAllow", ""));
    }
    auto* socketTimer = new QTimer(this);
    socketTimer->setInterval(10);
    connect(socketTimer, &QTimer::timeout, this, [this] { remote.poll(); });
    socketTimer->start();
    auto* idleTimer = new QTimer(this);
    idleTimer->setInterval(1000);
    connect(idleTimer, &QTimer::timeout, this, [this] { remote.idleTick(); });
    idleTimer->start();
    remote.startFromSettings();
  }

  ~RemoteWindowPart() override { remote.deleteCmdSrv(); }

  RemoteControl& remote;
};

}  // namespace

void createRemoteControl(TfMIRAVOLT& w) {
  if (!w.instrument || w.findChild<QObject*>(kRemoteObjectName, Qt::FindDirectChildrenOnly)) return;
  new RemoteWindowPart(w);
}

void destroyRemoteControl(TfMIRAVOLT& w) { delete w.findChild<QObject*>(kRemoteObjectName, Qt::FindDirectChildrenOnly); }

RemoteControl* remoteControlOf(TfMIRAVOLT& w) {
  auto* part = static_cast<RemoteWindowPart*>(w.findChild<QObject*>(kRemoteObjectName, Qt::FindDirectChildrenOnly));
  return part ? &part->remote : nullptr;
}
