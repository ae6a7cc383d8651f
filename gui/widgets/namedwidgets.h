#pragma once
// Controls are found by their object names (tests, settings hooks, menu
// state), so every window builds its menu items and labels named.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "gui/widgets/knob.h"
#include "gui/widgets/speedbutton.h"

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

// A toggle button of a panel (group 0: each click flips it) and a panel's
// knob of positions 0..100, with their hints.
inline SpeedButton* namedToggle(QWidget* parent, const char* name, const QString& text, const QString& hint,
                                bool down) {
  auto* b = new SpeedButton(parent, name);
  b->setText(text);
  b->setToolTip(hint);
  b->setDownState(down);
  return b;
}

inline Knob* namedKnob(QWidget* parent, const char* name, const QString& hint) {
  auto* k = new Knob(parent, name);
  k->setRange(0, 100);
  k->setToolTip(hint);
  k->setFixedSize(48, 48);
  return k;
}
