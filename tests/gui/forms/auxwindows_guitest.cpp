// The auxiliary windows: the parameter panel's rows, heights and knob
// steps; the keying panel's answers to the housekeeping and its checks; the
// harmonic calculator's list and Apply; the external-modulation panel's
// offset limits, its live switch and its reload on show.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "settings/settingskeys.h"
#include "gen/morsek.h"
#include "platform/audio/audiogen.h"
#include "platform/prompt.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/led.h"
#include "gui/widgets/numedit.h"
#include "support/fakeclock.h"
#include "gui/forms/tfextmod.h"
#include "gui/forms/tfextpanel.h"
#include "gui/forms/tfharmoniccalc.h"
#include "gui/forms/tfmorsekp.h"

namespace {

// The settings fields at their defaults, as after a first start.
struct DefaultSettings : MainSettings {
  DefaultSettings() {
    // Defaults are computed against the object being filled, so a default that reads another field
    // sees what the loop has stored there up to that point.
    for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, *this, k.defaultValue(*this, {}));
  }
};

// ---- Parameter panel

TEST(ParameterPanel, RowsShowInPairsAndTheHeightFollowsWhatShows) {
  // A non-empty string in values asks for the value row of that number, and one in toggles for a
  // toggle. The height follows the lowest thing showing: rows 1 and 2 share one line at 160, row 3
  // raises it to 206, and a toggle in the third place gives 245 even though value row 3 is hidden.
  struct Case {
    std::array<QString, 4> values;
    std::array<QString, 4> toggles;
    std::array<bool, 4> rows;
    int height;
  } cases[] = {
      {{"", "B", "", ""}, {}, {false, false, false, false}, 160},  // row 2 never without row 1
      {{"A", "", "C", ""}, {}, {true, false, true, false}, 206},
      {{"A", "", "", "D"}, {}, {true, false, false, false}, 160},  // nor row 4 without row 3
      {{"A", "B", "", ""}, {}, {true, true, false, false}, 160},
      {{"A", "", "", ""}, {"", "", "T", ""}, {true, false, false, false}, 245},
  };
  for (const Case& c : cases) {
    TFExtPanel p(nullptr, "Title", c.values, c.toggles);
    EXPECT_EQ(p.LTitle->text(), "Title");
    for (int i = 1; i <= 4; ++i) {
      const QLabel* row = p.findChild<QLabel*>(QString("LVrNum%1").arg(i));
      ASSERT_NE(row, nullptr);
      // The check runs before show(), when isVisible() would be false for every row. isHidden()
      // tells only whether the row itself was hidden. Labels count from 1 and the expected array
      // from 0, hence i - 1.
      EXPECT_EQ(!row->isHidden(), c.rows[i - 1]) << i;
    }
    p.show();
    EXPECT_EQ(p.height(), c.height);
    EXPECT_EQ(p.formHeight(), c.height);
    p.close();
  }
}

TEST(ParameterPanel, AKnobStepsOneUnitOfTheLastDecimalAndIgnoresJumps) {
  TFExtPanel p(nullptr, "RX Device Balance", {"I Offset", "Q Offset", "", ""}, {});
  // The last argument is the number of decimals: with one decimal a knob step is worth 0.1.
  p.setRange(1, -10, 10, 1);
  p.setV1(2.0);
  int changes = 0;
  // The callbacks are indexed from 0 while setRange, getV and knob count rows from 1, so
  // onChanged[0] belongs to row 1.
  p.onChanged[0] = [&] { ++changes; };
  Knob* k = p.knob(1);
  k->setPosition(90);
  // The value is read back instead of assumed, so the checks below hold whether the move to 90
  // counted as a step or as a jump.
  const double afterFirst = p.getV(1);
  k->setPosition(10);  // a jump of 80: the wrap of the endless knob
  EXPECT_DOUBLE_EQ(p.getV(1), afterFirst);
  // The ignored jump must still have moved the reference position to 10. Measured from 90,
  // position 11 would be a jump of 79 and be ignored as well.
  k->setPosition(11);
  EXPECT_DOUBLE_EQ(p.getV(1), afterFirst + 0.1);
  k->setPosition(10);
  EXPECT_DOUBLE_EQ(p.getV(1), afterFirst);
  // At the maximum a step up stays there, and the change still reports.
  p.setV1(10);
  // The steps above have already been counted, so the counter starts again to isolate the one step
  // at the limit.
  changes = 0;
  k->setPosition(11);
  EXPECT_DOUBLE_EQ(p.getV(1), 10);
  EXPECT_EQ(changes, 1);
}

// ---- Keying panel

struct Keying {
  Keying() {
    // The null output is installed before the panel is shown, so that a tone started from then on
    // needs no sound device. The factory it replaces is kept for the destructor.
    previous = setAudioOutputFactory([] { return std::make_unique<NullAudioOutput>(); });
    // E is a single dot in Morse, so a whole message is one key-down and one key-up. At 20 words
    // per minute a dot lasts 1200 / 20 = 60 ms, which is four ticks of 15 ms.
    s.gen().msgCWK = "E";
    s.gen().speedCWK = 20;
    kp.settings = &s;
    kp.show();
    // The flag is static and outlives a panel. A test that ends with the key down would otherwise
    // hand that state to the next one.
    TFMorseKP::keyIsDown = false;
  }
  ~Keying() { setAudioOutputFactory(previous); }
  // Ticks until the keying answers something other than -1 (or gives up).
  int next(int tx, int sa) {
    // The limit is 1000 ticks of 15 ms, or 15 seconds of fake time, so a keyer that stays silent
    // cannot hang the test.
    for (int i = 0; i < 1000; ++i) {
      clock.advanceMs(15);
      // An answer of 1 asks for the output on, 0 for off, and -1 for no change. It is examined
      // before the status text because the tick that ends a message can both answer 1 and set
      // "Stopped".
      if (const int rc = kp.keyingTick(tx, sa); rc != -1) return rc;
      if (kp.LCWK->text().startsWith("Stopped")) return -1;
    }
    // A separate value keeps "still silent after all ticks" apart from -1, which here means that
    // the panel stopped.
    return -99;
  }
  // Members are built in this order and destroyed in reverse: the fake clock exists before the
  // panel does, and the settings the panel points to outlive it.
  mvtest::FakeClock clock;
  AudioOutputFactory previous;
  DefaultSettings s;
  TFMorseKP kp;
};

TEST(KeyingPanel, LiveKeyingSwitchesTheOutputAndGivesItBackAtTheEnd) {
  Keying k;
  ASSERT_TRUE(k.kp.CBMonitor->isEnabled()) << "the tone started";
  k.kp.BSendClick();
  EXPECT_EQ(k.next(1, 0), 1);
  EXPECT_EQ(k.kp.LCWK->text(), "Running...");
  EXPECT_TRUE(TFMorseKP::keyIsDown);
  EXPECT_EQ(k.next(1, 0), 0);
  EXPECT_FALSE(TFMorseKP::keyIsDown);
  // The end of the message: the output goes back on.
  EXPECT_EQ(k.next(1, 0), 1);
  EXPECT_EQ(k.kp.LCWK->text(), "Stopped, end message.");
}

TEST(KeyingPanel, WithoutATransmitterOrWhileTheAnalyzerRunsTheOutputIsLeftAlone) {
  struct Case {
    int tx, sa;
    const char* status;
  } cases[] = {{0, 0, "Running, but no TX available"}, {1, 1, "Running, but no TX"}, {0, 1, "Running, but no TX"}};
  for (const Case& c : cases) {
    Keying k;
    k.kp.BSendClick();
    // The -1 means that the message ran to its end without a single request to switch the output;
    // a run that never ended would give -99.
    EXPECT_EQ(k.next(c.tx, c.sa), -1);
    EXPECT_EQ(k.kp.LCWK->text(), "Stopped, end message.");
    // Key-down was reported on the way: the status of the not-live keying.
    k.kp.BSendClick();
    // The first run finished with "Stopped", so the running status has to be caught in a second
    // one. The loop leaves on the tick that puts the key down, while the dot is still sounding.
    for (int i = 0; i < 10 && !TFMorseKP::keyIsDown; ++i) {
      k.clock.advanceMs(15);
      EXPECT_EQ(k.kp.keyingTick(c.tx, c.sa), -1);
    }
    EXPECT_TRUE(TFMorseKP::keyIsDown);
    EXPECT_EQ(k.kp.LCWK->text(), c.status);
  }
}

TEST(KeyingPanel, StopWhileTheKeyIsDownGivesTheOutputBackAndKeepsTheKeyDown) {
  Keying k;
  k.kp.BSendClick();
  ASSERT_EQ(k.next(1, 0), 1);
  k.kp.BStopClick();
  // The request to restore the output is collected by the next tick, since the Stop click itself
  // returns no answer.
  k.clock.advanceMs(15);
  EXPECT_EQ(k.kp.keyingTick(1, 0), 1);
  EXPECT_EQ(k.kp.LCWK->text(), "Stopped");
  EXPECT_TRUE(TFMorseKP::keyIsDown);
}

TEST(KeyingPanel, TheMonitorSwitchKeysTheSideTone) {
  Keying k;
  k.kp.CBMonitor->setChecked(true);
  k.kp.BSendClick();
  ASSERT_EQ(k.next(1, 0), 1);
  // The side tone follows the key by pausing: it runs during the dot and is paused again at
  // key-up, while its output stays open until the panel closes.
  EXPECT_FALSE(k.kp.audiogen->isPaused());
  ASSERT_EQ(k.next(1, 0), 0);
  EXPECT_TRUE(k.kp.audiogen->isPaused());
  k.kp.close();
  EXPECT_EQ(k.kp.audiogen->output(), nullptr) << "closing stops the tone";
}

TEST(KeyingPanel, TheStraightKeyAndThePaddleKey) {
  Keying k;
  k.kp.SKeyMouseDown(Qt::LeftButton);
  EXPECT_EQ(k.next(1, 0), 1);
  k.kp.SKeyMouseUp(Qt::LeftButton);
  EXPECT_EQ(k.next(1, 0), 0);
  // A held dash paddle: the first dash at once, then again while held.
  k.kp.SPaddleMouseDown(Qt::RightButton);
  EXPECT_EQ(k.next(1, 0), 1);
  EXPECT_EQ(k.next(1, 0), 0);
  EXPECT_EQ(k.next(1, 0), 1);
  // The paddle is let go during the second dash. That dash is still completed, which gives the 0
  // below, and no third one follows.
  k.kp.SPaddleMouseUp(Qt::RightButton);
  EXPECT_EQ(k.next(1, 0), 0);
  EXPECT_EQ(k.next(1, 0), -99) << "released: nothing more";
}

TEST(KeyingPanel, ApplyRefusesALongMessageOrASpeedOutOfRange) {
  Keying k;
  ScriptedPrompt answers;
  k.kp.EMsg->setText(QString(1025, 'A'));
  EXPECT_FALSE(k.kp.applyParameters());
  EXPECT_EQ(k.s.gen().msgCWK, "E") << "the message before stays";
  // These are the nearest values outside the accepted range of 5 to 100, one on each side.
  for (int speed : {4, 101}) {
    k.kp.EMsg->setText("CQ");
    k.kp.VNEDSpeed->setValue(speed);
    EXPECT_FALSE(k.kp.applyParameters());
    EXPECT_EQ(k.s.gen().msgCWK, "CQ") << "stored before the speed is checked";
    EXPECT_EQ(k.s.gen().speedCWK, 20);
  }
  // One prompt comes from the long message and one from each of the two speeds.
  ASSERT_EQ(answers.asked().size(), 3u);
  EXPECT_EQ(answers.asked()[0].text, "Message too long! (max 1024 chars)");
  EXPECT_EQ(answers.asked()[1].text, "Speed out of range (5-100)");
  k.kp.VNEDSpeed->setValue(7);
  k.kp.CBLoop->setChecked(true);
  EXPECT_TRUE(k.kp.applyParameters());
  EXPECT_EQ(k.s.gen().speedCWK, 7);
  EXPECT_TRUE(k.s.gen().loopCWK);
  // The dot length is 1200 / 7 = 171.4 ms, cut to 171, so applying also retimes the keyer.
  EXPECT_EQ(k.kp.keyer->dot, 171);
}

// ---- Harmonic calculator

TEST(HarmonicCalculator, ListsTheWorksheetAndAppliesTheOffsets) {
  DefaultSettings s;  // HfCW 2000000, HfOffsetLO 7000000, fWindow 100000, HfSamplingTSA 32000000
  TFHarmonicCalc c;
  c.settings = &s;
  c.show();
  EXPECT_EQ(c.EfCW->text(), "2000000");
  c.Button1Click();
  c.Button1Click();
  const QStringList lines = c.Memo1->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 24) << "each calculation appends its twelve lines";
  // The difference agrees with the two printed frequencies: 3,335,666,666 - 3,333,999,999 =
  // 1,666,667.
  EXPECT_EQ(lines[2], "TX=3,333,999,999Hz RX=3,335,666,666Hz Diff=1,666,667Hz");
  // The figures fit the defaults above: 7,000,000 plus half the 100,000 window is 7,050,000, and
  // 32,000,000 / 4 is 8,000,000.
  EXPECT_EQ(lines[8], "7,050,000Hz of 8,000,000Hz");
  EXPECT_EQ(lines[11], "TX=9,999,999,998Hz RX=9,999,999,999Hz");

  // The two answers are used up in order by the two Apply clicks below.
  ScriptedPrompt answers({PromptAnswer::No, PromptAnswer::Yes});
  c.EfCW->setText("1500000");
  // Apply takes each field by itself: this text is rejected while the valid CW offset beside it is
  // stored.
  c.EfOffsetLO->setText("7e6x");
  c.Button2Click();
  EXPECT_EQ(s.tsa().HfCW, 2000000) << "answered No";
  c.Button2Click();
  EXPECT_EQ(s.tsa().HfCW, 1500000);
  EXPECT_EQ(s.tsa().HfOffsetLO, 7000000) << "not an integer: kept";
  // A field that is no number stops the calculation with nothing appended.
  c.Efreq->setText("ten");
  c.Button1Click();
  EXPECT_EQ(c.Memo1->toPlainText().split('\n').size(), 24);
  EXPECT_EQ(answers.asked().back().caption, "Error");
}

// ---- External modulation panel

TEST(ExtModPanel, TheOffsetIsHeldToItsRangeAndGoesLiveOnlyWhenTicked) {
  DefaultSettings s;
  s.gen().EXTFileMod_DCoffsetMain = 5;
  TFExtMod m;
  m.settings = &s;
  m.show();
  EXPECT_EQ(m.VrNum1->value(), 5);
  EXPECT_EQ(m.CBSampleRate->currentText(), "2400k");
  struct Case {
    const char* typed;
    double shown;
  } cases[] = {{"2500", 1000}, {"-1500", -1000}, {"-12", -12}};
  for (const Case& c : cases) {
    m.VrNum1->setText(c.typed);
    m.VrNum1->setFocus();
    // Return ends the edit, and the value is then held to -1000..1000: 2500 becomes 1000, -1500
    // becomes -1000, and -12 stays.
    QTest::keyClick(m.VrNum1, Qt::Key_Return);
    EXPECT_EQ(m.VrNum1->value(), c.shown) << c.typed;
  }
  EXPECT_EQ(s.gen().EXTFileMod_DCoffsetMain, 5) << "not ticked: only the field";
  // The last typed case left -12 in the field, so one step up gives -11 while the setting keeps
  // its 5.
  m.stepDCOffset(1);
  EXPECT_EQ(m.VrNum1->value(), -11);
  EXPECT_EQ(s.gen().EXTFileMod_DCoffsetMain, 5);
  m.CBApplyLive->setChecked(true);
  m.stepDCOffset(-1);
  EXPECT_EQ(s.gen().EXTFileMod_DCoffsetMain, -12) << "ticked: the setting follows";
  m.setDCOffset(1000);
  m.stepDCOffset(1);
  EXPECT_EQ(m.VrNum1->value(), 1000);

  // Apply stores every field; an unapplied edit is gone at the next show.
  m.CBApplyLive->setChecked(false);
  m.EPathFileName->setText("/tmp/tone.raw");
  m.CBFormat->setCurrentIndex(2);
  m.CBLoop->setChecked(true);
  m.Button2Click();
  EXPECT_EQ(s.gen().EXTFileMod_PathFileName, "/tmp/tone.raw");
  EXPECT_EQ(s.gen().EXTFileMod_format, 2);
  EXPECT_TRUE(s.gen().EXTFileMod_loop);
  EXPECT_EQ(s.gen().EXTFileMod_DCoffsetMain, 1000);
  m.EPathFileName->setText("/tmp/other.raw");
  // The field now differs from the stored 1000, and with the live switch off the setting does not
  // follow. Showing the panel again must therefore bring back both stored values.
  m.stepDCOffset(-1);
  m.close();
  m.show();
  EXPECT_EQ(m.EPathFileName->text(), "/tmp/tone.raw");
  EXPECT_EQ(m.VrNum1->value(), 1000);
}

}  // namespace
