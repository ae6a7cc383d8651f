#pragma once
#include <QWidget>

// Morse Keyer window: created once at start, then only shown and hidden.
class TFMorseKP : public QWidget {
  Q_OBJECT
 public:
  explicit TFMorseKP(QWidget* parent = nullptr);
};

extern TFMorseKP* FMorseKP;
