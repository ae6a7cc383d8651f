/*
 * Shows the latest GPS reading as a lamp, a caption and a block of text lines. showReading is the
 * entry for each reading: a valid one is formatted into lines for showData, an invalid one goes to
 * showNoData. The lamp is silver before the first reading, green with a fix, and red without one
 * or after closing.
 */
#include "gui/forms/tfgpspanel.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include "devices/gpsport.h"
#include "gui/widgets/led.h"
#include "gui/widgets/screenfit.h"

TFGPSpanel* FGPSpanel = nullptr;

TFGPSpanel::TFGPSpanel(QWidget* parent) : QWidget(parent) {
  setObjectName("FGPSpanel");
  screenfit::openCentred(this);
  setWindowTitle("GPS panel");
  setWindowFlag(Qt::Tool);
  resize(321, 161);
  auto* g = new QGridLayout(this);
  LedDataA = new Led(this, "LedDataA");
  // Silver until the first reading says more.
  LedDataA->offColor = QColor(0xC0, 0xC0, 0xC0);
  LGPSAvailable = new QLabel("Data available", this);
  LGPSAvailable->setObjectName("LGPSAvailable");
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  g->addWidget(LedDataA, 0, 0);
  g->addWidget(LGPSAvailable, 0, 1);
  g->addWidget(Memo1, 1, 0, 1, 3);
  // The empty third column takes the spare width, which keeps the lamp and its caption together at
  // the left.
  g->setColumnStretch(2, 1);
}

void TFGPSpanel::showData(const QStringList& lines) {
  LedDataA->onColor = QColor(0, 220, 0);
  LedDataA->setActive(true);
  LGPSAvailable->setText("Data available");
  // Replaces the whole text, so the memo holds one fix at a time and does not grow.
  Memo1->setPlainText(lines.join('\n'));
}

void TFGPSpanel::showNoData() {
  LedDataA->offColor = QColor(0xFF, 0x00, 0x00);
  LedDataA->setActive(false);
  // The colour may change while the lamp is already off, as from silver to red, so a repaint is
  // asked for explicitly.
  LedDataA->update();
  LGPSAvailable->setText("Data not available");
}

void TFGPSpanel::showReading(const GpsReading& r) {
  if (!r.valid) {
    showNoData();
    return;
  }
  // Four fixed decimals turn 45.5 into "45.5000". The time is padded to two digits and the date is
  // not, as in "2024/3/7 07:05:09".
  showData({QString::asprintf("Latitude %.4f", r.data.latitude), QString::asprintf("Longitude %.4f", r.data.longitude),
            QString::asprintf("AMSL %.4f", r.data.amsl), QString::asprintf("N.Sat. %d", r.satellites),
            QString::asprintf("Clock Drift %dns", r.clockDrift), QString::asprintf("DOP %d", r.timeDop),
            QString::asprintf("DateTime %d/%d/%d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                              r.second)});
}

// Only the lamp changes; the caption and the last lines stay until the next reading.
void TFGPSpanel::FormClose() {
  LedDataA->offColor = QColor(0xFF, 0x00, 0x00);
  LedDataA->setActive(false);
  LedDataA->update();
}

void TFGPSpanel::closeEvent(QCloseEvent* e) {
  FormClose();
  QWidget::closeEvent(e);
}
