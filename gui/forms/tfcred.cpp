/*
 * Builds the user and password form; Ok and Cancel only set the dialog's result, and the typed
 * texts stay in the two fields for the caller to read.
 */
#include "gui/forms/tfcred.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TFCred* FCred = nullptr;

TFCred::TFCred(QWidget* parent) : QDialog(parent) {
  setObjectName("FCred");
  setWindowTitle("Credentials");
  EUser = new QLineEdit(this);
  EUser->setObjectName("EUser");
  EPw = new QLineEdit(this);
  EPw->setObjectName("EPw");
  EPw->setEchoMode(QLineEdit::Password);
  // 42 is the character code of the asterisk, replacing the style's own mask.
  EPw->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = box->addButton("Ok", QDialogButtonBox::AcceptRole);
  ok->setObjectName("BOk");
  // Return in either field then acts as Ok.
  ok->setDefault(true);
  QPushButton* cancel = box->addButton("Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("BCancel");
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* lay = new QFormLayout(this);
  lay->addRow("User", EUser);
  lay->addRow("Password", EPw);
  lay->addRow(box);
  resize(320, 120);
}
