#pragma once
#include <QWidget>

// Harmonic Calculator window: created once at start, then only shown and hidden.
class TFHarmonicCalc : public QWidget {
  Q_OBJECT
 public:
  explicit TFHarmonicCalc(QWidget* parent = nullptr);
};

extern TFHarmonicCalc* FHarmonicCalc;
