#include "ui/tfabout.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/producttexts.h"

TFAbout* FAbout = nullptr;

TFAbout::TFAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("FAbout");
  setWindowTitle(QString("About %1").arg(product::name));
  LabelText = new QLabel(QString::fromStdString(product::aboutText(MV_VERSION)), this);
  LabelText->setObjectName("LabelText");
  LabelText->setWordWrap(true);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LabelText);
  resize(420, 200);
}
