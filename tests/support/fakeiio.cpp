/*
 * Plays an IIO library from memory: devices own channels, and both hold their attributes as text.
 * The opaque device, channel and buffer handles are the addresses of the objects stored here, cast
 * back on each call, so a handle is good for as long as its object exists. Calls that can fail ask
 * injected for a planned error before touching state, and attribute and register writes that pass
 * it go into the journal as well as the store. Samples need an order of calls: enable channels,
 * create the buffer, then refill or push it.
 */
#include "support/fakeiio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mvtest {

// data holds samples * channels.size() interleaved values. The device and channel pointers do not
// own what they point to, so the device tree must outlive the use of a buffer.
struct FakeIio::Buffer {
  Device* device = nullptr;
  size_t samples = 0;
  bool cyclic = false;
  std::vector<Channel*> channels;  // enabled at creation, in device order
  std::vector<int16_t> data;
};

namespace {

// Turns an opaque handle back into the object it came from. Nothing checks the type, so the caller
// must name the one the handle was made from.
template <class T>
T* as(void* p) {
  return static_cast<T*>(p);
}

// 17 significant digits let a double survive the trip through text. Whole values stay short
// (30720000), but 0.1 becomes 0.10000000000000001, which is the text wrote has to be given.
std::string number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

}  // namespace

// Finds or creates. Direction is part of the key, so input voltage0 and output voltage0 are two
// channels. The reference stays valid as more are added, because the vector holds pointers.
FakeIio::Channel& FakeIio::Device::channel(const std::string& id, bool output) {
  for (auto& c : channels)
    if (c->id == id && c->output == output) return *c;
  channels.push_back(std::make_unique<Channel>());
  channels.back()->id = id;
  channels.back()->output = output;
  return *channels.back();
}

FakeIio::FakeIio() = default;
FakeIio::~FakeIio() = default;

// Replaces a value in place, so an attribute keeps its index for contextAttr; a new name goes to
// the end.
void FakeIio::setContextAttr(const std::string& name, const std::string& value) {
  for (auto& [n, v] : contextAttrs)
    if (n == name) {
      v = value;
      return;
    }
  contextAttrs.emplace_back(name, value);
}

void FakeIio::removeContextAttr(const std::string& name) {
  std::erase_if(contextAttrs, [&](const auto& a) { return a.first == name; });
}

FakeIio::Device* FakeIio::findDeviceByName(const std::string& name) {
  for (auto& d : devices)
    if (d->name == name) return d.get();
  return nullptr;
}

// Creates the device when the name is new, so a misspelt name yields an empty device, not an
// error. findDeviceByName is the lookup that adds nothing.
FakeIio::Device& FakeIio::device(const std::string& name) {
  if (Device* d = findDeviceByName(name)) return *d;
  devices.push_back(std::make_unique<Device>());
  devices.back()->name = name;
  return *devices.back();
}

// Rebuilds the whole tree. Call it before handles are given out: clearing devices frees the
// objects that device and channel handles point to.
void FakeIio::makePluto(const std::string& transceiver, bool twoChains, const std::string& fwVersion,
                        const std::string& hwModel) {
  contextAttrs.clear();
  devices.clear();
  setContextAttr("hw_model", hwModel);
  setContextAttr("hw_serial", "104473dc59930013130028008ca5a8f4c");
  setContextAttr("fw_version", fwVersion);
  setContextAttr("ad9361-phy,model", transceiver);
  setContextAttr("uri", "usb:1.5.5");

  const int chains = twoChains ? 2 : 1;
  Device& phy = device("ad9361-phy");
  phy.attrs = {{"xo_correction_available", "[39992000 1 40008000]"},
               {"xo_correction", "40000000"},
               {"calib_mode", "auto"},
               {"ensm_mode", "fdd"}};
  // Assigning attrs replaces the channel's whole map. The pass for c = 0 makes voltage0 twice,
  // once as output and once as input.
  for (int c = 0; c < chains; ++c) {
    const std::string v = "voltage" + std::to_string(c);
    phy.channel(v, true).attrs = {{"filter_fir_en", "0"}, {"rf_port_select", "A"}, {"hardwaregain", "-10.000000"}};
    phy.channel(v, false).attrs = {{"filter_fir_en", "0"},
                                   {"rf_port_select", "A_BALANCED"},
                                   {"sampling_frequency_available", "[2083333 1 61440000]"},
                                   {"hardwaregain", "71.000000 dB"}};
  }
  phy.channel("temp0", false).attrs = {{"input", "35000"}};
  phy.channel("altvoltage0", true).attrs = {{"frequency", "2400000000"}, {"external", "0"}};
  phy.channel("altvoltage1", true).attrs = {{"frequency", "2450000000"}, {"external", "0"}};

  Device& dds = device("cf-ad9361-dds-core-lpc");
  // One chain gives four altvoltage and two voltage channels here; two chains give eight and four.
  for (int i = 0; i < 4 * chains; ++i) dds.channel("altvoltage" + std::to_string(i), true).attrs = {{"raw", "0"}};
  for (int i = 0; i < 2 * chains; ++i)
    dds.channel("voltage" + std::to_string(i), true).attrs = {{"sampling_frequency", "30720000"},
                                                               {"sampling_frequency_available", "61440000 2083333"}};
  Device& lpc = device("cf-ad9361-lpc");
  for (int i = 0; i < 2 * chains; ++i)
    lpc.channel("voltage" + std::to_string(i), false).attrs = {{"calibphase", "0"}, {"calibscale", "1"}};
  device("xadc").channel("temp0", false).attrs = {{"raw", "2500"}, {"offset", "-2219"}, {"scale", "123.040771484"}};
}

// Reads an attribute straight from the store as a number, without injected failures. A missing
// device, channel or attribute gives the fallback.
double FakeIio::channelNumber(const std::string& device, const std::string& channel, bool output,
                              const std::string& attr, double fallback) const {
  for (const auto& d : devices) {
    if (d->name != device) continue;
    for (const auto& c : d->channels) {
      if (c->id != channel || c->output != output) continue;
      auto it = c->attrs.find(attr);
      if (it == c->attrs.end()) return fallback;
      char* end = nullptr;
      const double v = std::strtod(it->second.c_str(), &end);
      // strtod leaves end at the start when it finds no number. So "71.000000 dB" gives 71, while
      // "auto" gives the fallback.
      return end == it->second.c_str() ? fallback : v;
    }
  }
  return fallback;
}

// ---------------------------------------------------------------- injection and journal

void FakeIio::fail(const std::string& call, int code, int times) { failures_[call] = {code, times}; }

// Looks for a failure planned for this call and attribute, as in "channelAttrRead:hardwaregain",
// before one planned for the call as a whole. Returns 0 when the call should go ahead.
int FakeIio::injected(const std::string& call, const std::string& attr) {
  for (const std::string& key : {call + ":" + attr, call}) {
    auto it = failures_.find(key);
    // A used-up entry is skipped, not removed, so a spent attribute entry still lets the call-wide
    // one apply.
    if (it == failures_.end() || it->second.remaining == 0) continue;
    // Negative counts are left alone and so fail without end; a count of 2 fails twice and then
    // lets calls through.
    if (it->second.remaining > 0) --it->second.remaining;
    return it->second.code;
  }
  return 0;
}

// Finds the owning device by comparing addresses, giving for example "ad9361-phy/out/voltage0". A
// channel outside the tree comes back as "?/" and its id.
std::string FakeIio::pathOf(const Channel& c) const {
  for (const auto& d : devices)
    for (const auto& ch : d->channels)
      if (ch.get() == &c) return d->name + (c.output ? "/out/" : "/in/") + c.id;
  return "?/" + c.id;
}

void FakeIio::record(const std::string& call, const std::string& target, const std::string& attr,
                     const std::string& v) {
  journal.push_back({call, target, attr, v});
}

// Compares exact text over the whole journal, so a value counts even if a later write replaced it.
bool FakeIio::wrote(const std::string& target, const std::string& attr, const std::string& value) const {
  return std::any_of(journal.begin(), journal.end(),
                     [&](const Write& w) { return w.target == target && w.attr == attr && w.value == value; });
}

// Counts over all targets and write calls. Register writes are recorded with an empty attr, so
// they do not count under a named attribute.
int FakeIio::writesOf(const std::string& attr) const {
  return static_cast<int>(std::count_if(journal.begin(), journal.end(), [&](const Write& w) { return w.attr == attr; }));
}

// ---------------------------------------------------------------- contexts

int FakeIio::scanContexts(std::vector<IioContextInfo>& found) {
  if (int e = injected("scanContexts")) return e;
  if (scanError < 0) return scanError;
  // Appends to what the caller already has; the returned count covers just this scan.
  found.insert(found.end(), scanResult.begin(), scanResult.end());
  return static_cast<int>(scanResult.size());
}

IioContext* FakeIio::createContextFromUri(const std::string& uri, int& error) {
  // Noted before any failure, so openedUris lists attempts, including those that did not succeed.
  openedUris.push_back(uri);
  if (int e = injected("createContextFromUri")) {
    error = e;
    return nullptr;
  }
  // An empty reachable list means that every URI can be opened.
  if (!reachable.empty() && std::find(reachable.begin(), reachable.end(), uri) == reachable.end()) {
    error = -ETIMEDOUT;
    return nullptr;
  }
  // The int serves to give each context an address of its own to use as the handle; its value is
  // not read back here.
  contexts_.push_back(std::make_unique<int>(static_cast<int>(contexts_.size())));
  ++openContexts_;
  error = 0;
  return reinterpret_cast<IioContext*>(contexts_.back().get());
}

void FakeIio::destroyContext(IioContext* ctx) {
  auto it = std::find_if(contexts_.begin(), contexts_.end(),
                         [&](const auto& p) { return reinterpret_cast<IioContext*>(p.get()) == ctx; });
  // Destroying a context twice, or one never made, is the fault the
  // counter shows: it goes negative.
  if (it != contexts_.end()) contexts_.erase(it);
  --openContexts_;
}

// The handle is ignored here and in the two lookups below: all contexts share one attribute list.
unsigned FakeIio::contextAttrsCount(IioContext*) { return static_cast<unsigned>(contextAttrs.size()); }

int FakeIio::contextAttr(IioContext*, unsigned index, std::string& name, std::string& value) {
  if (index >= contextAttrs.size()) return -EINVAL;
  name = contextAttrs[index].first;
  value = contextAttrs[index].second;
  return 0;
}

bool FakeIio::contextAttrValue(IioContext*, const std::string& name, std::string& value) {
  for (const auto& [n, v] : contextAttrs)
    if (n == name) {
      value = v;
      return true;
    }
  return false;
}

IioDevice* FakeIio::findDevice(IioContext*, const std::string& name) {
  // A null result is all the caller gets, so the planned code itself is lost and looks the same as
  // a device that is not there.
  if (injected("findDevice", name)) return nullptr;
  return reinterpret_cast<IioDevice*>(findDeviceByName(name));
}

// Accepts a null device, so the result of a failed findDevice can be passed straight in. Unlike
// Device::channel, it never creates one.
IioChannel* FakeIio::findChannel(IioDevice* dev, const std::string& name, bool output) {
  if (!dev) return nullptr;
  for (auto& c : as<Device>(dev)->channels)
    if (c->id == name && c->output == output) return reinterpret_cast<IioChannel*>(c.get());
  return nullptr;
}

// ---------------------------------------------------------------- attributes

int FakeIio::deviceAttrRead(IioDevice* dev, const std::string& attr, std::string& value) {
  if (int e = injected("deviceAttrRead", attr)) return e;
  auto& attrs = as<Device>(dev)->attrs;
  auto it = attrs.find(attr);
  if (it == attrs.end()) return -ENOENT;
  value = it->second;
  // Counts the terminating zero too: "auto" gives 5. A successful read is therefore positive even
  // for an empty value.
  return static_cast<int>(value.size() + 1);
}

// Adds the attribute if it is not there yet, whereas a read of an unknown one gives -ENOENT.
int FakeIio::deviceAttrWrite(IioDevice* dev, const std::string& attr, const std::string& value) {
  if (int e = injected("deviceAttrWrite", attr)) return e;
  record("deviceAttrWrite", pathOf(*as<Device>(dev)), attr, value);
  as<Device>(dev)->attrs[attr] = value;
  return static_cast<int>(value.size() + 1);
}

int FakeIio::deviceAttrWriteRaw(IioDevice* dev, const std::string& attr, const void* data, size_t length) {
  if (int e = injected("deviceAttrWriteRaw", attr)) return e;
  // Built with an explicit length, so zero bytes inside the data are kept in both the journal and
  // the store.
  const std::string bytes(static_cast<const char*>(data), length);
  record("deviceAttrWriteRaw", pathOf(*as<Device>(dev)), attr, bytes);
  as<Device>(dev)->attrs[attr] = bytes;
  return static_cast<int>(length);
}

// Stored as "1" or "0", so text and number reads see the same value. Success is 0 here, not a byte
// count.
int FakeIio::deviceAttrWriteBool(IioDevice* dev, const std::string& attr, bool value) {
  if (int e = injected("deviceAttrWriteBool", attr)) return e;
  record("deviceAttrWriteBool", pathOf(*as<Device>(dev)), attr, value ? "1" : "0");
  as<Device>(dev)->attrs[attr] = value ? "1" : "0";
  return 0;
}

int FakeIio::deviceAttrWriteLongLong(IioDevice* dev, const std::string& attr, long long value) {
  if (int e = injected("deviceAttrWriteLongLong", attr)) return e;
  record("deviceAttrWriteLongLong", pathOf(*as<Device>(dev)), attr, std::to_string(value));
  as<Device>(dev)->attrs[attr] = std::to_string(value);
  return 0;
}

// Has no failure name of its own; it fails when deviceAttrRead is set to fail. Text that is not a
// number reads as 0.
int FakeIio::deviceAttrReadLongLong(IioDevice* dev, const std::string& attr, long long& value) {
  std::string text;
  const int r = deviceAttrRead(dev, attr, text);
  if (r < 0) return r;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return 0;
}

int FakeIio::channelAttrRead(IioChannel* ch, const std::string& attr, std::string& value) {
  if (int e = injected("channelAttrRead", attr)) return e;
  auto& attrs = as<Channel>(ch)->attrs;
  auto it = attrs.find(attr);
  if (it == attrs.end()) return -ENOENT;
  value = it->second;
  return static_cast<int>(value.size() + 1);
}

// Two planned failures can hit this: its own name, then channelAttrRead inside. The double and
// long long reads work the same way.
int FakeIio::channelAttrReadBool(IioChannel* ch, const std::string& attr, bool& value) {
  if (int e = injected("channelAttrReadBool", attr)) return e;
  std::string text;
  const int r = channelAttrRead(ch, attr, text);
  if (r < 0) return r;
  // Goes by the leading number, so "1" is true, while "0" and text without a number are false.
  value = std::strtol(text.c_str(), nullptr, 10) != 0;
  return 0;
}

int FakeIio::channelAttrReadDouble(IioChannel* ch, const std::string& attr, double& value) {
  if (int e = injected("channelAttrReadDouble", attr)) return e;
  std::string text;
  const int r = channelAttrRead(ch, attr, text);
  if (r < 0) return r;
  value = std::strtod(text.c_str(), nullptr);
  return 0;
}

int FakeIio::channelAttrReadLongLong(IioChannel* ch, const std::string& attr, long long& value) {
  if (int e = injected("channelAttrReadLongLong", attr)) return e;
  std::string text;
  const int r = channelAttrRead(ch, attr, text);
  if (r < 0) return r;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return 0;
}

// Common path of the four channel writes. The call name is passed in so that failures and journal
// entries carry the public method's name.
int FakeIio::channelWrite(const std::string& call, IioChannel* ch, const std::string& attr, const std::string& value) {
  if (!ch) return -EINVAL;
  if (int e = injected(call, attr)) return e;
  record(call, pathOf(*as<Channel>(ch)), attr, value);
  as<Channel>(ch)->attrs[attr] = value;
  return 0;
}

int FakeIio::channelAttrWrite(IioChannel* ch, const std::string& attr, const std::string& value) {
  const int r = channelWrite("channelAttrWrite", ch, attr, value);
  // The text write alone reports a length, terminator included; the typed ones pass on 0.
  return r < 0 ? r : static_cast<int>(value.size() + 1);
}

int FakeIio::channelAttrWriteBool(IioChannel* ch, const std::string& attr, bool value) {
  return channelWrite("channelAttrWriteBool", ch, attr, value ? "1" : "0");
}

int FakeIio::channelAttrWriteDouble(IioChannel* ch, const std::string& attr, double value) {
  return channelWrite("channelAttrWriteDouble", ch, attr, number(value));
}

int FakeIio::channelAttrWriteLongLong(IioChannel* ch, const std::string& attr, long long value) {
  return channelWrite("channelAttrWriteLongLong", ch, attr, std::to_string(value));
}

// Takes effect at the next createBuffer; a buffer that already exists keeps the channels it was
// made with.
void FakeIio::channelEnable(IioChannel* ch) { as<Channel>(ch)->enabled = true; }
void FakeIio::channelDisable(IioChannel* ch) { as<Channel>(ch)->enabled = false; }
bool FakeIio::channelIsEnabled(IioChannel* ch) { return as<Channel>(ch)->enabled; }

// ---------------------------------------------------------------- buffers

IioBuffer* FakeIio::createBuffer(IioDevice* dev, size_t samples, bool cyclic, int& error) {
  if (int e = injected("createBuffer")) {
    error = e;
    return nullptr;
  }
  auto b = std::make_unique<Buffer>();
  b->device = as<Device>(dev);
  b->samples = samples;
  b->cyclic = cyclic;
  // Follows device order, not the order of enabling, and this order fixes each channel's place in
  // the interleaved data.
  for (auto& c : b->device->channels)
    if (c->enabled) b->channels.push_back(c.get());
  // With no enabled channel or no samples there is nothing to hold. The half-built buffer is freed
  // on return, as it has not joined buffers_ yet.
  if (b->channels.empty() || samples == 0) {
    error = -EINVAL;
    return nullptr;
  }
  b->data.assign(samples * b->channels.size(), 0);
  buffers_.push_back(std::move(b));
  error = 0;
  return reinterpret_cast<IioBuffer*>(buffers_.back().get());
}

void FakeIio::destroyBuffer(IioBuffer* buf) {
  std::erase_if(buffers_, [&](const auto& b) { return reinterpret_cast<IioBuffer*>(b.get()) == buf; });
}

long FakeIio::bufferRefill(IioBuffer* buf) {
  if (int e = injected("bufferRefill")) return e;
  Buffer& b = *as<Buffer>(buf);
  // Queued blocks go first; rxSource steps in once the queue is empty. With neither, the refill
  // reports a time-out at once.
  if (rxBlocks.empty() && rxSource) {
    rxSource(b.data);
    return static_cast<long>(b.data.size() * sizeof(int16_t));
  }
  if (rxBlocks.empty()) return -ETIMEDOUT;
  const std::vector<int16_t> block = std::move(rxBlocks.front());
  rxBlocks.pop_front();
  // Clears the previous refill, so a short block is padded with zeros. For 4 samples on 2
  // channels, a block of 6 values leaves the last 2 zero and the result is still 16 bytes; values
  // past 8 would be dropped.
  std::fill(b.data.begin(), b.data.end(), 0);
  std::copy_n(block.begin(), std::min(block.size(), b.data.size()), b.data.begin());
  return static_cast<long>(b.data.size() * sizeof(int16_t));
}

// Planned failures for both kinds of push go by the name "bufferPush", since this one runs through
// the partial push.
long FakeIio::bufferPush(IioBuffer* buf) { return bufferPushPartial(buf, as<Buffer>(buf)->samples); }

long FakeIio::bufferPushPartial(IioBuffer* buf, size_t samples) {
  if (int e = injected("bufferPush")) return e;
  Buffer& b = *as<Buffer>(buf);
  // Counts int16 values, not samples: asking for 1000 samples of a 600-sample buffer with 2
  // channels pushes 1200 values, or 2400 bytes.
  const size_t n = std::min(samples, b.samples) * b.channels.size();
  // Copies the data, so the caller may refill the buffer afterwards without changing what was
  // recorded.
  pushes.push_back({b.device->name, std::vector<int16_t>(b.data.begin(), b.data.begin() + static_cast<long>(n))});
  // Runs after the push is stored, so the callback already finds it at the end of pushes.
  if (onPush) onPush();
  return static_cast<long>(n * sizeof(int16_t));
}

void FakeIio::bufferCancel(IioBuffer*) {}

void* FakeIio::bufferStart(IioBuffer* buf) { return as<Buffer>(buf)->data.data(); }

void* FakeIio::bufferFirst(IioBuffer* buf, IioChannel* ch) {
  Buffer& b = *as<Buffer>(buf);
  // Samples are interleaved, so the channel at position i starts i values in; bufferStep leads
  // from there to its next sample.
  for (size_t i = 0; i < b.channels.size(); ++i)
    if (reinterpret_cast<IioChannel*>(b.channels[i]) == ch) return b.data.data() + i;
  return b.data.data() + b.data.size();  // libiio answers the end for a channel not in the buffer
}

void* FakeIio::bufferEnd(IioBuffer* buf) {
  Buffer& b = *as<Buffer>(buf);
  return b.data.data() + b.data.size();
}

// In bytes, not values: two channels give a step of 4.
ptrdiff_t FakeIio::bufferStep(IioBuffer* buf) {
  return static_cast<ptrdiff_t>(as<Buffer>(buf)->channels.size() * sizeof(int16_t));
}

int FakeIio::setKernelBuffersCount(IioDevice* dev, unsigned count) {
  if (int e = injected("setKernelBuffersCount")) return e;
  // Kept on the device for tests to look at; createBuffer does not consult it.
  as<Device>(dev)->kernelBuffers = static_cast<int>(count);
  return 0;
}

// ---------------------------------------------------------------- registers

int FakeIio::regRead(IioDevice* dev, uint32_t address, uint32_t& value) {
  if (int e = injected("regRead")) return e;
  auto& regs = as<Device>(dev)->registers;
  auto it = regs.find(address);
  // A register that was never written reads as 0 and is not added to the map.
  value = it == regs.end() ? 0 : it->second;
  return 0;
}

int FakeIio::regWrite(IioDevice* dev, uint32_t address, uint32_t value) {
  if (int e = injected("regWrite")) return e;
  char text[32];
  // Address and value share one journal text, with attr left empty: address 16 and value 255 give
  // "0x10=0xff".
  std::snprintf(text, sizeof text, "0x%x=0x%x", address, value);
  record("regWrite", pathOf(*as<Device>(dev)), "", text);
  as<Device>(dev)->registers[address] = value;
  return 0;
}

// Takes an error code with either sign, so -22 and 22 give the same text. The :: is needed because
// this method hides the C function of the same name.
std::string FakeIio::strerror(int error) { return std::string(::strerror(error < 0 ? -error : error)); }

}  // namespace mvtest
