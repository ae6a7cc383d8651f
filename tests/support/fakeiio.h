#pragma once
// A simulated libiio board for the Pluto driver's tests and for the tests of
// the code built on it. One board (context attributes, devices, channels,
// attributes as maps, a register file per device) stands behind every
// context the fake opens, so what one open writes the next open reads.
//
// Every call the driver makes can be made to fail: fail("call", code) makes
// each later call of that name return code; fail("call:attr", code) only
// the calls on that attribute; a count limits how many calls fail. Writes
// are kept in a journal; RX buffers return the programmed blocks in turn;
// TX pushes are captured.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/pluto/iiobackend.h"

namespace mvtest {

class FakeIio : public IioBackend {
 public:
  struct Channel {
    std::string id;
    bool output = false;
    std::map<std::string, std::string> attrs;
    bool enabled = false;
  };
  struct Device {
    std::string name;
    std::vector<std::unique_ptr<Channel>> channels;
    std::map<std::string, std::string> attrs;
    std::map<uint32_t, uint32_t> registers;
    int kernelBuffers = -1;
    Channel& channel(const std::string& id, bool output);
  };
  // One write the driver made.
  struct Write {
    std::string call;    // "channelAttrWriteBool", "deviceAttrWrite", ...
    std::string target;  // "ad9361-phy", "ad9361-phy/out/voltage0"
    std::string attr;
    std::string value;   // bools "1"/"0", numbers as printed by "%.17g" / "%lld", raw bytes as given
    bool operator==(const Write&) const = default;
  };
  // One TX push: the samples of every enabled channel, interleaved.
  struct Push {
    std::string device;
    std::vector<int16_t> samples;
  };

  FakeIio();
  ~FakeIio() override;

  // ---- The board ----
  std::vector<std::pair<std::string, std::string>> contextAttrs;
  std::vector<std::unique_ptr<Device>> devices;
  void setContextAttr(const std::string& name, const std::string& value);
  void removeContextAttr(const std::string& name);
  Device& device(const std::string& name);
  Device* findDeviceByName(const std::string& name);
  // A complete AD936x board: the four devices with the default channel set
  // (channel 2 included when twoChains), an "ad9361-phy,model" context
  // attribute naming the transceiver, hw_model, hw_serial and fw_version.
  void makePluto(const std::string& transceiver = "ad9363a", bool twoChains = false,
                 const std::string& fwVersion = "v0.31", const std::string& hwModel = "Analog Devices PlutoSDR Rev.C");

  // A channel attribute read as a number: what the driver last wrote or
  // the board's own value (text such as "71.000000 dB" reads as 71);
  // fallback when the device, the channel or the attribute is missing.
  double channelNumber(const std::string& device, const std::string& channel, bool output, const std::string& attr,
                       double fallback = 0) const;

  // ---- Scan and open ----
  std::vector<IioContextInfo> scanResult;
  int scanError = 0;
  // URIs that open (empty: every URI opens).
  std::vector<std::string> reachable;
  std::vector<std::string> openedUris;
  int openContexts() const { return openContexts_; }

  // ---- Failure injection ----
  void fail(const std::string& call, int code, int times = -1);
  void clearFailures() { failures_.clear(); }

  // ---- Journal ----
  std::vector<Write> journal;
  bool wrote(const std::string& target, const std::string& attr, const std::string& value) const;
  int writesOf(const std::string& attr) const;

  // ---- Streams ----
  std::deque<std::vector<int16_t>> rxBlocks;  // each refill takes the next one
  // When no block is queued: fills the buffer's interleaved words (a live
  // signal); it runs on the refilling thread.
  std::function<void(std::vector<int16_t>&)> rxSource;
  std::vector<Push> pushes;
  // Runs inside every push, after it was captured (on the pushing thread).
  std::function<void()> onPush;

  // ---- IioBackend ----
  int scanContexts(std::vector<IioContextInfo>& found) override;
  IioContext* createContextFromUri(const std::string& uri, int& error) override;
  void destroyContext(IioContext* ctx) override;
  unsigned contextAttrsCount(IioContext* ctx) override;
  int contextAttr(IioContext* ctx, unsigned index, std::string& name, std::string& value) override;
  bool contextAttrValue(IioContext* ctx, const std::string& name, std::string& value) override;
  IioDevice* findDevice(IioContext* ctx, const std::string& name) override;
  IioChannel* findChannel(IioDevice* dev, const std::string& name, bool output) override;
  int deviceAttrRead(IioDevice* dev, const std::string& attr, std::string& value) override;
  int deviceAttrWrite(IioDevice* dev, const std::string& attr, const std::string& value) override;
  int deviceAttrWriteRaw(IioDevice* dev, const std::string& attr, const void* data, size_t length) override;
  int deviceAttrWriteBool(IioDevice* dev, const std::string& attr, bool value) override;
  int deviceAttrWriteLongLong(IioDevice* dev, const std::string& attr, long long value) override;
  int deviceAttrReadLongLong(IioDevice* dev, const std::string& attr, long long& value) override;
  int channelAttrRead(IioChannel* ch, const std::string& attr, std::string& value) override;
  int channelAttrReadBool(IioChannel* ch, const std::string& attr, bool& value) override;
  int channelAttrReadDouble(IioChannel* ch, const std::string& attr, double& value) override;
  int channelAttrReadLongLong(IioChannel* ch, const std::string& attr, long long& value) override;
  int channelAttrWrite(IioChannel* ch, const std::string& attr, const std::string& value) override;
  int channelAttrWriteBool(IioChannel* ch, const std::string& attr, bool value) override;
  int channelAttrWriteDouble(IioChannel* ch, const std::string& attr, double value) override;
  int channelAttrWriteLongLong(IioChannel* ch, const std::string& attr, long long value) override;
  void channelEnable(IioChannel* ch) override;
  void channelDisable(IioChannel* ch) override;
  bool channelIsEnabled(IioChannel* ch) override;
  IioBuffer* createBuffer(IioDevice* dev, size_t samples, bool cyclic, int& error) override;
  void destroyBuffer(IioBuffer* buf) override;
  long bufferRefill(IioBuffer* buf) override;
  long bufferPush(IioBuffer* buf) override;
  long bufferPushPartial(IioBuffer* buf, size_t samples) override;
  void bufferCancel(IioBuffer* buf) override;
  void* bufferStart(IioBuffer* buf) override;
  void* bufferFirst(IioBuffer* buf, IioChannel* ch) override;
  void* bufferEnd(IioBuffer* buf) override;
  ptrdiff_t bufferStep(IioBuffer* buf) override;
  int setKernelBuffersCount(IioDevice* dev, unsigned count) override;
  int regRead(IioDevice* dev, uint32_t address, uint32_t& value) override;
  int regWrite(IioDevice* dev, uint32_t address, uint32_t value) override;
  std::string strerror(int error) override;

  int openBuffers() const { return static_cast<int>(buffers_.size()); }

 private:
  struct Buffer;
  struct Failure {
    int code;
    int remaining;  // -1: for ever
  };
  // The injected result of a call, 0 when it runs normally.
  int injected(const std::string& call, const std::string& attr = "");
  std::string pathOf(const Device& d) const { return d.name; }
  std::string pathOf(const Channel& c) const;
  void record(const std::string& call, const std::string& target, const std::string& attr, const std::string& v);
  int channelWrite(const std::string& call, IioChannel* ch, const std::string& attr, const std::string& value);

  std::map<std::string, Failure> failures_;
  int openContexts_ = 0;
  std::vector<std::unique_ptr<int>> contexts_;  // live context tokens
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace mvtest
