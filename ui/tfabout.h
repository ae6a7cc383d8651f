#pragma once
#include <QDialog>

class QLabel;

// The about window.
class TFAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFAbout(QWidget* parent = nullptr);
  QLabel* LabelText;
};

extern TFAbout* FAbout;
