// The captions of the tracking-analyzer panel and menus. The controls
// belong to that panel; they are found by name and left alone while absent.
#include <QAction>
#include <QLabel>

#include "app/mainwindow.h"
#include "engine/modecontrol.h"
#include "display/labelclick_ui.h"
#include "display/scopetitle.h"
#include "platform/widgets/wincolour.h"

namespace {
template <class T>
T* control(TfMIRAVOLT& w, const char* name) {
  return w.findChild<T*>(name);
}

void setCaption(TfMIRAVOLT& w, const char* name, const std::string& text) {
  if (auto* l = control<QLabel>(w, name)) l->setText(QString::fromStdString(text));
}

void setShown(TfMIRAVOLT& w, const char* name, bool shown) {
  if (auto* c = control<QWidget>(w, name)) c->setVisible(shown);
}
}  // namespace

void TfMIRAVOLT::updateHarmonicFactorLabel() {
  setCaption(*this, "LhFactor", scopetitle::harmonicFactorLabel(hFactor));
}

void TfMIRAVOLT::updateTSAModeTitles() {
  const scopetitle::TSAModeTitles t = scopetitle::tsaModeTitles(rmultiChMode, FTXRXOffset);
  setCaption(*this, "LTSATitle_P", t.LTSATitle_P);
  for (const char* name : {"TSA1", "TSA2"})
    if (auto* a = control<QAction>(*this, name)) a->setText(QString::fromStdString(t.TSA1));
  if (auto* l = control<QLabel>(*this, "LTSATitle")) {
    l->setText(QString::fromStdString(t.LTSATitle));
    // The harmonic title is a link back to the fundamental scan.
    if (!l->property("fundamentalClick").isValid())
      new LabelClick(l, [this, l] {
        if (l->property("fundamentalClick").toBool()) setScanMethodFundamental();
      });
    l->setProperty("fundamentalClick", t.harmonic);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, t.harmonic ? winColour(scopetitle::kHarmonicTitleColour)
                                            : palette().color(QPalette::Button));
    l->setAutoFillBackground(true);
    l->setPalette(p);
    l->setCursor(t.harmonic ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QFont f = l->font();
    f.setUnderline(t.harmonic);
    l->setFont(f);
    l->setToolTip(t.harmonic ? QString::fromStdString(t.hint) : QString());
  }
  const auto c = scopetitle::offsetControls(FTXRXOffset);
  if (!c) return;
  setCaption(*this, "LfOffset", c->LfOffsetCaption);
  setShown(*this, "CBMultOffset", c->CBMultOffsetVisible);
  setShown(*this, "NumEditOffset", c->offsetFieldVisible);
  setShown(*this, "mKnobOffset", c->offsetFieldVisible);
  setShown(*this, "LhFactor", c->LhFactorVisible);
  if (c->LhFactorVisible) updateHarmonicFactorLabel();
}

void TfMIRAVOLT::updateTSAModePanels() {
  const scopetitle::TSAModePanels p = scopetitle::tsaModePanels(rmultiChMode, modes->isTSACapable(), DFormatSelected_VNA);
  setCaption(*this, "LUnitTSA", p.LUnitTSA);
  setCaption(*this, "LTSAVNAFormat", p.LTSAVNAFormat);
  setShown(*this, "TabSheetVNACalibration", p.vnaCalibrationTab);
  setShown(*this, "TSDisplayFormat", p.customDisplayFormatTab);
  setShown(*this, "TabSheetVNAMeters", p.vnaMetersTab);
  setShown(*this, "TabSheetCh2nd", p.ch2ndTab);
  setShown(*this, "TabSheetCalibration", p.calibrationTab);
  if (p.calibControlsEnabled)
    for (const char* name :
         {"LCalibReq", "SBTSACalib", "LCalibM40", "SBTSACalibM40", "LCalibAvg", "SBTSACalibAvg", "SBTSAEF"})
      if (auto* c = control<QWidget>(*this, name)) c->setEnabled(*p.calibControlsEnabled);
  if (auto* a = control<QAction>(*this, "SmithChart1")) a->setEnabled(p.smithChartEnabled);
}
