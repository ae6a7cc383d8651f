#pragma once
// The window's adaptation and housekeeping parts: the status strip, the
// temperature LEDs, the spectral sensor's page, the housekeeping with its
// window side, the power meter and the external mixers' harmonic tables.
#include <memory>

#include "devices/deviceadapt.h"

class DeviceLedsUi;
class HFactorTab;
class Housekeeping;
class HousekeepingHost;
class PowerMeter;
class PowerMeterUi;
class SpectralSensorUi;
class StatusLine;
class TfMIRAVOLT;

struct AdaptParts {
  AdaptParts();
  ~AdaptParts();

  // The housekeeping and the power meter that follows its passes, built by
  // the adaptation after the mode control exists
  // (app/devices/mainwindow_adapt_housekeeping.cpp).
  void setupHousekeeping(TfMIRAVOLT& w);

  // The status strip's texts and hints (raised from the settings load on)
  // and the strip that shows them (app/devices/mainwindow_status.h).
  StatusStrip statusStrip;
  std::unique_ptr<StatusLine> statusLine;

  // The temperature and drift LEDs (gui/devices/deviceleds_ui.h) and the
  // spectral sensor's page (gui/devices/spectralsensor_ui.h).
  std::unique_ptr<DeviceLedsUi> deviceLeds;
  std::unique_ptr<SpectralSensorUi> spectralSensor;
  std::unique_ptr<HousekeepingHost> housekeepingHost;
  std::unique_ptr<Housekeeping> housekeeping;
  // The power meter of a log-detector RX device and its panel at the top of
  // the scope (it follows the housekeeping's passes).
  std::unique_ptr<PowerMeter> powerMeter;
  std::unique_ptr<PowerMeterUi> powerMeterUi;

  // Harmonic-order tables of external mixers, read at power-on
  // (app/devices/mainwindow_menus.cpp): the number of entries.
  int loadHFactorExtTXMixerTab(TfMIRAVOLT& w);
  int loadHFactorExtRXMixerTab(TfMIRAVOLT& w);
  std::unique_ptr<HFactorTab> hFactorExtTXMixerTab, hFactorExtRXMixerTab;
};
