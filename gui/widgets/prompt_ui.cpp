/*
 * Answers prompt requests with a modal Qt message box. The request's icon and buttons are mapped
 * to Qt's values, exec() blocks until the user responds, and the pressed button is mapped back to
 * a PromptAnswer. installQtPrompt() registers this path as the answerer.
 */
#include "gui/widgets/prompt_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "platform/prompt.h"

namespace {
QMessageBox::Icon toIcon(PromptIcon i) {
  switch (i) {
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Question: return QMessageBox::Question;
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toButtons(PromptButtons b) {
  switch (b) {
    case PromptButtons::Ok: return QMessageBox::Ok;
    case PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

PromptAnswer fromButton(int b, PromptButtons offeredButtons) {
  switch (b) {
    case QMessageBox::Ok: return PromptAnswer::Ok;
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    // A result other than the four known buttons is settled by defaultAnswer() from the set that
    // was offered.
    default: return defaultAnswer(offeredButtons);
  }
}

PromptAnswer showBox(const PromptRequest& r) {
  // On stderr too: whoever started the program from a terminal (or a test
  // that drives it) sees what it waits for.
  std::fprintf(stderr, "[%s] %s\n", r.caption.c_str(), r.text.c_str());
  std::fflush(stderr);
  // activeWindow() is null when no window of the program is active; the box then opens without a
  // parent.
  QMessageBox box(toIcon(r.icon), QString::fromStdString(r.caption), QString::fromStdString(r.text),
                  toButtons(r.buttons), QApplication::activeWindow());
  // The flag has to be set before exec() shows the box.
  if (r.onTop) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  return fromButton(box.exec(), r.buttons);
}
}  // namespace

void installQtPrompt() { setPromptAnswerer(showBox); }
