#pragma once
#include <QWidget>

class QComboBox;
class QLabel;
class QMenuBar;
class Scope;

// A general-purpose extra scope: its owner configures channels, axes,
// titles, lists, menu and events for each use and keeps in scopeUse which
// use the window serves (0 none, 1 oscilloscope, 2 FFT channel, 3 FFT,
// 4 demodulation audio). Created once at start, then only shown and hidden.
class TFExtScope : public QWidget {
  Q_OBJECT
 public:
  explicit TFExtScope(QWidget* parent = nullptr);

  // SLScopeExt: four line channels "Channel0" to "Channel3".
  Scope* display = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  // The bottom panel (hidden until a use shows it) with its two lists.
  QWidget* bottomPanel = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QLabel* LCB1 = nullptr;
  QLabel* LCB2 = nullptr;
  // 0 until a use is chosen: the window then stays closed.
  int scopeUse = 0;
};

extern TFExtScope* FExtScope;
