#pragma once
// The program's open and save dialogs (SaveDialog1, OpenDialog1). Tests
// install an answerer so that no test ever waits on a dialog.
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace filedialog {

// The chosen file; nothing when cancelled. The save dialog never asks
// about overwriting: the commands that care ask themselves.
std::optional<std::string> save(QWidget* parent, const QString& caption, const QString& filter = {});
std::optional<std::string> open(QWidget* parent, const QString& caption, const QString& filter = {});
// A save dialog whose filter list ("A (*.a);;B (*.b)") is a choice: its
// index (1 for the first) comes back in filterIndex.
std::optional<std::string> save(QWidget* parent, const QString& caption, const QString& filter, int& filterIndex);

// The folder a dialog opens in: the folder of the file last chosen in any
// of them, else the data folder (set once the configuration is known), else
// the home folder. Never the process's working folder. A new data folder
// (a new session) forgets the last folder.
void setDataFolder(const std::string& folder);
QString startFolder();

// Answers every dialog instead of the user (save: true for a save dialog);
// nullptr restores the real dialogs. Returns the previous answerer.
using Answerer = std::function<std::optional<std::string>(bool save, const QString& caption)>;
Answerer setAnswerer(Answerer a);
// The filter index an answered dialog reports (1 unless set).
void setAnsweredFilterIndex(int index);

}  // namespace filedialog
