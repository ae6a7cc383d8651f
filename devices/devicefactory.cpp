#include "devices/devicefactory.h"
#include "devices/factorysettings.h"

namespace {

void credentials(const FactorySettings& s, const FactoryContext& ctx, int n, DeviceContext& a) {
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

// The settings each device role reads (1 RX, 2 TX, 3 second RX); the
// third device uses the second one's correction curves.
struct RoleKeys {
  decltype(MainSettings::deviceDesc_1) MainSettings::*descriptor;
  decltype(MainSettings::ConnectionStringOverride) MainSettings::*connectionOverride;
  decltype(MainSettings::xo_correction) MainSettings::*xo;
  decltype(MainSettings::ref_frequency) MainSettings::*refFrequency;
  decltype(MainSettings::fOffsetRX) MainSettings::*rxOffset;
  decltype(MainSettings::fOffsetTX) MainSettings::*txOffset;
  decltype(MainSettings::CurveCorrRXIni) MainSettings::*rxCurve;
  decltype(MainSettings::CurveCorrTXIni) MainSettings::*txCurve;
  decltype(MainSettings::PTSCVType) MainSettings::*transceiverType;
};

using S = MainSettings;
constexpr RoleKeys kRoleKeys[] = {
    {&S::deviceDesc_1, &S::ConnectionStringOverride, &S::xo_correction, &S::ref_frequency, &S::fOffsetRX,
     &S::fOffsetTX, &S::CurveCorrRXIni, &S::CurveCorrTXIni, &S::PTSCVType},
    {&S::deviceDesc_2, &S::ConnectionStringOverride_2, &S::xo_correction_2, &S::ref_frequency_2, &S::fOffsetRX_2,
     &S::fOffsetTX_2, &S::CurveCorrRXIni_2, &S::CurveCorrTXIni_2, &S::PTSCVType_2},
    {&S::deviceDesc_3, &S::ConnectionStringOverride_3, &S::xo_correction_3, &S::ref_frequency_3, &S::fOffsetRX_3,
     &S::fOffsetTX_3, &S::CurveCorrRXIni_2, &S::CurveCorrTXIni_2, &S::PTSCVType_3},
};

// The role values of one device.
DeviceContext roleArgs(const FactorySettings& s, const FactoryContext& ctx, int role, int model) {
  DeviceContext a;
  a.role = role;
  a.model = model;
  a.logSink = ctx.logSink;
  a.txWorkerEnded = ctx.txWorkerEnded;
  a.confirm = ctx.confirm;
  a.iioBackend = ctx.iioBackend;
  a.usbBackend = ctx.usbBackend;
  a.hFactorTXMixerTab = ctx.hFactorTXMixerTab;
  a.hFactorRXMixerTab = ctx.hFactorRXMixerTab;
  a.logFilePath = s.logFilePath;
  a.configNumber = s.configNumber;
  a.fdisconnectedTXAttn = s.fdisconnectedTXAttn;
  a.waIioWriteDouble = s.WA_iio_channel_attr_write_double;
  const bool rxCurveOn = s.fRXCalib || s.fRXCalibSA;
  const size_t m = static_cast<size_t>(model);
  credentials(s, ctx, role, a);

  const RoleKeys& k = kRoleKeys[role == 1 ? 0 : role == 2 ? 1 : 2];
  a.descriptor = s.*k.descriptor;
  a.connectionOverride = (s.*k.connectionOverride)[m];
  a.xoCorrection = (s.*k.xo)[m];
  a.refFrequency = (s.*k.refFrequency)[m];
  a.rxConverter = s.*k.rxOffset;
  a.txConverter = s.*k.txOffset;
  a.condRXCurve = rxCurveOn ? s.*k.rxCurve : "";
  a.rxCurve = s.*k.rxCurve;
  a.txCurve = s.*k.txCurve;
  a.transceiverType = s.*k.transceiverType;

  switch (role) {
    case 1:
      a.usedAsRX = true;
      a.usedAsTX = s.multdevices == kSingleDevice;
      a.realTime = s.realTimeDev1;
      a.autoCalib = s.calibAutoDev1;
      a.harmonicMode = s.SAHarmonicMode;
      a.rxChannel = s.DefaultRXCh;
      a.txChannel = s.multdevices != kSingleDevice ? 1 : s.DefaultTXCh;
      a.txMultiplier = s.TXMultiplier;
      a.gpibClear = s.GPIBClear;
      a.directSampling = s.directSamplingMode;
      a.maxRxSamplingRate = s.MaxRxSamplingRateDev1Enabled;
      a.noiseInject = s.noiseinjectenable;
      break;
    case 2:
      a.usedAsTX = true;
      a.autoCalib = s.calibAutoDev2;
      a.txChannel = s.DefaultTXCh_2;
      a.txMultiplier = s.TXMultiplier_2;
      a.gpibClear = s.GPIBClearDev2;
      break;
    default:
      a.usedAsRX = true;
      break;
  }
  return a;
}

// Whether the vendor library a class needs was opened (true for classes
// that need none).
bool libraryReady(DeviceClass c, const LibraryFlags& fl) {
  switch (c) {
    case DeviceClass::hackrf: return fl.qhrfReady;
    case DeviceClass::sdrplay: return fl.sdrplayApiReady;
    case DeviceClass::usrp: return fl.usrpLibraryPresent;
    case DeviceClass::airspy: return fl.airspyReady;
    case DeviceClass::airspyhf: return fl.airspyHFReady;
    default: return true;
  }
}

std::unique_ptr<sdrdevice> build(const DeviceBuilder& builder, const DeviceRegistration& row, const LibraryFlags& fl,
                                 const DeviceContext& a) {
  return builder && libraryReady(row.deviceClass, fl) ? builder(row, a) : nullptr;
}

// The external-mixer variants: the composite Pluto and PLL classes take the
// mixer flags and LO blocks from the context.
std::unique_ptr<sdrdevice> buildDevice1(const FactorySettings& s, const LibraryFlags& fl, const DeviceBuilder& builder,
                                        const FactoryContext& ctx) {
  const DeviceRegistration* row = registration(s.sdrdevModel);
  if (!row || !row->mayBe(1)) return nullptr;
  DeviceContext a = roleArgs(s, ctx, 1, row->model);
  const bool alone = s.multdevices == kSingleDevice;
  if (row->deviceClass == DeviceClass::pluto && (s.EXTRXMixerDev1 || (alone && s.EXTTXMixerDev1))) {
    a.extRXMixer = s.EXTRXMixerDev1;
    a.extTXMixer = alone ? s.EXTTXMixerDev1 : false;
    a.loRX = loRXBlock(s);
    a.loTX = loTXBlock(s, false);
  } else if (row->deviceClass == DeviceClass::adfpll && alone && s.EXTTXMixerDev1) {
    a.extTXMixer = true;
    a.loTX = loTXBlock(s, true);
  }
  return build(builder, *row, fl, a);
}

std::unique_ptr<sdrdevice> buildDevice2(const FactorySettings& s, const LibraryFlags& fl, const DeviceBuilder& builder,
                                        const FactoryContext& ctx, sdrdevice* device1) {
  const DeviceRegistration* row = registration(s.sdrdevModel_2);
  if (!row || !row->mayBe(2)) return nullptr;
  DeviceContext a = roleArgs(s, ctx, 2, row->model);
  if (row->deviceClass == DeviceClass::pluto && s.EXTTXMixerDev2) {
    a.extTXMixer = true;
    a.loRX = loRXBlock(s);
    a.loTX = loTXBlock(s, false);
  } else if (row->deviceClass == DeviceClass::adfpll) {
    // A PLL board may share its serial port with device 1's log detector.
    a.paired = device1;
    if (s.EXTTXMixerDev2) {
      a.extTXMixer = true;
      a.loTX = loTXBlock(s, false);
    }
  }
  return build(builder, *row, fl, a);
}

// Device 3: false when its model may not be a second receiver and is not a
// receive-only radio either (the factory then fails at once); a receive-only
// radio is just left out.
bool buildDevice3(const FactorySettings& s, const LibraryFlags& fl, const DeviceBuilder& builder,
                  const FactoryContext& ctx, std::unique_ptr<sdrdevice>& out) {
  const DeviceRegistration* row = registration(s.sdrdevModel_3);
  if (!row) return true;
  if (!row->mayBe(3)) return !row->mayBe(2);
  out = build(builder, *row, fl, roleArgs(s, ctx, 3, row->model));
  return true;
}

bool atLeast1(std::initializer_list<int64_t> v) {
  for (int64_t x : v)
    if (x < 1) return false;
  return true;
}

}  // namespace

int createDevices(const FactorySettings& s, const LibraryFlags& flags, ActiveDevices& f, const DeviceBuilder& build,
                  const FactoryContext& ctx) {
  auto say = [&](const std::string& t) {
    if (ctx.logLine) ctx.logLine(t);
  };

  f.sdrDevice1.reset();
  f.sdrDevice1 = buildDevice1(s, flags, build, ctx);

  if (s.multdevices != kSingleDevice) {
    f.sdrDevice2.reset();
    f.sdrDevice2 = buildDevice2(s, flags, build, ctx, f.sdrDevice1.get());
    f.rxDevice = f.sdrDevice1.get();
    f.txDevice = f.sdrDevice2.get();
    f.refRXDevice = nullptr;
  } else {
    f.rxDevice = f.txDevice = f.sdrDevice1.get();
    f.refRXDevice = nullptr;
  }

  if (s.multdevices == kTripleDevices) {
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
  return [](const DeviceRegistration& row, const DeviceContext& a) { return row.built() ? row.build(a) : nullptr; };
}

bool modelClassBuilt(int model) {
  const DeviceRegistration* row = registration(model);
  return row && row->built();
}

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
