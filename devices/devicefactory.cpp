#include "devices/devicefactory.h"

#include "devices/virtualdevice.h"

const char* buildKindName(BuildKind k) {
  switch (k) {
    case BuildKind::pluto: return "plutodevice";
    case BuildKind::plutoext: return "plutoextdevice";
    case BuildKind::rtlsdr: return "rtlsdrdevice";
    case BuildKind::nwt4000: return "NWT4000device";
    case BuildKind::hackrf: return "HACKRFdevice";
    case BuildKind::sdrplay: return "sdrplaydevice";
    case BuildKind::airspy: return "airspydevice";
    case BuildKind::airspyhf: return "airspyhfdevice";
    case BuildKind::logdet: return "LOGDETdevice";
    case BuildKind::virtualDevice: return "Virtualdevice";
    case BuildKind::adfpll: return "ADFPLLdevice";
    case BuildKind::adfpllext: return "ADFPLLextdevice";
    case BuildKind::usrp: return "usrpdevice";
    case BuildKind::spectrom: return "Spectromdevice";
    case BuildKind::gpib: return "GPIBdevice";
  }
  return "";
}

namespace {

void credentials(const FactorySettings& s, const FactoryContext& ctx, int n, DeviceArgs& a) {
  const std::string& userC = n == 1 ? s.ConsoleUserC_1 : n == 2 ? s.ConsoleUserC_2 : s.ConsoleUserC_3;
  const std::string& pwC = n == 1 ? s.ConsolePwC_1 : n == 2 ? s.ConsolePwC_2 : s.ConsolePwC_3;
  // Only the user entry decides whether the device has its own pair.
  if (userC.empty() || !ctx.decipher) {
    a.consoleUser = s.ConsoleUser;
    a.consolePw = s.ConsolePw;
  } else {
    a.consoleUser = ctx.decipher(userC);
    a.consolePw = ctx.decipher(pwC);
  }
}

LORXBlock loRXBlock(const FactorySettings& s) {
  LORXBlock b;
  b.deviceDesc = s.deviceDesc_LORX;
  b.connectionOverride = s.ConnectionStringOverride_LORX;
  b.hzCorr = s.Hz_corr_LORX;
  b.refFrequency = s.ref_frequency_LORX;
  b.subModel = s.subModel_LORX;
  b.ifFreq = s.IFFreq_LORX;
  b.hfactor = s.hfactor_LORX;
  b.txAtt = s.txAtt_LORX;
  b.upconversion = s.upconversion_LORX;
  b.fixedLO = s.FixedLO_LORX;
  b.fixedLOFrequency = s.FixedLOFrequency_LORX;
  b.ifBandwidth = s.IFBandwidth_LORX;
  b.ifNegative = s.IFNegative_LORX;
  b.fSamplingGEN = s.fSamplingGEN;
  b.fCWMSPSDiv = s.fCWMSPSDiv;
  return b;
}

LOTXBlock loTXBlock(const FactorySettings& s, bool alwaysOwnFixedLO) {
  LOTXBlock b;
  b.deviceDesc = s.deviceDesc_LOTX;
  b.connectionOverride = s.ConnectionStringOverride_LOTX;
  b.hzCorr = s.Hz_corr_LOTX;
  b.refFrequency = s.ref_frequency_LOTX;
  b.subModel = s.subModel_LOTX;
  b.rfFreq = s.RFFreq_LOTX;
  b.hfactor = s.hfactor_LOTX;
  b.txAtt = s.txAtt_LOTX;
  b.upconversion = s.upconversion_LOTX;
  // A shared LO takes the RX mixer's fixed-LO choice.
  bool rxSide = s.shared_LORXTX && !alwaysOwnFixedLO;
  b.fixedLO = rxSide ? s.FixedLO_LORX : s.FixedLO_LOTX;
  b.fixedLOFrequency = rxSide ? s.FixedLOFrequency_LORX : s.FixedLOFrequency_LOTX;
  b.ifBandwidth = s.IFBandwidth_LOTX;
  b.shared = s.shared_LORXTX;
  b.fSamplingGEN = s.fSamplingGEN;
  b.fCWMSPSDiv = s.fCWMSPSDiv;
  return b;
}

// The role values of one device.
DeviceArgs roleArgs(const FactorySettings& s, const FactoryContext& ctx, int role, int model) {
  DeviceArgs a;
  a.role = role;
  a.owner = ctx.owner;
  a.model = model;
  a.logSink = ctx.logSink;
  a.txThreadStopped = ctx.txThreadStopped;
  a.hFactorTXMixerTab = ctx.hFactorTXMixerTab;
  a.hFactorRXMixerTab = ctx.hFactorRXMixerTab;
  a.logFilePath = s.logFilePath;
  a.configNumber = s.configNumber;
  a.fdisconnectedTXAttn = s.fdisconnectedTXAttn;
  a.waIioWriteDouble = s.WA_iio_channel_attr_write_double;
  const bool rxCurveOn = s.fRXCalib || s.fRXCalibSA;
  const size_t m = static_cast<size_t>(model);
  credentials(s, ctx, role, a);
  switch (role) {
    case 1:
      a.descriptor = s.deviceDesc_1;
      a.connectionOverride = s.ConnectionStringOverride[m];
      a.xo = s.xo_correction[m];
      a.refFrequency = s.ref_frequency[m];
      a.rxOffset = s.fOffsetRX;
      a.txOffset = s.fOffsetTX;
      a.condRXCurve = rxCurveOn ? s.CurveCorrRXIni : "";
      a.rxCurve = s.CurveCorrRXIni;
      a.txCurve = s.CurveCorrTXIni;
      a.usedAsRX = true;
      a.usedAsTX = s.multdevices == 0;
      a.realTime = s.realTimeDev1;
      a.autoCalib = s.calibAutoDev1;
      a.harmonicMode = s.SAHarmonicMode;
      a.rxChannel = s.DefaultRXCh;
      a.txChannel = s.multdevices != 0 ? 1 : s.DefaultTXCh;
      a.transceiverType = s.PTSCVType;
      a.txMultiplier = s.TXMultiplier;
      a.gpibClear = s.GPIBClear;
      a.paired = nullptr;
      a.directSampling = s.directSamplingMode;
      a.maxRxSamplingRate = s.MaxRxSamplingRateDev1Enabled;
      a.noiseInject = s.noiseinjectenable;
      break;
    case 2:
      a.descriptor = s.deviceDesc_2;
      a.connectionOverride = s.ConnectionStringOverride_2[m];
      a.xo = s.xo_correction_2[m];
      a.refFrequency = s.ref_frequency_2[m];
      a.rxOffset = s.fOffsetRX_2;
      a.txOffset = s.fOffsetTX_2;
      a.condRXCurve = rxCurveOn ? s.CurveCorrRXIni_2 : "";
      a.rxCurve = s.CurveCorrRXIni_2;
      a.txCurve = s.CurveCorrTXIni_2;
      a.usedAsRX = false;
      a.usedAsTX = true;
      a.realTime = false;
      a.autoCalib = s.calibAutoDev2;
      a.harmonicMode = false;
      a.rxChannel = 1;
      a.txChannel = s.DefaultTXCh_2;
      a.transceiverType = s.PTSCVType_2;
      a.txMultiplier = s.TXMultiplier_2;
      a.gpibClear = s.GPIBClearDev2;
      a.directSampling = 0;
      break;
    default:
      a.descriptor = s.deviceDesc_3;
      a.connectionOverride = s.ConnectionStringOverride_3[m];
      a.xo = s.xo_correction_3[m];
      a.refFrequency = s.ref_frequency_3[m];
      a.rxOffset = s.fOffsetRX_3;
      a.txOffset = s.fOffsetTX_3;
      a.condRXCurve = rxCurveOn ? s.CurveCorrRXIni_2 : "";
      a.rxCurve = s.CurveCorrRXIni_2;
      a.txCurve = s.CurveCorrTXIni_2;
      a.usedAsRX = true;
      a.usedAsTX = false;
      a.realTime = false;
      a.autoCalib = false;
      a.harmonicMode = false;
      a.rxChannel = 1;
      a.txChannel = 1;
      a.transceiverType = s.PTSCVType_3;
      break;
  }
  return a;
}

std::unique_ptr<sdrdevice> buildIf(const DeviceBuilder& build, BuildKind k, const DeviceArgs& a) {
  return build ? build(k, a) : nullptr;
}

std::unique_ptr<sdrdevice> buildDevice1(const FactorySettings& s, const LibraryFlags& fl, const DeviceBuilder& build,
                                        const FactoryContext& ctx) {
  const int model = s.sdrdevModel;
  if (model < 0 || model >= modelCount) return nullptr;
  DeviceArgs a = roleArgs(s, ctx, 1, model);
  switch (deviceClassOf(model)) {
    case DeviceClass::pluto:
      if (s.EXTRXMixerDev1 || (s.multdevices == 0 && s.EXTTXMixerDev1)) {
        a.extRXMixer = s.EXTRXMixerDev1;
        a.extTXMixer = s.multdevices == 0 ? s.EXTTXMixerDev1 : false;
        a.loRX = loRXBlock(s);
        a.loTX = loTXBlock(s, false);
        return buildIf(build, BuildKind::plutoext, a);
      }
      return buildIf(build, BuildKind::pluto, a);
    case DeviceClass::adfpll:
      if (s.multdevices == 0 && s.EXTTXMixerDev1) {
        a.extTXMixer = true;
        a.loTX = loTXBlock(s, true);
        return buildIf(build, BuildKind::adfpllext, a);
      }
      return buildIf(build, BuildKind::adfpll, a);
    case DeviceClass::hackrf: return fl.qhrfReady ? buildIf(build, BuildKind::hackrf, a) : nullptr;
    case DeviceClass::sdrplay: return fl.sdrplayApiReady ? buildIf(build, BuildKind::sdrplay, a) : nullptr;
    case DeviceClass::usrp: return fl.usrpLibraryPresent ? buildIf(build, BuildKind::usrp, a) : nullptr;
    case DeviceClass::airspy: return fl.airspyReady ? buildIf(build, BuildKind::airspy, a) : nullptr;
    case DeviceClass::airspyhf: return fl.airspyHFReady ? buildIf(build, BuildKind::airspyhf, a) : nullptr;
    case DeviceClass::rtlsdr: return buildIf(build, BuildKind::rtlsdr, a);
    case DeviceClass::nwt4000: return buildIf(build, BuildKind::nwt4000, a);
    case DeviceClass::logdet: return buildIf(build, BuildKind::logdet, a);
    case DeviceClass::virtualDevice: return buildIf(build, BuildKind::virtualDevice, a);
    case DeviceClass::spectrom: return buildIf(build, BuildKind::spectrom, a);
    case DeviceClass::gpib: return buildIf(build, BuildKind::gpib, a);
    case DeviceClass::none: return nullptr;
  }
  return nullptr;
}

std::unique_ptr<sdrdevice> buildDevice2(const FactorySettings& s, const LibraryFlags& fl, const DeviceBuilder& build,
                                        const FactoryContext& ctx, sdrdevice* device1) {
  const int model = s.sdrdevModel_2;
  if (model < 0 || model > 47) return nullptr;
  DeviceArgs a = roleArgs(s, ctx, 2, model);
  switch (deviceClassOf(model)) {
    case DeviceClass::pluto:
      if (s.EXTTXMixerDev2) {
        a.extRXMixer = false;
        a.extTXMixer = true;
        a.loRX = loRXBlock(s);
        a.loTX = loTXBlock(s, false);
        return buildIf(build, BuildKind::plutoext, a);
      }
      return buildIf(build, BuildKind::pluto, a);
    case DeviceClass::adfpll:
      // A PLL board may share its serial port with device 1's log detector.
      a.paired = device1;
      if (s.EXTTXMixerDev2) {
        a.extTXMixer = true;
        a.loTX = loTXBlock(s, false);
        return buildIf(build, BuildKind::adfpllext, a);
      }
      return buildIf(build, BuildKind::adfpll, a);
    case DeviceClass::hackrf: return fl.qhrfReady ? buildIf(build, BuildKind::hackrf, a) : nullptr;
    case DeviceClass::usrp: return fl.usrpLibraryPresent ? buildIf(build, BuildKind::usrp, a) : nullptr;
    case DeviceClass::sdrplay:
    case DeviceClass::airspy:
    case DeviceClass::airspyhf:
    case DeviceClass::none: return nullptr;
    case DeviceClass::rtlsdr: return buildIf(build, BuildKind::rtlsdr, a);
    case DeviceClass::nwt4000: return buildIf(build, BuildKind::nwt4000, a);
    case DeviceClass::logdet: return buildIf(build, BuildKind::logdet, a);
    case DeviceClass::virtualDevice: return buildIf(build, BuildKind::virtualDevice, a);
    case DeviceClass::spectrom: return buildIf(build, BuildKind::spectrom, a);
    case DeviceClass::gpib: return buildIf(build, BuildKind::gpib, a);
  }
  return nullptr;
}

// Device 3: false when its model belongs to a class that cannot be a second
// receiver (the factory then fails at once).
bool buildDevice3(const FactorySettings& s, const LibraryFlags& fl, const DeviceBuilder& build, const FactoryContext& ctx,
                  std::unique_ptr<sdrdevice>& out) {
  const int model = s.sdrdevModel_3;
  if (model < 0 || model > 47) return true;
  DeviceArgs a = roleArgs(s, ctx, 3, model);
  switch (deviceClassOf(model)) {
    case DeviceClass::pluto: out = buildIf(build, BuildKind::pluto, a); return true;
    case DeviceClass::usrp:
      if (fl.usrpLibraryPresent) out = buildIf(build, BuildKind::usrp, a);
      return true;
    case DeviceClass::hackrf:
      if (fl.qhrfReady) out = buildIf(build, BuildKind::hackrf, a);
      return true;
    case DeviceClass::sdrplay:
    case DeviceClass::airspy:
    case DeviceClass::airspyhf:
    case DeviceClass::none: return true;
    default: return false;
  }
}

bool atLeast1(std::initializer_list<int64_t> v) {
  for (int64_t x : v)
    if (x < 1) return false;
  return true;
}

}  // namespace

int createDevices(const FactorySettings& s, const LibraryFlags& flags, DeviceFields& f, const DeviceBuilder& build,
                  const FactoryContext& ctx) {
  auto say = [&](const std::string& t) {
    if (ctx.logLine) ctx.logLine(t);
  };

  f.sdrDevice1.reset();
  f.sdrDevice1 = buildDevice1(s, flags, build, ctx);

  if (s.multdevices != 0) {
    f.sdrDevice2.reset();
    f.sdrDevice2 = buildDevice2(s, flags, build, ctx, f.sdrDevice1.get());
    f.rxDevice = f.sdrDevice1.get();
    f.txDevice = f.sdrDevice2.get();
    f.refRXDevice = nullptr;
  } else {
    f.rxDevice = f.txDevice = f.sdrDevice1.get();
    f.refRXDevice = nullptr;
  }

  if (s.multdevices == 2) {
    f.sdrDevice3.reset();
    if (!buildDevice3(s, flags, build, ctx, f.sdrDevice3)) return -1;
  }

  sdrdevice* rx = f.rxDevice;
  sdrdevice* tx = f.txDevice;
  if (!rx || !tx) return -1;
  if (rx->canRX() && !atLeast1({rx->fminRX, rx->fmaxRX, rx->fminSA, rx->fminTSA, rx->fminRXTSA})) {
    say("RX device frequency out of range!!!");
    return -1;
  }
  if (tx->canTX() && !atLeast1({tx->fminTX, tx->fmaxTX, tx->fminGEN, tx->fminTXTSA})) {
    say("TX device frequency out of range!!!");
    return -1;
  }
  if (rx == tx && rx->isVFOShared() && !rx->isHalfDuplex() && rx->getRXConverter() != rx->getTXConverter()) {
    say("VFO shared devices with full duplex cannot have different TX/RX frequency converter!");
    return -1;
  }
  if (tx->usesSharedLO()) {
    if (!rx->hasEXTRXMixer()) {
      say("TX device wants to use the shared external LO option with the RX device, but the RX device is not "
          "configured or doesn't have an external RX Mixer configured.");
      return -1;
    }
    if (!s.FixedLO_LORX) {
      say("The TX shared external LO option requires the Fixed LO frequency option to be enabled on the RX device.");
      return -1;
    }
  }
  return 0;
}

DeviceBuilder systemDeviceBuilder() {
  return [](BuildKind k, const DeviceArgs& a) -> std::unique_ptr<sdrdevice> {
    switch (k) {
      case BuildKind::virtualDevice:
        return std::make_unique<Virtualdevice>(a.owner, a.descriptor, a.connectionOverride,
                                               static_cast<int32_t>(a.xo), 1, a.rxOffset, a.txOffset, a.model,
                                               a.configNumber, a.logSink);
      default:
        // The other classes are not part of this build yet.
        return nullptr;
    }
  };
}

bool modelClassBuilt(int model) { return deviceClassOf(model) == DeviceClass::virtualDevice; }

bool modelOffered(int model, const LibraryFlags& flags) {
  if (!modelClassBuilt(model)) return false;
  switch (deviceClassOf(model)) {
    case DeviceClass::usrp: return flags.usrpLibraryPresent != 0;
    case DeviceClass::sdrplay: return flags.sdrplayApiReady != 0;
    case DeviceClass::airspy: return flags.airspyReady != 0;
    case DeviceClass::airspyhf: return flags.airspyHFReady != 0;
    default: return true;
  }
}
