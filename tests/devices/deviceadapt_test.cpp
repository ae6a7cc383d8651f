/*
 * Checks the functions that judge what a device can do, the ones that turn devices and settings
 * into status text, and the StatusStrip that shows this text in turn with hints. AdaptDevice is a
 * fake whose category, connection and abilities are plain fields, so a test can switch one
 * condition at a time. The predicates and text functions depend only on their arguments.
 * StatusStrip keeps its hints, its place in the rotation and the last built text between calls, so
 * the order of calls in its tests matters.
 */
#include <gtest/gtest.h>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "devices/adaptdevice.h"
#include "settings/mainsettings.h"
#include "devices/deviceadapt.h"

using mvtest::AdaptDevice;

// Categories 0, 1 and 4 count as SA capable, 2 as a logarithmic detector and 3 as neither. Both
// answers also need a device that is online and can receive.
TEST(CapabilityPredicates, SACapableByCategoryAndState) {
  struct Case {
    int category;
    bool online, rx, sa, logdet;
  } cases[] = {
      {0, true, true, true, false},  {1, true, true, true, false},  {4, true, true, true, false},
      {2, true, true, false, true},  {3, true, true, false, false}, {0, false, true, false, false},
      {0, true, false, false, false}, {2, true, false, false, false},
  };
  for (const Case& c : cases) {
    AdaptDevice d(20, c.category);
    d.online = c.online;
    d.rx = c.rx;
    SCOPED_TRACE(c.category);
    EXPECT_EQ(isSACapableRXDevice(&d), c.sa);
    EXPECT_EQ(isLogDetRXDevice(&d), c.logdet);
  }
  EXPECT_FALSE(isSACapableRXDevice(nullptr));
  EXPECT_FALSE(isLogDetRXDevice(nullptr));
}

// One device in both roles needs a tracking generator; two separate devices need an RX side and a
// TX side that is online and can transmit. The last argument says whether the capabilities have
// been imported, and without that the answer is no.
TEST(CapabilityPredicates, TrackingNeedsBothSidesAndImportedCaps) {
  AdaptDevice pluto(0), rtl(1), tx(20);
  pluto.tracking = true;  // a transceiver with a tracking generator
  EXPECT_TRUE(isTSACapable(&pluto, &pluto, true));
  EXPECT_FALSE(isTSACapable(&pluto, &pluto, false));  // not before the import
  EXPECT_FALSE(isTSACapable(&rtl, &rtl, true));       // same object, no tracking generator
  EXPECT_TRUE(isTSACapable(&rtl, &tx, true));
  tx.tx = false;
  EXPECT_FALSE(isTSACapable(&rtl, &tx, true));
  EXPECT_FALSE(isGENCapable(&tx));
  // Transmitting is allowed again, so that only the lost connection can cause the next two
  // refusals.
  tx.tx = true;
  tx.online = false;
  EXPECT_FALSE(isTSACapable(&rtl, &tx, true));
  EXPECT_FALSE(isGENCapable(&tx));
  EXPECT_FALSE(isTSACapable(&rtl, nullptr, true));
  EXPECT_FALSE(isTSACapable(nullptr, &pluto, true));
  EXPECT_TRUE(isGENCapable(&pluto));
}

TEST(CapabilityPredicates, ModelAndTypePredicates) {
  // The loop runs over models 0 to 48, so a model wrongly taken for GPIB shows up as well as a
  // missing one.
  for (int m = 0; m < 49; ++m) {
    const bool gpib = m == 38 || m == 39 || m == 40 || m == 42 || m == 45 || m == 46;
    EXPECT_EQ(isGPIBModel(m), gpib) << m;
  }
  AdaptDevice d;
  d.typeId = 0;
  d.online = false;  // the Pluto test does not ask for a connection
  EXPECT_TRUE(isPlutoRXDevice(&d));
  d.typeId = 3;
  EXPECT_FALSE(isPlutoRXDevice(&d));
}

// The Active functions judge by the running mode passed in, the Mode functions by the configured
// rmultiChMode. With running 0 and configured 2 only dualMode holds; with running 2 and configured
// 0 only dualSynced does. Interface 2 leads to the plain dual forms and 3 to the synced ones, and
// the plain dual form also fails with multdevices 0.
TEST(CapabilityPredicates, VNAMultiDeviceModes) {
  struct Case {
    int sw, mult, configured, running;
    bool dual, dualSynced, dualMode, syncedMode, rfSwitch;
  } cases[] = {
      {2, 1, 2, 2, true, false, true, false, false},   {3, 2, 2, 2, false, true, false, true, false},
      {2, 0, 2, 2, false, false, false, false, false}, {2, 1, 2, 0, false, false, true, false, false},
      {3, 1, 0, 2, false, true, false, false, false},  {1, 0, 2, 2, false, false, false, false, true},
      {1, 1, 1, 2, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    MainSettings s;
    s.tsa().VNASWInterface = c.sw;
    s.frame().multdevices = c.mult;
    s.tsa().rmultiChMode = c.configured;
    SCOPED_TRACE(testing::Message() << c.sw << "/" << c.mult << "/" << c.configured << "/" << c.running);
    EXPECT_EQ(isVNADualRXActive(s, c.running), c.dual);
    EXPECT_EQ(isVNADualRXSyncedActive(s, c.running), c.dualSynced);
    EXPECT_EQ(isVNADualRXMode(s), c.dualMode);
    EXPECT_EQ(isVNADualRXSyncedMode(s), c.syncedMode);
    EXPECT_EQ(isVNARFSwitchMode(s), c.rfSwitch);
  }
}

// An offline device is treated like none: the model is -1 and the description is empty.
TEST(SettingsDialogGetters, EmptyWithoutConnectedDevice) {
  AdaptDevice d(7);
  EXPECT_EQ(connectedDeviceModel(&d), 7);
  d.online = false;
  EXPECT_EQ(connectedDeviceModel(&d), -1);
  EXPECT_EQ(connectedDeviceDesc(&d), "");
  EXPECT_EQ(extRXModel(nullptr), -1);
  EXPECT_EQ(extTXDesc(nullptr), "");
}

// The gain divided by the step must be whole within a small tolerance: 7.5 / 2 is 3.75 and gives
// yellow, while 0.3 / 0.1 just misses 3 in binary and must still be lime. A step of 0 or below is
// not divided by, and without an RX device the colour is lime.
TEST(GainStepColour, WholeStepsAreLimeOthersYellow) {
  struct Case {
    bool hasRX;
    double gain, step;
    GainStepColour want;
  } cases[] = {
      {true, 7.5, 2, GainStepColour::Yellow},  {true, 8, 2, GainStepColour::Lime},
      {true, 0.3, 0.1, GainStepColour::Lime},   // 2.9999999999999996 steps
      {true, 0.7, 0.1, GainStepColour::Lime},   {true, 49.6, 0.1, GainStepColour::Lime},
      {true, 0.35, 0.1, GainStepColour::Yellow}, {true, -7.5, 2, GainStepColour::Yellow},
      {true, 5, 0, GainStepColour::Lime},       // no step known: nothing to judge
      {true, 5.5, -1, GainStepColour::Lime},    {false, 7.5, 2, GainStepColour::Lime},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rxGainStepColour(c.hasRX, c.gain, c.step), c.want) << c.gain << " / " << c.step;
}

namespace {

// Converter shifts are set in hertz and shown in kilohertz. 123456 is no whole number of kilohertz
// and shows as 123.
struct Three {
  AdaptDevice rx{0}, tx{1}, rx2{2};
  MainSettings s;
  Three() {
    rx.name = "PlutoA";
    rx.serial = "111";
    rx.rxConv = 2'500'000;
    tx.name = "HackB";
    tx.serial = "222";
    tx.txConv = -1'000'000;
    rx2.name = "RtlC";
    rx2.serial = "333";
    rx2.rxConv = 123'456;
    s.tsa().RXLevOffset = -1.5;
    s.tsa().TXLevOffset = 2.25;
  }
};

}  // namespace

// multdevices selects the form with one, two or three devices. In the single form the same object
// is passed as RX and TX, and the TX part disappears when it cannot transmit.
TEST(DeviceText, FormsByDeviceCountAndCategory) {
  Three t;
  t.s.frame().multdevices = 0;
  StatusText one = deviceStatusText(&t.rx, &t.rx, nullptr, t.s);
  EXPECT_EQ(one.text, "RX/TX = PlutoA RX OFST-1.50dB conv.2500kHz, TX OFST2.25dB conv.0kHz");
  EXPECT_EQ(one.hint, "RX/TX ID = 111");
  t.rx.tx = false;
  one = deviceStatusText(&t.rx, &t.rx, nullptr, t.s);
  EXPECT_EQ(one.text, "RX = PlutoA OFST-1.50dB conv.2500kHz");
  EXPECT_EQ(one.hint, "RX ID = 111");
  t.rx.tx = true;
  t.s.tsa().RXLevOffset = -0.0;  // the default: minus the absolute legacy offset 0
  t.s.tsa().TXLevOffset = -0.0;
  // Plain formatting would show a negative zero as "-0.00"; the text must have no minus sign.
  EXPECT_EQ(deviceStatusText(&t.rx, &t.rx, nullptr, t.s).text,
            "RX/TX = PlutoA RX OFST0.00dB conv.2500kHz, TX OFST0.00dB conv.0kHz");
  // The offsets are put back because the later texts expect them.
  t.s.tsa().RXLevOffset = -1.5;
  t.s.tsa().TXLevOffset = 2.25;

  t.s.frame().multdevices = 1;
  StatusText two = deviceStatusText(&t.rx, &t.tx, nullptr, t.s);
  EXPECT_EQ(two.text, " RX = PlutoA OFST-1.50dB conv.2500kHz, TX = HackB OFST2.25dB conv.-1000kHz");
  EXPECT_EQ(two.hint, " RX ID = 111, TX ID = 222");
  t.s.frame().multdevices = 2;  // no RX 2 object: still the two-device form
  EXPECT_EQ(deviceStatusText(&t.rx, &t.tx, nullptr, t.s).text, two.text);

  // A serial number that cannot be read shows as "id unknown" and leaves the rest of the line
  // unchanged.
  t.tx.serialOk = false;
  StatusText three = deviceStatusText(&t.rx, &t.tx, &t.rx2, t.s);
  // RX 2 has no offset of its own in the text; it shows the same RXLevOffset as the first
  // receiver.
  EXPECT_EQ(three.text,
            " RX = PlutoA OFST-1.50dB conv.2500kHz, TX = HackB OFST2.25dB conv.-1000kHz, RX 2 = RtlC OFST-1.50dB "
            "conv.123kHz");
  EXPECT_EQ(three.hint, " RX ID = 111, TX ID = id unknown, RX 2 ID = 333");
}

// The category of the RX device decides the layout: offsets are dropped, and the IDs move into the
// text, which also serves as the hint. The unit is chosen for each device, so 7000 shows as 7pm
// for the sensor while the other two stay in kHz.
TEST(DeviceText, SpectralSensorUsesPicometresAndNoOffsets) {
  Three t;
  t.rx.category = 4;
  t.rx.rxConv = 7000;
  t.s.frame().multdevices = 0;
  StatusText one = deviceStatusText(&t.rx, &t.rx, nullptr, t.s);
  EXPECT_EQ(one.text, "RX/TX = PlutoA RX conv.7pm TX conv.0pm RX/TX ID = 111");
  EXPECT_EQ(one.hint, one.text);
  t.rx.tx = false;
  EXPECT_EQ(deviceStatusText(&t.rx, &t.rx, nullptr, t.s).text, "RX = PlutoA ID = 111");
  t.s.frame().multdevices = 2;
  StatusText three = deviceStatusText(&t.rx, &t.tx, &t.rx2, t.s);
  EXPECT_EQ(three.text,
            " RX = PlutoA conv.7pm ID = 111, TX = HackB conv.-1000kHz ID = 222, RX 2 = RtlC conv.123kHz ID = 333");
}

// Without device objects the names come from the configured model numbers, and a number outside
// the list gives an empty name.
TEST(DeviceText, ConfiguredModelsWithoutDevices) {
  MainSettings s;
  s.frame().sdrdevModel = 20;
  s.frame().sdrdevModel_2 = 99;  // not an index of the list
  s.frame().sdrdevModel_3 = 20;
  const std::string virt = deviceStatusText(nullptr, nullptr, nullptr, s).text;
  EXPECT_EQ(virt.rfind("RX/TX=", 0), 0u);
  EXPECT_GT(virt.size(), 6u);
  // The name is cut out after the six characters of "RX/TX=", so the test does not depend on the
  // wording of the model list.
  const std::string name = virt.substr(6);
  s.frame().multdevices = 1;
  EXPECT_EQ(deviceStatusText(nullptr, nullptr, nullptr, s).text, "RX=" + name + ", TX=");
  s.frame().multdevices = 2;
  StatusText three = deviceStatusText(nullptr, nullptr, nullptr, s);
  EXPECT_EQ(three.text, "RX=" + name + ", TX=, RX 2=" + name);
  EXPECT_EQ(three.hint, "");
}

// Each unforced call moves one place on: the four hints in red, then the device text, then the
// first hint again. A forced call shows the device text at once, rebuilt, and the round starts
// over with the first hint.
TEST(StatusStrip, RotatesThroughHintsAndRestartsOnForce) {
  StatusStrip strip;
  int builds = 0;
  auto build = [&] {
    ++builds;
    return StatusText{"devices", "ids"};
  };
  strip.updateStatusDisplay(true, false, build);
  for (int n : {0, 3, 5, 7}) strip.addStatusHint(n);
  strip.addStatusHint(3);  // no duplicates
  ASSERT_EQ(strip.hints().size(), 4u);

  std::vector<std::string> seen;
  std::vector<bool> red;
  for (int i = 0; i < 6; ++i) {
    StatusStrip::Shown s = strip.updateStatusDisplay(false, false, build);
    seen.push_back(s.text);
    red.push_back(s.red);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{statusHintText(0), statusHintText(3), statusHintText(5),
                                            statusHintText(7), "devices", statusHintText(0)}));
  EXPECT_EQ(red, (std::vector<bool>{true, true, true, true, false, true}));
  EXPECT_EQ(builds, 1);  // the kept text is shown again without a rebuild

  StatusStrip::Shown forced = strip.updateStatusDisplay(true, false, build);
  EXPECT_EQ(forced.text, "devices");
  EXPECT_EQ(forced.hint, "ids");
  EXPECT_FALSE(forced.red);
  EXPECT_EQ(builds, 2);
  // These four calls pass the four hints, so the next one comes to the device text, where the kept
  // text would do if the mixer flag did not ask for a new one.
  strip.updateStatusDisplay(false, false, build);
  strip.updateStatusDisplay(false, false, build);
  strip.updateStatusDisplay(false, false, build);
  strip.updateStatusDisplay(false, false, build);
  strip.updateStatusDisplay(false, true, build);  // an external mixer rebuilds each time
  EXPECT_EQ(builds, 3);
}

// Each call evaluates one hint number, from 0 to 8 and then from 0 again. The turn of number 9
// passes without a question, so 11 calls ask only 10 times, and hint 9 stays as it was added.
TEST(StatusStrip, EvaluatesOneHintPerCallAndSkipsTheLoadersHint) {
  StatusStrip strip;
  strip.addStatusHint(9);
  std::vector<int> asked;
  for (int i = 0; i < 11; ++i)
    strip.evalStatusHint([&](int n) {
      asked.push_back(n);
      return n == 2 || n == 9;
    });
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0}));
  // Hints are kept as numbers in text form, in the order they were added.
  EXPECT_EQ(strip.hints(), (std::vector<std::string>{"9", "2"}));
  strip.altDefaultsFile = "/x/settings/altdefcfg_3.ini";
  // With hint 2 gone, hint 9 is the only one left and is shown by the first call after the forced
  // one.
  strip.removeStatusHint(2);
  StatusText none{};
  strip.updateStatusDisplay(true, false, [&] { return none; });
  // Only the file name goes into the hint, not the folder.
  EXPECT_EQ(strip.updateStatusDisplay(false, false, [&] { return none; }).text,
            "Some default settings are superseded by the altdefcfg_3.ini file");
  // A number outside the list gives an empty text and no error.
  EXPECT_EQ(statusHintText(10), "");
  EXPECT_EQ(statusHintText(-1), "");
}
