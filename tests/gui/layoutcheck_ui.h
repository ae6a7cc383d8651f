#pragma once
// Reads a panel's geometry as a user sees it: every visible control's text
// whole in its widget (font metrics against the room the widget gives its
// text), no control over another, none outside the panel. Returns one line
// per fault, empty when the panel is sound.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QWidget>
#include <string>
#include <vector>

#include "gui/widgets/knob.h"

namespace mvtest {

inline bool isControl(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const Knob*>(w);
}

// The controls the user sees in area (a control's own parts excepted).
inline std::vector<QWidget*> visibleControls(QWidget* area) {
  std::vector<QWidget*> out;
  for (QWidget* w : area->findChildren<QWidget*>()) {
    if (!isControl(w) || !w->isVisibleTo(area)) continue;
    bool part = false;
    for (QWidget* p = w->parentWidget(); p && p != area; p = p->parentWidget()) part = part || isControl(p);
    if (!part) out.push_back(w);
  }
  return out;
}

inline std::string nameOf(const QWidget* w) {
  return (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString());
}

// The width the widget's text takes and the width it has for it; {0, 0}
// for a widget without a one-line text.
inline std::pair<int, int> textRoom(const QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  if (const auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText) return {0, 0};
    return {fm.horizontalAdvance(l->text()), l->contentsRect().width() - 2 * l->margin()};
  }
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
    if (b->text().isEmpty()) return {0, 0};
    QString t = b->text();
    t.remove('&');
    return {fm.horizontalAdvance(t), b->contentsRect().width() - 4};
  }
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
    const int frame = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
    const QMargins m = e->textMargins();
    return {fm.horizontalAdvance(e->text()), e->contentsRect().width() - m.left() - m.right() - 2 * frame - 4};
  }
  return {0, 0};
}

inline std::vector<std::string> layoutFaults(QWidget* area) {
  std::vector<std::string> faults;
  const std::vector<QWidget*> controls = visibleControls(area);
  auto rectOf = [area](const QWidget* w) { return QRect(w->mapTo(area, QPoint(0, 0)), w->size()); };
  for (size_t i = 0; i < controls.size(); ++i) {
    const QWidget* w = controls[i];
    const auto [need, room] = textRoom(w);
    if (need > room)
      faults.push_back(nameOf(w) + ": text needs " + std::to_string(need) + " px, has " + std::to_string(room));
    const QRect r = rectOf(w);
    if (!area->rect().contains(r)) faults.push_back(nameOf(w) + ": outside " + nameOf(area));
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const QRect o = r.intersected(rectOf(controls[j]));
      if (o.width() > 0 && o.height() > 0) faults.push_back(nameOf(w) + " covers " + nameOf(controls[j]));
    }
  }
  return faults;
}

}  // namespace mvtest
