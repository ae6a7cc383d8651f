#pragma once
#include <QWidget>
#include <functional>

class Knob;
class QAction;
class QGridLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class SpeedButton;
class Waterfall;

// What the stand-alone waterfall and the persistence window share: a
// waterfall display filling a window that stays on top, a tool panel below
// it, File, Edit and View menus that can hide themselves until the mouse
// reaches the display's edge, a hold, a zoom reset, copy and save. What the
// display shows is the main window's business (gui/display/waterfall_ui.h).
class TFExtDisplay : public QWidget {
  Q_OBJECT
 public:
  TFExtDisplay(const char* objectName, const QString& caption, const QString& displayName, bool timeAxisItems,
               QWidget* parent = nullptr);

  Waterfall* display = nullptr;
  QWidget* Panel1 = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  QMenu *File1 = nullptr, *Edit1 = nullptr, *View1 = nullptr;
  QAction *Save1 = nullptr, *Print1 = nullptr, *Close1 = nullptr, *Copy1 = nullptr;
  QAction *Axisfrequencyzoomin1 = nullptr, *Axisfrequencyzoomout1 = nullptr;
  QAction *Axistimezoomin1 = nullptr, *Axistimezoomout1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Menuandtoolpanelautohide1 = nullptr;
  SpeedButton* SBWFHoldExt = nullptr;
  SpeedButton* SBWFResAdapt = nullptr;
  QLabel* LWFExtResAdapt = nullptr;
  QLabel* LZReset = nullptr;
  QPushButton* BReset = nullptr;

  // The smallest size the window takes.
  static constexpr int kMinWidth = 710, kMinHeight = 220;
  // Whether a resize to w x h is allowed (FormCanResize).
  static bool canResize(int w, int h) { return w >= kMinWidth && h >= kMinHeight; }

  // Hold, zoom reset and the auto-hide of menus and tool panel.
  void SBWFHoldExtClick();
  void BResetClick();
  void applyAutoHide(bool on);
  bool autoHide() const;
  // Mouse over the display while auto-hide is on: menus only in the top
  // four pixel rows, the tool panel only in the bottom four.
  void displayMouseMove(int y);

  // The main window's handlers (installed when it fills the window).
  std::function<void()> onShown, onClosed, onAutoHideChanged;
  // The user closed the window (its close box or File > Close): the main
  // window's switch for it must go up, or the display shows nowhere.
  std::function<void()> onUserClosed;
  // Closes the window for the program's own reasons (a switch turned off,
  // power-off); onUserClosed is not called.
  void closeByProgram();
  // A wheel step over the window: +1 up, -1 down.
  std::function<void(int dir)> onWheel;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool programClose_ = false;
  void resizeEvent(QResizeEvent* e) override;

  // The panel's contents are laid out by the subclass into this row.
  QWidget* toolRow = nullptr;
  // Tool-panel controls of both windows: a small knob, a speed button, and
  // a knob's column of a grid (caption above the knob, value beside it).
  static Knob* toolKnob(QWidget* parent, const char* name, const char* hint);
  static SpeedButton* toolButton(QWidget* parent, const char* name, const char* text, const char* hint);
  static void placeKnob(QGridLayout* g, int col, QLabel* caption, Knob* knob, QLabel* value);
  virtual void adaptFonts() {}
  // While the tool panel shows, the window is never narrower than the
  // panel's controls with their captions whole.
  void keepToolPanelWhole();
};
