#include "gui/forms/tfabout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "settings/producttexts.h"
#include "gui/widgets/screenfit.h"

TFAbout* FAbout = nullptr;

TFAbout::TFAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("FAbout");
  screenfit::openCentred(this);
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
  ELink->setFrame(false);
  ELink->setCursor(Qt::PointingHandCursor);
  ELink->setStyleSheet("QLineEdit { color: blue; font-weight: bold; background: transparent; }");
  ELink->installEventFilter(this);
  QFont bold = LCredit->font();
  bold.setBold(true);
  LCredit->setFont(bold);
  auto* ok = new QPushButton("Ok", this);
  ok->setObjectName("Button1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(VersionInfoFileVersionLabel1);
  lay->addWidget(LCredit, 1);
  lay->addWidget(ELink);
  lay->addWidget(ok, 0, Qt::AlignHCenter);
  resize(460, 260);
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
  VersionInfoFileVersionLabel1->setVisible(page != Page::Credits);
  ELink->setVisible(page == Page::About);
}

bool TFAbout::ELinkClick() {
  // The text comes from the program, but whatever it holds must not start
  // a program or open a local file through the desktop: web addresses only.
  const QString text = ELink->text().trimmed();
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) return false;
  return openUrl && openUrl(url.toString());
}

bool TFAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ELink && event->type() == QEvent::MouseButtonRelease) ELinkClick();
  return QDialog::eventFilter(watched, event);
}
