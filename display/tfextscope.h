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
  int mode = 1;
};

extern TFExtScope* FExtScope;
