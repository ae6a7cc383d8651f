#include "gui/widgets/modal.h"

#include <QDialog>

namespace modal {

namespace {
Answerer& modalAnswerer() {
  static Answerer a;
  return a;
}
}  // namespace

int exec(QDialog& dialog) {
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
