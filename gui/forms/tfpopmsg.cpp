#include "gui/forms/tfpopmsg.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

TFPopMsg* FPopMsg = nullptr;

TFPopMsg::TFPopMsg(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("FPopMsg");
  setWindowTitle("Message");
  LMsg = new QLabel(this);
  LMsg->setObjectName("LMsg");
  LMsg->setAlignment(Qt::AlignCenter);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(16, 12, 16, 12);
  l->addWidget(LMsg);
}

void TFPopMsg::showMessage(const QString& text) {
  LMsg->setText(text);
  adjustSize();
  if (QWidget* w = QApplication::activeWindow()) move(w->frameGeometry().center() - rect().center());
  show();
  raise();
  // The step that follows keeps the loop busy: paint the message now, with
  // this window's own pending events only, so that no timer or other
  // window's work runs in the middle of the caller's step.
  QCoreApplication::sendPostedEvents(this);
  QCoreApplication::sendPostedEvents(LMsg);
  repaint();
}

PopMsgScope::PopMsgScope(const QString& text) {
  if (FPopMsg) FPopMsg->showMessage(text);
}

PopMsgScope::~PopMsgScope() {
  if (FPopMsg) FPopMsg->hide();
}
