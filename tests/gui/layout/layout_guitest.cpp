// The windows at 1280x800, as a new user meets them: every page of the
// settings dialog with one, two and three devices, and every tool window,
// checked for clipped texts, labels away from their fields, controls
// outside their window, overlapping controls and windows off the screen.
// This program runs on an offscreen screen of 1280x800 (its CMake entry).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>

#include "app/devices/mainwindow_menus.h"
#include "app/mainwindow.h"
#include "app/tfforms.h"
#include "devices/listingdevices.h"
#include "devices/pluto/plutodevice.h"
#include "gui/forms/tfabout.h"
#include "gui/layoutcheck_ui.h"
#include "gui/settings/settingspages.h"
#include "gui/settings/tfsettings.h"
#include "gui/windowtest_ui.h"
#include "support/fakeiio.h"

namespace {

// Brings up the main window, its settings dialog and the tool windows, gathers what layoutFaults
// returns as lines of text and expects none. A test of the dialog first calls openWindow, which
// makes window and dialog, then hands its checks to withSettings, which runs them from a timer
// while the dialog is up and closes it afterwards. A page is made current and pending events are
// run before it is measured, because controls on a page behind another are not visible. The
// fixture holds the window, the global fSettings holds the dialog, and TearDown frees both.
const QRect kScreen(0, 0, 1280, 800);

// Each entry starts on a new indented line, so a list streamed into a failure message stays
// readable; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

// The label left of a widget on its row (a file button's caption).
QString captionLeftOf(QWidget* w, QWidget* window) {
  const QRect r = mvtest::layoutcheck::rectIn(w, window);
  QString best;
  // Larger than any distance on the screen, so the first label that fits is taken; on a tie the
  // label found first stays.
  int nearest = 1 << 30;
  for (QLabel* l : window->findChildren<QLabel*>()) {
    if (!l->isVisible() || l->text().isEmpty()) continue;
    const QRect lr = mvtest::layoutcheck::rectIn(l, window);
    // A label counts as being on the row when its vertical centre lies between the widget's top
    // and bottom, and as left of it when its last pixel column is not past the widget's left edge.
    if (lr.center().y() < r.top() || lr.center().y() > r.bottom() || lr.right() > r.left()) continue;
    if (r.left() - lr.right() < nearest) {
      nearest = r.left() - lr.right();
      best = l->text();
    }
  }
  // Empty when no label fits, which then fails the caller's comparison with a caption.
  return best;
}

class Layout1280 : public mvtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no geometry is judged against
    // the wrong screen size.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kScreen)
        << "this program runs on the 1280x800 offscreen screen its ctest entry sets up";
  }
  void TearDown() override {
    w.reset();
    // The dialog belongs to no smart pointer; clearing the global as well keeps a later test in
    // the same process from meeting a dangling pointer.
    delete fSettings;
    fSettings = nullptr;
    WindowTest::TearDown();
  }

  // The window on the virtual device with `count` devices; devices 2 and 3
  // are Pluto boards of which the scan finds one each.
  void openWindow(int count) {
    configureVirtualDevice();
    // Stored as the count minus one: one device is 0, three devices are 2. It is written before
    // the window is constructed.
    cfg(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt").writeInteger("settings", "multdevices", count - 1);
    w = std::make_unique<TfMIRAVOLT>();
    fSettings = new TfSettings();
    iio->scanResult = {{"Analog Devices PlutoSDR Rev.C (Z7010-AD9363A), serial=104473dc599", "usb:1.5.5"}};
    runMachineToIdle(*w, clock);
  }
  // Runs `inside` while the dialog is up, as "More Settings..." shows it.
  void withSettings(const std::function<void(TfSettings&)>& inside) {
    // Model 20 gets the usual listing device, any other model a Pluto that talks to the fake iio.
    // The builder captures the fixture, which outlives the dialog because TearDown deletes the
    // dialog first.
    fSettings->setListingBuilder([this](const DeviceContext& c) -> std::unique_ptr<sdrdevice> {
      if (c.model == 20) return buildListingDevice(c);
      return std::make_unique<plutodevice>(plutodevice::listingContext(c.configNumber, c.model, c.logSink, iio));
    });
    w->menus->Settings1->trigger();
    // Queued before the call that runs the dialog, so it fires from the dialog's own event loop.
    // It captures by reference and therefore has to fire before withSettings returns.
    QTimer::singleShot(0, fSettings, [&] {
      inside(*fSettings);
      // Ends the dialog so that the timer call below can return. A failed ASSERT inside the checks
      // leaves just their lambda, so this line is still reached.
      fSettings->reject();
    });
    w->power.TimerCellulaTimer();
  }
  // The faults of every visible page (and inner device page), each line
  // prefixed by its page.
  static std::vector<std::string> pageFaults(TfSettings& d) {
    std::vector<std::string> out;
    auto walk = [&](QTabWidget* tabs, const std::function<void()>& inner) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        // The whole dialog is measured, not just the page, so a fault in a control outside the
        // tabs is listed again for each page visited.
        for (const std::string& f : mvtest::layoutFaults(&d, kScreen))
          out.push_back(tabs->tabText(i).toStdString() + ": " + f);
        if (inner) inner();
      }
    };
    walk(d.PageControl1, [&] {
      // The inner tabs are walked while their outer page is current, as they cannot be seen
      // otherwise. The empty function passed along ends the descent at this second level, and
      // these lines carry the inner tab's text alone.
      if (d.PageControl1->currentWidget()->objectName() == "TSDevices" && d.PC_2->isVisible()) walk(d.PC_2, {});
    });
    d.PageControl1->setCurrentIndex(0);
    return out;
  }

  void walkSettings(int count);

  std::shared_ptr<mvtest::FakeIio> iio = std::make_shared<mvtest::FakeIio>();
  std::unique_ptr<TfMIRAVOLT> w;
};

}  // namespace

// Every shown page (and inner device page) of the dialog with `count`
// devices: readable, no scroll area inside another, no control left out of
// its page's layout.
void Layout1280::walkSettings(int count) {
  openWindow(count);
  // Without this flag a dialog that never came up would pass, since none of the expectations
  // inside would have run.
  bool walked = false;
  withSettings([&](TfSettings& d) {
    walked = true;
    const std::vector<std::string> faults = pageFaults(d);
    EXPECT_TRUE(faults.empty()) << joined(faults);
    // The climb covers all ancestors, so indirect nesting is found too. Item views and text edits
    // derive from QAbstractScrollArea, not QScrollArea, and do not count.
    for (QScrollArea* a : d.findChildren<QScrollArea*>())
      for (QWidget* p = a->parentWidget(); p; p = p->parentWidget())
        EXPECT_EQ(qobject_cast<QScrollArea*>(p), nullptr) << a->objectName().toStdString() << " is nested";
    // indexOf gives -1 for a widget the layout does not hold itself. It does not look into nested
    // layouts, so a control placed in one of those would be reported as well.
    for (SettingsPage* page : d.findChildren<SettingsPage*>())
      for (QWidget* c : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_GE(page->layout()->indexOf(c), 0)
            << c->objectName().toStdString() << " on " << page->objectName().toStdString() << " has no place";
  });
  EXPECT_TRUE(walked);
}

TEST_F(Layout1280, EverySettingsPageIsReadableWithOneDevice) { walkSettings(1); }
TEST_F(Layout1280, EverySettingsPageIsReadableWithTwoDevices) { walkSettings(2); }
TEST_F(Layout1280, EverySettingsPageIsReadableWithThreeDevices) { walkSettings(3); }

TEST_F(Layout1280, UnitsAndCaptionsSitBesideTheirFields) {
  openWindow(3);
  withSettings([&](TfSettings& d) {
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"LNENDropAcq", "NENDropAcq"},
        {"LNENFTempCompK", "NENFTempCompK"},
        {"LTSADiscriminatorLevel", "TBTSADiscriminatorLevel"},
        {"LVNASWInterface", "CBVNASWInterface"},
        {"LCBDSBranch", "CBDSBranch"}};
    // Seven pairs for each of three devices, plus the five above, make 26. With "_2", for example,
    // LFreqRef_2 must name VrNumRefFrequency_2. VrNumXOCorr has two labels, its caption and its
    // unit.
    for (const std::string sfx : {"", "_2", "_3"})
      for (auto [label, field] : {std::pair{"LDevices", "CBSDRDevices"}, std::pair{"LConnOverride", "EOverrideURI"},
                                  std::pair{"LFreqRef", "VrNumRefFrequency"}, std::pair{"LXOCorrection", "VrNumXOCorr"},
                                  std::pair{"LXOCorrectionUnit", "VrNumXOCorr"},
                                  std::pair{"LVrNumfOffsetRX", "VrNumfOffsetRX"},
                                  std::pair{"LVrNumfOffsetTX", "VrNumfOffsetTX"}})
        pairs.push_back({label + sfx, field + sfx});
    for (const auto& [label, field] : pairs) {
      auto* l = d.findChild<QLabel*>(QString::fromStdString(label));
      auto* f = d.findChild<QWidget*>(QString::fromStdString(field));
      // A name that is not found ends the checks here instead of dereferencing null below.
      ASSERT_TRUE(l && f) << label;
      EXPECT_EQ(l->buddy(), f) << label << " names " << field;
    }

    // Each file button has the caption of its file on its row.
    struct Button {
      const char* page;
      const char* button;
      const char* caption;
    };
    const Button buttons[] = {
        {"TSLCorr", "Button3", "TX correction file"},         {"TSLCorr", "Button4", "TX correction file"},
        {"TSLCorr", "Button5", "RX correction file"},         {"TSLCorr", "Button6", "RX correction file"},
        {"TSLCorr", "BINITXCorr_2", "TX correction file"},    {"TSLCorr", "BLINITXCorr_2", "TX correction file"},
        {"TSLCorr", "BINIRXCorr_2", "RX correction file"},    {"TSLCorr", "BLINIRXCorr_2", "RX correction file"},
        {"TSLogMarkers", "Button7", "SA markers log file"},   {"TSLogMarkers", "Button8", "TSA markers log file"},
        {"TSLogMarkers", "Button12", "Computation group log file"}, {"TSLogMarkers", "Button10", "Folder"},
        {"TSComputations", "Button13", "ENR file"},           {"TSComputations", "Button14", "ENR file"},
    };
    for (const Button& b : buttons) {
      // Pages are found by object name, not by position. The page has to be current because
      // captionLeftOf passes over labels that are not visible.
      for (int i = 0; i < d.PageControl1->count(); ++i)
        if (d.PageControl1->widget(i)->objectName() == b.page) d.PageControl1->setCurrentIndex(i);
      QApplication::processEvents();
      EXPECT_EQ(captionLeftOf(d.findChild<QPushButton*>(b.button), &d).toStdString(), b.caption) << b.button;
    }

    // No row is captioned with a control's own name ("TXOffset", "TSACh2ndActive").
    QStringList names;
    for (QWidget* c : d.findChildren<QWidget*>()) names << c->objectName();
    for (int i = 0; i < d.PageControl1->count(); ++i) {
      if (!d.PageControl1->isTabVisible(i)) continue;
      d.PageControl1->setCurrentIndex(i);
      for (QLabel* l : d.PageControl1->widget(i)->findChildren<QLabel*>()) {
        const QString t = l->text();
        // Keeps single words of five or more characters with at least two capitals: "TXOffset" is
        // checked, while "Folder" with its one capital is an ordinary caption.
        if (!l->isVisible() || t.contains(' ') || t.size() < 5 || t.count(QRegularExpression("[A-Z]")) < 2) continue;
        // The text has to be the tail of a longer name, so a control called "VrNumTXOffset" would
        // convict the label "TXOffset", but a name equal to the text would not.
        for (const QString& n : names)
          EXPECT_FALSE(n.size() > t.size() && n.endsWith(t)) << t.toStdString() << " is the name of " << n.toStdString();
      }
    }
  });
}

TEST_F(Layout1280, OneDeviceShowsItsUnitAndNoSecondDevice) {
  openWindow(1);
  withSettings([&](TfSettings& d) {
    // The running virtual device, whose unit was never chosen, shows the unit it opened.
    EXPECT_EQ(d.findChild<QComboBox*>("CBSDRDevices")->currentText(), "ID 1");
    // On a page that is not current nothing is visible, and the two checks for hidden labels would
    // pass for the wrong reason; the visible LFDOModel proves that the page is open.
    for (int i = 0; i < d.PageControl1->count(); ++i)
      if (d.PageControl1->widget(i)->objectName() == "TSDeviceOptions") d.PageControl1->setCurrentIndex(i);
    QApplication::processEvents();
    EXPECT_FALSE(d.findChild<QLabel*>("LSDOModel")->isVisible());
    EXPECT_FALSE(d.findChild<QLabel*>("LSDODevice")->isVisible());
    EXPECT_TRUE(d.findChild<QLabel*>("LFDOModel")->isVisible());
    EXPECT_EQ(d.findChild<QLabel*>("LFDOModel")->text(), "Virtual Device");
  });
}

TEST_F(Layout1280, EveryToolWindowIsWholeAndReadable) {
  configureVirtualDevice();
  createForms();
  const std::vector<QWidget*> forms = formsInOrder();
  std::vector<std::string> faults;
  for (QWidget* f : forms) {
    // The main window and the settings dialog are left out here; the other tests bring them up
    // through openWindow.
    if (f == nullptr || f == fMIRAVOLT || f == fSettings) continue;
    f->show();
    QApplication::processEvents();
    for (const std::string& line : mvtest::layoutFaults(f, kScreen))
      faults.push_back(f->objectName().toStdString() + ": " + line);
    f->hide();
  }
  // The faults are kept as text, so they can still be reported once the forms are gone.
  destroyForms();
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST_F(Layout1280, TheAboutBoxShowsItsPictureAndTheWholeLink) {
  openWindow(1);
  // The box is made before the menu handler runs, which then shows this instance.
  FAbout = new TFAbout();
  w->menus->About1Click();
  QApplication::processEvents();
  ASSERT_TRUE(FAbout->isVisible());
  // A pixmap that failed to load is null and has size 0x0, so the size also proves that the
  // picture is there.
  EXPECT_EQ(FAbout->Image1->pixmap().size(), QSize(64, 64));
  EXPECT_FALSE(FAbout->ELink->text().isEmpty());
  const std::vector<std::string> faults = mvtest::layoutFaults(FAbout, kScreen);
  EXPECT_TRUE(faults.empty()) << joined(faults);
  delete FAbout;
  FAbout = nullptr;
}
