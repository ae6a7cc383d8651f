/*
 * Shows a frameless message window for the length of a code block: a PopMsgScope shows the text
 * when created and hides the window when destroyed.
 */
#include "ui/tfpopmsg.h"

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
  // Centres on the active window using the size just adjusted to the text; without an active
  // window the position is unchanged.
  if (QWidget* w = QApplication::activeWindow()) move(w->frameGeometry().center() - rect().center());
  show();
  raise();
  // The step that follows keeps the loop busy: paint the message now.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

PopMsgScope::PopMsgScope(const QString& text) {
  if (FPopMsg) FPopMsg->showMessage(text);
}

PopMsgScope::~PopMsgScope() {
  if (FPopMsg) FPopMsg->hide();
}
