/*
 * Saves the running calibration to a binary file and brings it back, in a VNA and an SNA kind. A
 * file holds a four-byte magic, a header of fixed size with the scan settings, and then either the
 * terms streamed by VNAProc or the SNA level buffers named by the header. Saving builds all bytes
 * in memory before one write. Loading reads and checks the whole content, asks the user about
 * differing settings and resolution, and only then changes the shared settings and the
 * NetCalibration object.
 */
#include "display/caldata.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "base/lebytes.h"
#include "base/numformat.h"
#include "devices/sdrdevice.h"
#include "display/scanfile.h"
#include "dsp/vnaproc.h"
#include "engine/tsapoint.h"
#include "netan/netcalibration.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"

namespace caldata {

namespace {

// Offsets inside the header (after the magic).
constexpr size_t oTime = 8, oStart = 16, oStop = 24, oResolution = 32, oMethod = 36, oHarmonic = 40,
                 oOffset = 48, oMult = 56, oRXGain = 64, oTXLevel = 72, oRXGainLoop = 80, oTXLevelLoop = 88,
                 oCalib = 84, oCalibTHRU = 88, oM40 = 92, oAvg = 93;

// Neither size includes the four magic bytes, hence the 4 + headerSize(k) wherever a length in the
// file is worked out.
size_t headerSize(Kind k) { return k == Kind::VNA ? kVNAHeaderSize : kSNAHeaderSize; }
int32_t magicOf(Kind k) { return k == Kind::VNA ? kMagicVNA : kMagicSNA; }

// Rounding up after the harmonic is applied makes nearby frequencies compare equal: with harmonic
// 1, both 1,000,001 Hz and 1,000,900 Hz give 1001 kHz.
double kHz(int64_t f, int harmonic) { return std::ceil(static_cast<double>(f) * harmonic * 0.001); }
// Whole levels, cut toward zero; values no int holds count as the extreme.
int whole(double v) {
  // Only NaN differs from itself, and it becomes 0. The two limits below are needed because
  // casting a double outside the int range is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The numbers are those handed out by snaBuffersPresent. Saving and loading both pass through this
// mapping, so the two functions have to change together.
std::vector<double>* bufferOf(NetCalibration& c, int which) {
  switch (which) {
    case 0: return &c.calBuf0dB;
    case 1: return &c.calBufTHRU;
    case 2: return &c.calBufM40;
    default: return &c.calBufAvg;
  }
}

}  // namespace

std::string encodeHeader(Kind k, const CalHeader& h) {
  // The string starts zeroed, so header bytes that no field covers, such as 44 to 47 between
  // harmonic and offset, are written as 0.
  std::string out(4 + headerSize(k), '\0');
  char* p = out.data();
  lebytes::put(p, magicOf(k));
  char* q = p + 4;
  lebytes::put(q + oTime, h.saveTime);
  lebytes::put(q + oStart, h.s.start);
  lebytes::put(q + oStop, h.s.stop);
  lebytes::put(q + oResolution, h.s.resolution);
  lebytes::put(q + oMethod, h.s.scanMethod);
  lebytes::put(q + oHarmonic, h.s.harmonic);
  lebytes::put(q + oOffset, h.s.offset);
  lebytes::put(q + oMult, h.s.multOffset);
  lebytes::put(q + oRXGain, h.s.rxGain);
  lebytes::put(q + oTXLevel, h.s.txLevel);
  // The end of the header depends on the kind, and its offsets overlap: the loop-back gain fills
  // bytes 80 to 87 while calibState sits at 84, and oTXLevelLoop and oCalibTHRU are both 88.
  // Writing both sets would corrupt the header.
  if (k == Kind::VNA) {
    lebytes::put(q + oRXGainLoop, h.s.rxGainLoopback);
    lebytes::put(q + oTXLevelLoop, h.s.txLevelLoopback);
  } else {
    lebytes::put(q + oCalib, h.calibState);
    lebytes::put(q + oCalibTHRU, h.calibStateTHRU);
    lebytes::put(q + oM40, h.m40Done);
    lebytes::put(q + oAvg, h.avgDone);
  }
  return out;
}

std::optional<CalHeader> decodeHeader(Kind k, std::string_view bytes, bool& magicOk) {
  // magicOk separates two failures that both return nullopt: false means another type of file or
  // fewer than four bytes, true means the right type with its header cut short.
  magicOk = bytes.size() >= 4 && lebytes::get<int32_t>(bytes.data()) == magicOf(k);
  if (!magicOk || bytes.size() < 4 + headerSize(k)) return std::nullopt;
  const char* q = bytes.data() + 4;
  CalHeader h;
  h.saveTime = lebytes::get<double>(q + oTime);
  h.s.start = lebytes::get<int64_t>(q + oStart);
  h.s.stop = lebytes::get<int64_t>(q + oStop);
  h.s.resolution = lebytes::get<int32_t>(q + oResolution);
  h.s.scanMethod = lebytes::get<int32_t>(q + oMethod);
  h.s.harmonic = lebytes::get<int32_t>(q + oHarmonic);
  h.s.offset = lebytes::get<int64_t>(q + oOffset);
  h.s.multOffset = lebytes::get<int32_t>(q + oMult);
  h.s.rxGain = lebytes::get<double>(q + oRXGain);
  h.s.txLevel = lebytes::get<double>(q + oTXLevel);
  if (k == Kind::VNA) {
    h.s.rxGainLoopback = lebytes::get<double>(q + oRXGainLoop);
    h.s.txLevelLoopback = lebytes::get<double>(q + oTXLevelLoop);
  } else {
    h.calibState = lebytes::get<int32_t>(q + oCalib);
    h.calibStateTHRU = lebytes::get<int32_t>(q + oCalibTHRU);
    h.m40Done = lebytes::get<uint8_t>(q + oM40);
    h.avgDone = lebytes::get<uint8_t>(q + oAvg);
  }
  return h;
}

// The ascending order is also the order of the buffers in the file, so changing it would load
// existing files into the wrong buffers. With calibState 2, calibStateTHRU 0, m40Done 1 and
// avgDone 0 the result is 0, 2, and the payload is two buffers long.
std::vector<int> snaBuffersPresent(const CalHeader& h) {
  std::vector<int> out;
  if (h.calibState == 2) out.push_back(0);
  if (h.calibStateTHRU == 2) out.push_back(1);
  if (h.m40Done == 1) out.push_back(2);
  if (h.avgDone == 1) out.push_back(3);
  return out;
}

bool settingsMatch(Kind k, const CalSettings& f, const CalSettings& n) {
  // Resolution is left out because load asks about it separately. Levels are compared as whole
  // numbers, so gains of 10.2 and 10.9 count as equal.
  bool same = kHz(f.start, f.harmonic) == kHz(n.start, n.harmonic) && kHz(f.stop, f.harmonic) == kHz(n.stop, n.harmonic) &&
              f.scanMethod == n.scanMethod && f.harmonic == n.harmonic && f.offset == n.offset &&
              f.multOffset == n.multOffset && whole(f.rxGain) == whole(n.rxGain) &&
              whole(f.txLevel) == whole(n.txLevel);
  if (k == Kind::VNA)
    same = same && whole(f.rxGainLoopback) == whole(n.rxGainLoopback) &&
           whole(f.txLevelLoopback) == whole(n.txLevelLoopback);
  return same;
}

std::string differentSettingsText(Kind k, const CalSettings& f, const CalSettings& n) {
  std::string t = numformat::printf(
      "This file comes from different settings:\nStart Freq.=%.0f kHz (%.0f kHz), Stop Freq.=%.0f kHz (%.0f kHz)\n"
      "Harmonic Factor=%d (%d), Frequency offset=%lld (%lld), Multiplier offset=x%d (x%d)\nRXGain=%d (%d), TXPwr=%d (%d)",
      kHz(f.start, f.harmonic), kHz(n.start, n.harmonic), kHz(f.stop, f.harmonic), kHz(n.stop, n.harmonic), f.harmonic,
      n.harmonic, static_cast<long long>(f.offset), static_cast<long long>(n.offset), f.multOffset, n.multOffset,
      whole(f.rxGain), whole(n.rxGain), whole(f.txLevel), whole(n.txLevel));
  // As in the text above, the file's value comes first and the running one follows in brackets.
  if (k == Kind::VNA)
    t += numformat::printf(", RXGainLoopBack=%d (%d), TXGainLoopBack=%d (%d)", whole(f.rxGainLoopback), whole(n.rxGainLoopback),
             whole(f.txLevelLoopback), whole(n.txLevelLoopback));
  return t + "\nWrong or inaccurate results may happen if applied.\nDo you want to load anyway?";
}

std::string resolutionQuestion(Kind k, int fileResolution, int nowResolution) {
  return numformat::printf("This file has a %d points resolution vs. the %d points of the running configuration.\n"
             "Do you want to set %s to %d points and continue loading?",
             fileResolution, nowResolution, k == Kind::VNA ? "VNA" : "SNA", fileResolution);
}

// ---------------------------------------------------------------- files

CalDataFiles::CalDataFiles(MainSettings& s, const TSAScan& scan, NetCalibration& cal, const ActiveDevices& devices)
    : s_(s), scan_(scan), cal_(cal), rx_(rxRole(devices)), tx_(txRole(devices)) {}

void CalDataFiles::say(const std::string& line) {
  if (log) log(line);
}

CalSettings CalDataFiles::currentSettings() const {
  CalSettings c;
  c.start = scan_.startFreqTSA;
  c.stop = scan_.stopFreqTSA;
  c.resolution = s_.tsa().fNStep;
  c.scanMethod = s_.tsa().FTXRXOffset;
  c.harmonic = s_.tsa().hFactor;
  c.offset = s_.tsa().fOffset;
  c.multOffset = s_.tsa().fRXMultOffset;
  // A device without the control gives 0 below, so whatever the settings hold for it cannot make
  // settingsMatch report a difference.
  const bool gain = rx_ && rx_->hasRXGain();
  const bool att = tx_ && tx_->hasTXAtt();
  const double ref = tx_ ? tx_->TXLevelAt0dB : 0.0;
  c.rxGain = gain ? s_.tsa().rxGain : 0.0;
  // The output level is the attenuator setting plus the device's level at 0 dB plus the user
  // offset: -10 + 5 + 1 gives -4.
  c.txLevel = att ? s_.tsa().txAtt + ref + s_.tsa().TXLevOffset : 0.0;
  c.rxGainLoopback = gain ? s_.tsa().rxGainCh2ndLoopback : 0.0;
  // The loop-back level also adds the second channel's receive offset and takes off the main one:
  // -20 + 5 + 1 + 2 - 3 gives -15.
  c.txLevelLoopback = att ? s_.tsa().txAttCh2ndLoopback + ref + s_.tsa().Ch2ndTXLevOffset + s_.tsa().Ch2ndRXLevOffset -
                                s_.tsa().RXLevOffset
                          : 0.0;
  return c;
}

int CalDataFiles::saveVNACalData(const std::string& path) {
  // The reason is set ahead of each test, so a plain return of -1 already carries it. written
  // clears it once the bytes are ready.
  saveError = "no device is connected";
  if (!rx_ || !tx_ || !cal_.vnaProc) return -1;
  saveError = "no calibration to save";
  CalHeader h;
  h.saveTime = scanfile::oleDateNow();
  h.s = currentSettings();
  std::ostringstream terms;
  // The terms go to memory first, so a failure here leaves a file already at the path untouched.
  if (cal_.vnaProc->writeCalTerms(&terms) != 0) return -1;
  return written(path, encodeHeader(Kind::VNA, h) + terms.str());
}

int CalDataFiles::written(const std::string& path, const std::string& bytes) {
  saveError.clear();
  if (atomicfile::write(path, bytes)) return 0;
  saveError = atomicfile::lastError();
  return -1;
}

int CalDataFiles::saveSNACalData(const std::string& path) {
  saveError = "no device is connected";
  if (!rx_ || !tx_) return -1;
  CalHeader h;
  h.saveTime = scanfile::oleDateNow();
  h.s = currentSettings();
  // The SNA header leaves the loop-back pair out.
  h.s.rxGainLoopback = h.s.txLevelLoopback = 0;
  h.calibState = cal_.calibState;
  h.calibStateTHRU = cal_.calibStateTHRU;
  h.m40Done = cal_.calibM40Done ? 1 : 0;
  h.avgDone = cal_.calibAvgDone ? 1 : 0;
  std::string bytes = encodeHeader(Kind::SNA, h);
  // N is the resolution at saving time; a buffer of another length is
  // written at that length so that the file reads back.
  const size_t n = h.s.resolution > 0 ? static_cast<size_t>(h.s.resolution) : 0;
  for (int which : snaBuffersPresent(h)) {
    const std::vector<double>& b = *bufferOf(cal_, which);
    for (size_t i = 0; i < n; ++i) {
      char v[8];
      // A buffer shorter than n is filled up with 0.0 and a longer one is cut at n; with n 400 and
      // 300 values, 100 zeros follow.
      lebytes::put(v, i < b.size() ? b[i] : 0.0);
      bytes.append(v, 8);
    }
  }
  return written(path, bytes);
}

// Returns the payload alone and fills h on the way. h is assigned before the resolution and length
// tests, so it may be used only when a payload comes back.
std::optional<std::string> CalDataFiles::readChecked(Kind k, const std::string& path, CalHeader& h) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    say("Calibration file not loaded, no such file: " + path);
    return std::nullopt;
  }
  const uintmax_t size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) return std::nullopt;
  // The header first: the payload's size follows from it.
  std::string head(std::min<uintmax_t>(size, 4 + headerSize(k)), '\0');
  // The length is clipped to the file size, so a short file still reads without error and reaches
  // decodeHeader, which tells a foreign file from a truncated one.
  if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return std::nullopt;
  bool magicOk = false;
  const std::optional<CalHeader> hd = decodeHeader(k, head, magicOk);
  if (!magicOk) {
    prompt(promptCaption::Error,
           numformat::printf(k == Kind::VNA ? "Can't load %s, it's not a VNA cal data file" : "Can't load %s, it's not a SNA cal data file",
               path.c_str()),
           PromptIcon::Warning);
    return std::nullopt;
  }
  if (!hd) {
    say("Calibration file not loaded, its header is cut short: " + path);
    return std::nullopt;
  }
  h = *hd;
  // This has to come before the payload size is computed, because the resolution from the file
  // decides how much memory is allocated.
  if (h.s.resolution < kMinResolution || h.s.resolution > kMaxResolution) {
    say(numformat::printf("Calibration file not loaded, resolution %d: %s", h.s.resolution, path.c_str()));
    return std::nullopt;
  }
  // An SNA header with 100 points and three buffers present needs 8 * 100 * 3 = 2400 bytes.
  const uint64_t payload = k == Kind::VNA
                               ? VNAProc::calTermsSize(h.s.resolution)
                               : uint64_t{8} * static_cast<uint64_t>(h.s.resolution) * snaBuffersPresent(h).size();
  // Only a file that is too short is refused; bytes after the payload are ignored.
  if (size < 4 + headerSize(k) + payload) {
    say(numformat::printf("Calibration file not loaded, %llu bytes where %llu are needed: %s", static_cast<unsigned long long>(size),
            static_cast<unsigned long long>(4 + headerSize(k) + payload), path.c_str()));
    return std::nullopt;
  }
  std::string body(static_cast<size_t>(payload), '\0');
  // The stream stands right behind the header here, since a decoded header means that all of its
  // bytes were read.
  if (!in.read(body.data(), static_cast<std::streamsize>(body.size()))) return std::nullopt;
  return body;
}

int CalDataFiles::load(Kind k, const std::string& path) {
  if (k == Kind::VNA && !cal_.vnaProc) return -1;
  CalHeader h;
  const std::optional<std::string> body = readChecked(k, path, h);
  if (!body) return -1;
  const int n = h.s.resolution;

  // Everything the file holds is read and checked before anything changes.
  std::vector<std::vector<double>> buffers;
  if (k == Kind::VNA) {
    // A throwaway processor with the file's point count parses the terms first, so damaged ones
    // never reach cal_.vnaProc.
    VNAProc probe(1, 50.0, true);
    probe.setPointCount(n);
    std::istringstream terms(*body);
    if (probe.readCalTerms(&terms) != 0) {
      say("Calibration file not loaded, its terms are damaged: " + path);
      return -1;
    }
  } else {
    size_t at = 0;
    // readChecked sized the body from the same header, so at cannot run past its end.
    for (size_t b = 0; b < snaBuffersPresent(h).size(); ++b) {
      std::vector<double> v(static_cast<size_t>(n));
      for (double& x : v) {
        x = lebytes::get<double>(body->data() + at);
        at += 8;
        if (!std::isfinite(x)) {
          say("Calibration file not loaded, a level is not a finite number: " + path);
          return -1;
        }
      }
      buffers.push_back(std::move(v));
    }
  }

  const CalSettings now = currentSettings();
  // The question appears only when the settings differ. Any answer but Yes ends the load with
  // nothing changed so far.
  if (!settingsMatch(k, h.s, now) &&
      prompt(promptCaption::Warning, differentSettingsText(k, h.s, now), PromptIcon::Question, PromptButtons::YesNo) !=
          PromptAnswer::Yes)
    return -1;
  if (n != s_.tsa().fNStep) {
    if (prompt(promptCaption::Warning, resolutionQuestion(k, n, s_.tsa().fNStep), PromptIcon::Question,
               PromptButtons::YesNo) != PromptAnswer::Yes)
      return -1;
    // These are the first changes load makes. The buffers are created anew for n points before the
    // file's data goes in, and the callback is optional.
    s_.tsa().fNStep = n;
    cal_.createTSACalBuffers(n);
    if (resolutionChanged) resolutionChanged();
  }
  // Runs after fNStep has its final value, since the points are set up from s_, and before the VNA
  // terms are read into the processor.
  if (cal_.setVNAProcPoints(s_, scan_.startFreqTSA, scan_.stopFreqTSA) != 0) return -1;

  if (k == Kind::VNA) {
    // A fresh stream is needed because the probe has consumed the first one.
    std::istringstream terms(*body);
    if (cal_.vnaProc->readCalTerms(&terms) != 0) return -1;
    cal_.applyVNACalParams();
    return 0;
  }
  const std::vector<int> present = snaBuffersPresent(h);
  // buffers was filled in the order of snaBuffersPresent for the same header, so index b names the
  // same buffer in both lists.
  for (size_t b = 0; b < present.size(); ++b) *bufferOf(cal_, present[b]) = std::move(buffers[b]);
  // States are set once the data they describe is in place. Buffers absent from the file are not
  // touched here, and neither are their states.
  for (int which : present) {
    switch (which) {
      case 0: cal_.setCalibState(h.calibState, false); break;
      case 1: cal_.setCalibState_THRU(h.calibStateTHRU, false); break;
      case 2: cal_.setCalibM40State(true, false); break;
      default: cal_.setCalibAvgState(true, false); break;
    }
  }
  return 0;
}

int CalDataFiles::loadVNACalData(const std::string& path) { return load(Kind::VNA, path); }
int CalDataFiles::loadSNACalData(const std::string& path) { return load(Kind::SNA, path); }

}  // namespace caldata
