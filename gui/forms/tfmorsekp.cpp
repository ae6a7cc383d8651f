/*
 * Turns mouse presses and a typed message into CW keying, and shows the result with a lamp, a
 * status line and a side tone. The paddle and key handlers set held and pending flags; keyingTick
 * consumes them, steps the keyer and answers with what the output should do, so those flags have
 * no effect until it is called. The tone generator exists from construction, is started on show
 * and stopped on close; the keyer is made on the first show and then kept. Message and speed reach
 * the keyer by the buttons only after applyParameters has accepted them.
 */
#include "gui/forms/tfmorsekp.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "base/levellog.h"
#include "gen/morsek.h"
#include "platform/audio/audiogen.h"
#include "platform/prompt.h"
#include "gui/widgets/led.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/screenfit.h"

TFMorseKP* FMorseKP = nullptr;
bool TFMorseKP::keyIsDown = false;
bool TFMorseKP::lastWasDot = false;

namespace {

// The colour word holds blue, green and red from the high byte down, so 0x400080 gives red 0x80,
// green 0x00, blue 0x40.
const QColor kDarkPurple{0x80, 0x00, 0x40};  // colour word 0x400080
const QColor kSilver{0xC0, 0xC0, 0xC0};

QLabel* area(QWidget* parent, const char* name, const char* caption, const char* colour) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumSize(80, 50);
  l->setStyleSheet(QString("background: %1; color: white").arg(colour));
  return l;
}

}  // namespace

TFMorseKP::TFMorseKP(QWidget* parent) : QWidget(parent), audiogen(std::make_unique<TAudioGen>()) {
  setObjectName("FMorseKP");
  screenfit::openCentred(this);
  setWindowTitle("CW K Panel");
  setWindowFlag(Qt::Tool);
  auto* g = new QGridLayout(this);
  EMsg = new QLineEdit(this);
  EMsg->setObjectName("EMsg");
  VNEDSpeed = new NumEdit(this, "VNEDSpeed");
  VNEDSpeed->setDecimals(0);
  // Wider than what is accepted: 101 fits the field, but applyParameters refuses it, as it holds
  // the speed to 5-100.
  VNEDSpeed->setRange(0, 1000);
  CBLoop = new QCheckBox("Loop", this);
  CBLoop->setObjectName("CBLoop");
  CBMonitor = new QCheckBox("Monitor", this);
  CBMonitor->setObjectName("CBMonitor");
  // Stays disabled until FormShow has started the tone output; tone() takes a disabled box as no
  // side tone, even when it is ticked.
  CBMonitor->setEnabled(false);
  BSend = new QPushButton("Send", this);
  BSend->setObjectName("BSend");
  BStop = new QPushButton("Stop", this);
  BStop->setObjectName("BStop");
  Button1 = new QPushButton("Apply", this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  SKey = area(this, "SKey", "Key", "green");
  SPaddle = area(this, "SPaddle", "Paddle", "teal");
  LedCW = new Led(this, "LedCW");
  LedCW->offColor = kSilver;
  LCWK = new QLabel("CW", this);
  LCWK->setObjectName("LCWK");
  QFont bold = LCWK->font();
  bold.setBold(true);
  LCWK->setFont(bold);

  g->addWidget(new QLabel("Message", this), 0, 0);
  g->addWidget(EMsg, 0, 1, 1, 3);
  g->addWidget(new QLabel("Speed", this), 1, 0);
  g->addWidget(VNEDSpeed, 1, 1);
  g->addWidget(CBLoop, 1, 2);
  g->addWidget(CBMonitor, 1, 3);
  g->addWidget(SKey, 2, 0, 1, 2);
  g->addWidget(SPaddle, 2, 2, 1, 2);
  g->addWidget(LedCW, 3, 0);
  g->addWidget(LCWK, 3, 1);
  g->addWidget(BSend, 4, 0);
  g->addWidget(BStop, 4, 1);
  g->addWidget(Button1, 4, 2);
  g->addWidget(Button2, 4, 3);

  connect(BSend, &QPushButton::clicked, this, [this] { BSendClick(); });
  connect(BStop, &QPushButton::clicked, this, [this] { BStopClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // A QLabel has no press or release signals, so eventFilter picks up the mouse events of both
  // areas.
  SKey->installEventFilter(this);
  SPaddle->installEventFilter(this);
}

// Defined here because the unique_ptr members need morsek and TAudioGen as complete types to
// delete them.
TFMorseKP::~TFMorseKP() { FormDestroy(); }

// The event type is tested first, since the cast to QMouseEvent holds only for mouse events.
// Presses and releases on the two areas are consumed; the rest goes on to QWidget.
bool TFMorseKP::eventFilter(QObject* o, QEvent* e) {
  if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease)
    return QWidget::eventFilter(o, e);
  const Qt::MouseButton b = static_cast<QMouseEvent*>(e)->button();
  const bool down = e->type() == QEvent::MouseButtonPress;
  if (o == SKey) down ? SKeyMouseDown(b) : SKeyMouseUp(b);
  else if (o == SPaddle) down ? SPaddleMouseDown(b) : SPaddleMouseUp(b);
  else return QWidget::eventFilter(o, e);
  return true;
}

void TFMorseKP::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

void TFMorseKP::closeEvent(QCloseEvent* e) {
  FormClose();
  QWidget::closeEvent(e);
}

// Reloads the fields from the settings on each show, so edits that were not applied are dropped.
// Without settings the fields stay as they are and a new keyer starts at speed 15. When the tone
// output does not start, keying still works and just the monitor is disabled.
void TFMorseKP::FormShow() {
  if (settings) {
    EMsg->setText(QString::fromStdString(settings->gen().msgCWK));
    VNEDSpeed->setValue(settings->gen().speedCWK);
    CBLoop->setChecked(settings->gen().loopCWK);
  }
  // The speed of the settings is held to the keyer's range there.
  if (!keyer) keyer = std::make_unique<morsek>(settings ? settings->gen().speedCWK : 15, 1);
  audiogen->CreatePureSineTone(1000, 10000, 0.00001, 360);
  if (const int r = audiogen->ToneStart(); r != 0) {
    mainLevelLog().traceLog("audiogen->ToneStart return " + std::to_string(r), "", 0);
    CBMonitor->setEnabled(false);
  } else {
    CBMonitor->setEnabled(true);
  }
}

void TFMorseKP::FormClose() {
  if (audiogen && audiogen->ToneStop() != 0) CBMonitor->setEnabled(false);
}

void TFMorseKP::FormDestroy() {
  keyer.reset();
  audiogen.reset();
}

// The length is counted in UTF-16 units, while the stored text is UTF-8 and can take more than
// 1024 bytes. The speed is compared before it is rounded, so 4.6 would be refused although it
// rounds to 5.
bool TFMorseKP::applyParameters() {
  const QString msg = EMsg->text();
  if (msg.size() > 1024) {
    prompt(promptCaption::Error, "Message too long! (max 1024 chars)", PromptIcon::Warning);
    return false;
  }
  if (settings) settings->gen().msgCWK = msg.toStdString();
  const double speed = VNEDSpeed->value();
  if (speed < 5 || speed > 100) {
    prompt(promptCaption::Error, "Speed out of range (5-100)", PromptIcon::Warning);
    return false;
  }
  const int wpm = static_cast<int>(std::lround(speed));
  if (settings) {
    settings->gen().speedCWK = wpm;
    settings->gen().loopCWK = CBLoop->isChecked();
  }
  if (keyer) keyer->setSpeed(wpm);
  return true;
}

void TFMorseKP::BSendClick() {
  if (applyParameters() && keyer) keyer->setMessage(EMsg->text().toStdString());
}

void TFMorseKP::BStopClick() {
  if (keyer) keyer->stop();
}

void TFMorseKP::SPaddleMouseDown(Qt::MouseButton b) {
  // The first element goes out at once; holding repeats it.
  if (b == Qt::LeftButton) dotHeld = dotPending = 1;
  else if (b == Qt::RightButton) dashHeld = dashPending = 1;
}

// Clears the held flag but not the pending one, so a tap that begins and ends between two passes
// still sends its element.
void TFMorseKP::SPaddleMouseUp(Qt::MouseButton b) {
  if (!keyer) return;
  if (b == Qt::LeftButton) {
    keyer->dotRepeatDue(0);
    dotHeld = 0;
  } else if (b == Qt::RightButton) {
    keyer->dashRepeatDue(0);
    dashHeld = 0;
  }
}

// Press and release have flags of their own, so a click shorter than one pass still reaches the
// keyer as down, then up.
void TFMorseKP::SKeyMouseDown(Qt::MouseButton b) {
  if (b == Qt::LeftButton) keyPressPending = 1;
}

void TFMorseKP::SKeyMouseUp(Qt::MouseButton b) {
  if (b == Qt::LeftButton) keyReleasePending = 1;
}

// The LED is kept active and the states differ by onColor alone: a dark lamp is an active one
// painted black, not the silver off colour.
void TFMorseKP::lamp(const QColor& c) {
  LedCW->onColor = c;
  LedCW->setActive(true);
  LedCW->update();
}

// A failed call disables the box, which silences later calls until FormShow starts the output
// again.
void TFMorseKP::tone(bool on) {
  if (!CBMonitor->isEnabled() || !CBMonitor->isChecked()) return;
  if ((on ? audiogen->ToneOn() : audiogen->ToneOff()) != 0) CBMonitor->setEnabled(false);
}

void TFMorseKP::endStatus(bool live, const char* status) {
  lamp(live ? kDarkPurple : QColor(Qt::black));
  LCWK->setText(status);
}

// The order within a pass matters: due repeats set pending flags, the flags are handed to the
// keyer, and step() comes last, so a press is already queued when the keyer advances. Before the
// first show there is no keyer and the answer is -1.
int TFMorseKP::keyingTick(int txAvailable, int saRunning) {
  if (!keyer) return -1;
  if (!keyIsDown) {
    if (dotHeld && dashHeld) {
      // Iambic: the paddle not sent last runs its timer, so the two alternate.
      if (!lastWasDot) {
        // When both paddles are pressed within one pass, the dot and then the dash are queued
        // below and lastWasDot ends false; the dot timer is therefore polled next, then the dash
        // timer.
        if (keyer->dotRepeatDue(1)) dotPending = 1;
      } else if (keyer->dashRepeatDue(1)) {
        dashPending = 1;
      }
    } else {
      if (dotHeld && keyer->dotRepeatDue(1)) dotPending = 1;
      if (dashHeld && keyer->dashRepeatDue(1)) dashPending = 1;
    }
  }
  if (dotPending) {
    lastWasDot = true;
    dotPending = 0;
    keyer->addDot();
  }
  if (dashPending) {
    lastWasDot = false;
    dashPending = 0;
    keyer->addDash();
  }
  if (keyPressPending) {
    keyPressPending = 0;
    keyer->keyDown();
  }
  if (keyReleasePending) {
    keyReleasePending = 0;
    keyer->keyUp();
  }
  const int rc = keyer->step();
  // When this is false the keyer, lamp and side tone run on, but the answer is -1, so the output
  // is left alone.
  const bool live = txAvailable == 1 && saRunning == 0;
  auto notLiveStatus = [&] {
    if (txAvailable == 0) LCWK->setText("Running, but no TX available");
    // Tested second, so this text wins when both conditions hold.
    if (saRunning == 1) LCWK->setText("Running, but no TX");
  };
  switch (rc) {
    case 1:
      keyIsDown = true;
      tone(true);
      if (live) {
        lamp(Qt::red);
        LCWK->setText("Running...");
        return 1;
      }
      lamp(Qt::blue);
      notLiveStatus();
      return -1;
    case 0:
      keyIsDown = false;
      tone(false);
      if (live) {
        lamp(kDarkPurple);
        LCWK->setText("Running...");
        return 0;
      }
      lamp(Qt::black);
      notLiveStatus();
      return -1;
    case -2:
      lamp(live ? kDarkPurple : QColor(Qt::black));
      // A looping message starts again without touching the output or the status text.
      if (CBLoop->isChecked()) {
        keyer->restart();
        return -1;
      }
      endStatus(live, "Stopped, end message.");
      return live ? 1 : -1;
    case -3:
      endStatus(live, "Stopped");
      return live ? 1 : -1;
    default:
      return -1;
  }
}
