#pragma once
// Geometry of a window as its user meets it, for window tests: every
// visible control's text fits its widget, every label sits beside the field
// it names (its buddy, or its field in a form layout), no control lies
// outside its window or is cut by a parent, no two controls overlap, a tab
// bar shows all its tabs, and the window is whole on the screen. Each fault
// is one line naming the controls, so a failing test says what to mend.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace mvtest {

namespace layoutcheck {

inline std::string nameOf(const QWidget* w) {
  QString name = w->objectName();
  if (name.isEmpty()) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) name = "\"" + l->text().left(30) + "\"";
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) name = "\"" + b->text().left(30) + "\"";
  }
  return (QString(w->metaObject()->className()) + " " + name).toStdString();
}

inline QRect rectIn(const QWidget* w, const QWidget* window) {
  return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The widest line of a text as shown (a single "&" marks a shortcut key).
inline int textWidth(const QFontMetrics& fm, QString text, bool mnemonics) {
  if (mnemonics) text.replace(QRegularExpression("&(.)"), "\\1");
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// Parts of composite widgets (a combo's edit, a spin box's edit, scroll
// bars, tab-bar arrows, an item view's headers and corner, Qt's own
// helpers) belong to their owner.
inline bool internal(const QWidget* w) {
  if (w->objectName().startsWith("qt_")) return true;
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
        qobject_cast<const QTabBar*>(p) || qobject_cast<const QScrollBar*>(p) ||
        qobject_cast<const QAbstractItemView*>(p))
      return true;
  return qobject_cast<const QScrollBar*>(w) != nullptr;
}

// Content of a scroll area moves under its viewport: where it lies is not a fault.
inline bool scrolled(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
      return true;
  return false;
}

// What a user reads: controls with text or a value, not plain containers.
inline bool isControl(const QWidget* w) {
  if (const auto* l = qobject_cast<const QLabel*>(w)) return !l->text().isEmpty() || l->pixmap().isNull() == false;
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QGroupBox*>(w);
}

inline void textFits(const QWidget* w, std::vector<std::string>& out) {
  auto fault = [&](const QString& text, int need, int have) {
    out.push_back(nameOf(w) + ": text \"" + text.toStdString() + "\" needs " + std::to_string(need) + " px, has " +
                  std::to_string(have));
  };
  const QFontMetrics fm = w->fontMetrics();
  QStyle* st = w->style();
  if (const auto* l = qobject_cast<const QLabel*>(w)) {
    const QString t = l->text();
    if (t.isEmpty() || !l->pixmap().isNull()) return;
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(t));
    QString shown = t;
    if (rich) {
      QTextDocument doc;
      doc.setHtml(t);
      shown = doc.toPlainText();
    }
    const int indent = l->indent() > 0 ? l->indent() : 0;
    const int have = l->contentsRect().width() - 2 * l->margin() - indent;
    if (l->wordWrap()) {
      int longestWord = 0;
      for (const QString& word : shown.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, fm.horizontalAdvance(word));
      if (longestWord > have + 1) fault(shown, longestWord, have);
      const int needH = l->heightForWidth(l->width());
      if (needH > l->height() + 1)
        out.push_back(nameOf(w) + ": wrapped text needs " + std::to_string(needH) + " px high, has " +
                      std::to_string(l->height()));
      return;
    }
    const int need = textWidth(fm, shown, false);
    if (need > have + 1) fault(shown, need, have);
    const int lines = static_cast<int>(shown.count('\n')) + 1;
    const int needH = fm.height() + (lines - 1) * fm.lineSpacing();
    if (needH > l->contentsRect().height() + 1)
      out.push_back(nameOf(w) + ": text needs " + std::to_string(needH) + " px high, has " +
                    std::to_string(l->contentsRect().height()));
    return;
  }
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
    if (b->text().isEmpty()) return;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement e = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b)) e = QStyle::SE_CheckBoxContents;
    if (qobject_cast<const QRadioButton*>(b)) e = QStyle::SE_RadioButtonContents;
    QRect r = qobject_cast<const QToolButton*>(b) ? b->contentsRect().adjusted(2, 0, -2, 0) : st->subElementRect(e, &opt, b);
    const int need = textWidth(fm, b->text(), true) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
    if (need > r.width() + 1) fault(b->text(), need, r.width());
    if (fm.height() > b->height()) fault(b->text(), fm.height(), b->height());
    return;
  }
  if (const auto* c = qobject_cast<const QComboBox*>(w)) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    const QRect r = st->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    const int need = fm.horizontalAdvance(c->currentText());
    if (need > r.width() + 1) fault(c->currentText(), need, r.width());
    return;
  }
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
    // A numeric field or a read-only text must show all it holds; an edit
    // the user types a path into may scroll.
    const bool numeric = e->inherits("NumEdit");
    if (!numeric && !e->isReadOnly()) return;
    if (e->echoMode() != QLineEdit::Normal || e->displayText().isEmpty()) return;
    QStyleOptionFrame panel;
    panel.initFrom(e);
    panel.lineWidth = e->hasFrame() ? st->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, e) : 0;
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    QRect r = st->subElementRect(QStyle::SE_LineEditContents, &panel, e).marginsRemoved(e->textMargins());
    const int have = r.width() - 4;  // the edit's own horizontal margin of 2 px a side
    const int need = fm.horizontalAdvance(e->displayText());
    if (need > have + 1) fault(e->displayText(), need, have);
    return;
  }
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
    if (g->title().isEmpty()) return;
    const int need = textWidth(fm, g->title(), true) + 16;
    if (need > g->width()) fault(g->title(), need, g->width());
  }
}

inline void tabsShown(const QTabBar* bar, std::vector<std::string>& out) {
  const QRect all = bar->rect();
  for (int i = 0; i < bar->count(); ++i) {
    if (!bar->isTabVisible(i)) continue;
    const QRect r = bar->tabRect(i);
    if (!all.contains(r))
      out.push_back(nameOf(bar->parentWidget() ? bar->parentWidget() : bar) + ": tab \"" +
                    bar->tabText(i).toStdString() + "\" is not whole in its bar");
    const int need = bar->fontMetrics().horizontalAdvance(QString(bar->tabText(i)).remove('&'));
    if (need > r.width()) out.push_back("tab \"" + bar->tabText(i).toStdString() + "\" is cut");
  }
}

// Same row: the label's middle lies within the field's height; beside:
// left of it (a caption) or right of it (a unit).
inline bool besideOnRow(const QRect& label, const QRect& field) {
  const int mid = label.center().y();
  if (mid < field.top() - 2 || mid > field.bottom() + 2) return false;
  return label.right() <= field.left() + 2 || label.left() >= field.right() - 2;
}

inline void formPairs(const QLayout* layout, const QWidget* window, std::vector<std::string>& out) {
  if (layout == nullptr) return;
  if (const auto* form = qobject_cast<const QFormLayout*>(layout)) {
    for (int row = 0; row < form->rowCount(); ++row) {
      QLayoutItem* li = form->itemAt(row, QFormLayout::LabelRole);
      QLayoutItem* fi = form->itemAt(row, QFormLayout::FieldRole);
      auto* label = li ? qobject_cast<QLabel*>(li->widget()) : nullptr;
      if (!label || !fi || !label->isVisible() || label->text().isEmpty()) continue;
      if (fi->widget() && !fi->widget()->isVisible()) continue;
      const QWidget* host = form->parentWidget();
      const QRect fr = fi->widget() ? rectIn(fi->widget(), window)
                                    : QRect(host->mapTo(window, fi->geometry().topLeft()), fi->geometry().size());
      if (!besideOnRow(rectIn(label, window), fr))
        out.push_back(nameOf(label) + " is not on the row of its field");
    }
  }
  for (int i = 0; i < layout->count(); ++i)
    if (QLayoutItem* item = layout->itemAt(i); item && item->layout()) formPairs(item->layout(), window, out);
}

}  // namespace layoutcheck

// Every fault of a shown window on a screen (the screen's own area when
// screen is empty).
inline std::vector<std::string> layoutFaults(QWidget* window, QRect screen = {}) {
  using namespace layoutcheck;
  std::vector<std::string> out;
  if (screen.isEmpty() && window->screen()) screen = window->screen()->geometry();
  if (!screen.contains(window->frameGeometry()))
    out.push_back(nameOf(window) + ": window " + std::to_string(window->frameGeometry().width()) + "x" +
                  std::to_string(window->frameGeometry().height()) + " at " +
                  std::to_string(window->frameGeometry().x()) + "," + std::to_string(window->frameGeometry().y()) +
                  " is not whole on the screen");
  std::vector<QWidget*> controls;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != window) continue;
    if (auto* bar = qobject_cast<QTabBar*>(w)) tabsShown(bar, out);
    formPairs(w->layout(), window, out);
    if (internal(w) || !isControl(w)) continue;
    textFits(w, out);
    if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy() && l->buddy()->isVisible() && !l->text().isEmpty() &&
                                             !besideOnRow(rectIn(l, window), rectIn(l->buddy(), window)))
      out.push_back(nameOf(l) + " is not beside its field " + nameOf(l->buddy()));
    if (scrolled(w, window)) continue;
    // Inside the window and inside every parent on the way.
    const QRect r = rectIn(w, window);
    for (const QWidget* p = w->parentWidget(); p; p = p == window ? nullptr : p->parentWidget()) {
      const QRect pr = p == window ? window->rect() : rectIn(p, window);
      if (!pr.contains(r)) {
        out.push_back(nameOf(w) + " lies outside " + (p == window ? std::string("its window") : nameOf(p)));
        break;
      }
    }
    controls.push_back(w);
  }
  formPairs(window->layout(), window, out);
  // No two controls cover each other (a group box holds its controls).
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i];
      QWidget* b = controls[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      const QRect common = rectIn(a, window).intersected(rectIn(b, window));
      if (common.width() > 1 && common.height() > 1)
        out.push_back(nameOf(a) + " and " + nameOf(b) + " overlap");
    }
  return out;
}

}  // namespace mvtest
