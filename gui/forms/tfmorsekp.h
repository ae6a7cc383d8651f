#pragma once
#include <QWidget>
#include <cstdint>
#include <memory>

struct MainSettings;
class Led;
class NumEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAudioGen;
class morsek;

// "CW K Panel": keys the generator's transmitter as a CW transmitter from a
// message, a straight key or a two-button paddle, with a side tone. Created
// once at start, then only shown and hidden; while it shows, each
// housekeeping pass calls keyingTick, whose answer switches the output.
class TFMorseKP : public QWidget {
  Q_OBJECT
 public:
  explicit TFMorseKP(QWidget* parent = nullptr);
  ~TFMorseKP() override;

  // Set when the windows are created.
  MainSettings* settings = nullptr;

  // One pass: 1 switch the output on, 0 off, -1 leave it.
  int keyingTick(int txAvailable, int saRunning);
  // Checks and stores the message, speed and loop switch; false after a
  // message box.
  bool applyParameters();

  void FormShow();
  void FormClose();
  void FormDestroy();
  void BSendClick();
  void BStopClick();
  void Button1Click() { applyParameters(); }
  void Button2Click() { close(); }
  void SKeyMouseDown(Qt::MouseButton b);
  void SKeyMouseUp(Qt::MouseButton b);
  void SPaddleMouseDown(Qt::MouseButton b);
  void SPaddleMouseUp(Qt::MouseButton b);

  QLineEdit* EMsg = nullptr;
  NumEdit* VNEDSpeed = nullptr;
  QCheckBox* CBLoop = nullptr;
  QCheckBox* CBMonitor = nullptr;
  QPushButton* BSend = nullptr;
  QPushButton* BStop = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QLabel* SKey = nullptr;
  QLabel* SPaddle = nullptr;
  Led* LedCW = nullptr;
  QLabel* LCWK = nullptr;

  std::unique_ptr<morsek> keyer;
  std::unique_ptr<TAudioGen> audiogen;
  uint8_t dotHeld = 0, dashHeld = 0, dotPending = 0, dashPending = 0, keyPressPending = 0, keyReleasePending = 0;
  // Once for the program: the key is down (a step reported 1, not yet 0),
  // and the last paddle element queued was a dot.
  static bool keyIsDown;
  static bool lastWasDot;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void lamp(const QColor& c);
  void tone(bool on);
  void endStatus(bool live, const char* status);
};

extern TFMorseKP* FMorseKP;
