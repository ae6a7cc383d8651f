#include "gui/widgets/modal.h"

#include <QDialog>

#include "platform/nestedwait.h"

namespace modal {

namespace {
Answerer& modalAnswerer() {
  static Answerer a;
  return a;
}
}  // namespace

int exec(QDialog& dialog) {
  // The program is closing: no dialog waits for a user who has left.
  if (promptsDismissed()) return QDialog::Rejected;
  const NestedWait waiting;
  if (modalAnswerer()) {
    const int r = modalAnswerer()(dialog);
    dialog.setResult(r);
    dialog.hide();
    return r;
  }
  return dialog.exec();
}

Answerer setAnswerer(Answerer a) {
  Answerer old = std::move(modalAnswerer());
  modalAnswerer() = std::move(a);
  return old;
}

}  // namespace modal
