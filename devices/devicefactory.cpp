/*
 * Turns the configured model indices into device objects and checks that the resulting receive and
 * transmit pair can work together. For each device the model is looked up in the registry, its
 * settings are gathered into a DeviceContext, and the builder is called only if the vendor library
 * the class needs is ready. Device 1 has to come first because device 2 may be handed a pointer to
 * it. With one device, the same object serves as receiver and transmitter; otherwise device 1
 * receives and device 2 transmits. The cross-device rules run last, on the finished objects, and
 * the first broken one ends the creation with -1.
 */
#include "devices/devicefactory.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "devices/factorysettings.h"

namespace {

// Fills the console login of device n; an n other than 1 or 2 selects the third pair. The common
// pair is copied as stored, while a device's own pair goes through ctx.decipher, so without that
// callback the common pair is used even if an own one is set.
void credentials(const FactorySettings& s, const FactoryContext& ctx, int n, DeviceContext& a) {
  const std::string& userC = n == 1   ? s.frame().ConsoleUserC_1
                             : n == 2 ? s.frame().ConsoleUserC_2
                                      : s.frame().ConsoleUserC_3;
  const std::string& pwC = n == 1 ? s.frame().ConsolePwC_1 : n == 2 ? s.frame().ConsolePwC_2 : s.frame().ConsolePwC_3;
  // Only the user entry decides whether the device has its own pair.
  if (userC.empty() || !ctx.decipher) {
    a.consoleUser = s.frame().ConsoleUser;
    a.consolePw = s.frame().ConsolePw;
  } else {
    a.consoleUser = ctx.decipher(userC);
    a.consolePw = ctx.decipher(pwC);
  }
}

// Copies the receive mixer's LO settings into a block of its own, so the context holds them by
// value. The last two fields come from the generator settings, not the frame settings, and are the
// same ones loTXBlock copies.
LORXBlock loRXBlock(const FactorySettings& s) {
  LORXBlock b;
  b.deviceDesc = s.frame().deviceDesc_LORX;
  b.connectionOverride = s.frame().ConnectionStringOverride_LORX;
  b.hzCorr = s.frame().Hz_corr_LORX;
  b.refFrequency = s.frame().ref_frequency_LORX;
  b.subModel = s.frame().subModel_LORX;
  b.ifFreq = s.frame().IFFreq_LORX;
  b.hfactor = s.frame().hfactor_LORX;
  b.txAtt = s.frame().txAtt_LORX;
  b.upconversion = s.frame().upconversion_LORX;
  b.fixedLO = s.frame().FixedLO_LORX;
  b.fixedLOFrequency = s.frame().FixedLOFrequency_LORX;
  b.ifBandwidth = s.frame().IFBandwidth_LORX;
  b.ifNegative = s.frame().IFNegative_LORX;
  b.fSamplingGEN = s.gen().fSamplingGEN;
  b.fCWMSPSDiv = s.gen().fCWMSPSDiv;
  return b;
}

// Builds the transmit mixer's LO block. alwaysOwnFixedLO makes it ignore the sharing option when
// picking the fixed LO; buildDevice1 passes true for a PLL board working alone, the other callers
// pass false.
LOTXBlock loTXBlock(const FactorySettings& s, bool alwaysOwnFixedLO) {
  LOTXBlock b;
  b.deviceDesc = s.frame().deviceDesc_LOTX;
  b.connectionOverride = s.frame().ConnectionStringOverride_LOTX;
  b.hzCorr = s.frame().Hz_corr_LOTX;
  b.refFrequency = s.frame().ref_frequency_LOTX;
  b.subModel = s.frame().subModel_LOTX;
  b.rfFreq = s.frame().RFFreq_LOTX;
  b.hfactor = s.frame().hfactor_LOTX;
  b.txAtt = s.frame().txAtt_LOTX;
  b.upconversion = s.frame().upconversion_LOTX;
  // A shared LO takes the RX mixer's fixed-LO choice.
  bool rxSide = s.frame().shared_LORXTX && !alwaysOwnFixedLO;
  // Only the switch and the frequency follow the receive side; the other mixer values remain those
  // of the transmit mixer. With shared_LORXTX set and alwaysOwnFixedLO false, both come from the
  // _LORX fields, otherwise both come from _LOTX. They must switch together, or one mixer's enable
  // would be paired with the other's frequency.
  b.fixedLO = rxSide ? s.frame().FixedLO_LORX : s.frame().FixedLO_LOTX;
  b.fixedLOFrequency = rxSide ? s.frame().FixedLOFrequency_LORX : s.frame().FixedLOFrequency_LOTX;
  b.ifBandwidth = s.frame().IFBandwidth_LOTX;
  b.shared = s.frame().shared_LORXTX;
  b.fSamplingGEN = s.gen().fSamplingGEN;
  b.fCWMSPSDiv = s.gen().fCWMSPSDiv;
  return b;
}

// The settings each device role reads (1 RX, 2 TX, 3 second RX); the
// third device uses the second one's correction curves.
struct RoleKeys {
  // Each entry is a pointer to member, not a value, so one constant table serves whichever
  // settings object is passed in. The decltype makes the pointer type follow the type of the
  // settings field.
  decltype(FrameSettings::deviceDesc_1) FrameSettings::*descriptor;
  decltype(MainSettings::ConnectionStringOverride) MainSettings::*connectionOverride;
  decltype(MainSettings::xo_correction) MainSettings::*xo;
  decltype(MainSettings::ref_frequency) MainSettings::*refFrequency;
  decltype(FrameSettings::fOffsetRX) FrameSettings::*rxOffset;
  decltype(FrameSettings::fOffsetTX) FrameSettings::*txOffset;
  decltype(TSASettings::CurveCorrRXIni) TSASettings::*rxCurve;
  decltype(TSASettings::CurveCorrTXIni) TSASettings::*txCurve;
  decltype(FrameSettings::PTSCVType) FrameSettings::*transceiverType;
};

using S = MainSettings;
using SFrame = FrameSettings;
using STSA = TSASettings;
// Ordered by role: index 0 is role 1, index 1 is role 2, index 2 is role 3. roleArgs relies on
// this order, and a new per-device setting needs a member in RoleKeys plus an entry in all three
// rows, in the same position.
constexpr RoleKeys kRoleKeys[] = {
    {&SFrame::deviceDesc_1, &S::ConnectionStringOverride, &S::xo_correction, &S::ref_frequency, &SFrame::fOffsetRX,
     &SFrame::fOffsetTX, &STSA::CurveCorrRXIni, &STSA::CurveCorrTXIni, &SFrame::PTSCVType},
    {&SFrame::deviceDesc_2, &S::ConnectionStringOverride_2, &S::xo_correction_2, &S::ref_frequency_2,
     &SFrame::fOffsetRX_2, &SFrame::fOffsetTX_2, &STSA::CurveCorrRXIni_2, &STSA::CurveCorrTXIni_2,
     &SFrame::PTSCVType_2},
    {&SFrame::deviceDesc_3, &S::ConnectionStringOverride_3, &S::xo_correction_3, &S::ref_frequency_3,
     &SFrame::fOffsetRX_3, &SFrame::fOffsetTX_3, &STSA::CurveCorrRXIni_2, &STSA::CurveCorrTXIni_2,
     &SFrame::PTSCVType_3},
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
  a.fdisconnectedTXAttn = s.gen().fdisconnectedTXAttn;
  a.waIioWriteDouble = s.frame().WA_iio_channel_attr_write_double;
  // Either calibration switch, from the tracking settings or the analyser settings, is enough to
  // turn the receive curve on. It affects only condRXCurve; rxCurve is filled regardless.
  const bool rxCurveOn = s.tsa().fRXCalib || s.sa().fRXCalibSA;
  // Some settings are kept per model and not per device, so model is an index into them. It must
  // be a valid one; the callers pass the model of a row that registration found.
  const size_t m = static_cast<size_t>(model);
  credentials(s, ctx, role, a);

  // Any role other than 1 or 2 reads the third row, just as credentials and the switch below treat
  // it as the third device.
  const RoleKeys& k = kRoleKeys[role == 1 ? 0 : role == 2 ? 1 : 2];
  a.descriptor = s.frame().*k.descriptor;
  a.connectionOverride = (s.*k.connectionOverride)[m];
  a.xoCorrection = (s.*k.xo)[m];
  a.refFrequency = (s.*k.refFrequency)[m];
  a.rxConverter = s.frame().*k.rxOffset;
  a.txConverter = s.frame().*k.txOffset;
  a.condRXCurve = rxCurveOn ? s.tsa().*k.rxCurve : "";
  a.rxCurve = s.tsa().*k.rxCurve;
  a.txCurve = s.tsa().*k.txCurve;
  a.transceiverType = s.frame().*k.transceiverType;

  switch (role) {
    case 1:
      a.usedAsRX = true;
      // Device 1 transmits only when it is the sole device. In a setup with several devices the
      // transmit part belongs to device 2.
      a.usedAsTX = s.frame().multdevices == kSingleDevice;
      a.realTime = s.frame().realTimeDev1;
      a.autoCalib = s.frame().calibAutoDev1;
      a.harmonicMode = s.frame().SAHarmonicMode;
      a.rxChannel = s.frame().DefaultRXCh;
      // The configured transmit channel counts only when device 1 works alone; with more devices
      // it is fixed at 1.
      a.txChannel = s.frame().multdevices != kSingleDevice ? 1 : s.frame().DefaultTXCh;
      a.txMultiplier = s.frame().TXMultiplier;
      a.gpibClear = s.frame().GPIBClear;
      a.directSampling = s.frame().directSamplingMode;
      a.maxRxSamplingRate = s.frame().MaxRxSamplingRateDev1Enabled;
      a.noiseInject = s.frame().noiseinjectenable;
      break;
    case 2:
      a.usedAsTX = true;
      a.autoCalib = s.frame().calibAutoDev2;
      a.txChannel = s.frame().DefaultTXCh_2;
      a.txMultiplier = s.frame().TXMultiplier_2;
      a.gpibClear = s.frame().GPIBClearDev2;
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

// Gives nullptr for an empty builder or a library that is not ready, without running the builder,
// so no driver is constructed on top of a library that failed to start.
std::unique_ptr<sdrdevice> build(const DeviceBuilder& builder, const DeviceRegistration& row, const LibraryFlags& fl,
                                 const DeviceContext& a) {
  return builder && libraryReady(row.deviceClass, fl) ? builder(row, a) : nullptr;
}

// The external-mixer variants: the composite Pluto and PLL classes take the
// mixer flags and LO blocks from the context.
std::unique_ptr<sdrdevice> buildDevice1(const FactorySettings& s, const LibraryFlags& fl, const DeviceBuilder& builder,
                                        const FactoryContext& ctx) {
  const DeviceRegistration* row = registration(s.frame().sdrdevModel);
  if (!row || !row->mayBe(1)) return nullptr;
  // The row's model is passed on because several models share one driver class, and the context is
  // how the driver learns which one it is.
  DeviceContext a = roleArgs(s, ctx, 1, row->model);
  const bool alone = s.frame().multdevices == kSingleDevice;
  // A transmit mixer on device 1 matters only when it works alone. With two devices and just
  // EXTTXMixerDev1 set, this condition is false and a plain Pluto is requested.
  if (row->deviceClass == DeviceClass::pluto && (s.frame().EXTRXMixerDev1 || (alone && s.frame().EXTTXMixerDev1))) {
    a.extRXMixer = s.frame().EXTRXMixerDev1;
    a.extTXMixer = alone ? s.frame().EXTTXMixerDev1 : false;
    a.loRX = loRXBlock(s);
    a.loTX = loTXBlock(s, false);
  } else if (row->deviceClass == DeviceClass::adfpll && alone && s.frame().EXTTXMixerDev1) {
    a.extTXMixer = true;
    a.loTX = loTXBlock(s, true);
  }
  return build(builder, *row, fl, a);
}

// Builds the transmitter. device1 is a plain pointer that is not owned here and is null if
// building device 1 gave nothing.
std::unique_ptr<sdrdevice> buildDevice2(const FactorySettings& s, const LibraryFlags& fl, const DeviceBuilder& builder,
                                        const FactoryContext& ctx, sdrdevice* device1) {
  const DeviceRegistration* row = registration(s.frame().sdrdevModel_2);
  if (!row || !row->mayBe(2)) return nullptr;
  DeviceContext a = roleArgs(s, ctx, 2, row->model);
  if (row->deviceClass == DeviceClass::pluto && s.frame().EXTTXMixerDev2) {
    a.extTXMixer = true;
    a.loRX = loRXBlock(s);
    a.loTX = loTXBlock(s, false);
  } else if (row->deviceClass == DeviceClass::adfpll) {
    // A PLL board may share its serial port with device 1's log detector.
    a.paired = device1;
    if (s.frame().EXTTXMixerDev2) {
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
  const DeviceRegistration* row = registration(s.frame().sdrdevModel_3);
  if (!row) return true;
  // A model allowed as device 2 but not as device 3 returns false; one allowed as neither returns
  // true and leaves out empty. A row with roles 3 therefore stops the factory, while one with
  // roles 1 does not.
  if (!row->mayBe(3)) return !row->mayBe(2);
  out = build(builder, *row, fl, roleArgs(s, ctx, 3, row->model));
  return true;
}

// True when no value is below 1, so a limit left at 0 or below counts as invalid. For example
// {1000, 6000, 0} gives false because of its last entry.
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

  // The old object is destroyed before the new one is constructed. Assignment alone would build
  // the new driver while the old one still existed, and both could want the same hardware.
  f.sdrDevice1.reset();
  f.sdrDevice1 = buildDevice1(s, flags, build, ctx);

  if (s.frame().multdevices != kSingleDevice) {
    f.sdrDevice2.reset();
    f.sdrDevice2 = buildDevice2(s, flags, build, ctx, f.sdrDevice1.get());
    // rxDevice and txDevice only point into the owning fields, so they must be set again after
    // each rebuild or they would dangle.
    f.rxDevice = f.sdrDevice1.get();
    f.txDevice = f.sdrDevice2.get();
    f.refRXDevice = nullptr;
  } else {
    f.rxDevice = f.txDevice = f.sdrDevice1.get();
    f.refRXDevice = nullptr;
  }

  if (s.frame().multdevices == kTripleDevices) {
    f.sdrDevice3.reset();
    // Only a model that is not permitted fails here. A third device that could not be built leaves
    // its field null and the creation goes on.
    if (!buildDevice3(s, flags, build, ctx, f.sdrDevice3)) return -1;
  }

  sdrdevice* rx = f.rxDevice;
  sdrdevice* tx = f.txDevice;
  if (!rx || !tx) return -1;
  // Limits are checked only for a direction the device supports, so a pure generator is not
  // rejected for lacking receive limits.
  if (rx->canRX() && !atLeast1({rx->fminRX, rx->fmaxRX, rx->fminSA, rx->fminTSA, rx->fminRXTSA})) {
    say("RX device frequency out of range!!!");
    return -1;
  }
  if (tx->canTX() && !atLeast1({tx->fminTX, tx->fmaxTX, tx->fminGEN, tx->fminTXTSA})) {
    say("TX device frequency out of range!!!");
    return -1;
  }
  // One shared oscillator running both directions at once cannot sit at two frequencies, which
  // different converter offsets would demand. Half duplex is exempt since the directions take
  // turns.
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
    // This matches loTXBlock, which takes the fixed LO of a shared oscillator from the receive
    // mixer's fields.
    if (!s.frame().FixedLO_LORX) {
      say("The TX shared external LO option requires the Fixed LO frequency option to be enabled on the RX device.");
      return -1;
    }
  }
  return 0;
}

// The returned function holds no state. It tests the row's function pointer first, since calling a
// null one would be undefined behaviour.
DeviceBuilder systemDeviceBuilder() {
  return [](const DeviceRegistration& row, const DeviceContext& a) { return row.built() ? row.build(a) : nullptr; };
}

bool modelClassBuilt(int model) {
  const DeviceRegistration* row = registration(model);
  return row && row->built();
}

// The class test comes first, so an unknown model index is turned down before its device class is
// looked up.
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
