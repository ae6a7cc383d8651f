#pragma once
#include <QDialog>

class QLineEdit;

// Credential entry: "User" and "Password" (shown as "*"). The caller clears
// or fills both, shows it modally and reads both texts after OK.
class TFCred : public QDialog {
  Q_OBJECT
 public:
  explicit TFCred(QWidget* parent = nullptr);
  QLineEdit* EUser;
  QLineEdit* EPw;
};

extern TFCred* FCred;
