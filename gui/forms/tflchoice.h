#pragma once
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

// A modal list choice: the caller sets the caption, the title and the list,
// and whether "Retry" shows, is enabled and what it says; it reads the
// modal result and the selected index. "Open" (or a double click) closes
// with OK only while an item is selected. Created once at start.
class TFLChoice : public QDialog {
  Q_OBJECT
 public:
  // The "Retry" button's modal result (OK and Cancel are QDialog's).
  static constexpr int Retry = 4;

  explicit TFLChoice(QWidget* parent = nullptr);

  QLabel* LTitolo;
  QListWidget* ListBox1;
  QPushButton* BOk;
  QPushButton* BRetry;
  QPushButton* BCancel;

  // "Open": OK when an item is selected, else the dialog stays open.
  void BOkClick();
  // The selected row, -1 when none.
  int selectedIndex() const;
};

extern TFLChoice* FLChoice;
