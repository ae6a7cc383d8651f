#pragma once
// Controls are found by their object names (tests, settings hooks, menu
// state), so every window builds its menu items and labels named.
#include <QAction>
#include <QLabel>
#include <QMenu>

inline QAction* namedAction(QMenu* menu, const char* name, const QString& text, bool checkable = false) {
  QAction* a = menu->addAction(text);
  a->setObjectName(name);
  a->setCheckable(checkable);
  return a;
}

// The same, placed before `before` (nullptr: at the end).
inline QAction* namedActionBefore(QMenu* menu, QAction* before, const char* name, const QString& text) {
  auto* a = new QAction(text, menu);
  a->setObjectName(name);
  menu->insertAction(before, a);
  return a;
}

inline QLabel* namedLabel(QWidget* parent, const char* name, const QString& text = {}) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}
