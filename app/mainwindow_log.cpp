// The window side of the levelled log: the trace window's memo and the main
// log behind the scope.
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "app/tftrace.h"

namespace {
void dropFirstLine(QPlainTextEdit* memo) {
  QTextCursor c(memo->document()->firstBlock());
  if (!c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  c.removeSelectedText();
}
}  // namespace

LogScreen TfMIRAVOLT::logScreen() { return {isVisible(), FTrace != nullptr, FTrace && FTrace->isVisible()}; }

void TfMIRAVOLT::showLogOnError() {
  if (FTrace && FTrace->isVisible()) return;
  scopeArea->setCurrentWidget(Log1);
  scopeHiddenForLog = true;
}

void TfMIRAVOLT::followLog() {
  LevelLog& log = mainLevelLog();
  log.setView(this);
  logSubs += log.lineShown.subscribe([this](const LogLineShown& l) {
    // The log hands the line over on the window thread; the console decides.
    if (instrument) instrument->console.echoLogToConsole(l.text);
    if (l.showLog) showLogOnError();
    if (l.showTrace) showTraceWindow();
  });
  logSubs += log.memoAppended.subscribe([this](const LogMemoAppended& m) {
    QPlainTextEdit* memo = m.memo == LogMemoAppended::Trace ? (FTrace ? FTrace->Memo1 : nullptr) : Log1;
    if (!memo) return;
    for (const auto& l : m.lines) memo->appendPlainText(QString::fromStdString(l));
    if (m.dropFirst) dropFirstLine(memo);
  });
}
