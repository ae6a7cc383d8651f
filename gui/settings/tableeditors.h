#pragma once
// The settings dialog's editors of the INI correction tables: the
// linearization curves (one set of sections per device model in one file),
// the noise source's ENR table and the sweep-out ramp correction. Each is a
// record table shown in its own grid window; the user imports, merges,
// types, exports and clears it. The editors only read and write files; after
// an export the owner decides whether the main window reloads its copy.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/devicelibraries.h"

class QWidget;
class RecordTable;
class TFedbgrid;

class CorrectionTableEditor {
 public:
  enum class Kind { Linearization, ENR, RampOut };

  // Creates the dataset (defineTableFields); the window comes with createWindow.
  explicit CorrectionTableEditor(Kind kind);
  ~CorrectionTableEditor();
  CorrectionTableEditor(const CorrectionTableEditor&) = delete;
  CorrectionTableEditor& operator=(const CorrectionTableEditor&) = delete;

  // The grid window, owned by owner, wired to the handlers below.
  void createWindow(QWidget* owner);
  // The linearization editor's section combo: every model the libraries
  // found at start-up allow, model 0 chosen.
  void fillSections(const LibraryFlags& libs, bool showLogDetectors);
  // Shows the set of the model the user works with (a table typed in is
  // written to that model's sections); an unsaved table keeps its set.
  void chooseSection(int32_t model);

  void defineTableFields();
  // Fills the dataset from file; merge 1 appends the points of the file
  // loaded before that the new one lacks. A missing file changes nothing.
  void loadTableFile(const std::string& file, int merge);
  // Writes the dataset into file; false (reported, still modified) when
  // the file could not be written.
  bool saveTableFile(const std::string& file);
  void exportTableClick();
  void importTableClick();
  void mergeTableClick();
  void deleteAllClick();
  void onSectionChange();
  void clearTable();
  void showEditorStatus();
  void markTableModified();
  // False keeps the window open.
  bool editorCloseQuery();

  Kind kind() const { return kind_; }
  RecordTable& dataset() { return *dataset_; }
  TFedbgrid* window() const { return window_; }
  bool modified() const { return modified_ != 0; }
  const std::string& loadedFile() const { return loadedFile_; }
  int32_t setIndex() const { return setIndex_; }
  // The section of point n (from 1) of the current set.
  std::string sectionName(int n) const;

  // Runs after a successful save with the file written (the owner's reloads).
  std::function<void(const std::string&)> afterSave;

 private:
  struct Point;
  void appendPoint(const Point& p);
  const char* words() const;

  Kind kind_;
  std::unique_ptr<RecordTable> dataset_;
  TFedbgrid* window_ = nullptr;
  uint8_t modified_ = 0;
  std::string loadedFile_;
  int32_t setIndex_ = 0;
  bool loading_ = false;
};
