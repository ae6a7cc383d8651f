#pragma once
// The seam between the Pluto driver and libiio: one method per library call
// the driver makes, with the library's own results (0 or a byte count for
// success, a negative errno for failure). LibIioBackend passes each call to
// the system's libiio; the tests drive the driver through a simulated board
// instead. Handles are opaque: only the backend that made them reads them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct IioContext;
struct IioDevice;
struct IioChannel;
struct IioBuffer;

// One context a scan found.
struct IioContextInfo {
  std::string description;
  std::string uri;
};

class IioBackend {
 public:
  virtual ~IioBackend() = default;

  // Scans every backend for contexts (iio_create_scan_context with no filter,
  // iio_scan_context_get_info_list); the entries are appended. The number of
  // contexts, or a negative error.
  virtual int scanContexts(std::vector<IioContextInfo>& found) = 0;

  // Context: null on failure with error set to the negative errno.
  virtual IioContext* createContextFromUri(const std::string& uri, int& error) = 0;
  virtual void destroyContext(IioContext* ctx) = 0;
  virtual unsigned contextAttrsCount(IioContext* ctx) = 0;
  virtual int contextAttr(IioContext* ctx, unsigned index, std::string& name, std::string& value) = 0;
  // False when the context has no such attribute.
  virtual bool contextAttrValue(IioContext* ctx, const std::string& name, std::string& value) = 0;

  // Devices and channels: null when missing.
  virtual IioDevice* findDevice(IioContext* ctx, const std::string& name) = 0;
  virtual IioChannel* findChannel(IioDevice* dev, const std::string& name, bool output) = 0;

  // Device attributes.
  virtual int deviceAttrRead(IioDevice* dev, const std::string& attr, std::string& value) = 0;
  virtual int deviceAttrWrite(IioDevice* dev, const std::string& attr, const std::string& value) = 0;
  virtual int deviceAttrWriteRaw(IioDevice* dev, const std::string& attr, const void* data, size_t length) = 0;
  virtual int deviceAttrWriteBool(IioDevice* dev, const std::string& attr, bool value) = 0;
  virtual int deviceAttrWriteLongLong(IioDevice* dev, const std::string& attr, long long value) = 0;
  virtual int deviceAttrReadLongLong(IioDevice* dev, const std::string& attr, long long& value) = 0;

  // Channel attributes.
  virtual int channelAttrRead(IioChannel* ch, const std::string& attr, std::string& value) = 0;
  virtual int channelAttrReadBool(IioChannel* ch, const std::string& attr, bool& value) = 0;
  virtual int channelAttrReadDouble(IioChannel* ch, const std::string& attr, double& value) = 0;
  virtual int channelAttrReadLongLong(IioChannel* ch, const std::string& attr, long long& value) = 0;
  virtual int channelAttrWrite(IioChannel* ch, const std::string& attr, const std::string& value) = 0;
  virtual int channelAttrWriteBool(IioChannel* ch, const std::string& attr, bool value) = 0;
  virtual int channelAttrWriteDouble(IioChannel* ch, const std::string& attr, double value) = 0;
  virtual int channelAttrWriteLongLong(IioChannel* ch, const std::string& attr, long long value) = 0;
  virtual void channelEnable(IioChannel* ch) = 0;
  virtual void channelDisable(IioChannel* ch) = 0;
  virtual bool channelIsEnabled(IioChannel* ch) = 0;

  // Buffers of 16-bit samples, interleaved over the enabled channels.
  virtual IioBuffer* createBuffer(IioDevice* dev, size_t samples, bool cyclic, int& error) = 0;
  virtual void destroyBuffer(IioBuffer* buf) = 0;
  virtual long bufferRefill(IioBuffer* buf) = 0;
  virtual long bufferPush(IioBuffer* buf) = 0;
  virtual long bufferPushPartial(IioBuffer* buf, size_t samples) = 0;
  virtual void bufferCancel(IioBuffer* buf) = 0;
  virtual void* bufferStart(IioBuffer* buf) = 0;
  virtual void* bufferFirst(IioBuffer* buf, IioChannel* ch) = 0;
  virtual void* bufferEnd(IioBuffer* buf) = 0;
  virtual ptrdiff_t bufferStep(IioBuffer* buf) = 0;
  virtual int setKernelBuffersCount(IioDevice* dev, unsigned count) = 0;

  // Registers.
  virtual int regRead(IioDevice* dev, uint32_t address, uint32_t& value) = 0;
  virtual int regWrite(IioDevice* dev, uint32_t address, uint32_t value) = 0;

  // The library's text for an error code (either sign).
  virtual std::string strerror(int error) = 0;
};

// The system's libiio (the v0 API).
std::shared_ptr<IioBackend> makeLibIioBackend();
