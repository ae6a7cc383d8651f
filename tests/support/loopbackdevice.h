#pragma once
// A device whose receive side hears its own transmit side: the RX samples
// carry what the TX side was given (the streamed buffer, or the tone of
// setCW while the tone source is on), moved by the distance between the TX
// and RX LOs, at the output level the TX level gives (attenuation plus the
// level at 0 dB) plus a programmable path response in dB at the RF
// frequency of the tone. A sample's power, |x|^2, is in mW: 10 log10 of it
// is the level in dBm.
//
// Every TX and RX operation is written into `calls` by name, and `failAt`
// makes a named operation return a code instead of doing anything: "op"
// every call, "op#n" only its n-th call. `onStep` hears each call first.
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "peers/fakedevice.h"

namespace mvtest {

class LoopbackDevice : public FakeDevice {
 public:
  explicit LoopbackDevice(int model = Virtualdevice::kModelIndex) : FakeDevice(model) {
    connected = true;
    fminRX = fminTX = fminGEN = 1'000'000;
    fmaxRX = fmaxTX = fmaxGEN = 6'000'000'000;
    TXAttMin = -80;
    TXAttMax = 0;
    TXLevelAt0dB = 10;
  }

  // Path gain in dB at an RF frequency.
  std::function<double(int64_t)> response = [](int64_t) { return 0.0; };
  std::map<std::string, int> failAt;
  std::vector<std::string> calls;
  std::function<void(const std::string&)> onStep;

  // What the TX side was given.
  int64_t txLO = 0, rxLO = 0;
  int64_t txRate = 8'000'000, rxRate = 8'000'000;
  double txLevel = 0;
  bool toneOn = false, outputOn = true;
  int32_t toneHz = 0;
  double tonePhaseA = 0, tonePhaseB = 0, toneAmpI = 1, toneAmpQ = 1;
  std::vector<std::complex<double>> txBuffer, txBuffer2;
  int32_t txBufSamples = 0, txChannels = 1;
  bool txBufCreated = false, reportsTXBufReady = false;
  std::vector<double> levelsSent;
  bool txStarted = false, rxStarted = false;

  // The carrier leaves the device: a tone source or a streamed buffer, and
  // the RF output switched on.
  bool carrierOn() const { return outputOn && (toneOn || !txBuffer.empty()); }

  int count(const std::string& op) const {
    int n = 0;
    for (const auto& c : calls) n += c == op;
    return n;
  }

  int setfLOTX(int64_t f) override {
    if (int r = step("setfLOTX")) return r;
    txLO = f;
    return 0;
  }
  int setfLORX(int64_t f) override {
    if (int r = step("setfLORX")) return r;
    rxLO = f;
    return 0;
  }
  int64_t getfLOTX() override { return txLO; }
  int64_t getfLORX() override { return rxLO; }
  int64_t getTXDeviceFreq(int64_t f) override { return f; }
  int setCW(int32_t f, double a, double b, double ampI, double ampQ) override {
    if (int r = step("setCW")) return r;
    toneHz = f;
    tonePhaseA = a;
    tonePhaseB = b;
    toneAmpI = ampI;
    toneAmpQ = ampQ;
    return 0;
  }
  int donoffCW(bool on) override {
    if (int r = step(on ? "donoffCW(1)" : "donoffCW(0)")) return r;
    toneOn = on;
    return 0;
  }
  int setTXOutput(int32_t state) override {
    if (int r = step(state ? "setTXOutput(1)" : "setTXOutput(0)")) return r;
    outputOn = state != 0;
    return 0;
  }
  int setTXAtt(double att) override {
    if (int r = step("setTXAtt")) return r;
    txLevel = att;
    levelsSent.push_back(att);
    return 0;
  }
  int createTXbuf(int32_t samples, bool) override {
    if (int r = step("createTXbuf")) return r;
    txBufSamples = samples;
    txBufCreated = true;
    return 0;
  }
  // A created buffer counts as ready only when the device reports it
  // (reportsTXBufReady), as a streaming device does.
  bool TXBufReady() override { return reportsTXBufReady && txBufCreated; }
  int sendIQ(TXBuffer b) override {
    if (int r = step("sendIQ")) return r;
    txBuffer.assign(b.begin(), b.end());
    return 0;
  }
  int sendIQCh2nd(TXBuffer b, TXBuffer b2) override {
    if (int r = step("sendIQCh2nd")) return r;
    txBuffer.assign(b.begin(), b.end());
    txBuffer2.assign(b2.begin(), b2.end());
    return 0;
  }
  int32_t getTXChannels() override { return txChannels; }
  int destroyTXbuf() override {
    if (int r = step("destroyTXbuf")) return r;
    txBuffer.clear();
    txBuffer2.clear();
    txBufCreated = false;
    return 0;
  }
  int set_sampling_frequency(int64_t rate, int32_t dir) override {
    if (int r = step("set_sampling_frequency")) return r;
    if (dir != 1) rxRate = rate;
    if (dir != 0) txRate = rate;
    return 0;
  }
  int get_sampling_frequency(int64_t& rate, bool tx) override {
    if (int r = step(tx ? "get_sampling_frequency(tx)" : "get_sampling_frequency")) return r;
    rate = tx ? txRate : rxRate;
    return 0;
  }
  int set_rf_bandwidth(int64_t, bool) override { return step("set_rf_bandwidth"); }
  int startTX() override {
    if (int r = step("startTX")) return r;
    txStarted = true;
    return 0;
  }
  int stopTX() override {
    if (int r = step("stopTX")) return r;
    txStarted = false;
    return 0;
  }
  int startRX() override {
    if (int r = step("startRX")) return r;
    rxStarted = true;
    return 0;
  }
  int stopRX() override {
    if (int r = step("stopRX")) return r;
    rxStarted = false;
    return 0;
  }
  int setRXGain(double) override { return step("setRXGain"); }
  int setRXGainMode(const std::string&) override { return step("setRXGainMode"); }
  int createRXbuf(int32_t, int32_t) override {
    if (int r = step("createRXbuf")) return r;
    rxBufferReady = true;
    return 0;
  }
  void destroyRXbuf() override {
    step("destroyRXbuf");
    rxBufferReady = false;
  }
  bool RXbufReady() override { return rxBufferReady; }

  // The received samples: the transmitted signal shifted by (TX LO - RX LO).
  int readRX(double* I, double* Q, int32_t n, bool) override {
    const double shift = static_cast<double>(txLO - rxLO);
    const std::complex<double> gain = std::polar(std::pow(10.0, (outputLevelDbm() + response(rfFrequency())) / 20), 0.0);
    for (int32_t k = 0; k < n; ++k, ++sampleIndex_) {
      std::complex<double> x = 0;
      if (carrierOn()) {
        const double t = static_cast<double>(sampleIndex_) / static_cast<double>(rxRate);
        const std::complex<double> rot = std::polar(1.0, 2 * std::numbers::pi * shift * t);
        x = gain * rot * basebandSample(sampleIndex_);
      }
      I[k] = x.real();
      Q[k] = x.imag();
    }
    return 0;
  }

  double outputLevelDbm() const { return txLevel + TXLevelAt0dB; }
  // The RF frequency of the carrier: the TX LO plus the tone's offset.
  int64_t rfFrequency() const { return txLO + basebandToneHz(); }
  // The tone offset the TX side produces (signed: negative below the LO).
  int64_t basebandToneHz() const {
    if (!txBuffer.empty()) {
      // The phase step between two samples of the streamed buffer.
      const double step = txBuffer.size() > 1 ? std::arg(txBuffer[1] / txBuffer[0]) : 0.0;
      return std::llround(step / (2 * std::numbers::pi) * static_cast<double>(txRate));
    }
    return tonePhaseA == 90000 && tonePhaseB == 0 ? toneHz : -int64_t{toneHz};
  }

 private:
  int step(const std::string& op) {
    if (onStep) onStep(op);
    calls.push_back(op);
    if (auto it = failAt.find(op + "#" + std::to_string(count(op))); it != failAt.end()) return it->second;
    auto it = failAt.find(op);
    return it == failAt.end() ? 0 : it->second;
  }
  // The unit-power baseband signal at sample n.
  std::complex<double> basebandSample(int64_t n) const {
    if (!txBuffer.empty()) {
      const auto v = txBuffer[static_cast<size_t>(n % static_cast<int64_t>(txBuffer.size()))];
      return v / static_cast<double>(TXFullScale);
    }
    const double t = static_cast<double>(n) / static_cast<double>(txRate);
    return std::polar(1.0, 2 * std::numbers::pi * static_cast<double>(basebandToneHz()) * t);
  }

  bool rxBufferReady = false;
  int64_t sampleIndex_ = 0;
};

}  // namespace mvtest
