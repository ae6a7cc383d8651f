#pragma once
#include <QWidget>

struct MainSettings;
class Generator;
class Knob;
class NumEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

// "EXT modulation panel": the raw PCM file the generator's external
// modulation streams, its format, rate and looping, and a DC offset that
// may change while the stream runs. Created once at start, then only shown
// and hidden; it edits the main window's settings fields on Apply (all of
// them) and on a live offset change (the offset alone), and calls the
// generator's two operations for them.
class TFExtMod : public QWidget {
  Q_OBJECT
 public:
  explicit TFExtMod(QWidget* parent = nullptr);

  // Set when the windows are created.
  MainSettings* settings = nullptr;
  Generator* generator = nullptr;

  void FormShow();
  void FormClose();
  void Button1Click();  // browse
  void Button2Click();  // Apply
  void Button5Click() { close(); }
  // Shows the offset; with the live switch ticked it also goes to the
  // setting and the running stream.
  void setDCOffset(double v);
  // One knob step (+1, -1; 0 nothing), within -1000..1000.
  void stepDCOffset(int d);
  // The typed offset, held to -1000..1000.
  void applyDCOffset();

  QLineEdit* EPathFileName = nullptr;
  QPushButton* Button1 = nullptr;
  QComboBox* CBFormat = nullptr;
  QComboBox* CBSampleRate = nullptr;
  QCheckBox* CBLoop = nullptr;
  NumEdit* VrNum1 = nullptr;
  Knob* mKnobVrNum1 = nullptr;
  QCheckBox* CBApplyLive = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button5 = nullptr;
  QTimer* Timer1 = nullptr;
  // The wheel divider (the settings' mouseWheelDem when set).
  int wheelDem() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
};

extern TFExtMod* FExtMod;
