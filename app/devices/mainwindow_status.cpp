/*
 * Builds the status label at the bottom of the window and keeps its text, colour and visibility.
 * An update asks the window's statusStrip for the text, tooltip and colour and copies them to the
 * label, while the hint evaluation hands the same strip a callback that tests one hint number
 * against the running modes, buttons and settings. Notes bypass the strip and write the label
 * directly, then move the housekeeping's refresh deadline so that they stay readable.
 */
#include "app/devices/mainwindow_status.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "devices/deviceadapt.h"
#include "app/display/mainwindow_panel.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/netan/mainwindow_netan.h"
#include "engine/housekeeping.h"
#include "gui/devices/movewatch_ui.h"
#include "gui/display/sapanel_ui.h"
#include "dsp/saproc.h"
#include "dsp/videofilter.h"
#include "engine/modecontrol.h"
#include "netan/vnaelab.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

StatusLine::StatusLine(TfMIRAVOLT& w) : QObject(&w), w_(w) {
  StatusDisplay = new QLabel(w.centralWidget());
  StatusDisplay->setObjectName("StatusDisplay");
  // Without tracking, Qt reports moves only while a mouse button is held, and hovering would not
  // hold the text.
  StatusDisplay->setMouseTracking(true);
  StatusDisplay->installEventFilter(new MoveWatch(StatusDisplay, [this] { StatusDisplayMouseMove(); }));
  if (auto* outer = qobject_cast<QVBoxLayout*>(w.centralWidget()->layout())) outer->addWidget(StatusDisplay);
  StatusDisplay->setVisible(w.settings.sa().SDON);
  StatusDisplay1 = namedAction(w.View1, "StatusDisplay1", "Status Display", true);
  StatusDisplay1->setChecked(w.settings.sa().SDON);
  connect(StatusDisplay1, &QAction::triggered, this, [this] { StatusDisplay1Click(); });
  // The subscription is made only here, so the SA panel has to exist before this object is built
  // for its notes to arrive.
  if (w.panelParts->saPanel) spanLimited_ = w.panelParts->saPanel->spanLimited.subscribe([this](const std::string& why) { showNote(why); });
}

void StatusLine::showNote(const std::string& text) {
  QPalette p = StatusDisplay->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  StatusDisplay->setPalette(p);
  StatusDisplay->setText(QString::fromStdString(text));
  StatusDisplay->setToolTip(QString::fromStdString(text));
  StatusDisplayMouseMove();
}

void StatusLine::updateStatusDisplay(bool force) {
  const bool mixer = (w_.rxDevice && w_.rxDevice->hasEXTRXMixer()) || (w_.txDevice && w_.txDevice->hasEXTTXMixer());
  const StatusStrip::Shown s = w_.adaptParts->statusStrip.updateStatusDisplay(
      force, mixer, [this] { return deviceStatusText(w_.rxDevice, w_.txDevice, w_.devices.sdrDevice3.get(), w_.settings); });
  QPalette p = StatusDisplay->palette();
  // The colour is set on both branches, so red left by showNote returns to the window's own text
  // colour at the first update that does not warn.
  p.setColor(QPalette::WindowText, s.red ? QColor(Qt::red) : w_.palette().color(QPalette::WindowText));
  StatusDisplay->setPalette(p);
  StatusDisplay->setText(QString::fromStdString(s.text));
  StatusDisplay->setToolTip(QString::fromStdString(s.hint));
}

void StatusLine::evalStatusHint() {
  w_.adaptParts->statusStrip.evalStatusHint([this](int n) { return statusHintHolds(n); });
}

bool StatusLine::statusHintHolds(int n) {
  auto down = [this](const char* name) {
    // A button that is not found counts as not down, which keeps its hints off.
    auto* b = w_.findChild<SpeedButton*>(name);
    return b != nullptr && b->down();
  };
  const bool sa = w_.modes->isSARunning();
  // True also while there is no processor object, so hint 6 then depends on radio alone.
  const bool procIdle = !w_.saProc || !w_.saProc->isRunning();
  // The radio's hints: the SA runs outside the time-domain view with a
  // demodulation type on an SDR.
  const bool radio = sa && w_.modes->zeroSpanActive == 0 && w_.instrument->receiver.isDemodActive();
  switch (n) {
    case 0: {
      auto* folding = w_.findChild<QAction*>("SAcumulativefolding");
      return folding && folding->isChecked() && sa;
    }
    case 1:
      return (down("SBTriggerVideoSA") || down("SBTriggerLineSA") || down("SBTriggerEXTSA")) &&
             w_.settings.sa().rnVF >= 2;
    case 2:
      return sa && w_.settings.sa().VFType == kVFFolding && procIdle;
    case 3:
      return radio && w_.settings.sa().FFTSizeSA < w_.settings.gen().DMDFFTSizeMinPref;
    // Does not need the SA to run. Without a vnaElab object the second part is true and the switch
    // mode alone raises the hint.
    case 4: return ::isVNARFSwitchMode(w_.settings) && !(w_.netanParts->vnaElab && w_.netanParts->vnaElab->isVNASWByVELTA());
    case 5:
      return radio && !w_.settings.frame().realTimeDev1 && ::isPlutoRXDevice(w_.rxDevice);
    case 6: return radio && procIdle;
    case 7: return down("SBNFStart") && sa && procIdle;
    case 8:
      return down("SBNFStart") && sa && !w_.settings.sa().fupdateMarkerSASync;
    default: return false;
  }
}

void StatusLine::StatusDisplay1Click() {
  w_.settings.sa().SDON = !w_.settings.sa().SDON;
  // Item and label both follow the stored flag, so they cannot drift apart. setChecked does not
  // emit triggered, so this handler is not entered again.
  StatusDisplay1->setChecked(w_.settings.sa().SDON);
  StatusDisplay->setVisible(w_.settings.sa().SDON);
}

void StatusLine::StatusDisplayMouseMove() {
  // Each move sets the deadline anew, so a move 3 seconds after the last one holds the text for 8
  // seconds in all.
  if (w_.adaptParts->housekeeping) w_.adaptParts->housekeeping->statusRefreshDeadline = w_.adaptParts->housekeeping->mainTempo.deadlineSeconds(5);
}
