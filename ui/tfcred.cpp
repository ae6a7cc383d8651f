/*
 * Fills a dialog with the credits text once, in the constructor; word wrap fits long lines to the
 * 420-pixel starting width.
 */
#include "ui/tfcred.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/producttexts.h"

TFCred* FCred = nullptr;

TFCred::TFCred(QWidget* parent) : QDialog(parent) {
  setObjectName("FCred");
  setWindowTitle("Credits");
  LabelText = new QLabel(QString::fromStdString(product::creditsText()), this);
  LabelText->setObjectName("LabelText");
  LabelText->setWordWrap(true);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LabelText);
  resize(420, 160);
}
