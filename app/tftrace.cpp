#include "app/tftrace.h"

#include <QVBoxLayout>

TFTrace* FTrace = nullptr;

TFTrace::TFTrace(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FTrace");
  setWindowTitle("Trace");
  resize(640, 360);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(Memo1);
}
