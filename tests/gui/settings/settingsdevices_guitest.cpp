// The settings dialog's device pages against listing objects whose units and
// capabilities each case sets: which units are offered and selected, the
// captions when none is, which listing objects live, what the option rows
// and fields allow, the external mixers' LO pages and the predicates with
// which OK refuses a unit used twice.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <map>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "devices/activedevices.h"
#include "devices/coreports.h"
#include "devices/listingdevices.h"
#include "peers/fakedevice.h"
#include "platform/prompt.h"
#include "gui/widgets/numedit.h"
#include "devices/pluto/plutodevice.h"
#include "support/fakeiio.h"
#include "support/settingsdefaults.h"
#include "gui/settings/settingsmodels.h"
#include "gui/forms/tfpopmsg.h"
#include "gui/settings/tfsettings.h"

namespace {

// Marks a case that needs no return code of its own: listDevices compares Caps::result with this
// value and then returns units.size(). Another value is returned as it stands while deviceList is
// filled all the same, so one unit with -5 gives a failed enumeration that still carries a unit.
constexpr int kAsListed = 1000;  // listDevices answers the number of units

// What a model's listing object finds and offers in one case.
struct Caps {
  // The cases set units, result, category and tx by position, as in Caps{{"..."}, kAsListed, 3,
  // false}, so the order of these four members is part of how the tables are written. A later
  // member needs an assignment or with().
  std::vector<std::string> units;
  int result = kAsListed;
  int category = 0;
  bool tx = true;
  // Off by default, so a case names just what it turns on. They are plain bool members because
  // with() sets them through bool pointers to members; a packed or bit-field form would not allow
  // that.
  bool harmonic = false, buffer = false, autoTX = false, noise = false, refEdit = false, xoEdit = false,
       credential = false, tuner = false, maxRate = false, extRX = false, extTX = false, txMult = false,
       txAtt = false;
  int rxChannels = 0, txChannels = 0;
  // The constructor of ListingFake copies both ends into the device, and the page later holds the
  // typed XO correction inside them.
  int xoMin = -10000, xoMax = 10000;
  std::string hint = "";  // what the listing says of a unit it could not open
};

// Caps with the named capabilities on.
Caps with(std::initializer_list<bool Caps::*> on) {
  // Starts from the defaults, so the result has no units and listDevices answers 0. That is enough
  // for the option rows, which follow the capabilities even when no unit was found.
  Caps k;
  for (bool Caps::*f : on) k.*f = true;
  return k;
}

// The unit list stays empty on purpose: the hint is expected behind the caption of a listing that
// offers nothing.
Caps hinted(const char* hint) {
  Caps k;
  k.hint = hint;
  return k;
}

class ListingFake : public mvtest::FakeDevice {
 public:
  // Takes its own copy of the capabilities, so a case that edits caps[model] afterwards sees no
  // effect until the model is chosen or scanned again and a new object is built. The labels set
  // here are fixed texts that the tests look for in the dialog.
  ListingFake(int model, Caps caps) : FakeDevice(model), k(std::move(caps)) {
    category = k.category;
    tx = k.tx;
    XOCorrMin = k.xoMin;
    XOCorrMax = k.xoMax;
    XOCorrLabel = "XO caption";
    XOCorrUnitLabel = "ppb";
    connStringLabel = "Connection string (URI) override";
    maxConnStringLength = 20;
    optionCaption = "Realtime buffer";
    optionHint = "buffer hint";
  }
  Caps k;
  // Stays false for the objects the listing builder makes; connect() sets it, together with desc,
  // on the device that plays the running one.
  bool open = false;
  std::string desc;

  // Fills the list and the hint before answering, also when the answer is an error code, so the
  // dialog has to judge by the returned number and not by the length of the list.
  int listDevices() override {
    deviceList = k.units;
    listingHint = k.hint;
    return k.result == kAsListed ? static_cast<int>(k.units.size()) : k.result;
  }
  bool isConnected() override { return open; }
  std::string getCDeviceDesc() override { return desc; }
  bool hasHarmonicMode() override { return k.harmonic; }
  bool hasBufferOptimize() override { return k.buffer; }
  bool hasAutoTXCalib() override { return k.autoTX; }
  bool hasNoiseInject() override { return k.noise; }
  bool isRefFreqEditable() override { return k.refEdit; }
  bool isXOCorrEditable() override { return k.xoEdit; }
  bool hasCredential() override { return k.credential; }
  bool hasDirectSampling() override { return k.tuner; }
  bool hasMaxRateOption() override { return k.maxRate; }
  bool hasEXTRXMixerOption() override { return k.extRX; }
  bool hasEXTTXMixerOption() override { return k.extTX; }
  bool hasTXMultiplier() override { return k.txMult; }
  bool hasTXAtt() override { return k.txAtt; }
  int32_t getRXChannels() override { return k.rxChannels; }
  int32_t getTXChannels() override { return k.txChannels; }
};

// Implements both session interfaces in one object, which is why attachSession gets its address
// twice. powerOff counts its calls as well as clearing the state, so a test can tell one power-off
// from none or from two.
struct FakePower : ConnectionState, ConnectionControl {
  bool on = false;
  int offs = 0;
  bool isPoweredOn() override { return on; }
  bool fastCycleOff() override { return false; }
  bool saProcRunning() override { return false; }
  double saProcFrameTime() override { return 0; }
  double saProcRefillTime() override { return 0; }
  void companionPortChanged() override {}
  void powerOff() override {
    ++offs;
    on = false;
  }
};

class DevicePages : public ::testing::Test {
 protected:
  MainSettings live = mvtest::defaultSettings();
  // Keyed by model and not by device number: two devices of the same model get equal capabilities.
  // A model with no entry gets default Caps, which means a listing that succeeds with 0 units.
  std::map<int, Caps> caps;
  std::map<int, int> built;  // listing objects made, by model
  // Goes up in the builder and down through onDestroy, so it counts the listing objects that exist
  // at the moment. Devices made by connect() bypass the builder and are not counted.
  int alive = 0;
  // Runs before the listing object is made and before built is raised, while the dialog is in the
  // middle of its query. Tests use it to look at the state of the widgets at that moment.
  std::function<void(const DeviceContext&)> onBuild;
  FakePower power;
  ActiveDevices connected;
  std::unique_ptr<TfSettings> dlg;
  ScriptedPrompt boxes;

  void SetUp() override {
    // Gives the three devices different models, so that built and caps can tell their listings
    // apart: 20 for device 1, 0 for device 2 and 19 for device 3.
    live.frame().sdrdevModel = 20;
    live.frame().sdrdevModel_2 = 0;
    live.frame().sdrdevModel_3 = 19;
    dlg = std::make_unique<TfSettings>();
    // Must be in place before anything lists, or the dialog would build real device classes. The
    // lambda holds this, which is fine as the dialog is destroyed before the fixture's members.
    dlg->setListingBuilder([this](const DeviceContext& c) -> std::unique_ptr<sdrdevice> {
      if (onBuild) onBuild(c);
      ++built[c.model];
      auto d = std::make_unique<ListingFake>(c.model, caps[c.model]);
      ++alive;
      d->onDestroy = [this] { --alive; };
      return d;
    });
    dlg->attach(live, LibraryFlags{}, "/nonexistent/");
    // Hands over addresses, so a device put into connected later or a change of power.on is seen
    // by the next listing without attaching again.
    dlg->attachSession({&connected, &power, &power, 0, {}});
  }
  // boxes is declared after dlg and would be destroyed first if the members were left to their
  // normal order. Resetting here ends the dialog while the prompt, the settings and the session
  // objects still exist.
  void TearDown() override { dlg.reset(); }

  // Finds a widget by its object name and type. The expectation prints the name if either does not
  // fit, which tells more than the null pointer the caller would go on to use.
  template <class W>
  W* c(const std::string& name) {
    W* w = dlg->findChild<W*>(QString::fromStdString(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Looks the row up by the model's name because row number and model number need not agree. The
  // change handler is called directly: setCurrentIndex emits no change signal when the row is
  // already current, yet choosing the same model twice has to list twice.
  void chooseModel(int dev, int model) {
    const std::string combo = dev == 1 ? "CBSDRModel" : "CBSDRModel_" + std::to_string(dev);
    auto* m = c<QComboBox>(combo);
    m->setCurrentIndex(m->findText(QString::fromStdString(modelNameOfIndex(model))));
    ASSERT_GE(m->currentIndex(), 0) << model;
    if (dev == 1) dlg->CBSDRModelChange();
    if (dev == 2) dlg->CBSDRModel_2Change();
    if (dev == 3) dlg->CBSDRModel_3Change();
  }
  // Replaces the session's device, as if it had been opened earlier with the description desc. The
  // returned pointer is owned by connected and ends with the next reset or connect() for that
  // device.
  ListingFake* connect(int dev, int model, const std::string& desc) {
    auto d = std::make_unique<ListingFake>(model, Caps{});
    d->open = true;
    d->desc = desc;
    ListingFake* p = d.get();
    (dev == 1 ? connected.sdrDevice1 : dev == 2 ? connected.sdrDevice2 : connected.sdrDevice3) = std::move(d);
    return p;
  }
  // Each option sits in a panel named "P" plus the control's name, and a row out of use is
  // squeezed to a maximum height of at most 1. isVisible() would not do, since it is also false
  // for a shown row while the dialog itself is not on screen.
  bool rowShown(const std::string& control) { return c<QWidget>("P" + control)->maximumHeight() > 1; }
  bool pageShown(const char* page) { return dlg->pageShown(page); }
};

}  // namespace

// The remembered unit wins if it is listed. If not, the description of a connected device of the
// same model is shown, and failing that the first unit is taken, which powers a running session
// off once. An empty remembered unit is the exception: the first unit is taken and the session
// keeps running.
TEST_F(DevicePages, UnitsOfferedAndTheRememberedOneSelected) {
  struct Case {
    const char* what;
    std::vector<std::string> units;
    std::string remembered;
    int connectedModel;  // -1: nothing connected
    std::string connectedDesc;
    bool powered;
    // -1 means that no row is current and the combo just shows a text. With units {"usb:7"} and
    // the running device "usb:busy", the count stays 1 and the text is "usb:busy".
    int selected;
    const char* text;
    int powerOffs;
  } cases[] = {
      {"remembered unit attached", {"usb:1", "usb:2", "usb:3"}, "usb:2", -1, "", false, 1, "usb:2", 0},
      {"the later of two equal units", {"usb:1", "usb:2", "usb:1"}, "usb:1", -1, "", false, 2, "usb:1", 0},
      {"only an exact match", {"USB:1", "usb:1 "}, "usb:1", -1, "", false, 0, "USB:1", 0},
      {"remembered unit gone, powered", {"usb:7", "usb:8"}, "usb:1", -1, "", true, 0, "usb:7", 1},
      {"remembered unit gone, other model powered", {"usb:7"}, "usb:1", 6, "hackrf", true, 0, "usb:7", 1},
      {"remembered unit gone, unpowered", {"usb:7"}, "usb:1", -1, "", false, 0, "usb:7", 0},
      {"the connected unit shown as text", {"usb:7"}, "usb:1", 0, "usb:busy", true, -1, "usb:busy", 0},
      {"none ever chosen: the first, which the running device opened", {"ID 1"}, "", 0, "", true, 0, "ID 1", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    caps[0] = Caps{k.units};
    live.frame().deviceDesc_1 = k.remembered;
    connected.sdrDevice1.reset();
    if (k.connectedModel >= 0) connect(1, k.connectedModel, k.connectedDesc);
    power.on = k.powered;
    // The counter runs on over the cases, so it has to start from zero for powerOffs to mean this
    // case alone.
    power.offs = 0;
    // Comes after the capabilities, the connected device and the power state are set, as the
    // handler reads them while it lists.
    chooseModel(1, 0);
    auto* units = c<QComboBox>("CBSDRDevices");
    EXPECT_TRUE(units->isEnabled());
    EXPECT_EQ(units->count(), static_cast<int>(k.units.size()));
    EXPECT_EQ(units->currentIndex(), k.selected);
    EXPECT_EQ(units->currentText().toStdString(), k.text);
    EXPECT_EQ(c<QLabel>("LDevices")->text(), "SDR Device");
    EXPECT_EQ(power.offs, k.powerOffs);
  }
}

// The category picks the word in the caption: 0 SDR, 1 Simple SA, 2 Log Detector, 3 Synthesizer, 4
// Spectrometer. For 9 there is no word, which leaves two spaces in "No  Device available". A
// connected device of the same model changes the wording, depending on whether it has a
// description.
TEST_F(DevicePages, CaptionsWhenNoUnitIsOffered) {
  struct Case {
    const char* what;
    int dev, model;
    Caps caps;
    int connectedModel;
    std::string connectedDesc;
    const char* caption;
    const char* text;
  } cases[] = {
      {"nothing attached", 1, 2, Caps{{}, kAsListed, 1}, -1, "", "No Simple SA Device available", ""},
      {"a failed enumeration", 1, 0, Caps{{"usb:1"}, -5}, -1, "", "No SDR Device available", ""},
      {"the only unit is the connected one", 1, 16, Caps{{}, kAsListed, 2}, 16, "COM5 version:55",
       "No another Log Detector Device available", "COM5 version:55"},
      {"connected without a description", 1, 28, Caps{{}, kAsListed, 4}, 28, "",
       "No Spectrometer Device available, try to power down firstly before to change this setting", ""},
      {"device 2 that cannot transmit", 2, 38, Caps{{"COMPort=3, Address=7, HP"}, kAsListed, 3, false}, -1, "",
       "No Synthesizer Device available", ""},
      {"an unknown category", 1, 20, Caps{{}, kAsListed, 9}, -1, "", "No  Device available", ""},
      {"attached but not to be opened", 1, 1, hinted("RTL-SDR dongle attached but not accessible"), -1, "",
       "No SDR Device available - RTL-SDR dongle attached but not accessible", ""},
  };
  // SetUp has already attached the settings, so they are attached again after this change and
  // before chooseModel looks for the row of model 16.
  live.io().showLogDetectorDevices = true;
  dlg->attach(live, LibraryFlags{}, "/nonexistent/");
  // Brings device 2 into use for the case that lists a synthesizer there. It cannot transmit, so
  // its unit is refused although the listing found one.
  c<QRadioButton>("RBTwoDevices")->setChecked(true);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    caps[k.model] = k.caps;
    connected.sdrDevice1.reset();
    connected.sdrDevice2.reset();
    if (k.connectedModel >= 0) connect(k.dev, k.connectedModel, k.connectedDesc);
    chooseModel(k.dev, k.model);
    // Device 1's widgets carry no number in their names; those of device 2 end in "_2".
    const std::string sfx = k.dev == 1 ? "" : "_2";
    auto* units = c<QComboBox>("CBSDRDevices" + sfx);
    EXPECT_EQ(c<QLabel>("LDevices" + sfx)->text(), k.caption);
    EXPECT_FALSE(units->isEnabled());
    // The text compared next is therefore no item of the combo: for "COM5 version:55" the combo
    // has 0 rows and still displays the unit in use.
    EXPECT_EQ(units->count(), 0);
    EXPECT_EQ(units->currentText(), k.text);
  }
}

TEST_F(DevicePages, AModelWhoseRuntimeIsMissingGetsNoListing) {
  caps[20] = Caps{{"ID 1"}};
  caps[9] = Caps{{"Dev0: SerNo=1 hwVer=2 tuner=0x01"}};
  chooseModel(1, 20);
  // The SDRplay runtime is missing: a row of its model (as an older fill
  // left it) makes no listing; the unit list empties and the caption stays.
  auto* model = c<QComboBox>("CBSDRModel");
  model->addItem(QString::fromStdString(modelNameOfIndex(9)));
  model->setCurrentIndex(model->count() - 1);
  dlg->CBSDRModelChange();
  // Zero shows that the builder was not even called: the missing runtime is noticed before a
  // device object exists, and the listing of model 20 made just before is dropped.
  EXPECT_EQ(built[9], 0);
  EXPECT_EQ(dlg->listingDevice(1), nullptr);
  EXPECT_FALSE(c<QComboBox>("CBSDRDevices")->isEnabled());
  EXPECT_EQ(c<QComboBox>("CBSDRDevices")->count(), 0);
  EXPECT_EQ(c<QLabel>("LDevices")->text(), "SDR Device");

  LibraryFlags flags{};
  // With the flag set and the settings attached again, the model has a row of its own and
  // chooseModel can find it by name.
  flags.sdrplayApiReady = 1;
  dlg->attach(live, flags, "/nonexistent/");
  chooseModel(1, 9);
  EXPECT_EQ(built[9], 1);
  EXPECT_EQ(c<QComboBox>("CBSDRDevices")->currentIndex(), 0);

  // Pairs each of these models with the flag it depends on. The flags start all clear and one is
  // set, so the change from false to true shows that this flag alone is enough.
  for (auto [m, needs] : {std::pair{6, &LibraryFlags::qhrfReady}, std::pair{9, &LibraryFlags::sdrplayApiReady},
                          std::pair{27, &LibraryFlags::usrpLibraryPresent}, std::pair{33, &LibraryFlags::airspyReady},
                          std::pair{44, &LibraryFlags::airspyHFReady}}) {
    LibraryFlags f{};
    EXPECT_FALSE(listingAvailable(m, f)) << m;
    f.*needs = 1;
    EXPECT_TRUE(listingAvailable(m, f)) << m;
  }
  // These models are available with no flag set.
  for (int m : {0, 2, 16, 20, 21, 28, 38, 1, 35}) EXPECT_TRUE(listingAvailable(m, LibraryFlags{})) << m;
}

TEST_F(DevicePages, TheVirtualDeviceListsItsUnitThroughItsOwnClass) {
  dlg->setListingBuilder({});  // the registry's plain class
  live.frame().deviceDesc_1 = "ID 1";
  dlg->FormShow();
  ASSERT_NE(dlg->listingDevice(1), nullptr);
  EXPECT_EQ(dlg->listingDevice(1)->getModelIndex(), 20);
  EXPECT_EQ(c<QComboBox>("CBSDRDevices")->currentText(), "ID 1");
  EXPECT_EQ(c<QLabel>("LDevices")->text(), "SDR Device");
  // Drops the listing object at once, while the dialog itself lives on until TearDown.
  dlg->FormDestroy();
  EXPECT_EQ(dlg->listingDevice(1), nullptr);
}

TEST_F(DevicePages, ThePlutoFamilyListsTheBoardsLibiioFinds) {
  auto iio = std::make_shared<mvtest::FakeIio>();
  // The first string of each pair is what the unit combo shows and what the remembered description
  // is compared with; the second is the address. Of the three boards model 0 is offered two and
  // model 30 the remaining one.
  iio->scanResult = {{"Pluto USB", "usb:1.5.5"}, {"Pluto net", "ip:pluto.local"}, {"Ant net", "ip:ant.local"}};
  // Puts the fake backend into a copy of the context and lets the normal factory choose the class,
  // so the real listing code runs. The backend is shared with the test, which can empty scanResult
  // later and have the next listing find nothing.
  dlg->setListingBuilder([iio](const DeviceContext& ctx) {
    DeviceContext c = ctx;
    c.iioBackend = iio;
    return buildListingDevice(c);
  });
  live.frame().deviceDesc_1 = "Pluto net";
  chooseModel(1, 0);
  ASSERT_NE(dynamic_cast<plutodevice*>(dlg->listingDevice(1)), nullptr);
  auto* units = c<QComboBox>("CBSDRDevices");
  EXPECT_EQ(units->count(), 2);
  EXPECT_EQ(units->currentText(), "Pluto net");
  chooseModel(1, 30);
  EXPECT_EQ(units->count(), 1);
  EXPECT_EQ(units->currentText(), "Ant net");
  iio->scanResult.clear();
  chooseModel(1, 19);
  EXPECT_EQ(c<QLabel>("LDevices")->text(), "No SDR Device available");
}

TEST_F(DevicePages, DeviceCountKeepsOneListingPerDeviceInUse) {
  // The dialog reports a running query through this global form, so the test has to supply one. It
  // is deleted and set back to null at the end, because later tests in the same program would
  // otherwise meet a dangling pointer.
  FPopMsg = new TFPopMsg();
  std::vector<QString> shownWhileListing;
  onBuild = [&](const DeviceContext&) {
    shownWhileListing.push_back(FPopMsg->isVisible() ? FPopMsg->LMsg->text() : QString());
  };
  // The stored number is one less than the count of devices in use: 2 stands for three devices,
  // hence three listing objects after FormShow.
  live.frame().multdevices = 2;
  caps[19] = Caps{{"ip:pluto3"}};
  dlg->FormShow();  // the first showing checks "Three devices" and lists
  EXPECT_EQ(alive, 3);
  EXPECT_EQ(built[19], 1);
  ASSERT_EQ(shownWhileListing.size(), 3u);
  for (const QString& t : shownWhileListing) EXPECT_EQ(t, "Querying devices, please wait");
  EXPECT_FALSE(FPopMsg->isVisible());
  EXPECT_EQ(c<QComboBox>("CBSDRDevices_3")->currentText(), "ip:pluto3");

  dlg->FormShow();  // the same count: the lists of the last showing stay
  EXPECT_EQ(built[19], 1);

  // Lowering the count destroys the listing of the device that drops out and leaves the others.
  // alive goes from 3 to 2, back to 3 when the third device returns with a fresh listing, and then
  // to 1.
  c<QRadioButton>("RBTwoDevices")->setChecked(true);
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(dlg->listingDevice(3), nullptr);
  EXPECT_NE(dlg->listingDevice(2), nullptr);
  c<QRadioButton>("RBThreeDevices")->setChecked(true);
  EXPECT_EQ(built[19], 2) << "device 3 listed again";
  c<QRadioButton>("RBSingleDevice")->setChecked(true);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(dlg->listingDevice(2), nullptr);
  delete FPopMsg;
  FPopMsg = nullptr;
}

TEST_F(DevicePages, AModelChangeReloadsEveryDevicesStoredValues) {
  live.frame().multdevices = 2;
  // The stored values are indexed by model and kept apart by device through the suffix. Entry 21
  // for device 2 is filled although that device starts with model 0, so it can show up only after
  // the model change.
  live.ref_frequency[20] = 11000000;
  live.xo_correction_3[19] = -12;
  live.ConnectionStringOverride_3[19] = "ip:third";
  live.ref_frequency_2[21] = 26000000;
  live.ConnectionStringOverride_2[21] = "COM7";
  dlg->FormShow();
  // Typed and not confirmed: replaced by what is stored.
  c<NumEdit>("VrNumRefFrequency")->setValue(1);
  c<NumEdit>("VrNumXOCorr_3")->setValue(5);
  c<QLineEdit>("EOverrideURI_3")->setText("typed");
  bool lockedDuringQuery = false;
  // Looks at the lock from inside the query, since both widgets are enabled again once the handler
  // returns. The model is checked so that a listing for another device could not overwrite the
  // answer.
  onBuild = [&](const DeviceContext& ctx) {
    if (ctx.model == 21)
      lockedDuringQuery = !c<QComboBox>("CBSDRModel_2")->isEnabled() && !c<QPushButton>("BScan_2")->isEnabled();
  };
  chooseModel(2, 21);
  EXPECT_TRUE(lockedDuringQuery);
  EXPECT_TRUE(c<QComboBox>("CBSDRModel_2")->isEnabled());
  EXPECT_TRUE(c<QPushButton>("BScan_2")->isEnabled());
  // Device 2 changed its model, yet the value typed for device 1 is gone too: 1 is replaced by the
  // stored 11000000. The same happens to device 3, where 5 becomes -12.
  EXPECT_EQ(c<NumEdit>("VrNumRefFrequency")->value(), 11000000);
  EXPECT_EQ(c<NumEdit>("VrNumRefFrequency_2")->value(), 26000000);
  EXPECT_EQ(c<NumEdit>("VrNumXOCorr_3")->value(), -12);
  EXPECT_EQ(c<QLineEdit>("EOverrideURI_3")->text(), "ip:third");
  EXPECT_EQ(c<QLabel>("LURIOverride_2")->text(), "Ignored by Connection string override");

  // Scan queries the same model again.
  const int before = built[21];
  c<QPushButton>("BScan_2")->click();
  EXPECT_EQ(built[21], before + 1);
}

TEST_F(DevicePages, OptionRowsFollowTheCapabilities) {
  using C = Caps;
  // dev1 holds device 1's capabilities and shown the rows expected from them. With two devices,
  // autoTX, extTX and txMult give device 1 no rows, so shown is empty there although three
  // capabilities are on.
  struct Case {
    const char* what;
    int model;
    Caps dev1;
    bool two;
    std::vector<std::string> shown;  // device 1's rows
    bool third;                      // the third column takes room
  } cases[] = {
      {"nothing offered", 2, Caps{}, false, {}, false},
      {"every option alone", 2,
       with({&C::harmonic, &C::buffer, &C::autoTX, &C::noise, &C::tuner, &C::maxRate, &C::extRX, &C::extTX,
             &C::txMult}),
       false,
       {"CBSAHarmonicMode", "CBRealTimeDev1", "CBcalibAutoDev1", "CBNoiseInject", "CBDSBranch", "CBMaxSamplingRate",
        "CBEXTRXMixer", "CBEXTTXMixer", "VrNumTXMultiplier"},
       true},
      {"the TX rows go to device 2", 2, with({&C::autoTX, &C::extTX, &C::txMult}), true, {}, false},
      {"GPIB clear only", 45, Caps{}, false, {"CBGPIBClear"}, false},
      {"a mixer only", 2, with({&C::extRX}), false, {"CBEXTRXMixer"}, true},
  };
  // Every row is checked in every case, so a row left over from the case before is noticed too.
  // CBGPIBClear is the odd one out: it appears for model 45 with default Caps, so it follows the
  // model and not a capability.
  const std::vector<std::string> all = {"CBSAHarmonicMode", "CBRealTimeDev1", "CBcalibAutoDev1", "CBGPIBClear",
                                        "CBNoiseInject",    "CBDSBranch",     "CBMaxSamplingRate", "CBEXTRXMixer",
                                        "CBEXTTXMixer",     "VrNumTXMultiplier"};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    caps[k.model] = k.dev1;
    // Set before the model is chosen, because the number of devices decides whether the transmit
    // rows belong to device 1.
    c<QRadioButton>(k.two ? "RBTwoDevices" : "RBSingleDevice")->setChecked(true);
    chooseModel(1, k.model);
    for (const std::string& row : all) {
      const bool expected = std::find(k.shown.begin(), k.shown.end(), row) != k.shown.end();
      EXPECT_EQ(rowShown(row), expected) << row;
      EXPECT_EQ(c<QWidget>(row)->isEnabled(), expected) << row;
    }
    // The group's title doubles as the message for an empty page and is blank as soon as one row
    // is shown.
    EXPECT_EQ(c<QGroupBox>("PDev1AllOptions")->title(), k.shown.empty() ? "No options available" : "");
    EXPECT_EQ(c<QWidget>("PDev1Options3")->maximumWidth() > 1, k.third);
  }
  EXPECT_EQ(c<QCheckBox>("CBRealTimeDev1")->text(), "Realtime buffer");
  EXPECT_EQ(c<QCheckBox>("CBRealTimeDev1")->toolTip(), "buffer hint");

  // Device 2's rows.
  caps[0] = with({&C::autoTX, &C::extTX, &C::xoEdit});
  c<QRadioButton>("RBTwoDevices")->setChecked(true);
  chooseModel(2, 0);
  // Device 2 has rows of its own under other names. txMult is not among the capabilities set
  // above, so its multiplier row stays closed.
  EXPECT_TRUE(rowShown("CBcalibAutoDev2"));
  EXPECT_TRUE(rowShown("CBDisciplineXO"));
  EXPECT_TRUE(rowShown("CBEXTTXMixerDev2"));
  EXPECT_FALSE(rowShown("CBGPIBClearDev2"));
  EXPECT_FALSE(rowShown("VrNumTXMultiplier_2"));
  EXPECT_EQ(c<QGroupBox>("PDev2AllOptions")->title(), "");
}

TEST_F(DevicePages, FieldsChannelsAndRangesFollowTheListing) {
  caps[2] = Caps{};
  // One channel leaves nothing to choose and disables the combo; four channels fill it with "CH 1"
  // to "CH 4".
  caps[2].rxChannels = 1;
  caps[2].txChannels = 4;
  caps[2].xoEdit = true;
  caps[2].xoMin = -500;
  caps[2].xoMax = 700;
  caps[2].credential = true;
  auto* rxCh = c<QComboBox>("CBDefRXCh");
  auto* txCh = c<QComboBox>("CBDefTXCh");
  const int rxItems = rxCh->count();
  // Chosen before the listing refills the combo. Index 1 is below the new count of 4, so the
  // choice has to survive.
  txCh->setCurrentIndex(1);
  chooseModel(1, 2);
  EXPECT_FALSE(rxCh->isEnabled());
  EXPECT_EQ(rxCh->count(), rxItems) << "a disabled channel combo keeps its items";
  ASSERT_EQ(txCh->count(), 4);
  EXPECT_EQ(txCh->itemText(3), "CH 4");
  EXPECT_EQ(txCh->currentIndex(), 1) << "the chosen channel still exists";

  auto* ref = c<NumEdit>("VrNumRefFrequency");
  EXPECT_FALSE(ref->isEnabled());
  EXPECT_EQ(ref->echoMode(), QLineEdit::NoEcho) << "a disabled reference keeps its digits hidden";
  EXPECT_TRUE(c<QPushButton>("BSetCredential_1")->isEnabled());
  EXPECT_TRUE(c<QPushButton>("BLED1")->isEnabled());
  EXPECT_EQ(c<QLabel>("LXOCorrectionUnit")->text(), "ppb");
  EXPECT_EQ(c<QLabel>("LConnOverride")->text(), "Connection string (URI) override");
  EXPECT_EQ(c<QLineEdit>("EOverrideURI")->maxLength(), 20);

  auto* xo = c<NumEdit>("VrNumXOCorr");
  EXPECT_TRUE(xo->isEnabled());
  // The limits are applied when the field is left, and setText does not leave it, so the signal is
  // emitted by hand. With the range -500 to 700, 900 becomes 700, -501 becomes -500 and 12 stays.
  for (auto [typed, kept] : {std::pair{"900", 700.0}, std::pair{"-501", -500.0}, std::pair{"12", 12.0}}) {
    xo->setText(typed);
    emit xo->exited();
    EXPECT_EQ(xo->value(), kept) << typed;
  }

  // The listing object in use has its own copy of the capabilities, so the model is chosen again
  // to let the page see the two changes.
  caps[2].refEdit = true;
  caps[2].txChannels = 1;
  chooseModel(1, 2);
  EXPECT_TRUE(ref->isEnabled());
  EXPECT_EQ(ref->echoMode(), QLineEdit::Normal);
  EXPECT_FALSE(txCh->isEnabled());
}

TEST_F(DevicePages, LOPagesListTheirUnits) {
  caps[38] = Caps{{"COMPort=3, Address=19, HP8671B", "COMPort=3, Address=20, HP8671B"}, kAsListed, 3};
  caps[38].txAtt = true;
  caps[38].xoMin = -40;
  caps[38].xoMax = 40;
  caps[7] = Caps{{}, kAsListed, 1};
  // Names a unit that the listing of model 38 does not return, so the page has to fall back to
  // index 0.
  live.frame().deviceDesc_LORX = "COMPort=9, Address=1, gone";
  // The mixer option belongs to device 1's model, here 20, and not to the model chosen for the LO.
  caps[20].extRX = true;
  dlg->FormShow();
  c<QCheckBox>("CBEXTRXMixer")->setChecked(true);
  ASSERT_TRUE(pageShown("TSEXTRXMixer"));
  auto* model = c<QComboBox>("CBEXTLORXModel");
  model->setCurrentIndex(model->findText("GPIB/HP 8671B"));
  dlg->CBEXTLORXModelChange();
  auto* units = c<QComboBox>("CBEXTLODevices");
  EXPECT_EQ(c<QLabel>("LEXTLORXdevices")->text(), "Synthesizer Device");
  EXPECT_TRUE(units->isEnabled());
  EXPECT_EQ(units->currentIndex(), 0) << "the stored unit is gone: the first found";
  EXPECT_TRUE(c<NumEdit>("VrNumAttenuatorEXT")->isEnabled());
  EXPECT_EQ(c<NumEdit>("VrNumXOCorrEXT")->maxValue(), 40);

  model->setCurrentIndex(model->findText("NWT6000 (EXP)"));
  // Scan lists whatever model the row shows now, without the change handler having run. With no
  // unit found the unit combo stays disabled, but the model combo must come back so that another
  // model can be chosen.
  c<QPushButton>("BScan_EXLOModel")->click();
  EXPECT_EQ(c<QLabel>("LEXTLORXdevices")->text(), "No Simple SA Device available");
  EXPECT_FALSE(units->isEnabled());
  EXPECT_TRUE(model->isEnabled());

  // The factor is limited to 64 when the field is left, so 70 is cut down.
  auto* hf = c<NumEdit>("VrNumHFactorEXT");
  hf->setText("70");
  emit hf->exited();
  EXPECT_EQ(hf->value(), 64);

  // The label follows the text as it changes; this field does not have to be left first.
  c<QLineEdit>("EOverrideURIEXT")->setText("ip:lo");
  EXPECT_EQ(c<QLabel>("LURIOverrideEXT")->text(), "Ignored by Connection string override");
}

TEST_F(DevicePages, ASharedLOTakesTheTXPageOutOfUse) {
  caps[0] = Caps{{"ip:lo"}};
  caps[20].extTX = true;
  // Both boxes start unchecked so that setChecked(true) further down is a real change. Setting a
  // box to the state it already has emits no signal, and the handlers would not run.
  live.frame().shared_LORXTX = false;
  live.frame().FixedLO_LOTX = false;
  dlg->FormShow();
  c<QCheckBox>("CBEXTTXMixer")->setChecked(true);
  ASSERT_TRUE(pageShown("TSEXTTXMixer"));
  auto* model = c<QComboBox>("CBEXTLOTXModel");
  model->setCurrentIndex(model->findText("ADALM PLUTO"));
  dlg->CBEXTLOTXModelChange();
  // Number 5 is the TX LO's listing, here for model 0. Sharing the RX LO destroys it and disables
  // the whole page; taking the sharing back enables the fields but builds no new listing.
  ASSERT_NE(dlg->listingDevice(5), nullptr);
  const std::vector<std::string> fields = {"CBEXTLOTXModel",   "BScan_EXLOTXModel",    "CBEXTLOTXDevices",
                                           "VrNumRefFrequencyEXTTX", "VrNumXOCorrEXTTX", "EOverrideURIEXTTX",
                                           "VrNumAttenuatorEXTTX",   "CBFixedLOEXTTX",   "VrNumRFFreqEXTTX",
                                           "VrNumFixedLOFrequencyEXTTX"};
  c<QCheckBox>("CBSharedLORXTX")->setChecked(true);
  EXPECT_EQ(dlg->listingDevice(5), nullptr);
  for (const std::string& f : fields) EXPECT_FALSE(c<QWidget>(f)->isEnabled()) << f;
  const int listed = built[0];
  c<QCheckBox>("CBSharedLORXTX")->setChecked(false);
  for (const std::string& f : fields) {
    // The fixed LO frequency stays disabled after unsharing because CBFixedLOEXTTX is off.
    // Checking that box swaps the two frequency fields: the fixed one opens and VrNumRFFreqEXTTX
    // closes.
    if (f != "VrNumFixedLOFrequencyEXTTX") {
      EXPECT_TRUE(c<QWidget>(f)->isEnabled()) << f;
    }
  }
  EXPECT_EQ(built[0], listed) << "unsharing lists nothing";
  c<QCheckBox>("CBFixedLOEXTTX")->setChecked(true);
  EXPECT_TRUE(c<QWidget>("VrNumFixedLOFrequencyEXTTX")->isEnabled());
  EXPECT_FALSE(c<QWidget>("VrNumRFFreqEXTTX")->isEnabled());
}

TEST_F(DevicePages, UnitsAlreadyUsedAreFoundByURIOrFamilyAndUnit) {
  // Models 0 and 18 belong to the same family and 2 to another, and all three list "usb:1.2.5". A
  // match on the unit text alone would therefore also hit model 2.
  caps[0] = Caps{{"usb:1.2.5"}};
  caps[18] = Caps{{"usb:1.2.5", "usb:1.3.5"}};
  caps[2] = Caps{{"usb:1.2.5"}, kAsListed, 1};
  dlg->FormShow();
  chooseModel(1, 0);
  c<QLineEdit>("EOverrideURI_2")->setText("ip:2");
  EXPECT_FALSE(dlg->isUnitUsedByDevices("ip:2", -1, "")) << "device 2 is not consulted with one device";
  c<QRadioButton>("RBTwoDevices")->setChecked(true);
  // Typed again after the switch, so the check does not rest on the switch having kept the earlier
  // text.
  c<QLineEdit>("EOverrideURI_2")->setText("ip:2");
  // The arguments are an override URI, a model and a unit. Model -1 with an empty unit leaves the
  // URI as the one thing that can match, and an empty URI leaves the family and the unit.
  EXPECT_TRUE(dlg->isUnitUsedByDevices("ip:2", -1, ""));
  EXPECT_FALSE(dlg->isUnitUsedByDevices("IP:2", -1, "")) << "case matters";
  EXPECT_FALSE(dlg->isUnitUsedByDevices("", -1, "")) << "an empty URI on both sides is no match";
  EXPECT_TRUE(dlg->isUnitUsedByDevices("", 18, "usb:1.2.5")) << "same family, same unit";
  EXPECT_FALSE(dlg->isUnitUsedByDevices("", 2, "usb:1.2.5")) << "another family";
  EXPECT_FALSE(dlg->isUnitUsedByDevices("", 0, "usb:1.3.5"));

  // The RX LO and OK's check.
  caps[20].extRX = true;
  caps[0].extRX = true;
  c<QRadioButton>("RBSingleDevice")->setChecked(true);
  c<QCheckBox>("CBEXTRXMixer")->setChecked(true);
  ASSERT_TRUE(pageShown("TSEXTRXMixer"));
  auto* model = c<QComboBox>("CBEXTLORXModel");
  model->setCurrentIndex(model->findText("PLUTO CN"));
  dlg->CBEXTLORXModelChange();
  EXPECT_TRUE(dlg->isUnitUsedByExtRXLO("", 0, "usb:1.2.5"));
  EXPECT_FALSE(dlg->isUnitUsedByExtTXLO("", 0, "usb:1.2.5")) << "no TX LO listed";
  c<QLineEdit>("EOverrideURIEXT")->setText("ip:lo");
  EXPECT_TRUE(dlg->isUnitUsedByExtRXLO("ip:lo", -1, ""));

  // Without an override the comparison falls back to family and unit: device 1 is model 0 with
  // "usb:1.2.5" and the LO is model 18 with the same text, so OK has to refuse.
  c<QLineEdit>("EOverrideURIEXT")->setText("");
  c<QComboBox>("CBEXTLODevices")->setCurrentIndex(0);
  // Starts from a result other than Accepted, so the next check shows what this click did.
  dlg->setResult(0);
  dlg->Button1Click();
  EXPECT_NE(dlg->result(), QDialog::Accepted);
  ASSERT_FALSE(boxes.asked().empty());
  EXPECT_EQ(boxes.asked().back().text, "This device is already used in the Devices tab configuration");
  // "usb:1.3.5" is free, so the same click now accepts and stores the LO's unit and model.
  c<QComboBox>("CBEXTLODevices")->setCurrentIndex(1);
  dlg->Button1Click();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(live.frame().deviceDesc_LORX, "usb:1.3.5");
  EXPECT_EQ(live.frame().subModel_LORX, 18);
}

// The family is what makes two models comparable when units are checked for double use. Numbers
// outside the table, such as -1 and 49, give -1.
TEST_F(DevicePages, FamiliesOfModels) {
  struct Case {
    std::vector<int> models;
    int family;
  } cases[] = {{{0, 18, 19, 23, 25, 30}, 0}, {{26, 27, 29, 31, 34, 37}, 1}, {{32, 33}, 2},
               {{44}, 3},                    {{1, 11, 12, 13, 14, 15, 35}, 4}, {{2, 3, 4, 5, 7, 10}, 5},
               {{6}, 6},                     {{8, 9, 24, 48}, 7},             {{16, 17, 41}, 8},
               {{21, 22, 36, 43, 47}, 9},    {{20}, 10},                      {{28}, 11},
               {{38, 39, 40, 42, 45, 46}, 12}, {{-1, 49}, -1}};
  for (const Case& k : cases)
    for (int m : k.models) EXPECT_EQ(deviceFamilyOfModel(m), k.family) << m;
  for (int m : extLOModelRows()) EXPECT_TRUE(loListingAvailable(m)) << m;
  // Family membership does not decide this: 42 and 45 share family 12 with 38, which can serve as
  // an LO, and are still refused.
  for (int m : {42, 45, 20, 1, 28}) EXPECT_FALSE(loListingAvailable(m)) << m;
}
