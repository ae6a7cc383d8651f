/*
 * Declares a dialog holding one text label, and its global pointer.
 */
#pragma once
#include <QDialog>

class QLabel;

// The credits window.
class TFCred : public QDialog {
  Q_OBJECT
 public:
  explicit TFCred(QWidget* parent = nullptr);
  QLabel* LabelText;
};

extern TFCred* FCred;
