/*
 * Loads, edits and saves tables of numbered points kept in INI files, in one of three layouts
 * picked by kind_. Points travel from a file through loadTableFile and appendPoint into a record
 * table, which the grid window shows, and saveTableFile writes them back. The table's post and
 * delete hooks set modified_, and that flag decides whether a load, a merge, a change of set or a
 * close asks first. loadedFile_ and setIndex_ hold the file and the set of sections in use, so a
 * change of set can reload the same file. The table must exist before createWindow binds the grid
 * to it.
 */
#include "gui/settings/tableeditors.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

#include "markers/recordtable.h"
#include "platform/inifile.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/settings/settingsmodels.h"
#include "gui/forms/tfedbgrid.h"

namespace {

using Kind = CorrectionTableEditor::Kind;

// A number as the editors read it: "." and "," both taken as the decimal
// separator, a thousands separator refused.
std::optional<double> floatOf(const std::string& text) {
  QLocale locale;
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double v = locale.toDouble(QString::fromStdString(normalizeDecimalSeparator(text)).trimmed(), &ok);
  if (!ok) return std::nullopt;
  return v;
}

// Gives no value when the text does not parse, so the caller picks its own fallback with value_or.
std::optional<int> intOf(const std::string& text) {
  int v = 0;
  if (!IniFile::parseInteger(text, v)) return std::nullopt;
  return v;
}

// The buffer fits the longest finite double in fixed form: a sign, 309 digits, the point and two
// decimals. std::to_chars ignores the locale and writes a point, so 3.14159 becomes "3.14"
// whatever the user's decimal separator is.
std::string twoDecimals(double v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

// The search for the second placeholder starts behind the inserted path, so a path that itself
// contains "%s" is left intact. A format with one placeholder ignores b.
std::string withPath(const char* format, const std::string& a, const std::string& b = {}) {
  std::string s = format;
  size_t at = s.find("%s");
  if (at != std::string::npos) {
    s.replace(at, 2, a);
    at = s.find("%s", at + a.size());
    if (at != std::string::npos) s.replace(at, 2, b);
  }
  return s;
}

const char* const kOverwrite = "File %s already exists. Do you want to overwrite it?";
const char* const kOverwriteCaption = "Save values to a file";
const char* const kOverwriteCanceled = "Save values to a file canceled";
const char* const kOtherFile =
    "Possible file corrupting operation. The existing file %s to overwrite is not the file %s loaded. Do you want to "
    "continue to overwrite anyway?";
const char* const kOtherFileCaption = "Save values to another existing file";
const char* const kOtherFileCanceled = "Save values to another existing file canceled";
const char* const kNotWritten = "The file %s could not be written. The values are not saved.";

}  // namespace

// One point as read from a file, every field already converted.
struct CorrectionTableEditor::Point {
  // The same defaults return as fallbacks in loadTableFile and saveTableFile; change them
  // together, or a blank gain limit would change its meaning between a save and a load.
  double freq = 0, cordB = 0, minGA = -1000, maxGA = 1000;
  int type = 0, port = 0;
};

CorrectionTableEditor::CorrectionTableEditor(Kind kind) : kind_(kind) {
  defineTableFields();
  modified_ = 0;
  loadedFile_.clear();
}

// The window goes first: its grid reads the dataset.
CorrectionTableEditor::~CorrectionTableEditor() { delete window_; }

// The order of the fields is a contract: appendPoint and saveTableFile address them by position (0
// freq, 1 correction, 2 to 5 the linearization extras). Calling this again replaces the dataset,
// and a grid bound earlier would be left with a destroyed table, so it has to run before
// createWindow.
void CorrectionTableEditor::defineTableFields() {
  std::vector<FieldDef> fields;
  if (kind_ == Kind::Linearization)
    fields = {{"freq", FieldType::Float, 0, true},     {"cordB", FieldType::Float, 0, true},
              {"min_GAdB", FieldType::Float, 0, false}, {"max_GAdB", FieldType::Float, 0, false},
              {"type", FieldType::Integer, 0, false},   {"port", FieldType::Integer, 0, false}};
  else if (kind_ == Kind::ENR)
    fields = {{"freq", FieldType::Float, 0, true}, {"ENR", FieldType::Float, 0, true}};
  else
    fields = {{"freq", FieldType::Float, 0, true}, {"cordB", FieldType::Float, 0, true}};
  dataset_ = std::make_unique<RecordTable>(std::move(fields));
  // These hooks fire for rows posted by appendPoint as well as for the user's edits, which is why
  // loadTableFile has to reset modified_ itself.
  dataset_->afterPost = [this](RecordTable&) { markTableModified(); };
  dataset_->afterDelete = [this](RecordTable&) { markTableModified(); };
}

// Each text must end in a plural "s": mergeTableClick cuts the last letter to form its question.
const char* CorrectionTableEditor::words() const {
  return kind_ == Kind::Linearization ? "linearization values" : kind_ == Kind::ENR ? "ENR values" : "Ramp Out values";
}

// owner becomes the Qt parent, yet the destructor deletes the window too. The editor must
// therefore be destroyed before owner deletes its children, or window_ would be deleted twice.
void CorrectionTableEditor::createWindow(QWidget* owner) {
  window_ = new TFedbgrid(owner);
  std::vector<TFedbgrid::Column> columns;
  const RecordTable& t = *dataset_;
  for (int f = 0; f < static_cast<int>(t.fields().size()); ++f) {
    TFedbgrid::Column c;
    c.field = f;
    if (kind_ != Kind::Linearization && f == 0) c.width = 80;
    columns.push_back(std::move(c));
  }
  window_->bind(*dataset_, std::move(columns));
  if (kind_ == Kind::Linearization) {
    window_->setWindowTitle("Edit INI Linearization File");
    window_->BMerge->show();
    window_->CBSection->show();
    // QComboBox emits activated on a choice by the user and not on setCurrentIndex. Code that
    // moves the combo therefore has to call onSectionChange itself, as chooseSection does.
    QObject::connect(window_->CBSection, &QComboBox::activated, window_, [this] { onSectionChange(); });
  } else {
    window_->setWindowTitle(kind_ == Kind::ENR ? "Edit Noise Source ENR INI" : "Edit Ramp Out INI");
  }
  QObject::connect(window_->BSave, &QPushButton::clicked, window_, [this] { exportTableClick(); });
  QObject::connect(window_->BLoad, &QPushButton::clicked, window_, [this] { importTableClick(); });
  QObject::connect(window_->BMerge, &QPushButton::clicked, window_, [this] { mergeTableClick(); });
  QObject::connect(window_->BDeleteAll, &QPushButton::clicked, window_, [this] { deleteAllClick(); });
  window_->closeQuery = [this] { return editorCloseQuery(); };
  window_->onShow = [this] { showEditorStatus(); };
  showEditorStatus();
}

void CorrectionTableEditor::fillSections(const LibraryFlags& libs, bool showLogDetectors) {
  if (window_ == nullptr || kind_ != Kind::Linearization) return;
  QComboBox* c = window_->CBSection;
  c->clear();
  fillModelCombo(*c, ModelComboUse::LinearizationSection, libs, showLogDetectors);
  // The combo and setIndex_ are set together and without a reload, so a table already loaded keeps
  // its rows.
  c->setCurrentIndex(c->findText(QString::fromStdString(modelNameOfIndex(0))));
  setIndex_ = 0;
}

// With modified_ equal to 1 excluded here, onSectionChange runs without a question. A model the
// combo does not list leaves both the combo and the set alone.
void CorrectionTableEditor::chooseSection(int32_t model) {
  if (window_ == nullptr || kind_ != Kind::Linearization || modified_ == 1 || model == setIndex_) return;
  QComboBox* c = window_->CBSection;
  const int i = c->findText(QString::fromStdString(modelNameOfIndex(model)));
  if (i < 0) return;
  c->setCurrentIndex(i);
  onSectionChange();
}

// Set 0 uses the plain names, the other sets carry their number: point 3 is "curve_3" in set 0 and
// "curve_7_3" in set 7. Loading and saving share this method, so both sides agree on the names.
std::string CorrectionTableEditor::sectionName(int n) const {
  switch (kind_) {
    case Kind::Linearization:
      return setIndex_ == 0 ? "curve_" + std::to_string(n)
                            : "curve_" + std::to_string(setIndex_) + "_" + std::to_string(n);
    case Kind::ENR: return "ENRE_" + std::to_string(n);
    case Kind::RampOut: return "Curve_" + std::to_string(n);
  }
  return {};
}

// ------------------------------------------------------------- loading

void CorrectionTableEditor::loadTableFile(const std::string& file, int merge) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;
  enum class Read { End, Skipped, Point };
  // Point n of a file: the end at a missing or empty freq; a freq that is
  // not a number skips the point; every other field falls back on its own.
  auto read = [this](const IniFile& ini, int n, Point& p, std::string& typeText) {
    const std::string section = sectionName(n);
    const std::string freq = ini.readString(section, "freq", "").substr(0, 1023);
    if (freq.empty()) return Read::End;
    const auto f = floatOf(freq);
    // Skipped differs from End: if section 2 holds a freq such as "abc", reading still goes on
    // with section 3.
    if (!f) return Read::Skipped;
    p = Point{};
    p.freq = *f;
    const char* corKey = kind_ == Kind::ENR ? "ENR" : kind_ == Kind::RampOut ? "CorDB" : "cordB";
    p.cordB = floatOf(ini.readString(section, corKey, "0")).value_or(0);
    if (kind_ == Kind::Linearization) {
      p.minGA = floatOf(ini.readString(section, "min_GAdB", "-1000")).value_or(-1000);
      p.maxGA = floatOf(ini.readString(section, "max_GAdB", "1000")).value_or(1000);
      typeText = ini.readString(section, "type", "0");
      p.type = intOf(typeText).value_or(0);
      p.port = intOf(ini.readString(section, "port", "0")).value_or(0);
    }
    return Read::Point;
  };

  // Taken before loadedFile_ is replaced below, since a merge reads the former file a second time.
  const std::string previous = loadedFile_;
  std::vector<std::string> types;
  RecordTable& t = *dataset_;
  // A row still being edited is dropped before the table is emptied.
  if (t.busy()) t.cancel();
  t.emptyTable();
  // Every readable point of a file, in order.
  auto eachPoint = [&read](const std::string& path, const std::function<void(const Point&, const std::string&)>& take) {
    const IniFile ini(path);
    Point p;
    std::string typeText;
    for (int n = 1;; ++n) {
      const Read r = read(ini, n, p, typeText);
      if (r == Read::End) break;
      if (r == Read::Point) take(p, typeText);
    }
  };
  // While this is set, markTableModified leaves the status bar alone, so it is not rewritten for
  // each appended row.
  loading_ = true;
  eachPoint(file, [&](const Point& p, const std::string& typeText) {
    if (kind_ == Kind::Linearization) types.push_back(typeText);
    appendPoint(p);
  });
  // Appending has just marked the table as modified through the post hook. At this point the rows
  // come from the new file alone, so the mark is cleared.
  modified_ = 0;
  // The old points come from the former file on disk, not from the table, so unsaved edits are
  // lost as the merge question warns. Example: the new file has types 0 and 1, the old one 1 and
  // 2; the old points of type 2 are appended. Types are compared as text. A point taken over marks
  // the table modified, because it no longer equals the file.
  if (merge == 1 && !previous.empty())
    eachPoint(previous, [&](const Point& p, const std::string& typeText) {
      // The linearization editor keeps the old points of the curve types the
      // new file lacks; the other editors keep every old point.
      if (kind_ == Kind::Linearization && std::find(types.begin(), types.end(), typeText) != types.end()) return;
      appendPoint(p);
      modified_ = 1;
    });
  loading_ = false;
  t.first();
  loadedFile_ = file;
  showEditorStatus();
  if (window_) window_->refresh();
}

// If the post is refused, the append is cancelled, so the point is dropped and the table does not
// stay in edit mode for the next one.
void CorrectionTableEditor::appendPoint(const Point& p) {
  RecordTable& t = *dataset_;
  t.append();
  t.setValue(0, p.freq);
  t.setValue(1, p.cordB);
  if (kind_ == Kind::Linearization) {
    t.setValue(2, p.minGA);
    t.setValue(3, p.maxGA);
    t.setValue(4, static_cast<int32_t>(p.type));
    t.setValue(5, static_cast<int32_t>(p.port));
  }
  if (!t.post()) t.cancel();
}

// -------------------------------------------------------------- saving

bool CorrectionTableEditor::saveTableFile(const std::string& file) {
  IniFile ini(file);
  RecordTable& t = *dataset_;
  // A second cursor reads the rows, so the grid's row stays where it is.
  std::unique_ptr<RecordTable> rows = RecordTable::cloneOf(t);
  auto num = [&](int field, double def) { return fieldAsDouble(rows->value(field)).value_or(def); };
  // n ends one past the last row. With three rows it is 4, so section 4 is erased and an old
  // section 5 is no longer reached by a reader. An empty table erases section 1 and then loads as
  // empty.
  int n = 1;
  for (int i = 0; i < rows->recordCount(); ++i, ++n) {
    rows->moveTo(i);
    const std::string section = sectionName(n);
    const std::string freq = std::to_string(fieldAsInt64(rows->value(0)).value_or(0));
    ini.writeString(section, "freq", freq);
    switch (kind_) {
      case Kind::Linearization:
        ini.writeString(section, "cordB", twoDecimals(num(1, 0)));
        ini.writeString(section, "min_GAdB", twoDecimals(num(2, -1000)));
        ini.writeString(section, "max_GAdB", twoDecimals(num(3, 1000)));
        ini.writeString(section, "type", std::to_string(fieldAsInt64(rows->value(4)).value_or(0)));
        ini.writeString(section, "port", std::to_string(fieldAsInt64(rows->value(5)).value_or(0)));
        break;
      case Kind::ENR: ini.writeString(section, "ENR", twoDecimals(num(1, 0))); break;
      case Kind::RampOut: ini.writeString(section, "CordB", twoDecimals(num(1, 0))); break;
    }
  }
  // Readers stop at the first missing point: the one after the last written.
  ini.eraseSection(sectionName(n));
  if (!ini.updateFile()) {
    // The old file is whole; the values stay unsaved and say so.
    prompt(promptCaption::Error, withPath(kNotWritten, file), PromptIcon::Error);
    showEditorStatus();
    return false;
  }
  // The state is updated before afterSave runs, so the callback already sees an unmodified editor
  // with the new file name.
  modified_ = 0;
  loadedFile_ = file;
  showEditorStatus();
  if (afterSave) afterSave(file);
  return true;
}

// ------------------------------------------------------------ handlers

void CorrectionTableEditor::exportTableClick() {
  // A row in the middle of an edit is not posted yet, so the export does nothing until the user
  // finishes or cancels it.
  if (dataset_->busy()) return;
  const auto chosen = filedialog::save(window_, {});
  if (!chosen) return;
  const std::string& path = *chosen;
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (exists) {
    if (prompt(kOverwriteCaption, withPath(kOverwrite, path), PromptIcon::Question, PromptButtons::YesNo) !=
        PromptAnswer::Yes) {
      prompt(promptCaption::Warning, kOverwriteCanceled, PromptIcon::Warning);
      return;
    }
    // The second question is for linearization files: replacing a file other than the loaded one
    // could mix its sections with this table's. Both questions must be answered with Yes before
    // anything is written.
    if (kind_ == Kind::Linearization && !loadedFile_.empty() && path != loadedFile_ &&
        prompt(kOtherFileCaption, withPath(kOtherFile, path, loadedFile_), PromptIcon::Warning,
               PromptButtons::YesNo) != PromptAnswer::Yes) {
      prompt(promptCaption::Warning, kOtherFileCanceled, PromptIcon::Warning);
      return;
    }
  }
  saveTableFile(path);
}

// The question is skipped for an empty table, which has nothing to lose. Cancelling the file
// dialog leaves the table as it is.
void CorrectionTableEditor::importTableClick() {
  const std::string w = words();
  if (modified_ == 1 && !dataset_->isEmpty() &&
      prompt("Load " + w, "Values not saved. Are you sure to load new " + w + " and overwrite the existing ones?",
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  if (const auto chosen = filedialog::open(window_, {})) loadTableFile(*chosen, 0);
}

void CorrectionTableEditor::mergeTableClick() {
  const std::string w = words();
  const std::string caption = "Merge " + w;
  if (modified_ == 1 && !dataset_->isEmpty() &&
      prompt(caption, "Values not saved. Do you want to continue merge and losing modified values?",
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  // A merge needs existing points to merge with; plain loading is the way to fill an empty table.
  if (dataset_->isEmpty()) return;
  // "linearization values" -> "linearization value types".
  const std::string types = w.substr(0, w.size() - 1) + " types";
  if (prompt(caption, "Do you want to merge " + types + " on the existing ones?", PromptIcon::Question,
             PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  if (const auto chosen = filedialog::open(window_, {})) loadTableFile(*chosen, 1);
}

void CorrectionTableEditor::deleteAllClick() {
  if (prompt("Delete all", std::string("Are you sure to delete all ") + words() + "?", PromptIcon::Question,
             PromptButtons::YesNo) == PromptAnswer::Yes)
    clearTable();
}

void CorrectionTableEditor::onSectionChange() {
  if (window_ == nullptr) return;
  QComboBox* c = window_->CBSection;
  const QString current = QString::fromStdString(modelNameOfIndex(setIndex_));
  // Choosing the current model again must not reload, as that would drop edits.
  if (c->currentText() == current) return;
  if (modified_ == 1 && !dataset_->isEmpty() &&
      prompt("Load linearization values",
             "Values not saved. Are you sure to load new linearization values and overwrite the existing ones?",
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes) {
    // After a refusal the combo goes back to the set that the rows belong to, so combo and
    // setIndex_ stay in step.
    c->setCurrentIndex(c->findText(current));
    return;
  }
  // setIndex_ has to change before the reload, because sectionName uses it to pick the sections.
  setIndex_ = modelIndexOfName(c->currentText().toStdString());
  if (!loadedFile_.empty())
    loadTableFile(loadedFile_, 0);
  else
    clearTable();
}

// modified_ is reset after the table is emptied, so a mark set by the table's hooks on the way
// does not survive. Forgetting the file makes the editor count as new.
void CorrectionTableEditor::clearTable() {
  if (dataset_->busy()) dataset_->cancel();
  dataset_->emptyTable();
  modified_ = 0;
  loadedFile_.clear();
  showEditorStatus();
  if (window_) window_->refresh();
}

// Gives texts such as "New modified" or "curves.ini loaded", with the folder left out.
void CorrectionTableEditor::showEditorStatus() {
  if (window_ == nullptr) return;
  std::string text = loadedFile_.empty() ? "New" : QFileInfo(QString::fromStdString(loadedFile_)).fileName().toStdString() + " loaded";
  if (modified_ == 1) text += " modified";
  window_->StatusBar1->showMessage(QString::fromStdString(text));
}

void CorrectionTableEditor::markTableModified() {
  modified_ = 1;
  if (!loading_) showEditorStatus();
}

// A Yes just lets the window close; the rows and the modified mark are not reset here.
bool CorrectionTableEditor::editorCloseQuery() {
  if (modified_ != 1) return true;
  return prompt(promptCaption::Warning, "Values not saved. Do you want to close anyway?", PromptIcon::Question,
                PromptButtons::YesNo) == PromptAnswer::Yes;
}
