/*
 * Builds one dialog with a version label, a text label and a read-only link field, and swaps their
 * content by page. The constructor creates the widgets once and ends on the About page; later
 * showPage calls reuse them.
 */
#include "ui/tfabout.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/producttexts.h"

TFAbout* FAbout = nullptr;

TFAbout::TFAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("FAbout");
  setWindowTitle("About");
  LCredit = new QLabel(this);
  LCredit->setObjectName("LCredit");
  LCredit->setTextFormat(Qt::PlainText);
  LCredit->setWordWrap(true);
  VersionInfoFileVersionLabel1 = new QLabel(QString("Version %1").arg(MV_VERSION), this);
  VersionInfoFileVersionLabel1->setObjectName("VersionInfoFileVersionLabel1");
  ELink = new QLineEdit(this);
  ELink->setObjectName("ELink");
  ELink->setReadOnly(true);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(VersionInfoFileVersionLabel1);
  lay->addWidget(LCredit, 1);
  lay->addWidget(ELink);
  resize(460, 260);
  // Has to come after the three widgets exist, since showPage writes to each of them.
  showPage(Page::About);
}

void TFAbout::showPage(Page page) {
  switch (page) {
    case Page::About:
      setWindowTitle("About");
      LCredit->setText(QString::fromStdString(product::aboutText(MV_VERSION)));
      ELink->setText(QString::fromStdString(product::linkText()));
      break;
    case Page::Credits:
      setWindowTitle("Credits");
      LCredit->setText(QString::fromStdString(product::creditsText()));
      break;
    case Page::UsageAgreement:
      setWindowTitle("Usage Agreement");
      LCredit->setText(QString::fromStdString(product::usageAgreementText()));
      break;
  }
  // Set on each call, so nothing carries over from the previous page: Credits hides both, Usage
  // Agreement keeps the version but hides the link.
  VersionInfoFileVersionLabel1->setVisible(page != Page::Credits);
  ELink->setVisible(page == Page::About);
}
