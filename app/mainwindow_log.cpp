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

bool TfMIRAVOLT::mainWindowShowing() { return isVisible(); }

bool TfMIRAVOLT::traceWindowExists() { return FTrace != nullptr; }

bool TfMIRAVOLT::traceWindowShowing() { return FTrace && FTrace->isVisible(); }

void TfMIRAVOLT::showLogOnError() {
  if (traceWindowShowing()) return;
  scopeArea->setCurrentWidget(Log1);
  scopeHiddenForLog = true;
}

void TfMIRAVOLT::traceMemoAppended(const std::string& line, bool dropFirst) {
  if (!FTrace) return;
  FTrace->Memo1->appendPlainText(QString::fromStdString(line));
  if (dropFirst) dropFirstLine(FTrace->Memo1);
}

void TfMIRAVOLT::mainLogAppended(const std::vector<std::string>& lines, bool dropFirst) {
  for (const auto& l : lines) Log1->appendPlainText(QString::fromStdString(l));
  if (dropFirst) dropFirstLine(Log1);
}

void TfMIRAVOLT::consoleEcho(const std::string& text) {
  // The log hands the line over on the window thread; the console decides.
  if (instrument) instrument->console.echoLogToConsole(text);
}
