/*
 * Answers each request for a file in one of two ways: an installed answerer replies at once,
 * otherwise Qt's dialog opens in startFolder(). Both ways end in result(), so an answered file
 * also moves the folder where the next dialog starts. The state sits in function-local statics,
 * built on first use and shared by every caller.
 */
#include "gui/widgets/filedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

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

QString& dataFolder() {
  static QString f;
  return f;
}

QString& lastFolder() {
  static QString f;
  return f;
}

// A chosen file's folder becomes the next dialog's.
std::optional<std::string> result(const QString& f) {
  // Qt returns an empty name on cancel; an answerer's empty name counts the same, and the last
  // folder stays as it was.
  if (f.isEmpty()) return std::nullopt;
  lastFolder() = QFileInfo(f).absolutePath();
  return f.toStdString();
}

std::optional<std::string> answered(bool save, const QString& caption) {
  std::optional<std::string> f = answerer()(save, caption);
  return f ? result(QString::fromStdString(*f)) : std::nullopt;
}
}  // namespace

void setDataFolder(const std::string& folder) {
  dataFolder() = QString::fromStdString(folder);
  lastFolder().clear();
}

QString startFolder() {
  // The check at each call skips a folder that has been deleted or unplugged since it was
  // remembered.
  for (const QString& f : {lastFolder(), dataFolder()})
    if (!f.isEmpty() && QFileInfo(f).isDir()) return f;
  return QDir::homePath();
}

Answerer setAnswerer(Answerer a) {
  Answerer old = std::move(answerer());
  answerer() = std::move(a);
  return old;
}

std::optional<std::string> save(QWidget* parent, const QString& caption, const QString& filter) {
  if (answerer()) return answered(true, caption);
  return result(QFileDialog::getSaveFileName(parent, caption, startFolder(), filter, nullptr,
                                             QFileDialog::DontConfirmOverwrite));
}

void setAnsweredFilterIndex(int index) { answeredFilter() = index; }

std::optional<std::string> save(QWidget* parent, const QString& caption, const QString& filter, int& filterIndex) {
  if (answerer()) {
    filterIndex = answeredFilter();
    return answered(true, caption);
  }
  QString selected;
  const QString f = QFileDialog::getSaveFileName(parent, caption, startFolder(), filter, &selected,
                                                 QFileDialog::DontConfirmOverwrite);
  // With "A (*.a);;B (*.b)" and B selected, indexOf gives 1 and the index is 2; a filter not found
  // gives 0.
  filterIndex = static_cast<int>(filter.split(";;").indexOf(selected)) + 1;
  return result(f);
}

std::optional<std::string> open(QWidget* parent, const QString& caption, const QString& filter) {
  if (answerer()) return answered(false, caption);
  return result(QFileDialog::getOpenFileName(parent, caption, startFolder(), filter));
}

}  // namespace filedialog
