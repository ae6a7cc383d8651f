#include "engine/saprocadapter.h"

#include "dsp/saproc.h"
#include "base/uipost.h"

bool SAProcAdapter::isRunning() {
  const bool running = proc_ && proc_->isRunning();
  if (started_ && !running && !(proc_ && proc_->isStopping())) {
    started_ = false;
    // Posted: the caller may be the SA step itself, which must not stop the
    // SA under its own feet.
    if (onTerminate) postToUi(onTerminate);
  }
  return running;
}

bool SAProcAdapter::stop(bool waitForever) {
  started_ = false;
  return !proc_ || proc_->stop(waitForever);
}

void SAProcAdapter::setCorrectionTables(const ScanPoint* records, int count, double offset) {
  if (proc_) proc_->setCorrectionTables(records, count, offset);
}

void SAProcAdapter::requestReset() {
  if (proc_) proc_->requestReset();
}

int SAProcAdapter::start(const SAProcStartArgs& a) {
  if (!proc_) return -1;
  // The demodulator's values: type, volume, AF gain, AF bandwidth, the
  // reference gain, squelch, SSB processing and FM discriminator.
  DemodValues demod{};
  demod[0] = a.DMDType;
  demod[1] = a.DMDVolume;
  demod[2] = a.afGain;
  demod[3] = a.DMDAFBw;
  demod[4] = a.refGainSA;
  demod[5] = a.DMDFMSquelch;
  demod[6] = a.DMDSSBProcessType;
  demod[7] = a.DMDFMDemodType;
  const int r = proc_->start(a.pointCount, a.persistenceRows, a.fftSize, a.zeroSpan, a.FoldingBlocks, demod, a.rbw,
                             a.ZeroSpanMode, static_cast<int>(a.ZSIFBwZS), a.fDecimIFZS, a.boxFirmwareVersion,
                             a.cumulativeFolding, a.waterfallMaxHold);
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
