/*
 * Forwards mode control's calls to the processor while one exists and otherwise gives a fixed
 * answer: true for a stop, 0 for a trace, -1 for a start, the persistence map and the zero-span
 * setters. A successful start sets started_ and a stop clears it, which lets isRunning tell a
 * worker that ended by itself from one that was asked to end.
 */
#include "engine/saprocadapter.h"

#include "dsp/saproc.h"
#include "base/uipost.h"

bool SAProcAdapter::isRunning() {
  const bool running = proc_ && proc_->isRunning();
  if (started_ && !running && !(proc_ && proc_->isStopping())) {
    // Cleared before posting, so that later polls do not report the same ending again.
    started_ = false;
    // Posted: the caller may be the SA step itself, which must not stop the
    // SA under its own feet.
    if (onTerminate) postToUi(onTerminate);
  }
  return running;
}

bool SAProcAdapter::stop(bool waitForever) {
  // Cleared before the wait and whatever its result, so a poll after a requested stop does not
  // post onTerminate.
  started_ = false;
  return !proc_ || proc_->stop(waitForever);
}

void SAProcAdapter::setCorrectionTables(const ScanPoint* records, int count, double offset) {
  if (proc_) proc_->setCorrectionTables(records, count, offset);
}

void SAProcAdapter::requestResetMaxHold() {
  if (proc_) proc_->requestResetMaxHold();
}

void SAProcAdapter::requestResetMinHold() {
  if (proc_) proc_->requestResetMinHold();
}

void SAProcAdapter::requestReset() {
  if (proc_) proc_->requestReset();
}

int SAProcAdapter::start(const SAProcStartArgs& a) {
  if (!proc_) return -1;
  const int r = proc_->start(a);
  started_ = r == 0;
  if (r == 0 && onStart) onStart();
  return r;
}

void SAProcAdapter::postSettings(const SAProcSettings& s) {
  if (proc_) proc_->postSettings(s);
}

void SAProcAdapter::setPersistenceRange(double top, double bottom, uint8_t depth) {
  if (proc_) proc_->setPersistenceRange(top, bottom, depth);
}

int SAProcAdapter::getTrace(ScanPoint* records, int count) { return proc_ ? proc_->getTrace(records, count) : 0; }

int SAProcAdapter::getPersistenceMap(std::vector<std::vector<int16_t>>& rows, int rowCount, int lifetimeMs,
                                     bool& clearFlag) {
  return proc_ ? proc_->getPersistenceMap(rows, rowCount, lifetimeMs, clearFlag) : -1;
}

void SAProcAdapter::requestTriggerCommand(bool disarm) {
  if (proc_) proc_->requestTriggerCommand(disarm);
}

int SAProcAdapter::setZeroSpanBandwidth(int& bandwidth) { return proc_ ? proc_->setZeroSpanBandwidth(bandwidth) : -1; }

int SAProcAdapter::setZeroSpanDecimation(int decimation) {
  return proc_ ? proc_->setZeroSpanDecimation(decimation) : -1;
}
