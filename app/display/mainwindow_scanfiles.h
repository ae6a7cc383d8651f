#pragma once
// Scan files in the window: the memory traces of the tracking analyser and
// their buttons (BCopy with its menu PopupMenu2, SBPasteClear), saving them
// as scan files, and laying saved scans over the main scope with their own
// axes and title while no tracking mode runs. The scans laid over the scope
// are the window's loadedScans.
#include <QObject>
#include <cstdint>
#include <string>

#include "base/events.h"
#include "display/scanfile.h"

class QAction;
class QMenu;
class TfMIRAVOLT;
struct HousekeepingSecond;

class ScanFiles : public QObject {
 public:
  // Adds "Open TSA scan" and "Save TSA scan" to the File menu and builds PopupMenu2.
  explicit ScanFiles(TfMIRAVOLT& w);

  void Open1Click();
  void Opensavedscan1Click();
  void SaveTSAscan1Click();
  void BCopyClick();
  void Savememtofile1Click();
  void PopupMenu2Popup();

  // The memory traces (modes->tx.scan) and their buttons.
  void updateCopyScanButton();
  void copyScanToMemory(bool openSave);
  void SBPasteClearClick();
  void refreshScanMemoryTraces();
  void showMemoryTraces();

  void saveScanFile(const std::string& fileName);
  void saveScanDialog();
  void openScanDialog();
  // False (after a box or a log line) when the file is unreadable, does not
  // fit the running sweep or the reference, or the scope is full.
  bool loadScanFile(const std::string& fileName);
  // The index of the loaded scan shown by this channel key (-1 none), its header into out.
  int findLoadedScanHeader(int channelKey, scanfile::ScanHeader& out) const;
  bool isScopeColourFree(uint32_t colour);
  // The channels of loaded scans: all removed (and the reference with them),
  // or one (a click on its legend entry); the last one gone with no sweep
  // running, the file's title and axes go too.
  void removeExtraScopeChannels();
  void clearLoadedScanChannel(int index);
  // Once a second an extra channel whose scan holds no points goes.
  void follow(Event<HousekeepingSecond>& second);
  void SLScope1LegendChannelsItemClick(int index, bool& handled);

  QAction* Open1 = nullptr;
  QAction* SaveTSAscan1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* Savememtofile1 = nullptr;
  QAction* Opensavedscan1 = nullptr;
  QAction* Savetofilealso1 = nullptr;

 private:
  void removeEmptyChannel(bool tsaRunning);
  Subscriptions subs_;
  void setScanFileTitle(const scanfile::ScanHeader& h, bool firstFile);
  void setScanFileXAxis(const scanfile::ScanHeader& h);
  void setScanFileOffsetAxis(const scanfile::ScanHeader& h);
  void setScanFileYUnit(int code);

  TfMIRAVOLT& w_;
};
