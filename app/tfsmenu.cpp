/*
 * Keeps a small window above the others and lets Qt handle each close before calling onClose, if
 * set.
 */
#include "app/tfsmenu.h"

#include <QCloseEvent>

TFSMenu* FSMenu = nullptr;

TFSMenu::TFSMenu(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FSMenu");
  setWindowTitle("MIRAVOLT Toolbar");
  resize(1032, 54);
}

void TFSMenu::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  if (onClose) onClose();
}
