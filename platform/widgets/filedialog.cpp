/*
 * Asks the user for a file name through Qt's dialogs, or takes the reply from an installed
 * answerer so that no dialog opens. The answerer and its filter index are process-wide state
 * shared by the calls here.
 */
#include "platform/widgets/filedialog.h"

#include <QFileDialog>

namespace filedialog {

namespace {
Answerer& answerer() {
  static Answerer a;
  return a;
}

int& answeredFilter() {
  static int i = 1;
  return i;
}

// Qt returns an empty name when the user cancels; callers see that as nullopt.
std::optional<std::string> result(const QString& f) {
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}
}  // namespace

Answerer setAnswerer(Answerer a) {
  // The previous answerer is handed back so that the caller can restore it later.
  Answerer old = std::move(answerer());
  answerer() = std::move(a);
  return old;
}

std::optional<std::string> save(QWidget* parent, const QString& caption, const QString& filter) {
  if (answerer()) return answerer()(true, caption);
  return result(QFileDialog::getSaveFileName(parent, caption, {}, filter, nullptr,
                                             QFileDialog::DontConfirmOverwrite));
}

void setAnsweredFilterIndex(int index) { answeredFilter() = index; }

std::optional<std::string> save(QWidget* parent, const QString& caption, const QString& filter, int& filterIndex) {
  if (answerer()) {
    filterIndex = answeredFilter();
    return answerer()(true, caption);
  }
  QString selected;
  const QString f = QFileDialog::getSaveFileName(parent, caption, {}, filter, &selected,
                                                 QFileDialog::DontConfirmOverwrite);
  // The index counts from 1: picking the second entry of "A;;B" gives 1 + 1 = 2, and a filter not
  // in the list gives 0.
  filterIndex = static_cast<int>(filter.split(";;").indexOf(selected)) + 1;
  return result(f);
}

std::optional<std::string> open(QWidget* parent, const QString& caption, const QString& filter) {
  if (answerer()) return answerer()(false, caption);
  return result(QFileDialog::getOpenFileName(parent, caption, {}, filter));
}

}  // namespace filedialog
