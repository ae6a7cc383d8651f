#pragma once
// The five auxiliary value panels of the main window (-40 dB calibration,
// harmonic TSA and SWE IQ, RX and TX balance): their rows prepared for the
// connected devices, their change, show and close events, and the balance
// values applied to the devices (display/valuepanels.h holds the rules).
#include <QObject>
#include <functional>
#include <memory>
#include "devices/activedevices.h"

class MainSettings;
class ModeControl;
class TFExtPanel;
class extmodthreadbase;
class sdrdevice;
namespace valuepanels {
struct Setup;
}

class ValuePanelsUi : public QObject {
 public:
  struct Links {
    TFExtPanel* m40CalPanel;
    TFExtPanel* harmonicIQPanelTSA;
    TFExtPanel* harmonicIQPanelSWE;
    TFExtPanel* rxBalancePanel;
    TFExtPanel* txBalancePanel;
    MainSettings& settings;
    ModeControl& modes;
    DeviceRole rxDevice;
    DeviceRole txDevice;
    const std::unique_ptr<sdrdevice>& device1;
    // The window's IQ-file streamer, null while none runs.
    std::function<extmodthreadbase*()> extModThread;
  };
  explicit ValuePanelsUi(const Links& links);

  void setupM40dBCalPanel();
  void setupHarmonicTSAIQPanel();
  void setupHarmonicSWEIQPanel();
  void setupDeviceBalancePanels();
  void SetLimit40dBcalibration1Click();

  void applyRXIQOffset();
  void applyRXIQOffsetHi();
  void applyTXIQOffset();
  void applyTXCalib();
  void onRXIQPanelShow();
  void onRXIQPanelClose();
  void onTXIQPanelShow();
  void onTXIQPanelClose();

 private:
  void apply(TFExtPanel* p, const valuepanels::Setup& s);
  void setupHarmonic(TFExtPanel* p, bool tsa);
  Links l_;
};
