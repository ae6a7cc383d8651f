/*
 * Drives the export of a TSA scan into a curve correction table from start to finish, with the
 * modal form and the message boxes scripted. ExportBench holds a one-point table on disk and in
 * memory, the form, and the entries that the form's modal hook fills in, one per accepted showing.
 * Its run() hands them to exportScanToCorrTable, and the tests compare the return code, the boxes
 * asked, the table in memory and the file. A ScriptedPrompt has to exist before run(), which is
 * not passed one.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "devices/curvecorr.h"
#include "gui/dsp/tfsaveccorr.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "gui/widgets/numedit.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {

// With the 0.5 dB step a row is kept once its value has moved far enough from the last kept row:
// -3.0 is kept, -3.2 is not, -3.6 is (0.6 away), -3.7 is not, -4.3 is (0.7 away). That makes the 3
// entries the tests count on, so a changed value here changes their numbers.
const char* kScan =
    "TSA 16/12/2026\n"
    "100000000;-3.0\n"
    "200000000;-3.2\n"
    "300000000;-3.6\n"
    "400000000;-3.7\n"
    "500000000;-4.3\n";

// The tests fill this by position, as {-5, 5, 10} for minGain, maxGain and step, so the order of
// the fields matters. The last two are combo box positions, not values.
struct Entered {
  double minGain = -1000, maxGain = 1000, step = 0.5, offset = 0;
  int typeIndex = 0, port = 1;
};

struct ExportBench {
  fs::path file = mvtest::freshDir("exp") / "CurveCorrRX.ini";
  std::string before = "[curve_1]\nfreq=50000000\ncordB=-1.00\n";
  curvecorr curve;
  TfSaveCCorr form;
  CorrExportRequest request;
  std::vector<Entered> entries;  // one per showing of the form; Cancel when they run out
  // Doubles as the index of the next entry; a showing that ends in Cancel does not raise it.
  int shown = 0;
  std::vector<std::string> seenTypes;

  // The table starts with one point at 50 MHz, so an expected count() of 5 means four added
  // points.
  ExportBench() {
    mvtest::writeFile(file, before);
    curve.loadIni(file.string(), 0);
    request.scan = kScan;
    // The closing point is placed at this frequency with the last kept value, here 6 GHz with -4.3
    // dB.
    request.upperLimit = 6000000000LL;
    form.modalHook = [this](TfSaveCCorr& f) {
      // Read ahead of the Cancel below, so that a test without entries still gets the type list.
      if (shown == 0)
        for (int i = 0; i < f.CBType->count(); ++i) seenTypes.push_back(f.CBType->itemText(i).toStdString());
      if (shown >= int(entries.size())) return int(QDialog::Rejected);
      const Entered& e = entries[shown++];
      f.NEMinGadB->setValue(e.minGain);
      f.NEMaxGadB->setValue(e.maxGain);
      f.NEMinStepdB->setValue(e.step);
      f.NEOffset->setValue(e.offset);
      f.CBType->setCurrentIndex(e.typeIndex);
      f.CBPort->setCurrentIndex(e.port);
      return int(QDialog::Accepted);
    };
  }
  // Gives 0 when the table was saved, 1 when the form was cancelled, and -1 when the export was
  // refused or failed.
  int run() { return exportScanToCorrTable(form, &curve, request); }
};

std::vector<std::string> texts(const ScriptedPrompt& p) {
  std::vector<std::string> out;
  for (const auto& r : p.asked()) out.push_back(r.caption + ": " + r.text);
  return out;
}

}  // namespace

TEST(SaveCCorrForm, ControlsAndPresets) {
  ExportBench b;
  b.request.offsetPreset = 12.5;
  // Replaces the bench's own hook, so the presets are read before anything is typed over them.
  b.form.modalHook = [&](TfSaveCCorr& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), "Export to the RX correction table");
    EXPECT_EQ(f.NEMinGadB->value(), -1000);
    EXPECT_EQ(f.NEMaxGadB->value(), 1000);
    EXPECT_EQ(f.CBType->currentText().toStdString(), "Fundamental=0");
    EXPECT_EQ(f.CBPort->currentIndex(), 1);
    EXPECT_EQ(f.CBPort->itemText(0).toStdString(), "All (0)");
    EXPECT_EQ(f.NEMinStepdB->value(), 0.5);
    EXPECT_EQ(f.NEOffset->value(), 12.5);
    EXPECT_EQ(f.NEMinStepdB->maxValue(), 10);
    return int(QDialog::Rejected);
  };
  ScriptedPrompt answers;
  // Cancel is no error: no box appears and the table keeps its single point.
  EXPECT_EQ(b.run(), 1);
  EXPECT_TRUE(answers.asked().empty());
  EXPECT_EQ(b.curve.count(), 1);
  EXPECT_NE(b.form.findChild<NumEdit*>("NEOffset"), nullptr);
  EXPECT_NE(b.form.findChild<QPushButton*>("Button1"), nullptr);
}

TEST(SaveCCorrForm, TypeListFollowsDirectionAndOffsetMode) {
  struct Case {
    int direction, mode, hFactor;
    std::vector<std::string> types;
  } cases[] = {
      {0, 1, 1, {"Fundamental=0", "Fundamental RXGain=1"}},
      {0, 3, 3, {"Harmonic Third=2", "Harmonic Third RXGain=12"}},
      {0, 4, 5, {"Harmonic Fifth=3", "Harmonic Fifth RXGain=13"}},
      {0, 3, 7, {}},
      {1, 0, 1, {"Fundamental=0", "Fundamental TXPwr=1"}},
  };
  // No entries are set, so the hook notes the list and cancels, hence the 1. Factor 7 in mode 3
  // matches no type and leaves the list empty.
  for (const auto& c : cases) {
    ExportBench b;
    b.request.direction = c.direction;
    b.request.FTXRXOffset = c.mode;
    b.request.hFactor = c.hFactor;
    ScriptedPrompt answers;
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(b.seenTypes, c.types) << c.direction << "/" << c.mode << "/" << c.hFactor;
  }
}

TEST(SaveCCorrExport, RefusedBeforeTheForm) {
  struct Case {
    int direction, mode;
    int64_t fOffset;
    bool loaded;
    const char* message;
  } cases[] = {
      {0, 2, 0, true, "The selected TSA configuration is not valid for export to the RX correction table."},
      {0, 0, 1000, true, "The selected TSA configuration is not valid for export to the RX correction table."},
      {1, 3, 0, true, "The selected TSA configuration is not valid for export to the TX correction table."},
      {1, 1, 0, false, "The curve correction table is not loaded."},
  };
  for (const auto& c : cases) {
    ExportBench b;
    b.request.direction = c.direction;
    b.request.FTXRXOffset = c.mode;
    b.request.fOffset = c.fOffset;
    // Clearing the name is enough for the table to count as not loaded, even though its point is
    // still in memory.
    if (!c.loaded) b.curve.fileName.clear();
    ScriptedPrompt answers;
    EXPECT_EQ(b.run(), -1);
    EXPECT_EQ(b.shown, 0);
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].caption, "Error");
    EXPECT_EQ(answers.asked()[0].text, c.message);
  }
}

TEST(SaveCCorrExport, RefusalsAndNoReturnToTheFormThenSaves) {
  ExportBench b;
  // Three showings: a minimum above the maximum is refused, the 10 dB step is answered with No,
  // and the last is saved. The first two lead back to the form instead of ending the export.
  b.entries = {{10, 5}, {-5, 5, 10}, {-5, 5}};
  ScriptedPrompt answers({PromptAnswer::Ok, PromptAnswer::No, PromptAnswer::Yes, PromptAnswer::Ok});
  EXPECT_EQ(b.run(), 0);
  EXPECT_EQ(b.shown, 3);
  EXPECT_EQ(texts(answers),
            (std::vector<std::string>{
                "Error: Incorrect Min GadB/Max GadB values",
                // a 10 dB step keeps only the first line
                "Confirm: Will be added 1 entries on the correction table. Do you want to continue?",
                "Confirm: Will be added 3 entries on the correction table. Do you want to continue?",
                "Completed: The correction table was processed successfully. 4 entries added"}));
  // Loaded afresh from the file to prove that the points were written: the old one, three from the
  // scan and the closing one. The confirmation spoke of 3 because it leaves the closing point out.
  curvecorr back;
  ASSERT_EQ(back.loadIni(b.file.string(), 0), 0);
  ASSERT_EQ(back.count(), 5);
  EXPECT_EQ(back.points[4].freq, 6000000000LL);
  EXPECT_DOUBLE_EQ(back.points[4].cordB, -4.3);
  EXPECT_EQ(back.points[1].port, 1);
  EXPECT_DOUBLE_EQ(back.points[1].min_GAdB, -5);

  // The same window again is refused; a narrower one is accepted.
  ExportBench again;
  again.file = b.file;
  again.curve = back;
  // The saved points already use -5 to 5 for this type and port. The window -4 to 4 lies inside it
  // and still passes, so an overlap alone is not refused.
  again.entries = {{-5, 5}, {-4, 4}};
  ScriptedPrompt second({PromptAnswer::Ok, PromptAnswer::Yes, PromptAnswer::Ok});
  EXPECT_EQ(again.run(), 0);
  EXPECT_EQ(texts(second).front(), "Error: The curve correction table with those parameters is not empty.");
}

TEST(SaveCCorrExport, TxTypeOneGetsNoClosingPoint) {
  ExportBench b;
  b.request.direction = 1;
  // Type position 1 and port position 2. The last point stays at the scan's own 500 MHz instead of
  // being carried on to the upper limit, so 3 entries are added, not 4.
  b.entries = {{-1000, 1000, 0.5, 0, 1, 2}};
  ScriptedPrompt answers({PromptAnswer::Yes, PromptAnswer::Ok});
  EXPECT_EQ(b.run(), 0);
  EXPECT_EQ(texts(answers).back(), "Completed: The correction table was processed successfully. 3 entries added");
  ASSERT_EQ(b.curve.count(), 4);
  EXPECT_EQ(b.curve.points.back().freq, 500000000);
  EXPECT_EQ(b.curve.points.back().type, 1);
  EXPECT_EQ(b.curve.points.back().port, 2);
}

TEST(SaveCCorrExport, BadScanOrFailedSaveLeaveCurveAndFileAlone) {
  {
    ExportBench b;
    // One row with a third field spoils the whole scan; the five good rows before it are not added
    // either.
    b.request.scan = std::string(kScan) + "600000000;-5;-6\n";
    b.entries = {{}};
    ScriptedPrompt answers;
    EXPECT_EQ(b.run(), -1);
    EXPECT_EQ(texts(answers), (std::vector<std::string>{"Error: Parsing data error."}));
    EXPECT_EQ(b.curve.count(), 1);
    EXPECT_EQ(mvtest::readFile(b.file), b.before);
  }
  {
    ExportBench b;
    b.entries = {{}};
    ScriptedPrompt answers({PromptAnswer::Yes, PromptAnswer::Ok});
    const std::string target = b.file.string();
    // Fails the write of this one file only. The hook is set through a free function and outlives
    // the bench, so it is cleared right after run() to keep later saves working.
    atomicfile::setFailureInjection([&](const std::string& path) { return path == target; });
    EXPECT_EQ(b.run(), -1);
    atomicfile::setFailureInjection(nullptr);
    // The box names the file and the reason the save failed.
    EXPECT_EQ(texts(answers).back(), "Error: The correction table was not processed successfully.\n" + target +
                                         ": No space left on device");
    // The user had already confirmed, so this shows that a failed save leaves no new points in
    // memory.
    EXPECT_EQ(b.curve.count(), 1);
    EXPECT_EQ(mvtest::readFile(b.file), b.before);
  }
}
