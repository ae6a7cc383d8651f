// Scan files, calibration-file dialogs, pictures and the display-format
// combos on the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>

#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "netan/netcalibration.h"
#include "app/display/mainwindow_scopeinput.h"
#include "app/netan/mainwindow_netan.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_caldata.h"
#include "app/display/mainwindow_scanfiles.h"
#include "app/display/mainwindow_images.h"
#include "base/lebytes.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "display/scanfile.h"
#include "gui/display/scanunit_ui.h"
#include "engine/modecontrol.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/scope.h"
#include "gui/windowtest_ui.h"

namespace fs = std::filesystem;

namespace {

// Drives the real main window with files on disk and scripted answers, and checks scope channels,
// titles, message boxes and the files written. Each test builds the window into w itself, because
// device set-up and arguments have to be in place before the constructor runs. Paths put into
// files answer the next file dialogs, while a ScriptedPrompt answers message boxes and records
// them. A ScriptedPrompt in an inner scope takes over the recording until it ends, so the outer
// one counts only its own boxes. Later steps in a test often build on files, channels or boxes
// left by earlier ones, so their order matters.
class TraceFiles : public mvtest::WindowTest {
 protected:
  Scope& scope() { return *w->SLScope1; }
  // Writes a valid scan file into the test folder and returns its path. The values rise by one
  // from -40, so 5 points give -40 to -36. Range, gain and level are the same for each file, so
  // two files differ only in what the caller passes.
  std::string scanFile(const char* name, int points, int32_t unitFactor = 1000, int quantity = 0) {
    scanfile::ScanHeader h;
    h.start = 100'000'000;
    h.stop = 200'000'000;
    h.quantity = quantity;
    h.unitFactor = unitFactor;
    h.rxGain = 20;
    h.txLevel = -10;
    std::vector<double> v(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) v[static_cast<size_t>(i)] = -40.0 + i;
    const std::string p = (dir / name).string();
    mvtest::writeFile(p, scanfile::encode(h, v));
    return p;
  }
  mvtest::ScriptedFileDialogs dialogs;
  // Refers to the list inside dialogs, so it must be declared after it. Assigning to files
  // replaces that list's contents.
  std::vector<std::string>& files = dialogs.files;
  // Declared last so that the window is destroyed first, while the scripted dialogs still exist.
  std::unique_ptr<TfMIRAVOLT> w;
};

TEST_F(TraceFiles, LoadedScansAreLaidOverTheScopeAfterTheirChecks) {
  w = std::make_unique<TfMIRAVOLT>();
  ScriptedPrompt boxes;
  const int fixed = scope().channelCount();
  // The window's own channels take indexes 0 to 8, which is why the first loaded scan is looked up
  // at 9 below.
  ASSERT_EQ(fixed, 9);
  const std::string first = scanFile("first_reference.scn", 5);
  ASSERT_TRUE(w->scanFiles->loadScanFile(first));
  ASSERT_EQ(scope().channelCount(), 10);
  const ScopeChannel& c = scope().channel(9);
  // The channel shows only the first 12 characters of the file name; the stored header checked
  // below keeps it whole.
  EXPECT_EQ(c.name, "first_refere");
  EXPECT_EQ(c.colour, 0xFFFF00u);  // aqua first
  EXPECT_EQ(c.data, (std::vector<double>{-40, -39, -38, -37, -36}));
  EXPECT_TRUE(w->scopeAxes->loadedScanShown());
  EXPECT_EQ(scope().title, "TSA File From:100000kHz to:200000kHz RXGain:20.00dB TXPwr:-10.00dBm Res.:5");
  EXPECT_EQ(w->scopeAxes->yAxisBaseTexts[0], "dB");
  // The data axis counts points, 0 to 4 for five of them, while the ticks carry frequencies
  // divided by the unit factor: 100'000'000 / 1000 = 100000.
  EXPECT_DOUBLE_EQ(scope().xAxis().dataMax, 4);
  EXPECT_DOUBLE_EQ(scope().xAxis().tickMin, 100000);
  EXPECT_DOUBLE_EQ(scope().xAxis().tickMax, 200000);
  EXPECT_EQ(w->scopeAxes->xAxisScale, 1000);
  scanfile::ScanHeader stored;
  EXPECT_EQ(w->scanFiles->findLoadedScanHeader(c.key, stored), 0);
  EXPECT_EQ(stored.name, "first_reference.scn");

  // A second file of the same set-up: another colour, the title without gains.
  ASSERT_TRUE(w->scanFiles->loadScanFile(scanFile("second.scn", 5)));
  EXPECT_EQ(scope().channel(10).colour, 0xFF00FFu);
  // Both files have the same gain and level, so it is the second file as such, not a difference
  // between them, that takes the gains out of the title.
  EXPECT_EQ(scope().title, "TSA File From:100000kHz to:200000kHz Res.:5");
  EXPECT_TRUE(boxes.asked().empty());

  // Refusals change nothing on screen or in memory.
  const std::string other = scanFile("other.scn", 7);
  std::string truncated = mvtest::readFile(scanFile("cut.scn", 5));
  // Drops the last three bytes, so the data end before the five points are complete.
  truncated.resize(truncated.size() - 3);
  mvtest::writeFile(dir / "cut.scn", truncated);
  std::string unit0 = mvtest::readFile(scanFile("unit0.scn", 5));
  // The bad value is patched into the encoded bytes. The offsets here and below depend on the file
  // layout, so a change to the layout has to be followed here.
  lebytes::put(unit0.data() + 4 + 88, int32_t{0});
  mvtest::writeFile(dir / "unit0.scn", unit0);
  std::string hugeN = mvtest::readFile(scanFile("huge.scn", 5));
  // The largest signed 32-bit value, in a file that still holds data for only five points: the
  // load has to refuse it by comparing with what is there.
  lebytes::put(hugeN.data() + 4 + 32, int32_t{0x7fffffff});
  mvtest::writeFile(dir / "huge.scn", hugeN);
  mvtest::writeFile(dir / "text.scn", "not a scan at all");
  struct Case {
    std::string path;
    std::string box;  // "" when the load logs only
  };
  // The first case is a valid file that differs from the loaded ones only in its 7 points against
  // 5, so its box lists both set-ups. The damaged and missing files are refused without a box.
  const Case cases[] = {
      {other,
       "Can't load " + other +
           ", this file have different settings: Start Freq.=100000 kHz, Stop Freq.=200000 kHz, Resolution=7, "
           "Unit=dB\nvs loaded: Start Freq.=100000 kHz, Stop Freq.=200000 kHz, Resolution=5, Unit=dB"},
      {(dir / "cut.scn").string(), ""},
      {(dir / "unit0.scn").string(), ""},
      {(dir / "huge.scn").string(), ""},
      {(dir / "missing.scn").string(), ""},
      {(dir / "text.scn").string(), "Can't load " + (dir / "text.scn").string() + ", it's not a scan file"},
  };
  const QString title = scope().title;
  const auto keys = w->scopeAxes->loadedScans.keys;
  for (const Case& k : cases) {
    // A fresh prompt for each case, so the count below covers this load alone and the outer boxes
    // stays empty.
    ScriptedPrompt quiet;
    EXPECT_FALSE(w->scanFiles->loadScanFile(k.path)) << k.path;
    EXPECT_EQ(scope().channelCount(), 11) << k.path;
    EXPECT_EQ(scope().title, title) << k.path;
    EXPECT_EQ(w->scopeAxes->loadedScans.keys, keys) << k.path;
    EXPECT_EQ(w->scopeAxes->loadedScans.ref.points, 5) << k.path;
    if (k.box.empty()) {
      EXPECT_TRUE(quiet.asked().empty()) << k.path;
    } else {
      ASSERT_EQ(quiet.asked().size(), 1u) << k.path;
      EXPECT_EQ(quiet.asked()[0].caption, "Error");
      EXPECT_EQ(quiet.asked()[0].text, k.box);
    }
  }
  // Through the dialog, a missing file is an error too.
  files = {(dir / "missing.scn").string()};
  // The same missing path was refused silently by loadScanFile above; the box comes from going
  // through the dialog.
  w->scanFiles->openScanDialog();
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].text, "Error opening the file");

  // Removing the loaded channels clears the reference: any file loads again.
  w->scanFiles->removeExtraScopeChannels();
  EXPECT_FALSE(w->scopeAxes->loadedScanShown());
  // A key of -1 marks a free slot.
  EXPECT_EQ(w->scopeAxes->loadedScans.keys, (std::array<int, 4>{-1, -1, -1, -1}));
  // This 7-point file was refused above against the 5-point reference; now it becomes the
  // reference itself and takes index 9 again.
  ASSERT_TRUE(w->scanFiles->loadScanFile(other));
  EXPECT_EQ(scope().channel(9).data.size(), 7u);
  // Clearing the last file shown drops its title and reference too.
  bool handled = false;
  w->scanFiles->SLScope1LegendChannelsItemClick(9, handled);
  EXPECT_TRUE(scope().title.isEmpty());
  EXPECT_FALSE(w->scopeAxes->loadedScanShown());
  // Five points load again after the 7-point file, which proves that its reference is gone.
  EXPECT_TRUE(w->scanFiles->loadScanFile(first));
}

TEST_F(TraceFiles, SavedMemoryTracesLoadBackAsOverlays) {
  configureVirtualDevice();
  args = {"-POWERON"};
  w = std::make_unique<TfMIRAVOLT>();
  // Runs the power-on to its end, so that both devices exist before the scan is filled by hand.
  runMachineToIdle(*w, clock);
  ASSERT_TRUE(w->rxDevice && w->txDevice);
  TSAScan& scan = w->modes->tx.scan;
  scan.startFreqTSA = 50'000'000;
  scan.stopFreqTSA = 150'000'000;
  scan.allocate(4);
  // Trace k holds 10 * k + i, so trace 0 is 0 to 3 and trace 1 is 10 to 13, and a mix-up between
  // traces shows in the values.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4; ++i) scan.memTraceData[static_cast<size_t>(k)][static_cast<size_t>(i)].value = 10.0 * k + i;
  scan.memTraceValid = 1;
  w->settings.tsa().rmultiChMode = 1;
  w->power.tsaSubMode = 1;  // as a power-on with two receive channels decides it
  w->settings.tsa().DFormatSelected_DCH = 0;  // CH1 Logmag, CH2 Logmag
  // Frequencies count in MHz from here on; the factor also goes into the file header, and the
  // title after loading reads 50MHz to 150MHz.
  w->settings.tsa().TSAfFact = 1000000;
  ScriptedPrompt boxes;
  const std::string chosen = (dir / "a.scn").string();
  files = {chosen};
  w->scanFiles->Savememtofile1Click();
  // The chosen name is only a stem. Each trace gets its own file, with the trace's label and
  // another .scn added after the full name.
  EXPECT_FALSE(fs::exists(chosen));
  const std::string f1 = (dir / "a.scn_CH1 Logmag.scn").string(), f2 = (dir / "a.scn_CH2 Logmag.scn").string();
  ASSERT_TRUE(fs::exists(f1) && fs::exists(f2));
  const scanfile::ReadResult r2 = scanfile::decode(mvtest::readFile(f2));
  ASSERT_TRUE(r2.ok());
  EXPECT_EQ(r2.values, (std::vector<double>{10, 11, 12, 13}));
  EXPECT_EQ(r2.header.unitFactor, 1000000);
  // The second file carries the second channel's own gain, not that of the first.
  EXPECT_DOUBLE_EQ(r2.header.rxGain, w->settings.tsa().rxGainCh2nd);

  // A failed write names the file and leaves none behind.
  {
    ScriptedPrompt failed;
    // Only paths containing b.scn_CH2 fail, so the one box expected below belongs to the second
    // trace.
    atomicfile::setFailureInjection([](const std::string& p) { return p.find("b.scn_CH2") != std::string::npos; });
    files = {(dir / "b.scn").string()};
    w->scanFiles->Savememtofile1Click();
    // Cleared before the checks, because a failing ASSERT leaves the test at once and would keep
    // the injection active for later writes.
    atomicfile::setFailureInjection(nullptr);
    ASSERT_EQ(failed.asked().size(), 1u);
    EXPECT_EQ(failed.asked()[0].text, "Unable to write the file " + (dir / "b.scn_CH2 Logmag.scn").string());
    EXPECT_FALSE(fs::exists(dir / "b.scn_CH2 Logmag.scn"));
  }

  // Saving again asks before replacing; No leaves the file as it was.
  files = {f1};
  boxes.push(PromptAnswer::No);
  w->scanFiles->saveScanDialog();
  // The question and the notice of the cancel. The failed write above was recorded by its own
  // prompt and doesn't count here.
  ASSERT_EQ(boxes.asked().size(), 2u);
  EXPECT_EQ(boxes.asked()[0].text, "File " + f1 + " already exists. Do you want to overwrite it?");
  EXPECT_EQ(boxes.asked()[1].text, "Save scan to a file canceled");

  ASSERT_FALSE(w->modes->isTSARunning());
  ASSERT_TRUE(w->scanFiles->loadScanFile(f1));
  // The values are still those of trace 0, so the refused overwrite left the file's contents
  // alone.
  EXPECT_EQ(scope().channel(scope().channelCount() - 1).data, (std::vector<double>{0, 1, 2, 3}));
  const scanfile::ReadResult r1 = scanfile::decode(mvtest::readFile(f1));
  char title[128];
  // The title is built from the current gain and the level stored in the file, as both come from
  // the device set-up here and not from fixed numbers.
  std::snprintf(title, sizeof title, "TSA File From:50MHz to:150MHz RXGain:%.2fdB TXPwr:%.2fdBm Res.:4",
                w->settings.tsa().rxGain, r1.header.txLevel);
  EXPECT_EQ(scope().title.toStdString(), title);
}

TEST_F(TraceFiles, PicturesByTheirExtensions) {
  w = std::make_unique<TfMIRAVOLT>();
  w->resize(1032, 682);
  w->show();
  const QSize size = scope().size();
  ASSERT_FALSE(size.isEmpty());
  struct Case {
    const char* typed;
    // The cases use 1 for JPG, 2 for BMP and 3 for PNG. This choice decides the format, and the
    // typed extension has to agree with it.
    int filter;
    const char* written;  // nullptr: refused
    const char* format;
    const char* box;
  };
  // A name without an extension gets the one of the filter: trace with 3 becomes trace.png. A
  // matching one is kept as typed, in capitals or as jpeg too, and any other listed here is
  // refused.
  const Case cases[] = {
      {"trace", 3, "trace.png", "PNG", nullptr},
      {"upper.PNG", 3, "upper.PNG", "PNG", nullptr},
      {"wrong.jpg", 3, nullptr, nullptr, "Bad file extension, it should be PNG, image not saved"},
      {"photo", 1, "photo.jpg", "JPG", nullptr},
      {"photo2.jpeg", 1, "photo2.jpeg", "JPG", nullptr},
      {"bad.png", 1, nullptr, nullptr, "Bad file extension, it should be JPG, image not saved"},
      {"plain", 2, "plain.bmp", "BMP", nullptr},
      {"plain.jpg", 2, nullptr, nullptr, "Bad file extension, it should be BMP, image not saved"},
  };
  for (const Case& c : cases) {
    ScriptedPrompt boxes;
    files = {(dir / c.typed).string()};
    filedialog::setAnsweredFilterIndex(c.filter);
    w->images->saveScopeImage(0);
    if (c.written) {
      EXPECT_TRUE(boxes.asked().empty()) << c.typed;
      QImage img;
      ASSERT_TRUE(img.load(QString::fromStdString((dir / c.written).string()), c.format)) << c.typed;
      EXPECT_EQ(img.size(), size) << c.typed;
    } else {
      ASSERT_EQ(boxes.asked().size(), 1u) << c.typed;
      EXPECT_EQ(boxes.asked()[0].caption, "Error");
      EXPECT_EQ(boxes.asked()[0].text, c.box);
      EXPECT_FALSE(fs::exists(dir / c.typed)) << c.typed;
    }
  }
  // An existing picture is replaced only when the user agrees.
  ScriptedPrompt boxes({PromptAnswer::No});
  files = {(dir / "trace.png").string()};
  filedialog::setAnsweredFilterIndex(3);
  // The time stamp would also reveal a rewrite with the very same picture, which comparing the
  // contents would not.
  const auto before = fs::last_write_time(dir / "trace.png");
  w->images->saveScopeImage(0);
  ASSERT_EQ(boxes.asked().size(), 2u);
  EXPECT_EQ(boxes.asked()[0].caption, "Overwrite");
  EXPECT_EQ(boxes.asked()[1].text, "Save to a file canceled");
  EXPECT_EQ(fs::last_write_time(dir / "trace.png"), before);

  // A write that fails leaves no file and names the path.
  {
    ScriptedPrompt failed;
    // Fails whatever path is written. The name full.png is new, so no overwrite question comes
    // first and the single box is the error.
    atomicfile::setFailureInjection([](const std::string&) { return true; });
    files = {(dir / "full.png").string()};
    w->images->saveScopeImage(0);
    atomicfile::setFailureInjection(nullptr);
    ASSERT_EQ(failed.asked().size(), 1u);
    EXPECT_EQ(failed.asked()[0].caption, "Error");
    EXPECT_EQ(failed.asked()[0].text, "Unable to write the file " + (dir / "full.png").string());
    EXPECT_FALSE(fs::exists(dir / "full.png"));
  }

  // A screenshot lands in the screenshot folder under its time stamp.
  w->settings.io().PathScreenShot = (dir / "shots").string();
  fs::create_directories(dir / "shots");
  w->images->saveScopeScreenshot();
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(dir / "shots")) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].filename().string().rfind("SASS_", 0), 0u);
  // Compares only the length, not the digits: 5 characters of prefix, 14 digits and 4 of extension
  // make 23.
  EXPECT_EQ(shots[0].filename().string().size(), std::string("SASS_20261216150000.png").size());
}

TEST_F(TraceFiles, CalibrationDialogsSayWhatFailed) {
  w = std::make_unique<TfMIRAVOLT>();
  ScriptedPrompt boxes;
  // Nothing has been calibrated yet, so the save ends with -1 and a box although no file name is
  // scripted.
  EXPECT_EQ(w->netanParts->calDataDialogs->saveSNACalDataDialog(), -1);
  files = {(dir / "none.cal").string()};
  EXPECT_EQ(w->netanParts->calDataDialogs->loadVNACalDataDialog(), -1);
  ASSERT_EQ(boxes.asked().size(), 2u);
  EXPECT_EQ(boxes.asked()[0].text, "There are not cal data to save");
  EXPECT_EQ(boxes.asked()[1].text, "Error opening the file");
  // A save that writes nothing says why.
  w->netCalibration->calibState = 1;
  files = {(dir / "sna.cal").string()};
  EXPECT_EQ(w->netanParts->calDataDialogs->saveSNACalDataDialog(), -1);
  ASSERT_EQ(boxes.asked().size(), 3u);
  EXPECT_EQ(boxes.asked()[2].text, "Unable to write the file " + (dir / "sna.cal").string() + ": no device is connected");
}

TEST_F(TraceFiles, DisplayFormatCombosFollowTheSubMode) {
  w = std::make_unique<TfMIRAVOLT>();
  w->settings.tsa().rmultiChMode = 2;
  w->settings.tsa().DFormatSelected_VNA = 1;
  // Fills the combo from the two settings above, so they have to be set first. With rmultiChMode
  // at 2 the choice comes from DFormatSelected_VNA; the last part uses 1 and DFormatSelected_DCH.
  w->scopeInputParts->scanUnit->fillTSAUnitCombo();
  QComboBox* unit = w->scopeInputParts->scanUnit->CBTSAUnit;
  EXPECT_EQ(unit->currentText(), "CH1 Logmag, CH1 Phase");
  // isVisibleTo asks whether the group would show if the window did, so the test needs no window
  // on screen.
  EXPECT_FALSE(w->scopeInputParts->scanUnit->TSDisplayFormat->isVisibleTo(w.get()));
  unit->setCurrentIndex(0);  // Custom
  // The test calls the change handler itself after setting the index. Choosing Custom stores 0 and
  // brings up the separate combos for each channel.
  w->scopeInputParts->scanUnit->CBTSAUnitChange();
  EXPECT_EQ(w->settings.tsa().DFormatSelected_VNA, 0);
  EXPECT_TRUE(w->scopeInputParts->scanUnit->TSDisplayFormat->isVisibleTo(w.get()));
  EXPECT_EQ(w->scopeInputParts->scanUnit->CBDFTCH[0]->currentText(), "CH1 Logmag");

  w->settings.tsa().rmultiChMode = 1;
  w->settings.tsa().DFormatSelected_DCH = 2;
  w->scopeAxes->updateYAxisTitles(1);
  // Two channels fill two of the three texts and the third stays empty. VSWR is a plain ratio, so
  // blanks stand where Logmag has dB, and the exact comparison includes them.
  EXPECT_EQ(w->scopeAxes->yAxisBaseTexts, (std::array<std::string, 3>{"CH1 Logmag dB", "CH2 VSWR  ", ""}));
}

}  // namespace
