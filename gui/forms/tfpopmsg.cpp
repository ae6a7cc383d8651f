#include "gui/forms/tfpopmsg.h"

#include "platform/nestedwait.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QVBoxLayout>
#include <thread>

#include "gui/widgets/screenfit.h"

TFPopMsg* FPopMsg = nullptr;

TFPopMsg::TFPopMsg(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("FPopMsg");
  screenfit::openCentred(this);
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
  // Opens centred on the main window (a note already showing stays).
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

void runWithWaitNote(const QString& note, const std::function<void()>& work) {
  PopMsgScope shown(note);
  const NestedWait waiting;  // a close asked meanwhile waits for the work
  QEventLoop loop;
  std::thread worker([&] {
    work();
    // Runs in the loop below, even when the work ends before it starts.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
}
