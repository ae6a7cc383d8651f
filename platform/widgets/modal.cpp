/*
 * Runs a dialog modally, or lets an installed answerer supply the result, which is also stored in
 * the dialog for later result() calls.
 */
#include "platform/widgets/modal.h"

#include <QDialog>

namespace modal {

namespace {
Answerer& answerer() {
  static Answerer a;
  return a;
}
}  // namespace

int exec(QDialog& dialog) {
  if (answerer()) {
    const int r = answerer()(dialog);
    dialog.setResult(r);
    dialog.hide();
    return r;
  }
  return dialog.exec();
}

Answerer setAnswerer(Answerer a) {
  Answerer old = std::move(answerer());
  answerer() = std::move(a);
  return old;
}

}  // namespace modal
