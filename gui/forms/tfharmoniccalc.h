#pragma once
#include <QWidget>

struct MainSettings;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Harmonic Calc": the worksheet of the harmonic tracking mode. Created once
// at start, then only shown and hidden; it writes nothing but HfCW and
// HfOffsetLO, and those only on Apply.
class TFHarmonicCalc : public QWidget {
  Q_OBJECT
 public:
  explicit TFHarmonicCalc(QWidget* parent = nullptr);

  // The main window's settings fields (set when the windows are created).
  MainSettings* settings = nullptr;

  void FormShow();
  // Calculates and appends the twelve lines; a field that is no number
  // stops it with the conversion message and nothing appended.
  void Button1Click();
  // Asks, then stores the two offsets (a field that is no integer keeps
  // its setting).
  void Button2Click();

  QLineEdit* Efreq = nullptr;
  QComboBox* CBhFactor = nullptr;
  QLineEdit* EfCW = nullptr;
  QLineEdit* EfOffsetLO = nullptr;
  QLineEdit* EfTXOffset = nullptr;
  QLineEdit* EfRXOffset = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

extern TFHarmonicCalc* FHarmonicCalc;
