/*
 * Checks the power meter panel against a simulated detector: when it shows, how its buttons lay it
 * out, and how readings, knobs and typed values pass between the widgets and the core. PanelRig
 * adds a window and the panel to the shared rig, whose device, settings and core the tests set
 * directly. Nothing runs on a timer here: a test sets dev.level and calls readPowerMeter() itself,
 * and the needle moves in a separate call.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "settings/mainsettings_io.h"
#include "engine/powermeter.h"
#include "gui/engine/powermeter_ui.h"
#include "platform/prompt.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"
#include "engine/powermeterrig.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"

namespace {

// The order of the members matters: the panel is built on the window and on the base's core, so
// both must exist before it and outlast it.
struct PanelRig : mvtest::PowerMeterRig {
  QWidget window;
  PowerMeterUi ui{&window, core};
  PanelRig() { window.show(); }
  template <class T>
  T* find(const char* name) {
    // Searches by object name at any depth, so widgets nested inside the panel are found too.
    return window.findChild<T*>(name);
  }
};

}  // namespace

TEST(PowerMeterPanel, ShownFromTheMenuForALogDetectorOnlyAndClosedByX) {
  PanelRig r;
  for (const char* name : {"PanelTop", "Panel5", "VrPowermeter", "VrNumLogDetector", "VrNumWPwr", "VrNumWPwrUnit",
                           "LLDTCalFrequency", "mKnobLDTCal", "SBMeter", "SBM10", "SBMAuto", "LSBMAuto",
                           "LMeterRange", "LMeterRangeFrom", "mKnobMeterRange", "Label54", "LdBmLDT"})
    EXPECT_NE(r.find<QWidget>(name), nullptr) << name;
  // isHidden() reads the widget's own state, whatever its parents show, so it suits a check of the
  // panel alone.
  EXPECT_TRUE(r.ui.PanelTop->isHidden());
  r.dev.category = 0;
  r.ui.PowerMeterPanel1Click();
  EXPECT_TRUE(r.ui.PanelTop->isHidden());
  r.dev.category = kCategoryLogDetector;
  r.ui.PowerMeterPanel1Click();
  EXPECT_FALSE(r.ui.PanelTop->isHidden());
  r.ui.Label54Click();
  EXPECT_TRUE(r.ui.PanelTop->isHidden());
}

TEST(PowerMeterPanel, MeterButtonsLayOutThePanel) {
  PanelRig r;
  r.ui.PowerMeterPanel1Click();
  r.ui.updatePowerMeterPanel();
  EXPECT_EQ(r.ui.PanelTop->height(), 303);
  EXPECT_FALSE(r.ui.VrPowermeter->isHidden());
  EXPECT_FALSE(r.ui.mKnobMeterRange->isEnabled());  // auto range is on
  EXPECT_EQ(r.ui.LMeterRange->text(), "0 dBm");
  EXPECT_EQ(r.ui.LMeterRangeFrom->text(), "-10 dBm");
  EXPECT_EQ(r.ui.VrPowermeter->minimum(), -10);
  r.ui.SBMAuto->click();
  EXPECT_TRUE(r.ui.mKnobMeterRange->isEnabled());
  // Until this click the scale covered the 10 dB below the range value, 0 down to -10.
  r.ui.SBM10->click();  // the scale runs from the detector's bottom
  EXPECT_EQ(r.ui.VrPowermeter->minimum(), -70);
  // With the meter off the panel shrinks to its readout. Auto range was switched off above, so the
  // knob is disabled at the end because of the meter alone.
  r.ui.SBMeter->click();
  EXPECT_EQ(r.ui.PanelTop->height(), 60);
  for (QWidget* w : {static_cast<QWidget*>(r.ui.VrPowermeter), static_cast<QWidget*>(r.ui.SBM10),
                     static_cast<QWidget*>(r.ui.VrNumWPwr), static_cast<QWidget*>(r.ui.mKnobMeterRange)})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_FALSE(r.ui.mKnobMeterRange->isEnabled());
}

TEST(PowerMeterPanel, ReadingNeedleAndWatts) {
  PanelRig r;
  r.ui.PowerMeterPanel1Click();
  r.ui.updatePowerMeterPanel();
  // -3 dBm is 10^(-0.3) mW, or 0.5012 mW, which the panel shows as 501.2 uW.
  r.dev.level = -3;
  r.core.readPowerMeter();
  EXPECT_EQ(r.ui.VrNumLogDetector->text(), "-3.0");
  EXPECT_EQ(r.ui.VrNumWPwr->text(), "501.2");
  EXPECT_EQ(r.ui.VrNumWPwrUnit->text(), "uW");
  // Taken after the reading, so the rise below comes from the animation step and not from
  // readPowerMeter().
  const double before = r.ui.VrPowermeter->position();
  r.core.animatePowerMeterNeedle();
  EXPECT_GT(r.ui.VrPowermeter->position(), before);
  EXPECT_EQ(r.ui.VrPowermeter->needleLength(), -1);
  EXPECT_EQ(r.ui.VrPowermeter->needleColour(), QColor(Qt::red));
}

TEST(PowerMeterPanel, KnobsStepRangeAndCalibrationFrequency) {
  PanelRig r;
  r.ui.PowerMeterPanel1Click();
  // Starts at the lower end of the range, where one knob step up gives -15 and a further turn down
  // has nowhere to go.
  r.s.io().PowerMeterRange = -20;
  r.ui.updatePowerMeterPanel();
  r.ui.mKnobMeterRange->setPosition(1);
  EXPECT_EQ(r.s.io().PowerMeterRange, -15);
  r.ui.mKnobMeterRange->setPosition(0);
  EXPECT_EQ(r.s.io().PowerMeterRange, -20);
  r.ui.mKnobMeterRange->setPosition(99);  // past the end: no step
  EXPECT_EQ(r.s.io().PowerMeterRange, -20);

  EXPECT_EQ(r.ui.LLDTCalFrequency->text(), "");
  r.ui.mKnobLDTCal->setPosition(1);
  EXPECT_EQ(r.ui.LLDTCalFrequency->text(), "1 MHz");
  r.ui.mKnobLDTCal->setPosition(99);  // a wrap from 1 to 99 turned down
  EXPECT_EQ(r.ui.LLDTCalFrequency->text(), "OFF");
}

TEST(PowerMeterPanel, TypedValueAsksForTheOffsetAndTheReadoutResumes) {
  // Here asked counts the questions put to the user and offsets the corrections handed to the
  // device. A typed -20.0 is 2.3 dB from the reading and is offered as an offset; -40.0 is 17.7 dB
  // away and is dropped without a question.
  struct Case {
    const char* typed;
    PromptAnswer answer;
    size_t asked;
    size_t offsets;
    const char* shownAfter;
  } cases[] = {
      {"-20.0", PromptAnswer::Yes, 1, 1, "-20.0"},
      {"-20.0", PromptAnswer::No, 1, 0, "-22.3"},
      {"-40.0", PromptAnswer::Yes, 0, 0, "-22.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PanelRig r;
    ScriptedPrompt answers({c.answer});
    r.ui.PowerMeterPanel1Click();
    r.dev.level = -22.3;
    r.core.readPowerMeter();
    r.ui.VrNumLogDetectorEnter();
    // The level moves during the edit so that a refused value can be seen to bring back -22.3, the
    // reading from before the edit, and not -30.
    r.dev.level = -30;
    r.core.readPowerMeter();  // frozen while edited
    EXPECT_EQ(r.ui.VrNumLogDetector->text(), "-22.3");
    r.ui.VrNumLogDetector->setText(c.typed);
    r.ui.VrNumLogDetectorKeyDown(13);
    EXPECT_EQ(answers.asked().size(), c.asked);
    EXPECT_EQ(r.dev.offsets.size(), c.offsets);
    EXPECT_EQ(r.ui.VrNumLogDetector->text(), c.shownAfter);
    EXPECT_FALSE(r.core.editing);
    // The fake device notes the offset without applying it to its level, so -30.0 is expected in
    // all three cases.
    r.core.readPowerMeter();  // running again
    EXPECT_EQ(r.ui.VrNumLogDetector->text(), "-30.0");
  }
}
