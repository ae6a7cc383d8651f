/*
 * Forwards the driver's calls to the system's libiio and turns its results into the interface's
 * conventions. Handles pass through as relabelled pointers, strings are copied out of library
 * memory, and creation failures become a negative errno. The class keeps no state of its own, so
 * the order of calls is the library's: context, then devices and channels, then enabled channels,
 * then a buffer. The caller destroys the contexts and buffers it created.
 */
#include <iio.h>

#include <cerrno>

#include "devices/pluto/iiobackend.h"

namespace {

// The interface's handle types are declared but have no definition, so a handle is the library's
// own pointer under another name. The cast is valid just for handles that came from this backend.
iio_context* C(IioContext* p) { return reinterpret_cast<iio_context*>(p); }
iio_device* D(IioDevice* p) { return reinterpret_cast<iio_device*>(p); }
iio_channel* CH(IioChannel* p) { return reinterpret_cast<iio_channel*>(p); }
iio_buffer* B(IioBuffer* p) { return reinterpret_cast<iio_buffer*>(p); }

// Call it directly after the failing library call, before something else overwrites errno. An
// errno of 0 becomes -EIO, so that a failure cannot be read as success.
int negErrno() { return errno > 0 ? -errno : -EIO; }

class LibIioBackend final : public IioBackend {
 public:
  int scanContexts(std::vector<IioContextInfo>& found) override {
    iio_scan_context* scan = iio_create_scan_context(nullptr, 0);
    if (!scan) return negErrno();
    iio_context_info** info = nullptr;
    const ssize_t n = iio_scan_context_get_info_list(scan, &info);
    // The scan context already exists at this point and must be released on the error path too.
    if (n < 0) {
      iio_scan_context_destroy(scan);
      return static_cast<int>(n);
    }
    // The texts belong to the list freed below, so they are copied into the entry. A missing text
    // becomes an empty string, since building a std::string from null is undefined.
    for (ssize_t i = 0; i < n; ++i) {
      const char* d = iio_context_info_get_description(info[i]);
      const char* u = iio_context_info_get_uri(info[i]);
      found.push_back({d ? d : "", u ? u : ""});
    }
    iio_context_info_list_free(info);
    iio_scan_context_destroy(scan);
    return static_cast<int>(n);
  }

  IioContext* createContextFromUri(const std::string& uri, int& error) override {
    iio_context* ctx = iio_create_context_from_uri(uri.c_str());
    error = ctx ? 0 : negErrno();
    return reinterpret_cast<IioContext*>(ctx);
  }
  // Devices and channels found through a context belong to it and become invalid here. Destroy its
  // buffers first.
  void destroyContext(IioContext* ctx) override {
    if (ctx) iio_context_destroy(C(ctx));
  }
  unsigned contextAttrsCount(IioContext* ctx) override { return iio_context_get_attrs_count(C(ctx)); }
  // The library's pointers are copied, and on an error both outputs keep their old values.
  int contextAttr(IioContext* ctx, unsigned index, std::string& name, std::string& value) override {
    const char* n = nullptr;
    const char* v = nullptr;
    const int r = iio_context_get_attr(C(ctx), index, &n, &v);
    if (r < 0) return r;
    name = n ? n : "";
    value = v ? v : "";
    return 0;
  }
  bool contextAttrValue(IioContext* ctx, const std::string& name, std::string& value) override {
    const char* v = iio_context_get_attr_value(C(ctx), name.c_str());
    if (!v) return false;
    value = v;
    return true;
  }

  IioDevice* findDevice(IioContext* ctx, const std::string& name) override {
    return reinterpret_cast<IioDevice*>(iio_context_find_device(C(ctx), name.c_str()));
  }
  // The direction is part of the lookup, because an input and an output channel may share an id
  // such as voltage0.
  IioChannel* findChannel(IioDevice* dev, const std::string& name, bool output) override {
    return reinterpret_cast<IioChannel*>(iio_device_find_channel(D(dev), name.c_str(), output));
  }

  // The value is taken as text up to the first zero byte, and the last byte is forced to zero so
  // that the copy cannot run past the array. The return value is the library's byte count, not the
  // length of the string. On an error the output is untouched.
  int deviceAttrRead(IioDevice* dev, const std::string& attr, std::string& value) override {
    char buf[1024];
    const ssize_t r = iio_device_attr_read(D(dev), attr.c_str(), buf, sizeof buf);
    if (r < 0) return static_cast<int>(r);
    buf[sizeof buf - 1] = '\0';
    value = buf;
    return static_cast<int>(r);
  }
  // Success is the number of bytes written, whereas the bool and long long writers return 0.
  // Callers should test for a negative result, not for a nonzero one.
  int deviceAttrWrite(IioDevice* dev, const std::string& attr, const std::string& value) override {
    return static_cast<int>(iio_device_attr_write(D(dev), attr.c_str(), value.c_str()));
  }
  // Sends exactly length bytes with no terminator, so the data may contain zero bytes.
  int deviceAttrWriteRaw(IioDevice* dev, const std::string& attr, const void* data, size_t length) override {
    return static_cast<int>(iio_device_attr_write_raw(D(dev), attr.c_str(), data, length));
  }
  int deviceAttrWriteBool(IioDevice* dev, const std::string& attr, bool value) override {
    return iio_device_attr_write_bool(D(dev), attr.c_str(), value);
  }
  int deviceAttrWriteLongLong(IioDevice* dev, const std::string& attr, long long value) override {
    return iio_device_attr_write_longlong(D(dev), attr.c_str(), value);
  }
  int deviceAttrReadLongLong(IioDevice* dev, const std::string& attr, long long& value) override {
    return iio_device_attr_read_longlong(D(dev), attr.c_str(), &value);
  }

  // Follows the same rules as deviceAttrRead: text up to the first zero byte, a byte count on
  // success, output untouched on an error.
  int channelAttrRead(IioChannel* ch, const std::string& attr, std::string& value) override {
    char buf[1024];
    const ssize_t r = iio_channel_attr_read(CH(ch), attr.c_str(), buf, sizeof buf);
    if (r < 0) return static_cast<int>(r);
    buf[sizeof buf - 1] = '\0';
    value = buf;
    return static_cast<int>(r);
  }
  int channelAttrReadBool(IioChannel* ch, const std::string& attr, bool& value) override {
    return iio_channel_attr_read_bool(CH(ch), attr.c_str(), &value);
  }
  int channelAttrReadDouble(IioChannel* ch, const std::string& attr, double& value) override {
    return iio_channel_attr_read_double(CH(ch), attr.c_str(), &value);
  }
  int channelAttrReadLongLong(IioChannel* ch, const std::string& attr, long long& value) override {
    return iio_channel_attr_read_longlong(CH(ch), attr.c_str(), &value);
  }
  int channelAttrWrite(IioChannel* ch, const std::string& attr, const std::string& value) override {
    return static_cast<int>(iio_channel_attr_write(CH(ch), attr.c_str(), value.c_str()));
  }
  int channelAttrWriteBool(IioChannel* ch, const std::string& attr, bool value) override {
    return iio_channel_attr_write_bool(CH(ch), attr.c_str(), value);
  }
  int channelAttrWriteDouble(IioChannel* ch, const std::string& attr, double value) override {
    return iio_channel_attr_write_double(CH(ch), attr.c_str(), value);
  }
  int channelAttrWriteLongLong(IioChannel* ch, const std::string& attr, long long value) override {
    return iio_channel_attr_write_longlong(CH(ch), attr.c_str(), value);
  }
  // Enabling selects the channel for a buffer created later; it moves no samples by itself.
  void channelEnable(IioChannel* ch) override { iio_channel_enable(CH(ch)); }
  void channelDisable(IioChannel* ch) override { iio_channel_disable(CH(ch)); }
  bool channelIsEnabled(IioChannel* ch) override { return iio_channel_is_enabled(CH(ch)); }

  // The size counts samples per channel, not bytes: 1024 samples with two 16-bit channels enabled
  // take 4096 bytes. At least one channel must be enabled beforehand.
  IioBuffer* createBuffer(IioDevice* dev, size_t samples, bool cyclic, int& error) override {
    iio_buffer* b = iio_device_create_buffer(D(dev), samples, cyclic);
    error = b ? 0 : negErrno();
    return reinterpret_cast<IioBuffer*>(b);
  }
  void destroyBuffer(IioBuffer* buf) override {
    if (buf) iio_buffer_destroy(B(buf));
  }
  // Blocks until the buffer holds new samples, unless the context is set up otherwise; success is
  // a byte count. The same sign rule applies to a push.
  long bufferRefill(IioBuffer* buf) override { return static_cast<long>(iio_buffer_refill(B(buf))); }
  long bufferPush(IioBuffer* buf) override { return static_cast<long>(iio_buffer_push(B(buf))); }
  long bufferPushPartial(IioBuffer* buf, size_t samples) override {
    return static_cast<long>(iio_buffer_push_partial(B(buf), samples));
  }
  // Wakes a refill or push that is blocked in another thread. The buffer is of no further use
  // afterwards except to be destroyed.
  void bufferCancel(IioBuffer* buf) override { iio_buffer_cancel(B(buf)); }
  void* bufferStart(IioBuffer* buf) override { return iio_buffer_start(B(buf)); }
  // Walk one channel from here in bufferStep strides up to bufferEnd. With two 16-bit channels the
  // stride is 4 bytes, and the second channel starts 2 bytes after the first.
  void* bufferFirst(IioBuffer* buf, IioChannel* ch) override { return iio_buffer_first(B(buf), CH(ch)); }
  void* bufferEnd(IioBuffer* buf) override { return iio_buffer_end(B(buf)); }
  ptrdiff_t bufferStep(IioBuffer* buf) override { return iio_buffer_step(B(buf)); }
  // Set this before creating a buffer, as the count applies to buffers made afterwards.
  int setKernelBuffersCount(IioDevice* dev, unsigned count) override {
    return iio_device_set_kernel_buffers_count(D(dev), count);
  }

  int regRead(IioDevice* dev, uint32_t address, uint32_t& value) override {
    return iio_device_reg_read(D(dev), address, &value);
  }
  int regWrite(IioDevice* dev, uint32_t address, uint32_t value) override {
    return iio_device_reg_write(D(dev), address, value);
  }

  // The library expects a positive code, so -110 is looked up as 110.
  std::string strerror(int error) override {
    char buf[256];
    iio_strerror(error < 0 ? -error : error, buf, sizeof buf);
    return buf;
  }
};

}  // namespace

// Shared ownership lets a streaming thread keep the backend alive alongside the driver.
std::shared_ptr<IioBackend> makeLibIioBackend() { return std::make_shared<LibIioBackend>(); }
