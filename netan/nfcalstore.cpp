/*
 * Keeps calibration powers in memory under the key of type, span, IF and frequency, and moves them
 * to and from a binary table. Storing adds or replaces the record of a key together with the
 * running configuration; using copies its powers back out; checking compares its configuration
 * with the present one and answers with a parameter number, the same numbers the dump prints.
 * Saving and loading both walk eachField, so one layout serves both directions. All of these work
 * on nfCalList, and an index from findNFCalData holds until the list is next loaded or cleared.
 */
#include "netan/nfcalstore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "base/levellog.h"
#include "base/tempo.h"
#include "platform/atomicfile.h"

namespace {

// Text beyond 639 characters is cut, and snprintf still ends it with a NUL. The arguments pass
// through C varargs, so their types must match the format exactly and strings must go in as
// c_str().
std::string calText(const char* f, auto... args) {
  char buf[640];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// Little-endian field access at fixed offsets, whatever the host's layout.
template <class T>
void put(uint8_t* p, size_t off, T v) {
  // Copying bytes instead of casting the pointer allows offsets that are not aligned for T, such
  // as the double at offset 4 of the file header.
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  for (size_t i = 0; i < sizeof(T); ++i) p[off + i] = b[i];
}
// The caller must have sizeof(T) bytes available from off on; nothing is checked here.
template <class T>
T get(const uint8_t* p, size_t off) {
  T v;
  std::memcpy(&v, p + off, sizeof(T));
  return v;
}
// Keeps one byte of the field for the ending NUL: a 260-byte field takes at most 259 characters
// and a longer text is cut. It relies on the buffer having been zeroed beforehand.
void putText(uint8_t* p, size_t off, size_t field, const std::string& s) {
  const size_t n = std::min(s.size(), field - 1);
  std::memcpy(p + off, s.data(), n);  // the rest of the field stays zero
}
// The last byte of a field always ends its text, whatever the file holds.
std::string getText(const uint8_t* p, size_t off, size_t field) {
  const char* c = reinterpret_cast<const char*>(p + off);
  // Stops one short of the field's size, so a 260-byte field without any NUL gives 259 characters
  // and the scan never runs into the next field.
  size_t n = 0;
  while (n + 1 < field && c[n] != '\0') ++n;
  return std::string(c, n);
}

void log1(const std::string& line) { mainLevelLog().traceLog(line, "", 1); }
const char* onOff(bool b) { return b ? "Enabled" : "Disabled"; }
// 1 mW gives 0 dBm and 0.001 mW gives -30 dBm. An entry of zero gives minus infinity, which printf
// can still print.
double dBm(double mW) { return 10 * std::log10(mW); }
// int64_t is plain long on some platforms, while %lld needs a long long.
long long ll(int64_t v) { return static_cast<long long>(v); }

}  // namespace

namespace {

// The record's layout in the file, walked once to write a record and once
// to read one, so the two can never disagree. Each run of fields starts at
// its fixed offset, every field right after the one before; the gaps
// between runs are the padding the file keeps. Texts have fixed sizes.
template <class Rec, class F>
void eachField(Rec& r, F&& f) {
  // The comma fold runs left to right, so each field is handled before off moves past it. In the
  // run at 8, savedAt takes 8 to 15, freq starts at 16, n1 at 64 and n2 at 112, ending at 160.
  // Since the step is sizeof(v), changing a field's type or place in a run shifts the fields after
  // it and makes existing files unreadable.
  auto run = [&f](size_t off, auto&... v) { ((f(off, v), off += sizeof(v)), ...); };
  f(0, r.type);
  run(8, r.savedAt, r.freq, r.ifFreq, r.span, r.maxDUTGain, r.minRXGain, r.maxRXGain, r.n1, r.n2);
  run(160, r.saCenter, r.saSpan, r.fftSize, r.rnVF, r.vfType, r.windowType, r.rxGain, r.removeLOImage,
      r.harmonicFilter);
  run(208, r.genFreq, r.genAtt, r.modToneHz, r.modAmpNPR, r.typeomod, r.notchLeft, r.notchCenter, r.notchRight);
  f(248, r.centerLevel);
  // Texts pass their field size as a second number, which selects the three-argument overload of
  // the writer or reader.
  f(252, 260, r.enrPath);
  run(512, r.nacqMan, r.nacqAut, r.nDrops, r.timeDelay, r.adaptive);
  run(532, r.nNxsys, r.tempK, r.nsInterface);
  f(548, 260, r.rxCorrFile);
  run(808, r.rxCalibSA, r.saSubRXGain);
  f(816, r.rxLevOffset);
  f(824, 260, r.txCorrFile);
  f(1084, r.txCalib);
  run(1088, r.txLevOffset, r.multdevices, r.rxModel, r.txModel, r.rxTSCV, r.txTSCV);
  run(1120, r.rxXO, r.txXO, r.rxConverter, r.txConverter);
  f(1152, 256, r.rxId);
  // The last field ends at 1408 + 256 = 1664, which is NFCalRecord::kSize; a field added after it
  // needs a larger kSize.
  f(1408, 256, r.txId);
}

// Takes fields by const reference because encode() walks a const record. p must point to kSize
// zeroed bytes.
struct FieldWriter {
  uint8_t* p;
  template <class T>
  void operator()(size_t off, const T& v) const { put(p, off, v); }
  void operator()(size_t off, size_t field, const std::string& s) const { putText(p, off, field, s); }
};

// The counterpart of FieldWriter: it assigns to the record's fields, so eachField must be given a
// record that is not const. Values are taken as they stand in the file, without a range check, so
// users of counts such as nNxsys clamp them.
struct FieldReader {
  const uint8_t* p;
  template <class T>
  void operator()(size_t off, T& v) const { v = get<T>(p, off); }
  void operator()(size_t off, size_t field, std::string& s) const { s = getText(p, off, field); }
};

}  // namespace

std::array<uint8_t, NFCalRecord::kSize> NFCalRecord::encode() const {
  // The braces zero the array, which gives the padding between runs and the unused ends of the
  // texts a fixed value.
  std::array<uint8_t, kSize> a{};
  eachField(*this, FieldWriter{a.data()});
  return a;
}

// The caller provides at least kSize bytes.
NFCalRecord NFCalRecord::decode(const uint8_t* p) {
  NFCalRecord r;
  eachField(r, FieldReader{p});
  return r;
}

// A linear search with exact comparison of all four key parts, so a frequency 1 Hz off is another
// record. The first match wins if a loaded file holds the same key twice.
int NFCalStore::findNFCalData(int type, int64_t span, int64_t ifFreq, int64_t freq) const {
  for (size_t i = 0; i < nfCalList.size(); ++i) {
    const NFCalRecord& r = nfCalList[i];
    if (r.type == type && r.freq == freq && r.ifFreq == ifFreq && r.span == span) return int(i);
  }
  return -1;
}

void NFCalStore::storeNFCalData(int type, int64_t span, int64_t ifFreq, int64_t freq, const NFCalValues& v,
                                const NFCalRecord& config) {
  // An update starts from the old record, so gain slots not measured this time keep their earlier
  // powers: after six entries, storing four leaves slots 4 and 5 as they were.
  int i = findNFCalData(type, span, ifFreq, freq);
  NFCalRecord r;
  if (i >= 0) {
    r = nfCalList[size_t(i)];
  } else {
    r.type = type;
    r.freq = freq;
    r.ifFreq = ifFreq;
    r.span = span;
    // Raised here for a new key; an update in place leaves the flag as it was.
    nfCalChanged = true;
  }
  r.maxDUTGain = v.maxDUTGain;
  if (type == 2) {
    r.minRXGain = v.minRXGain;
    r.maxRXGain = v.maxRXGain;
    // The count comes from the caller and indexes fixed arrays of kGainSlots entries, so it is
    // limited to 0 to 6.
    const int n = std::clamp(v.nNxsys, 0, NFCalRecord::kGainSlots);
    for (int k = 0; k < n; ++k) {
      r.n1[size_t(k)] = v.n1[size_t(k)];
      r.n2[size_t(k)] = v.n2[size_t(k)];
    }
  } else {
    r.n1[0] = v.n1[0];
    r.n2[0] = v.n2[0];
  }
  // The configuration part of the record is the running one.
  NFCalRecord c = config;
  // config carries a key and calibration values of its own, which must not reach the list, so they
  // are overwritten one by one from r. A new calibration field in NFCalRecord needs its line here
  // too. nNxsys is not among them: the stored count is that of config, not of v.
  c.type = r.type;
  c.freq = r.freq;
  c.ifFreq = r.ifFreq;
  c.span = r.span;
  c.maxDUTGain = r.maxDUTGain;
  c.minRXGain = r.minRXGain;
  c.maxRXGain = r.maxRXGain;
  c.n1 = r.n1;
  c.n2 = r.n2;
  // Each store, an update included, restarts the age that checkNFCalData and loadNFCalData
  // measure.
  c.savedAt = tempo::nowDateTime();
  if (i >= 0)
    nfCalList[size_t(i)] = c;
  else
    nfCalList.push_back(c);
  mainLevelLog().traceLog("Calibration data saved", std::to_string(nfCalList.size()), 10);
}

int NFCalStore::useNFCalData(int type, int64_t span, int64_t ifFreq, int64_t freq, int nNxsys,
                             NFCalValues& v) const {
  const int i = findNFCalData(type, span, ifFreq, freq);
  // On a miss v is left untouched, so the caller's earlier values survive.
  if (i < 0) return -1;
  const NFCalRecord& r = nfCalList[size_t(i)];
  v.maxDUTGain = r.maxDUTGain;
  if (type == 2) {
    v.minRXGain = r.minRXGain;
    v.maxRXGain = r.maxRXGain;
    // The count is the caller's present setting, not the one the record was made with; a full
    // check reports a difference between the two as 23. Entries of v from this count on keep what
    // they held.
    v.nNxsys = std::clamp(nNxsys, 0, NFCalRecord::kGainSlots);
    for (int k = 0; k < v.nNxsys; ++k) {
      v.n1[size_t(k)] = r.n1[size_t(k)];
      v.n2[size_t(k)] = r.n2[size_t(k)];
    }
  } else {
    // For these types v.nNxsys and the RX gain range are not touched.
    v.n1[0] = r.n1[0];
    v.n2[0] = r.n2[0];
  }
  return 0;
}

// Compares in a fixed order and returns at the first difference, so a result says nothing about
// the parameters after it. Age and the analyser and generator settings are compared at every call;
// the rest joins in when full is set or an earlier full comparison has not yet passed.
// Floating-point fields are compared exactly, which works because storing and reloading keep their
// bits.
int NFCalStore::checkNFCalData(int index, bool full, const NFCalRecord& c) {
  if (index < 0 || size_t(index) >= nfCalList.size()) return -1;
  const NFCalRecord& r = nfCalList[size_t(index)];
  // Date-times count days, hence the factors 24 and 60. The absolute value treats a time stamp in
  // the future like one equally far in the past.
  const double minutes = std::fabs(tempo::nowDateTime() - r.savedAt) * 24 * 60;
  // The small addition keeps rounding from turning a full 60 minutes into 59. An age of 59.5
  // minutes still passes, while 60 returns 1.
  if (int64_t(minutes + 1e-6) > 59) return 1;
  if (r.saCenter != c.saCenter) return 2;
  if (r.saSpan != c.saSpan) return 3;
  if (r.fftSize != c.fftSize) return 4;
  if (r.rnVF != c.rnVF) return 5;
  if (r.vfType != c.vfType) return 44;
  if (r.windowType != c.windowType) return 45;
  if (r.removeLOImage != c.removeLOImage) return 6;
  if (r.harmonicFilter != c.harmonicFilter) return 7;
  if (r.type == 2) {
    // The adaptive calibration ran at whole-dB settings; the gain in use is
    // one of them when it fits.
    const int n = std::clamp(r.nNxsys, 2, NFCalRecord::kGainSlots);
    bool match = false;
    // From 0 to 40 dB with four settings the step is 13.33, so the gains tried are 0, 13, 26 and
    // 40: an RX gain of 26 fits and 27 returns 8. The formula must stay the one the calibration
    // steps by.
    for (int k = 0; k < n && !match; ++k)
      match = c.rxGain == std::trunc(r.minRXGain + (r.maxRXGain - r.minRXGain) / (n - 1) * k);
    if (!match) return 8;
  } else if (r.rxGain != c.rxGain) {
    return 8;
  }
  // Generator settings matter when both sides use the generator as the source. If just one does,
  // the full part reports that as 25.
  if (r.nsInterface == 3 && c.nsInterface == 3) {
    if (r.genFreq != c.genFreq) return 9;
    if (r.genAtt != c.genAtt) return 10;
    if (r.modToneHz != c.modToneHz) return 11;
    if (r.modAmpNPR != c.modAmpNPR) return 12;
    if (r.typeomod != c.typeomod) return 13;
    if (r.notchLeft != c.notchLeft) return 14;
    if (r.notchCenter != c.notchCenter) return 16;
    if (r.notchRight != c.notchRight) return 15;
    if (r.centerLevel != c.centerLevel) return 17;
    if (r.txXO != c.txXO) return 42;
  }
  if (!full && !fullCheckPending_) return 0;
  // Set before comparing and cleared after a pass, so once a full check returns, say, 24, later
  // calls with full false repeat the full part until it finds no difference. The flag belongs to
  // the store, not to a record, and the early returns above leave it as it was.
  fullCheckPending_ = true;
  // The lambda gathers its many returns in d, so the flag is settled in one place.
  const int d = [&] {
    if (r.enrPath != c.enrPath) return 18;
    if (r.nacqMan != c.nacqMan) return 19;
    if (r.nacqAut != c.nacqAut) return 20;
    if (r.nDrops != c.nDrops) return 21;
    if (r.timeDelay != c.timeDelay) return 46;
    if (r.adaptive != c.adaptive) return 22;
    if (r.nNxsys != c.nNxsys) return 23;
    if (r.tempK != c.tempK) return 24;
    if (r.nsInterface != c.nsInterface) return 25;
    if (r.multdevices != c.multdevices) return 26;
    if (r.rxId != c.rxId) return 27;
    if (r.rxCalibSA != c.rxCalibSA) return 28;
    if (r.saSubRXGain != c.saSubRXGain) return 29;
    if (r.rxLevOffset != c.rxLevOffset) return 30;
    if (r.rxModel != c.rxModel) return 31;
    if (r.rxTSCV != c.rxTSCV) return 32;
    if (r.rxXO != c.rxXO) return 33;
    if (r.rxConverter != c.rxConverter) return 34;
    if (r.rxCorrFile != c.rxCorrFile) return 35;
    // Testing c alone is enough: a record with another interface has already returned 25.
    if (c.nsInterface == 3) {
      if (r.txId != c.txId) return 36;
      if (r.txCalib != c.txCalib) return 37;
      if (r.txLevOffset != c.txLevOffset) return 38;
      if (r.txCorrFile != c.txCorrFile) return 39;
      if (r.txModel != c.txModel) return 40;
      if (r.txTSCV != c.txTSCV) return 41;
      if (r.txConverter != c.txConverter) return 43;
    }
    return 0;
  }();
  if (d == 0) fullCheckPending_ = false;
  return d;
}

// Replaces the list with the file's records that are recent enough. The new list is built aside
// and moved in at the end, so a failure on the way leaves the old one whole.
int NFCalStore::loadNFCalData() {
  struct stat st{};
  // Checked before opening: opening a FIFO would wait for a writer.
  if (::stat(nfCalFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  std::ifstream in(nfCalFileName, std::ios::binary);
  if (!in) return -1;
  uint8_t head[kHeaderSize] = {};
  // The magic is read by itself, so a file shorter than four bytes is reported as a foreign file
  // too.
  in.read(reinterpret_cast<char*>(head), 4);
  if (!in || get<int32_t>(head, 0) != kMagic) {
    mainLevelLog().traceLog(calText("Can't load %s, it's not a NFA cal data file", nfCalFileName.c_str()), "", -1);
    return -1;
  }
  in.read(reinterpret_cast<char*>(head + 4), kHeaderSize - 4);
  // The count must be exactly what the file holds: a damaged or foreign
  // header is refused whole rather than read half-way.
  const int32_t n = in ? get<int32_t>(head, 12) : -1;
  const uint64_t size = uint64_t(st.st_size);
  // The order matters: a negative count is refused before it is converted to unsigned, and a size
  // below the header before the subtraction could wrap around. Three records need exactly 276 + 3
  // * 1664 = 5268 bytes.
  if (n < 0 || size < kHeaderSize || (size - kHeaderSize) % NFCalRecord::kSize != 0 ||
      (size - kHeaderSize) / NFCalRecord::kSize != uint64_t(n)) {
    mainLevelLog().traceLog(calText("Can't load %s, its record count does not match its size", nfCalFileName.c_str()), "",
                            -1);
    return -1;
  }
  std::vector<NFCalRecord> kept;
  const double now = tempo::nowDateTime();
  std::array<uint8_t, NFCalRecord::kSize> buf{};
  for (int32_t i = 0; i < n; ++i) {
    in.read(reinterpret_cast<char*>(buf.data()), buf.size());
    // Reached when the file can't be read to the size stat reported, for example because it shrank
    // meanwhile.
    if (!in) {
      mainLevelLog().traceLog(calText("Can't load %s, read error", nfCalFileName.c_str()), "", -1);
      return -1;
    }
    NFCalRecord r = NFCalRecord::decode(buf.data());
    // Compared as doubles: a saved time far from now gives more hours than
    // a 64-bit count holds. (hours > 0, so its whole part is at most the
    // limit exactly when hours < limit + 1.)
    const double hours = std::fabs(now - r.savedAt) * 24 + 1e-6;
    // With the limit of 24 a record 24.5 hours old is kept and one of 25 hours is dropped. The
    // isfinite test drops records whose saved time is not a number or infinite. Dropped records
    // stay in the file until the next save.
    if (std::isfinite(hours) && hours < double(kMaxAgeHours) + 1) kept.push_back(std::move(r));
  }
  nfCalList = std::move(kept);
  // Raised even when no record was kept, since the list was replaced.
  nfCalChanged = true;
  return 0;
}

// Builds the whole file in memory and hands it over in one write. Being const, it leaves
// nfCalChanged as it was.
int NFCalStore::saveNFCalData() const {
  std::string bytes(kHeaderSize, '\0');
  // This pointer is good just until the first append below, which may move the string's storage,
  // so the header is filled first.
  auto* h = reinterpret_cast<uint8_t*>(bytes.data());
  put(h, 0, kMagic);
  // The time of saving is not looked at when loading; ages come from the records' own stamps.
  put(h, 4, tempo::nowDateTime());
  // The cast fixes the width at four bytes; size() itself would write eight on a 64-bit host.
  put(h, 12, int32_t(nfCalList.size()));
  for (const NFCalRecord& r : nfCalList) {
    const auto a = r.encode();
    bytes.append(reinterpret_cast<const char*>(a.data()), a.size());
  }
  return atomicfile::write(nfCalFileName, bytes) ? 0 : -1;
}

// The type can come straight from a file, so an unknown number gives an empty text.
std::string NFCalStore::nfCalTypeName(int type) {
  switch (type) {
    case 0:
      return "Manual";
    case 1:
      return "Auto";
    case 2:
      return "Auto adaptive";
    default:
      return "";
  }
}

std::string NFCalStore::dateTimeText(double dateTime) {
  tempo t;
  const tempoTm* tm = t.decodeDateTime(dateTime);
  // Months count from 0 and years from 1900, so tm_mon 0 and tm_year 100 print as 01 and 2000.
  return calText("%02d/%02d/%04d %02d:%02d:%02d", tm->tm_mday, tm->tm_mon + 1, tm->tm_year + 1900, tm->tm_hour,
             tm->tm_min, tm->tm_sec);
}

// Writes one record to the log, numbering the parameters with the codes checkNFCalData returns, so
// a reported number can be looked up here. An index outside the list logs nothing.
void NFCalStore::dumpNFCalData(int index, int currentNSInterface) const {
  if (index < 0 || size_t(index) >= nfCalList.size()) return;
  const NFCalRecord& r = nfCalList[size_t(index)];
  log1(" ");
  log1(calText(">>> Starts dump of saved calibration data of the selected marker, index %d", index));
  log1(calText("Type: %s", nfCalTypeName(r.type).c_str()));
  log1(calText("DateTime: %s", dateTimeText(r.savedAt).c_str()));
  log1("***** Marker parameters *****");
  log1(calText("Frequency: %lld Hz", ll(r.freq)));
  log1(calText("IF Frequency: %lld Hz", ll(r.ifFreq)));
  log1(calText("Bandwidth (span): %lld Hz", ll(r.span)));
  log1("***************************");
  log1("***** Calibration data *****");
  log1(calText("Max measurable DUT gain: %.0f dB", r.maxDUTGain));
  if (r.type == 2) {
    log1(calText("Min/Max RX Gain range: %.1f -> %.1f dB", r.minRXGain, r.maxRXGain));
    // The count may come from a file and is limited before it indexes n1 and n2. Unlike in the
    // check, 0 is allowed, as nothing is divided by it.
    const int n = std::clamp(r.nNxsys, 0, NFCalRecord::kGainSlots);
    for (int k = 0; k < n; ++k)
      log1(calText("Gain #%d, N1sys: %g mW (%g dBm), N2sys: %g mW (%g dBm)", k, r.n1[size_t(k)], dBm(r.n1[size_t(k)]),
               r.n2[size_t(k)], dBm(r.n2[size_t(k)])));
  } else {
    log1(calText("N1sys: %g mW (%g dBm), N2sys: %g mW (%g dBm)", r.n1[0], dBm(r.n1[0]), r.n2[0], dBm(r.n2[0])));
  }
  log1("****************************");
  log1("***** Spectrum Analyzer settings *****");
  log1(calText("#2 Frequency: %lld Hz", ll(r.saCenter)));
  log1(calText("#3 Span: %lld Hz", ll(r.saSpan)));
  log1(calText("#4 FFT size: %d Bins", r.fftSize));
  log1(calText("#5 Video filter dept: %d", r.rnVF));
  log1(calText("#6 LO Image Filter %s", onOff(r.removeLOImage)));
  log1(calText("#7 Unwanted Components Filter %s", onOff(r.harmonicFilter)));
  log1(calText("#8 RX Gain: %.2f dB", r.rxGain));
  log1(calText("#44 Video filter type: %d", r.vfType));
  log1(calText("#45 FFT Window type: %d", r.windowType));
  log1("**************************************");
  // This section follows the record's own interface, whereas the TX lines near the end follow the
  // present one.
  if (r.nsInterface == 3) {
    const std::string wrong = ">>>>>>>>>>>> ";
    log1("***** Generator settings *****");
    log1(calText("#9 Frequency: %lld Hz", ll(r.genFreq)));
    log1(calText("#10 Attenuator: %g dB", r.genAtt));
    log1(calText("#11 Sampling rate: %g kHz", r.modToneHz));
    log1(calText("#12 Low pass filter: %g %%", r.modAmpNPR));
    log1(calText("#13 Modulation type %d", r.typeomod));
    if (r.typeomod != 8) log1(calText(">>>>>>>>>>>> Wrong modulation type %d <<<<<<<<<<<<", r.typeomod));
    log1(calText("#14 Left notch filter %s", onOff(r.notchLeft)));
    if (r.notchLeft)
      log1(">>>>>>>>>>>> Wrong notch filter configuration: the left notch filter was enabled <<<<<<<<<<<<");
    log1(calText("#15 Right notch filter %s", onOff(r.notchRight)));
    if (r.notchRight)
      log1(">>>>>>>>>>>> Wrong notch filter configuration: the right notch filter was enabled <<<<<<<<<<<<");
    log1(calText("#16 Center notch filter %s", onOff(r.notchCenter)));
    if (!r.notchCenter)
      log1(">>>>>>>>>>>> Wrong notch filter configuration: the center notch filter wasn't enabled <<<<<<<<<<<<");
    log1(calText("#17 Center notch filter level %d", r.centerLevel));
    if (r.centerLevel != 0)
      log1(">>>>>>>>>>>> Wrong center notch filter configuration: the center notch filter level wasn't at zero "
           "<<<<<<<<<<<<");
    log1(calText("#42 xo_correction: %lld Hz", ll(r.txXO)));
    log1("******************************");
  }
  log1("***** Settings section *****");
  log1(calText("#18 ENR table: %s", r.enrPath.c_str()));
  log1(calText("#19 Manual/Calibration samples: %d", r.nacqMan));
  log1(calText("#20 Auto samples: %d", r.nacqAut));
  log1(calText("#21 Noise Source ON/OFF time delay, skipped samples: %d", r.nDrops));
  log1(calText("#46 Noise Source ON/OFF time delay: %d ms", r.timeDelay));
  log1(calText("#22 Adaptive mode: %s", onOff(r.adaptive)));
  log1(calText("#23 Adaptive mode on %d gain settings", r.nNxsys));
  log1(calText("#24 Tcold compensation: %g Kelvins", r.tempK));
  log1(calText("#25 Noise Source type: %d", r.nsInterface));
  if (r.nsInterface == 0)
    log1(">>>>>>>>>>>> Error. Noise Source interface wasn't configured <<<<<<<<<<<<");
  else if (r.nsInterface == 1 || r.nsInterface == 2)
    log1("Noise Source interface was configured as external NS");
  else if (r.nsInterface == 3)
    log1("The Generator was configured as a Noise Source");
  log1(r.multdevices == 1 ? "#26 Dual SDR device mode was configured" : "#26 Single SDR device mode was configured");
  log1(calText("#27 Device RX id:%s", r.rxId.c_str()));
  log1(calText("#28 RX level correction SA: %s", onOff(r.rxCalibSA)));
  if (!r.rxCalibSA) log1(">>>>>>>>>>>> Error. RX level correction SA wasn't enabled <<<<<<<<<<<<");
  log1(calText("#29 SA Sub. Rx Gain: %s", onOff(r.saSubRXGain)));
  if (!r.saSubRXGain) log1(">>>>>>>>>>>> Error. SA Sub. Rx Gain wasn't enabled <<<<<<<<<<<<");
  log1(calText("#30 RX level offset: %g dB", r.rxLevOffset));
  // Calling an empty std::function throws, so the line is left out when no name lookup is set.
  if (modelName) log1(calText("#31 RX device model: %s", modelName(r.rxModel).c_str()));
  log1(calText("#32 RX Transceiver type: %d", r.rxTSCV));
  log1(calText("#33 RX xo_correction: %lld Hz", ll(r.rxXO)));
  log1(calText("#34 RX converter offset: %lld Hz", ll(r.rxConverter)));
  log1(calText("#35 RX compensation levels INI file: %s", r.rxCorrFile.c_str()));
  // The same condition under which the check compares the TX parameters 36 to 41 and 43.
  if (currentNSInterface == 3) {
    log1(calText("#36 Device TX id:%s", r.txId.c_str()));
    log1(calText("#37 TX level correction: %s", onOff(r.txCalib)));
    if (!r.txCalib) log1(">>>>>>>>>>>> Error. TX level correction wasn't enabled <<<<<<<<<<<<");
    log1(calText("#38 TX level offset: %g dB", r.txLevOffset));
    log1(calText("#39 TX linearization levels INI file: %s", r.txCorrFile.c_str()));
    if (modelName) log1(calText("#40 TX device model: %s", modelName(r.txModel).c_str()));
    log1(calText("#41 TX Transceiver type: %d", r.txTSCV));
    log1(calText("#43 TX converter offset: %lld Hz", ll(r.txConverter)));
  }
  log1("******************************");
  log1(">>>       Dump ended       <<<");
  log1(" ");
}

// Lists the records in list order, so a line's position, counted from 0, is the index the dump and
// the check take.
void NFCalStore::listNFCalData() const {
  log1(" ");
  log1(">>> Starts list of saved calibration data");
  log1("DateTime\t\t Type\t\t Frequency\t IF Frequency\t Bandwidth");
  for (const NFCalRecord& r : nfCalList)
    log1(calText("%-10s\t %-10s\t %-10lld\t %-10lld\t %lld", dateTimeText(r.savedAt).c_str(),
             nfCalTypeName(r.type).c_str(), ll(r.freq), ll(r.ifFreq), ll(r.span)));
}
