/*
 * Lets the user pick one entry from a list the caller fills, and ends with one of three results:
 * accepted, retry or rejected. The Open button and a double click share BOkClick, and the caller
 * reads the choice through selectedIndex.
 */
#include "gui/forms/tflchoice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFLChoice* FLChoice = nullptr;

TFLChoice::TFLChoice(QWidget* parent) : QDialog(parent) {
  setObjectName("FLChoice");
  // The caller captions each use.
  setWindowTitle("Choice");
  LTitolo = new QLabel(this);
  LTitolo->setObjectName("LTitolo");
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  BOk = new QPushButton("Open", this);
  BOk->setObjectName("BOk");
  BRetry = new QPushButton("Retry", this);
  BRetry->setObjectName("BRetry");
  BCancel = new QPushButton("Cancel", this);
  BCancel->setObjectName("BCancel");
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { BOkClick(); });
  // Closes the dialog with its own result code, so the caller can tell a retry from a choice or a
  // cancel.
  connect(BRetry, &QPushButton::clicked, this, [this] { done(Retry); });
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {BOk, BRetry, BCancel}) buttons->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LTitolo);
  lay->addWidget(ListBox1, 1);
  lay->addLayout(buttons);
  resize(420, 300);
}

// Goes by the selection and not the current row, as a Qt list can have a current item that is not
// selected. Gives -1 when nothing is selected.
int TFLChoice::selectedIndex() const {
  const auto items = ListBox1->selectedItems();
  return items.isEmpty() ? -1 : ListBox1->row(items.first());
}

// Without a selection nothing happens and the dialog stays open, so an accepted result comes with
// a valid index.
void TFLChoice::BOkClick() {
  if (selectedIndex() >= 0) accept();
}
