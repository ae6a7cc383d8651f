// HackRF One: tuning with converter offsets and crystal correction, sample
// rate and baseband filter, receive gain and transmit attenuation from the
// gain tables, amplifier, antenna power and raw commands.
#include <cmath>

#include "base/numformat.h"
#include "devices/hackrf/hackrfdevice.h"
#include "devices/usb/hackrfaccess.h"

// ---------------------------------------------------------------- frequencies

int64_t HACKRFdevice::xoCorrectionOf(int64_t f) const {
  // The correction is proportional to frequency: at kXOReference it equals xoCorrection, at ten
  // times that frequency it is ten times as large. The result is cut toward zero, so half the
  // reference with a correction of -3 gives -1.5 and then -1.
  return static_cast<int64_t>(std::trunc(static_cast<double>(f) / static_cast<double>(kXOReference) *
                                         static_cast<double>(xoCorrection)));
}

// The converter is added first because the crystal error applies to the frequency the board really
// tunes. With a 125 MHz converter, 7 MHz becomes 132 MHz and the correction is taken at 132 MHz.
int64_t HACKRFdevice::rxBoardFrequency(int64_t f) const {
  const int64_t g = f + RXConverter;
  return g + xoCorrectionOf(g);
}

// The mirror of the receive case: the converter is subtracted before the correction is taken, so
// 132 MHz with a 125 MHz converter is corrected at 7 MHz.
int64_t HACKRFdevice::txBoardFrequency(int64_t f) const {
  const int64_t g = f - TXConverter;
  return g + xoCorrectionOf(g);
}

// The limits apply to the frequency asked for, not to the board's. A refusal up to and including
// the board call leaves rxFrequency as it was. Later failures also return an error, but by then
// the board is already on the new frequency.
int HACKRFdevice::setfLORX(int64_t f) {
  log(" setfLORX()", std::to_string(f), 20);
  if (f < fminRX || f > fmaxRX) return -1;
  if (!board) return -1;
  const int64_t boardHz = rxBoardFrequency(f);
  // The value is cast to unsigned for the board call, where a negative frequency would become an
  // enormous one.
  if (boardHz < 0) return -1;
  if (int r = _qhrfSetFreq(board, static_cast<uint64_t>(boardHz)); r != 0) {
    logFailure("qhrfSetFreq()", r);
    return -1;
  }
  rxFrequency = f;
  int result = 0;
  // Gain rows are chosen by frequency, so the same gain may need other stage values after a
  // retune. setRXGain reads rxFrequency, which is why that is stored first. The value -1.0 means
  // there is no gain to reapply.
  if (rxGain != -1.0) result = setRXGain(rxGain);
  // Blocks taken before the retune are of the old frequency.
  if (_qhrfStreaming(board) == QHRF_TRUE && bufferStabilize() != 0) return -1;
  return result;
}

int64_t HACKRFdevice::getfLORX() {
  log(" getfLORX()");
  return rxFrequency;
}

int HACKRFdevice::setfLOTX(int64_t f) {
  log(" setfLOTX()", std::to_string(f), 20);
  const int64_t boardHz = txBoardFrequency(f);
  log(" setfLOTX() computed", std::to_string(boardHz), 20);
  if (f < fminTX || f > fmaxTX) return -1;
  if (!board || boardHz < 0) return -1;
  if (int r = _qhrfSetFreq(board, static_cast<uint64_t>(boardHz)); r != 0) {
    logFailure("qhrfSetFreq()", r);
    return -1;
  }
  txFrequency = boardHz;
  // A deadline still running is left alone, so a retune cannot cut short the longer wait begun by
  // createTXbuf. With 200 ms running and a retune after 50 ms, a fresh 5 ms wait would end at 55
  // ms instead of 200.
  if (clock.expiredMicroseconds(txSettleDeadline) == 1)
    txSettleDeadline = clock.deadlineMicroseconds(mstxStabilize * 1000);
  return 0;
}

int64_t HACKRFdevice::getfLOTX() {
  log(" getfLOTX()");
  return txFrequency;
}

int32_t HACKRFdevice::isTXSettled() {
  // Setting mstxStabilize to zero switches off all waiting, including the wait that createTXbuf
  // starts.
  return mstxStabilize != 0 && clock.expiredMicroseconds(txSettleDeadline) == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- rate and filter

int HACKRFdevice::set_sampling_frequency(int64_t rate, int32_t dir) {
  if (!board) return -1;
  log(" set_sampling_frequency()", std::to_string(rate));
  // Directions 0 and 2 count as receive. Only those double a low rate and halve it again by
  // decimation: a request for 1 MHz under the limit runs the board at 2 MHz. Transmit rates go to
  // the board unchanged.
  const bool rx = dir == 0 || dir == 2;
  int64_t boardRate = rate;
  if (rx && rate < kDecimationBelow) {
    boardRate = 2 * rate;
    deviceLog(numformat::printf("FIR and decimation activated. Sampling frequency to %lld",
                                static_cast<long long>(boardRate)),
              "", 10);
  }
  if (int r = _qhrfSetSampleRate(board, static_cast<double>(boardRate)); r != 0) {
    logFailure("qhrfSetSampleRate()", r);
    return -1;
  }
  // The rates differ only when the board was given the doubled one, so this also turns decimation
  // off when a higher rate follows a low one. samplingRate keeps the requested rate, the one
  // callers see.
  if (isRXRole) setDecimation(boardRate > rate);
  samplingRate = rate;
  return 0;
}

int HACKRFdevice::get_sampling_frequency(int64_t& rate, bool) {
  log(" get_sampling_frequency()");
  // Zero means that no rate has been accepted yet; the caller's variable is then left untouched.
  if (samplingRate == 0) return -1;
  rate = samplingRate;
  return 0;
}

int HACKRFdevice::set_rf_bandwidth(int64_t bandwidth, bool) {
  log(" set_rf_bandwidth()", std::to_string(bandwidth));
  if (!board) return -1;
  if (int r = _qhrfSbfbw(board, static_cast<uint32_t>(bandwidth)); r != 0) {
    logFailure("qhrf_baseband_filter_bandwidth_set()", r);
    return -1;
  }
  return 0;
}

bool HACKRFdevice::getfSamplingRange(int64_t&, int64_t&) {
  log(" getfSamplingRange()");
  // Neither argument is written, so a caller must not use them after false.
  return false;
}

bool HACKRFdevice::getDDSfSamplingRange(int64_t&, int64_t&) {
  log(" getDDSfSamplingRange()");
  return false;
}

// ---------------------------------------------------------------- gains

int HACKRFdevice::setRXGain(double gain) {
  if (!board || !RXGainTable) return -1;
  // Converting a double outside the int range, or one that is not a number, is undefined in C++,
  // so such a gain is logged as empty text. The limit of 2e9 lies just under 2,147,483,647.
  log(" setRXGain()", std::isfinite(gain) && std::fabs(gain) < 2e9 ? std::to_string(static_cast<int>(gain)) : "");
  // Before the first tuning every table qualifies.
  int64_t f = -1;
  // Rows are matched against the frequency the board is tuned to, converter and correction
  // included, not the one the user entered.
  if (rxFrequency != -1) {
    const int64_t g = rxFrequency + RXConverter;
    f = g + xoCorrectionOf(g);
  }
  IXMLGTType row;
  int32_t vga = 0, lna = 0, amp = 0;
  try {
    if (!findGainRow(RXGainTable, gain, f, GainTableScope::ByFrequency, row)) return -1;
    vga = row.VGA();
    lna = row.LNA();
    amp = row.AMP();
  } catch (const GainTableError&) {
    return -1;  // a row without its stage values: nothing sent
  }
  // The single | does not short-circuit: all three stages are sent even if one fails, and r is
  // zero only when every call returned zero. On failure rxGain keeps its earlier value, which is
  // what the next retune applies.
  const int r = _qhrfSetVGA(board, static_cast<uint32_t>(vga)) | _qhrfSetLNA(board, static_cast<uint32_t>(lna)) |
                _qhrfSetAmpEnable(board, static_cast<uint8_t>(amp));
  if (r != 0) {
    deviceLog(numformat::printf("setRXgain failed: %s (%d)", _qhrfGetSError(r).c_str(), r), "", 1);
    return -1;
  }
  rxGain = gain;
  return 0;
}

int HACKRFdevice::setRXGainMode(const std::string& mode) {
  log(" setRXGainMode()", mode);
  return 0;
}

bool HACKRFdevice::getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) {
  if (!board || !RXGainTable) return false;
  log(" getRXGainRangeFromFreqRange()");
  return gainRangeForFrequencies(RXGainTable, fStart, fStop, min, max);
}

int HACKRFdevice::setTXAtt(double att) {
  if (!board || !TXGainTable) return -1;
  // The table counts gain from kTXAttOrigin, so an attenuation equal to the origin asks for gain 0
  // and one 10 above it for gain 10.
  const double gain = att - kTXAttOrigin;
  log(" setTXAtt()", std::to_string(gain));
  IXMLGTType row;
  int32_t vga = 0, amp = 0;
  try {
    // Transmit rows are searched without a frequency, so setfLOTX has no need to reapply the
    // attenuation after a retune.
    if (!findGainRow(TXGainTable, gain, -1, GainTableScope::FirstTable, row)) return -1;
    vga = row.VGA();
    amp = row.AMP();
  } catch (const GainTableError&) {
    return -1;
  }
  const int r = _qhrfSetTXVGA(board, static_cast<uint32_t>(vga)) | _qhrfSetAmpEnable(board, static_cast<uint8_t>(amp));
  if (r != 0) {
    deviceLog(numformat::printf("setTXgain failed: %s (%d)", _qhrfGetSError(r).c_str(), r), "", 1);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- board controls

int HACKRFdevice::setAmp(bool on) {
  // The gain rows switch this same amplifier, so the choice lasts only until the next setRXGain,
  // setTXAtt, or retune that reapplies the receive gain.
  if (!board) return -1;
  if (int r = _qhrfSetAmpEnable(board, on ? 1 : 0); r != 0) {
    logFailure("qhrfSetAmpEnable()", r);
    return -1;
  }
  return 0;
}

int HACKRFdevice::biasAntenna(bool on) {
  if (!board) return -1;
  if (int r = _qhrfSetAntenna(board, on ? 1 : 0); r != 0) {
    logFailure("qhrfSetAntenna()", r);
    // After a failed call the real switch position is unknown, which -1 records; 0 and 1 are
    // stored only once the board has accepted them.
    antennaState = -1;
    return -1;
  }
  antennaState = on ? 1 : 0;
  return 0;
}

int HACKRFdevice::modregb(int32_t flag, const std::string& command, int32_t value) {
  log(" modregb()", command);
  // Only flag 0 is served. The commands below return the layer's own code on failure, so callers
  // should test for nonzero rather than for -1.
  if (!board || flag != 0) return -1;
  if (command == "setrfbw") {
    const int r = _qhrfSbfbw(board, static_cast<uint32_t>(value));
    if (r != 0) logFailure("qhrf_baseband_filter_bandwidth_set()", r);
    return r;
  }
  if (command == "setclkoutenable") {
    const int r = _qhrfSetClkOutEnable(board, static_cast<uint8_t>(value));
    if (r != 0) logFailure("qhrfSetClkOutEnable()", r);
    return r;
  }
  return -1;
}

int HACKRFdevice::setCW(int32_t toneHz, double, double, double, double) {
  log(" setCW()", std::to_string(toneHz));
  return 0;
}
