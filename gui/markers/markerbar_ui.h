#pragma once
// The SA marker bar: moving the selection, delete and reference, signal
// tracking, the centre following the selected marker, the peak finder with
// its threshold knob, the hold traces, all labels and the readout unit; and
// the marker menus (the irradiance computations and the marker zoom). The
// window keeps a pointer and the specified handler names as one-line calls.
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

class Markers;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class Knob;
class SpeedButton;

class MarkerBarUi : public QObject {
  Q_OBJECT
 public:
  // What the bar asks of the rest of the window (screen work only).
  struct Links {
    // The unit selector moved to an index.
    std::function<void(int index)> unitChanged;
    // A hold button changed: its scope channel, the title, the processor's parameters.
    std::function<void(int channel)> holdChanged;
    std::function<int(int64_t span, int64_t centre)> setFrequencyAndSpan;
    std::function<void()> toggleMarkerZoom;
    std::function<std::string()> measureUnit;
    // The threshold label was shown: it hides itself 10 s later.
    std::function<void()> peakLabelShown;
  };
  // parent: the side panel; computationMenu and popupMenu get the
  // irradiance menus, viewMenu and popupMenu the marker zoom items;
  // markerMenu is the marker pop-up menu.
  MarkerBarUi(QWidget* parent, Markers& core, Links links, QMenu* computationMenu, QMenu* viewMenu,
              QMenu* popupMenu, QMenu* markerMenu);

  QWidget* GBMarkers = nullptr;
  QPushButton *BMPrev = nullptr, *BMNext = nullptr, *BMDel = nullptr, *BMSet = nullptr, *BSignalTrack = nullptr;
  SpeedButton *SBCF2MKR = nullptr, *SBPeakFinder = nullptr, *SBPeakFinderH = nullptr, *SBAllLabels = nullptr;
  SpeedButton *SBMaxHold = nullptr, *SBMinHold = nullptr;
  Knob* mKnobPeakTH = nullptr;
  QLabel* LPeakTH = nullptr;
  QComboBox* CBMarkersUnit = nullptr;
  // The marker pop-up's follow and tracking items.
  QAction *CF1 = nullptr, *SignalTrack1 = nullptr;

  // ---- Handlers ----
  void BMPrevClick();
  void BMNextClick();
  void BSignalTrackClick();
  void BCF2MKRClick();
  void CF1Click();
  void PMMarkerPopup();
  void SBPeakFinderClick();
  void SBPeakFinderHClick();
  void mKnobPeakTHChange();
  void updatePeakTHLabel();
  void SBMaxHoldClick();
  void SBMinHoldClick();
  void SBAllLabelsClick();
  void CBMarkersUnitChange();
  void Resetall1Click();
  void ResetPeakHold1Click();
  void ResetMarkersPeak1Click();
  void Resetmarkersaverage1Click();
  void Setproperfrequencyandspan1Click();
  void ZoomtotheselectedSAmarker1Click();
  // The peak-finder buttons follow the table (no click runs).
  void syncPeakFinderButtons(bool peakA, bool peakH);

 private:
  void buildMenus(QMenu* computationMenu, QMenu* viewMenu, QMenu* popupMenu, QMenu* markerMenu);
  Markers& core_;
  Links links_;
  QMenu* markerMenu_ = nullptr;
};
