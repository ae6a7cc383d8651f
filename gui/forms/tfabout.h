#pragma once
#include <QDialog>
#include <functional>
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

  QLabel* Image1;
  QLabel* LCredit;
  QLabel* VersionInfoFileVersionLabel1;
  QLineEdit* ELink;

  // A click on the link: handed to the system to open, but only a web
  // address (http or https with a host); anything else is ignored. True
  // when it was handed on.
  bool ELinkClick();
  // Who opens a link (the desktop's browser unless a test sets another).
  std::function<bool(const QString&)> openUrl;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TFAbout* FAbout;
