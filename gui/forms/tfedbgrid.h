#pragma once
// The grid editor window for a record table: a grid over the table's rows
// with the columns its owner defines, a navigator (first, prior, next, last,
// insert, delete, edit, post, cancel; delete does not ask), "Append", a
// hidden section combo, the buttons "Delete all", "Merge" (hidden), "Import"
// and "Export" whose clicks the owner sets, and a one-line status bar.
// The wheel over the grid moves the current record by one; a middle-button
// press reaches the grid first while passMiddleButton is set, then goes to
// MMouseDown.
// Created once, then only shown and hidden; stays on top.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimer;
class QToolButton;
class RecordTable;
class RecordTableModel;

class TFedbgrid : public QWidget {
  Q_OBJECT
 public:
  explicit TFedbgrid(QWidget* parent = nullptr);
  ~TFedbgrid() override;

  // One grid column over a field of the table.
  struct Column {
    int field = -1;
    std::string title;  // empty: the field's name
    int width = 0;      // 0: the grid's default
    bool readOnly = false;
    std::vector<std::string> pickList;  // a drop-down of these texts
    // The cell text of a value (empty function: the plain value).
    std::function<std::string(const RecordTable&, int field)> text;
    // A typed text the column refuses (the reason), empty when accepted.
    std::function<std::string(const std::string&)> refuse;
  };
  // Binds the grid to the table (the data source) with these columns.
  void bind(RecordTable& table, std::vector<Column> columns);

  QTableView* DBGrid1 = nullptr;
  QCheckBox* CBAppend = nullptr;
  QPushButton* BSave = nullptr;
  QPushButton* BLoad = nullptr;
  QPushButton* BDeleteAll = nullptr;
  QPushButton* BMerge = nullptr;
  QComboBox* CBSection = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  // Asked before the window closes; false keeps it open (empty: it closes).
  std::function<bool()> closeQuery;
  // Runs each time the window is shown.
  std::function<void()> onShow;
  // The navigator's buttons by name: "first", "prior", "next", "last",
  // "insert", "delete", "edit", "post", "cancel".
  QToolButton* navigatorButton(const std::string& name) const;
  // A middle-button press in the window (the owner's handler).
  std::function<void()> MMouseDown;
  // The press also reaches the grid (before MMouseDown).
  bool passMiddleButton = true;
  // A double click on the grid; ctrl: the Ctrl key was held.
  std::function<void(bool ctrl)> onDoubleClick;
  // The last refusal of a typed value (shown under the grid).
  std::string lastRefusal() const;

  // Brings the grid in line with the table (rows, values, current row);
  // runs by itself while the window is shown.
  void refresh();
  RecordTableModel* model() const { return model_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void navigate(const std::string& action);
  // The cell being typed into goes to its row, and an open row is posted.
  void postOpenEdit();
  void followGrid(int row);

  RecordTable* table_ = nullptr;
  RecordTableModel* model_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
  std::vector<std::pair<std::string, QToolButton*>> nav_;
  bool syncing_ = false;
};

extern TFedbgrid* Fedbgrid;
