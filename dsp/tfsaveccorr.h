#pragma once
#include <QDialog>

// Export to Correction Table window: created once at start, then only shown and hidden.
class TfSaveCCorr : public QDialog {
  Q_OBJECT
 public:
  explicit TfSaveCCorr(QWidget* parent = nullptr);
};

extern TfSaveCCorr* fSaveCCorr;
