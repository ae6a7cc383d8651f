#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

// The information window: About, Credits and the Usage Agreement share it,
// each with its own caption and text. Texts are shown as plain text.
class TFAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFAbout(QWidget* parent = nullptr);
  enum class Page { About, Credits, UsageAgreement };
  // Caption, text and which of the version label and link field show.
  void showPage(Page page);

  QLabel* LCredit;
  QLabel* VersionInfoFileVersionLabel1;
  QLineEdit* ELink;
};

extern TFAbout* FAbout;
