#pragma once
// The threaded spectrum processor as mode control reaches it: the object
// exists only from power-on to power-off, so every call first asks whether
// it is there.
#include <functional>
#include <memory>

#include "engine/modecontrol.h"

class SAProc;

class SAProcAdapter : public SAProcPort {
 public:
  explicit SAProcAdapter(std::unique_ptr<SAProc>& proc) : proc_(proc) {}

  bool isRunning() override;
  bool stop(bool waitForever) override;
  void setCorrectionTables(const ScanPoint* records, int count, double offset) override;
  bool exists() override { return proc_ != nullptr; }
  void requestReset() override;
  void requestResetMaxHold() override;
  void requestResetMinHold() override;
  int start(const SAProcStartArgs& a) override;
  void postSettings(const SAProcSettings& s) override;
  void setPersistenceRange(double top, double bottom, uint8_t depth) override;
  int getTrace(ScanPoint* records, int count) override;
  int getPersistenceMap(std::vector<std::vector<int16_t>>& rows, int rowCount, int lifetimeMs,
                        bool& clearFlag) override;
  void requestTriggerCommand(bool disarm) override;
  int setZeroSpanBandwidth(int& bandwidth) override;
  int setZeroSpanDecimation(int decimation) override;

  // The worker's start event, after every successful start; its terminate
  // event, posted to the window thread when a started worker is found ended
  // without a stop having been asked for (a failed read ends it).
  std::function<void()> onStart;
  std::function<void()> onTerminate;

 private:
  std::unique_ptr<SAProc>& proc_;
  bool started_ = false;
};
