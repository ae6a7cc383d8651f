#include "gui/forms/tfabout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "settings/producttexts.h"
#include "gui/widgets/screenfit.h"

TFAbout* FAbout = nullptr;

namespace {
// The program's picture: a spectrum trace with a peak on a dark screen.
QPixmap aboutPicture() {
  QPixmap pm(64, 64);
  pm.fill(QColor(16, 24, 40));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 80, 110), 1));
  for (int i = 8; i < 64; i += 12) {
    p.drawLine(i, 4, i, 60);
    p.drawLine(4, i, 60, i);
  }
  QPainterPath trace;
  trace.moveTo(4, 52);
  const int ys[] = {50, 53, 49, 51, 44, 12, 44, 50, 52, 48, 51, 53};
  for (int i = 0; i < 12; ++i) trace.lineTo(4 + (i + 1) * 56 / 12.0, ys[i]);
  p.setPen(QPen(QColor(255, 210, 60), 2));
  p.drawPath(trace);
  return pm;
}
}  // namespace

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
  ELink->setStyleSheet("QLineEdit { color: blue; background: transparent; }");
  ELink->installEventFilter(this);
  QFont bold = LCredit->font();
  bold.setBold(true);
  LCredit->setFont(bold);
  // Bold through the font, so that the width the link needs is measured in it.
  ELink->setFont(bold);
  auto* ok = new QPushButton("Ok", this);
  ok->setObjectName("Button1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(aboutPicture());
  Image1->setFixedSize(64, 64);
  // The picture with the version under it, the text beside them.
  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(Image1, 0, Qt::AlignHCenter);
  left->addWidget(VersionInfoFileVersionLabel1, 0, Qt::AlignHCenter);
  left->addStretch(1);
  top->addLayout(left);
  top->addWidget(LCredit, 1);
  lay->addLayout(top, 1);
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
      // The whole link from its start: wide enough, and not scrolled to its end.
      ELink->setMinimumWidth(ELink->fontMetrics().horizontalAdvance(ELink->text()) + 12);
      ELink->setCursorPosition(0);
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
