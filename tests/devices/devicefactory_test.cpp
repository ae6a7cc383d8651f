/*
 * Checks createDevices, which turns the settings into up to three devices, one per role, through a
 * builder it is given. Most tests pass a builder that makes fake devices and records the class and
 * the context requested, so the routing of settings can be compared without hardware. After
 * building, the factory checks frequency limits, shared VFO and shared LO, and reports a broken
 * rule as one message and -1. The last test uses the real builder and also compares which models
 * are built and which are offered for a set of library flags.
 */
#include <gtest/gtest.h>

#include <map>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "devices/devicefactory.h"
#include "devices/factorysettings.h"
#include "devices/pluto/plutodevice.h"
#include "peers/fakedevice.h"

using mvtest::FakeDevice;

namespace {

// The class a build asked for, named as the test expects it: the class of
// the model's row, with "ext" for the external-mixer variant.
std::string kindOf(const DeviceRegistration& row, const DeviceContext& a) {
  // Indexed by the numeric value of DeviceClass, so the order must follow the enum, and a class
  // added there needs a name here or the lookup runs past the end.
  const char* names[] = {"none",  "pluto",         "rtlsdr", "nwt4000", "hackrf", "sdrplay", "logdet",
                         "virtualDevice", "adfpll", "usrp",    "spectrom", "airspy", "gpib",    "airspyhf"};
  return std::string(names[static_cast<int>(row.deviceClass)]) + (a.extRXMixer || a.extTXMixer ? "ext" : "");
}

// The context is a copy and stays readable, but dev is a plain pointer: the device belongs to
// ActiveDevices and is gone once a later run replaces it.
struct Built {
  std::string kind;
  DeviceContext args;
  FakeDevice* dev;
};

// A factory run with fake classes: every build is recorded, and `shape`
// sets the capabilities of the device of a role before it is returned.
struct FactoryRun {
  FactorySettings s;
  LibraryFlags flags;
  ActiveDevices f;
  std::vector<Built> built;
  std::vector<std::string> messages;
  std::function<void(int role, FakeDevice&)> shape;
  std::vector<std::string> deciphered;
  // Goes on counting over several runs, as deciphered does, while built and messages start empty
  // each time.
  int destroyed = 0;

  FactoryRun() {
    // Model 20 is the virtual device. It needs no library flag, so a test only has to set the
    // roles it is about.
    s.frame().sdrdevModel = s.frame().sdrdevModel_2 = s.frame().sdrdevModel_3 = 20;
    // The plain login, used for a role that has no stored user of its own.
    s.frame().ConsoleUser = "root";
    s.frame().ConsolePw = "kestru";
  }

  int run() {
    // Cleared before the factory runs, because the pointers in it go stale when the old devices
    // are replaced.
    built.clear();
    messages.clear();
    FactoryContext ctx;
    ctx.decipher = [this](const std::string& c) {
      deciphered.push_back(c);
      // The prefix shows that a value passed through the decipher callback and was not copied raw.
      return "plain:" + c;
    };
    ctx.logLine = [this](const std::string& m) { messages.push_back(m); };
    DeviceBuilder b = [this](const DeviceRegistration& row, const DeviceContext& a) -> std::unique_ptr<sdrdevice> {
      auto d = std::make_unique<FakeDevice>(a.model);
      d->onDestroy = [this] { ++destroyed; };
      if (shape) shape(a.role, *d);
      // The raw pointer is taken before the return hands ownership to the factory.
      built.push_back({kindOf(row, a), a, d.get()});
      return d;
    };
    return createDevices(s, flags, f, b, ctx);
  }
  const Built* role(int r) const {
    for (const auto& b : built)
      if (b.args.role == r) return &b;
    // Null means that no device was built for the role, so callers assert the number of builds
    // first.
    return nullptr;
  }
};

}  // namespace

TEST(DeviceFactory, EachRoleGetsItsOwnValues) {
  FactoryRun r;
  // The values differ by role wherever a role has its own setting, so one read from a neighbour's
  // field shows up in the table below.
  auto& s = r.s;
  // The number of devices beside the first: 0 builds one, 1 two and 2 three.
  s.frame().multdevices = 2;
  s.frame().sdrdevModel = 0;     // Pluto
  s.frame().sdrdevModel_2 = 21;  // PLL board
  s.frame().sdrdevModel_3 = 26;  // USRP
  r.flags.usrpLibraryPresent = 1;
  s.frame().deviceDesc_1 = "d1";
  s.frame().deviceDesc_2 = "d2";
  s.frame().deviceDesc_3 = "d3";
  // Each role has its own array, indexed by the model it uses. The entry added below sits in the
  // second role's array at the first role's model and must not be picked up.
  s.ConnectionStringOverride[0] = "ip:1"; s.ConnectionStringOverride_2[21] = "COM7"; s.ConnectionStringOverride_3[26] = "addr=2";
  s.ConnectionStringOverride_2[0] = "wrong array";
  // 2^33 + 5 does not fit in 32 bits; a narrowed copy would arrive as 5.
  s.xo_correction[0] = (int64_t(1) << 33) + 5; s.xo_correction_2[21] = 7; s.xo_correction_3[26] = 8;
  s.ref_frequency[0] = 40000000; s.ref_frequency_2[21] = 25000000; s.ref_frequency_3[26] = 10000000;
  s.frame().fOffsetRX = 11;
  s.frame().fOffsetRX_2 = 12;
  s.frame().fOffsetRX_3 = 13;
  s.frame().fOffsetTX = 21;
  s.frame().fOffsetTX_2 = 22;
  s.frame().fOffsetTX_3 = 23;
  // Lets the condRXCurve name through; with the switches off it stays empty, as the single-device
  // run at the end shows.
  s.sa().fRXCalibSA = true;
  s.tsa().CurveCorrRXIni = "rx1.ini";
  s.tsa().CurveCorrTXIni = "tx1.ini";
  // The third role has no curve names of its own and receives those of the second.
  s.tsa().CurveCorrRXIni_2 = "rx2.ini";
  s.tsa().CurveCorrTXIni_2 = "tx2.ini";
  s.frame().realTimeDev1 = true;
  s.frame().calibAutoDev1 = true;
  s.frame().calibAutoDev2 = true;
  s.frame().SAHarmonicMode = true;
  s.frame().DefaultRXCh = 2;
  s.frame().DefaultTXCh = 2;
  s.frame().DefaultTXCh_2 = 2;
  s.frame().PTSCVType = 1;
  s.frame().PTSCVType_2 = 2;
  s.frame().PTSCVType_3 = 3;
  s.frame().TXMultiplier = 3;
  s.frame().TXMultiplier_2 = 4;
  s.frame().GPIBClear = false;
  s.frame().GPIBClearDev2 = true;
  s.frame().directSamplingMode = 2;
  // Only the second role has a stored login, so it gets the deciphered pair while the other two
  // fall back to the plain one.
  s.frame().ConsoleUserC_2 = "U2";
  s.frame().ConsolePwC_2 = "P2";
  ASSERT_EQ(r.run(), 0);
  ASSERT_EQ(r.built.size(), 3u);
  const DeviceContext& a1 = r.role(1)->args;
  const DeviceContext& a2 = r.role(2)->args;
  const DeviceContext& a3 = r.role(3)->args;
  EXPECT_EQ(r.role(1)->kind, "pluto");
  EXPECT_EQ(r.role(2)->kind, "adfpll");
  EXPECT_EQ(r.role(3)->kind, "usrp");

  // Everything is compared as text so that one table serves all types. Flags turn into 0 or 1 and
  // are joined: "10" under used rx/tx means receiving and not transmitting.
  struct Row {
    const char* what;
    std::string v1, v2, v3;
  };
  auto str = [](auto v) { return std::to_string(v); };
  Row rows[] = {
      {"descriptor", a1.descriptor, a2.descriptor, a3.descriptor},
      {"override", a1.connectionOverride, a2.connectionOverride, a3.connectionOverride},
      {"xo", str(a1.xoCorrection), str(a2.xoCorrection), str(a3.xoCorrection)},
      {"ref", str(a1.refFrequency), str(a2.refFrequency), str(a3.refFrequency)},
      {"rx offset", str(a1.rxConverter), str(a2.rxConverter), str(a3.rxConverter)},
      {"tx offset", str(a1.txConverter), str(a2.txConverter), str(a3.txConverter)},
      {"cond rx curve", a1.condRXCurve, a2.condRXCurve, a3.condRXCurve},
      {"rx/tx curves", a1.rxCurve + a1.txCurve, a2.rxCurve + a2.txCurve, a3.rxCurve + a3.txCurve},
      {"used rx/tx", str(a1.usedAsRX) + str(a1.usedAsTX), str(a2.usedAsRX) + str(a2.usedAsTX), str(a3.usedAsRX) + str(a3.usedAsTX)},
      {"realtime/autocal/harm", str(a1.realTime) + str(a1.autoCalib) + str(a1.harmonicMode),
       str(a2.realTime) + str(a2.autoCalib) + str(a2.harmonicMode), str(a3.realTime) + str(a3.autoCalib) + str(a3.harmonicMode)},
      {"rx/tx channel", str(a1.rxChannel) + str(a1.txChannel), str(a2.rxChannel) + str(a2.txChannel), str(a3.rxChannel) + str(a3.txChannel)},
      {"transceiver", str(a1.transceiverType), str(a2.transceiverType), str(a3.transceiverType)},
      {"console", a1.consoleUser + "/" + a1.consolePw, a2.consoleUser + "/" + a2.consolePw, a3.consoleUser + "/" + a3.consolePw},
  };
  std::map<std::string, std::array<std::string, 3>> expected = {
      {"descriptor", {"d1", "d2", "d3"}},
      {"override", {"ip:1", "COM7", "addr=2"}},
      {"xo", {str((int64_t(1) << 33) + 5), "7", "8"}},
      {"ref", {"40000000", "25000000", "10000000"}},
      {"rx offset", {"11", "12", "13"}},
      {"tx offset", {"21", "22", "23"}},
      {"cond rx curve", {"rx1.ini", "rx2.ini", "rx2.ini"}},
      {"rx/tx curves", {"rx1.initx1.ini", "rx2.initx2.ini", "rx2.initx2.ini"}},
      {"used rx/tx", {"10", "01", "10"}},
      {"realtime/autocal/harm", {"111", "010", "000"}},
      {"rx/tx channel", {"21", "12", "11"}},  // device 1 transmits on channel 1 beside a TX device
      {"transceiver", {"1", "2", "3"}},
      {"console", {"root/kestru", "plain:U2/plain:P2", "root/kestru"}},
  };
  for (const auto& row : rows) {
    // A name absent from the map yields three empty strings, so a mistyped row fails against its
    // real values instead of being skipped.
    auto e = expected[row.what];
    EXPECT_EQ(row.v1, e[0]) << row.what << " device 1";
    EXPECT_EQ(row.v2, e[1]) << row.what << " device 2";
    EXPECT_EQ(row.v3, e[2]) << row.what << " device 3";
  }
  EXPECT_EQ(a1.txMultiplier, 3);
  EXPECT_EQ(a2.txMultiplier, 4);
  EXPECT_FALSE(a1.gpibClear);
  EXPECT_TRUE(a2.gpibClear);
  EXPECT_EQ(a1.directSampling, 2);
  EXPECT_EQ(a2.directSampling, 0);
  EXPECT_EQ(a2.paired, r.f.sdrDevice1.get());  // the PLL board may share device 1's port
  EXPECT_EQ(a1.paired, nullptr);
  EXPECT_EQ(r.f.rxDevice, r.f.sdrDevice1.get());
  EXPECT_EQ(r.f.txDevice, r.f.sdrDevice2.get());
  EXPECT_NE(r.f.sdrDevice3, nullptr);
  // The third device exists and is marked as a receiver, but createDevices leaves this pointer
  // null.
  EXPECT_EQ(r.f.refRXDevice, nullptr);

  // Alone, device 1 transmits too, on its own TX channel; without the
  // curve switches no RX curve is handed over.
  FactoryRun one;
  one.s.frame().DefaultTXCh = 2;
  ASSERT_EQ(one.run(), 0);
  EXPECT_TRUE(one.role(1)->args.usedAsTX);
  EXPECT_EQ(one.role(1)->args.txChannel, 2);
  EXPECT_EQ(one.role(1)->args.condRXCurve, "");
  EXPECT_EQ(one.f.rxDevice, one.f.txDevice);
}

TEST(DeviceFactory, ClassChoiceByModelRoleAndLibraries) {
  // kinds lists the builds in order, including those made before a failure. For the first two
  // roles a model that cannot be built ends the run with -1. For the third, an RTL-SDR or virtual
  // device gives -1, while an SDRplay or a HackRF without its access layer gives 0 and simply no
  // third device.
  struct Case {
    const char* what;
    int mult, m1, m2, m3;
    // A TX mixer counts on the device that transmits: the first role loses it as soon as a second
    // device is there, but keeps its RX mixer. The third role gets neither, even with all three
    // switches on.
    bool ext1rx, ext1tx, ext2tx;
    uint8_t qhrf, sdrplay, usrp, airspy, airspyhf;
    int result;
    std::vector<std::string> kinds;
  };
  Case cases[] = {
      {"HackRF without its access layer", 0, 6, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, -1, {}},
      {"HackRF with it", 0, 6, 20, 20, 0, 0, 0, 1, 0, 0, 0, 0, 0, {"hackrf"}},
      {"SDRplay, Airspy, Airspy HF, USRP need their flags", 0, 9, 20, 20, 0, 0, 0, 1, 0, 1, 1, 1, -1, {}},
      {"SDRplay with its API", 0, 48, 20, 20, 0, 0, 0, 0, 1, 0, 0, 0, 0, {"sdrplay"}},
      {"Airspy HF", 0, 44, 20, 20, 0, 0, 0, 0, 0, 0, 0, 1, 0, {"airspyhf"}},
      {"model outside the list", 0, 49, 20, 20, 0, 0, 0, 1, 1, 1, 1, 1, -1, {}},
      {"Pluto alone with TX mixer", 0, 19, 20, 20, 0, 1, 0, 0, 0, 0, 0, 0, 0, {"plutoext"}},
      {"Pluto beside a TX device ignores its TX mixer", 1, 19, 20, 20, 0, 1, 0, 0, 0, 0, 0, 0, 0, {"pluto", "virtualDevice"}},
      {"Pluto with RX mixer", 1, 25, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, {"plutoext", "virtualDevice"}},
      {"PLL alone with TX mixer", 0, 22, 20, 20, 0, 1, 0, 0, 0, 0, 0, 0, 0, {"adfpllext"}},
      {"PLL beside a TX device", 1, 22, 20, 20, 0, 1, 0, 0, 0, 0, 0, 0, 0, {"adfpll", "virtualDevice"}},
      {"RTL-SDR as device 2 is built", 1, 20, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"virtualDevice", "rtlsdr"}},
      {"Pluto device 2 with TX mixer", 1, 20, 0, 20, 0, 0, 1, 0, 0, 0, 0, 0, 0, {"virtualDevice", "plutoext"}},
      {"PLL device 2 with TX mixer", 1, 20, 47, 20, 0, 0, 1, 0, 0, 0, 0, 0, 0, {"virtualDevice", "adfpllext"}},
      {"SDRplay cannot be device 2", 1, 20, 9, 20, 0, 0, 0, 1, 1, 1, 1, 1, -1, {"virtualDevice"}},
      {"Airspy cannot be device 2", 1, 20, 32, 20, 0, 0, 0, 1, 1, 1, 1, 1, -1, {"virtualDevice"}},
      {"model 48 cannot be device 2", 1, 20, 48, 20, 0, 0, 0, 1, 1, 1, 1, 1, -1, {"virtualDevice"}},
      {"USRP device 2 with its library", 1, 20, 27, 20, 0, 0, 0, 0, 0, 1, 0, 0, 0, {"virtualDevice", "usrp"}},
      {"RTL-SDR as device 3 fails at once", 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, {"virtualDevice", "virtualDevice"}},
      {"virtual device as device 3 fails at once", 2, 20, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, -1, {"virtualDevice", "virtualDevice"}},
      {"SDRplay device 3: none, rules still hold", 2, 20, 20, 9, 0, 0, 0, 1, 1, 1, 1, 1, 0, {"virtualDevice", "virtualDevice"}},
      {"Pluto device 3 never gets a mixer", 2, 0, 20, 30, 1, 1, 1, 0, 0, 0, 0, 0, 0, {"plutoext", "virtualDevice", "pluto"}},
      {"HackRF device 3 without access layer", 2, 20, 20, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"virtualDevice", "virtualDevice"}},
  };
  for (const auto& c : cases) {
    FactoryRun r;
    r.s.frame().multdevices = c.mult;
    r.s.frame().sdrdevModel = c.m1;
    r.s.frame().sdrdevModel_2 = c.m2;
    r.s.frame().sdrdevModel_3 = c.m3;
    r.s.frame().EXTRXMixerDev1 = c.ext1rx;
    r.s.frame().EXTTXMixerDev1 = c.ext1tx;
    r.s.frame().EXTTXMixerDev2 = c.ext2tx;
    // Filled by position, so the columns of the table must keep the order of the fields in
    // LibraryFlags.
    r.flags = {c.qhrf, c.sdrplay, c.usrp, c.airspy, c.airspyhf};
    EXPECT_EQ(r.run(), c.result) << c.what;
    std::vector<std::string> kinds;
    for (const auto& b : r.built) kinds.push_back(b.kind);
    EXPECT_EQ(kinds, c.kinds) << c.what;
    // A refused model is reported by the return value alone; messages come from the rules checked
    // after creation.
    EXPECT_TRUE(r.messages.empty()) << c.what;
  }
}

TEST(DeviceFactory, MixerFlagsAndLOBlocks) {
  FactoryRun r;
  // With one device the role transmits too, so both mixers are in use and both LO blocks matter.
  r.s.frame().multdevices = 0;
  r.s.frame().sdrdevModel = 0;
  r.s.frame().EXTRXMixerDev1 = true;
  r.s.frame().EXTTXMixerDev1 = true;
  r.s.frame().shared_LORXTX = true;
  r.s.frame().FixedLO_LORX = true;
  r.s.frame().FixedLOFrequency_LORX = 111;
  // Off and with another frequency than the RX side, so the result tells which block was taken:
  // with sharing on, the TX block becomes on and 111.
  r.s.frame().FixedLO_LOTX = false;
  r.s.frame().FixedLOFrequency_LOTX = 222;
  r.s.frame().IFFreq_LORX = 70000000;
  r.s.gen().fSamplingGEN = 2000000;
  ASSERT_EQ(r.run(), 0);
  const DeviceContext& a = r.role(1)->args;
  EXPECT_TRUE(a.extRXMixer);
  EXPECT_TRUE(a.extTXMixer);
  EXPECT_EQ(a.loRX.ifFreq, 70000000);
  EXPECT_EQ(a.loRX.fSamplingGEN, 2000000);
  // A shared LO takes the RX mixer's fixed LO.
  EXPECT_TRUE(a.loTX.fixedLO);
  EXPECT_EQ(a.loTX.fixedLOFrequency, 111);
  EXPECT_TRUE(a.loTX.shared);

  // The PLL board of device 1 always keeps its own fixed-LO values.
  FactoryRun p = FactoryRun();
  // Only the settings are taken over; r's devices stay with r. The PLL board then shows off and
  // 222 although sharing is still on.
  p.s = r.s;
  p.s.frame().sdrdevModel = 36;
  ASSERT_EQ(p.run(), 0);
  EXPECT_EQ(p.role(1)->kind, "adfpllext");
  EXPECT_FALSE(p.role(1)->args.loTX.fixedLO);
  EXPECT_EQ(p.role(1)->args.loTX.fixedLOFrequency, 222);
}

// The messages are compared word for word and exactly one is expected, so a second complaint about
// the same device also fails the case.
TEST(DeviceFactory, RulesAfterCreation) {
  const std::string rxMsg = "RX device frequency out of range!!!";
  const std::string txMsg = "TX device frequency out of range!!!";
  const std::string vfoMsg = "VFO shared devices with full duplex cannot have different TX/RX frequency converter!";
  const std::string loMsg1 =
      "TX device wants to use the shared external LO option with the RX device, but the RX device is not configured "
      "or doesn't have an external RX Mixer configured.";
  const std::string loMsg2 =
      "The TX shared external LO option requires the Fixed LO frequency option to be enabled on the RX device.";
  // A limit must be at least 1 Hz: 1 passes, 0 and -1 do not, and a side the device does not have
  // is skipped. The VFO rule needs one full duplex device for both directions, where 100 against
  // 101 is already a conflict. The shared LO rule looks at both devices: the receiver must have an
  // external mixer and its fixed LO must be on.
  struct Case {
    const char* what;
    int mult;
    // Called for every device built, so a case that concerns one side has to look at the role.
    std::function<void(int, FakeDevice&)> shape;
    bool fixedLORX;
    std::string message;  // "" = passes
  };
  Case cases[] = {
      {"limits of exactly 1 Hz pass", 0, [](int, FakeDevice& d) { d.fminRX = d.fminSA = d.fminTSA = d.fminRXTSA = d.fmaxRX = 1; d.fminTX = d.fmaxTX = d.fminGEN = d.fminTXTSA = 1; }, false, ""},
      {"RX limit 0", 0, [](int, FakeDevice& d) { d.fminSA = 0; }, false, rxMsg},
      {"RX limit -1 (impossible range)", 0, [](int, FakeDevice& d) { d.fmaxRX = -1; }, false, rxMsg},
      {"RX TSA LO limit 0", 0, [](int, FakeDevice& d) { d.fminRXTSA = 0; }, false, rxMsg},
      {"no RX: RX limits not checked", 0, [](int, FakeDevice& d) { d.rx = false; d.fminRX = -1; }, false, ""},
      {"TX generator limit 0", 1, [](int role, FakeDevice& d) { if (role == 2) d.fminGEN = 0; }, false, txMsg},
      {"TX limit on a device that cannot transmit", 1, [](int role, FakeDevice& d) { if (role == 2) { d.tx = false; d.fmaxTX = -1; } }, false, ""},
      {"shared VFO, full duplex, converters 1 Hz apart", 0, [](int, FakeDevice& d) { d.vfoShared = true; d.rxConv = 100; d.txConv = 101; }, false, vfoMsg},
      {"shared VFO, half duplex", 0, [](int, FakeDevice& d) { d.vfoShared = true; d.halfDuplex = true; d.rxConv = 100; d.txConv = 101; }, false, ""},
      {"shared VFO on two devices is not checked", 1, [](int, FakeDevice& d) { d.vfoShared = true; d.rxConv = 100; d.txConv = 101; }, false, ""},
      {"shared LO without an RX mixer", 1, [](int role, FakeDevice& d) { if (role == 2) d.sharedLO = true; }, true, loMsg1},
      {"shared LO without fixed LO", 1, [](int role, FakeDevice& d) { d.sharedLO = role == 2; d.extRXMixer = role == 1; }, false, loMsg2},
      {"shared LO complete", 1, [](int role, FakeDevice& d) { d.sharedLO = role == 2; d.extRXMixer = role == 1; }, true, ""},
  };
  for (const auto& c : cases) {
    FactoryRun r;
    r.s.frame().multdevices = c.mult;
    r.s.frame().FixedLO_LORX = c.fixedLORX;
    // Must be set before run, since the builder applies it ahead of the checks.
    r.shape = c.shape;
    int res = r.run();
    EXPECT_EQ(res, c.message.empty() ? 0 : -1) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(r.messages.empty()) << c.what;
    } else {
      EXPECT_EQ(r.messages, std::vector<std::string>{c.message}) << c.what;
    }
  }
}

TEST(DeviceFactory, CredentialsAndReplacedObjects) {
  FactoryRun r;
  // The user decides for the pair: with it empty the stored password is ignored too, and nothing
  // is deciphered.
  r.s.frame().ConsoleUserC_1 = "";
  r.s.frame().ConsolePwC_1 = "stored password";
  ASSERT_EQ(r.run(), 0);
  EXPECT_EQ(r.role(1)->args.consoleUser, "root");
  EXPECT_EQ(r.role(1)->args.consolePw, "kestru");
  EXPECT_TRUE(r.deciphered.empty());

  // A second run replaces the previous object.
  r.s.frame().ConsoleUserC_1 = "cu";
  // Compared before the next run only; afterwards it points to a destroyed object.
  FakeDevice* first = r.built[0].dev;
  ASSERT_EQ(r.f.sdrDevice1.get(), first);
  ASSERT_EQ(r.run(), 0);
  // One device was destroyed, the one from the first run, so the replacement neither leaks it nor
  // frees it twice.
  EXPECT_EQ(r.destroyed, 1);
  EXPECT_NE(r.f.sdrDevice1.get(), nullptr);
  EXPECT_EQ(r.role(1)->args.consoleUser, "plain:cu");
  EXPECT_EQ(r.role(1)->args.consolePw, "plain:stored password");

  // An object built before a failure stays until the next run.
  r.s.frame().multdevices = 1;
  // An SDRplay model is refused in the second role, which ends the run after the first device was
  // built and before a TX device is set.
  r.s.frame().sdrdevModel_2 = 9;
  EXPECT_EQ(r.run(), -1);
  EXPECT_NE(r.f.sdrDevice1, nullptr);
  EXPECT_EQ(r.f.txDevice, nullptr);
}

TEST(DeviceFactory, SystemBuilderMakesTheBuiltClasses) {
  FactorySettings s;
  s.frame().sdrdevModel = 20;
  s.frame().fOffsetRX = 5000;
  LibraryFlags flags{1, 1, 1, 1, 1};
  ActiveDevices f;
  FactoryContext ctx;
  ASSERT_EQ(createDevices(s, flags, f, systemDeviceBuilder(), ctx), 0);
  ASSERT_NE(f.sdrDevice1, nullptr);
  EXPECT_EQ(f.sdrDevice1->getModelIndex(), 20);
  EXPECT_EQ(f.sdrDevice1->getRXConverter(), 5000);
  LibraryFlags none{};
  // Goes through the whole model table. Being built depends on the class alone, while being
  // offered also depends on the flags.
  for (int m = 0; m < modelCount; ++m) {
    const DeviceClass c = deviceClassOf(m);
    // A class behind a vendor library is offered only with its library.
    const bool needsLibrary = c == DeviceClass::airspy || c == DeviceClass::airspyhf || c == DeviceClass::usrp ||
                              c == DeviceClass::sdrplay;
    // Spelled out rather than taken from the code under test, so a class that becomes available
    // has to be added here.
    const bool built = c == DeviceClass::virtualDevice || c == DeviceClass::pluto || c == DeviceClass::rtlsdr ||
                       c == DeviceClass::logdet || c == DeviceClass::adfpll || c == DeviceClass::hackrf ||
                       c == DeviceClass::nwt4000 || c == DeviceClass::spectrom || c == DeviceClass::gpib ||
                       needsLibrary;
    EXPECT_EQ(modelClassBuilt(m), built) << m;
    EXPECT_EQ(modelOffered(m, flags), built) << m;
    EXPECT_EQ(modelOffered(m, none), built && !needsLibrary) << m;
  }
  // Outside the model table, so even the full set of flags does not offer it.
  EXPECT_FALSE(modelOffered(49, flags));
  // A model outside the table builds nothing.
  s.frame().sdrdevModel = modelCount;
  EXPECT_EQ(createDevices(s, flags, f, systemDeviceBuilder(), ctx), -1);
  // The device from the first call is gone: a failure in the first role leaves the slot empty
  // instead of keeping the old object.
  EXPECT_EQ(f.sdrDevice1, nullptr);

  // A Pluto gets the role's values and the window's question.
  s.frame().sdrdevModel = 19;
  s.ConnectionStringOverride[19] = "ip:10.1.2.3";
  s.frame().PTSCVType = 2;
  bool asked = false;
  // The assignment is also the return value, so the question is answered with yes while the flag
  // records that it was asked.
  ctx.confirm = [&](const std::string&) { return asked = true; };
  ASSERT_EQ(createDevices(s, flags, f, systemDeviceBuilder(), ctx), 0);
  // The cast proves that the real class was built and gives access to its own fields.
  auto* pluto = dynamic_cast<plutodevice*>(f.sdrDevice1.get());
  ASSERT_NE(pluto, nullptr);
  EXPECT_EQ(pluto->getModelIndex(), 19);
  EXPECT_EQ(pluto->URIOverride, "ip:10.1.2.3");
  EXPECT_EQ(pluto->PTSCVType, 2);
  // Still the converter value set at the start, because the same settings object is used
  // throughout.
  EXPECT_EQ(pluto->getRXConverter(), 5000);
  // Checked first, because calling an empty std::function throws.
  ASSERT_TRUE(pluto->confirmFirmwareChange);
  pluto->confirmFirmwareChange("?");
  EXPECT_TRUE(asked);
}
