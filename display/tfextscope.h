#pragma once
#include <QWidget>

class Scope;

// The external scope: raw I/Q samples or FFT data of the running
// measurement on a scope of two channels. Its mode (1 "Oscilloscope",
// 2 "FFT Channel", 3 "FFT", 4 "BF (demodulation)") is chosen by the command
// console. Created once at start, then only shown and hidden.
class TFExtScope : public QWidget {
  Q_OBJECT
 public:
  explicit TFExtScope(QWidget* parent = nullptr);

  Scope* display = nullptr;
  // 0 until the console chooses a mode: the window then stays closed.
  int mode = 0;
};

extern TFExtScope* FExtScope;
