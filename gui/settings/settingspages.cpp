/*
 * Creates the controls of a settings page from the transfer table. The page's constructor walks
 * the table, takes the rows filed under its own object name and adds one form row for each, except
 * that radio buttons of one key share a row. A control gets its row's control name as object name,
 * which is how the transfer functions find it again. No stored value is set here; that is left to
 * the rows' show functions.
 */
#include "gui/settings/settingspages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <map>
#include <string>

#include "gui/widgets/numedit.h"
#include "gui/widgets/wincolour.h"
#include "gui/settings/settingstransfer.h"

ColourBox::ColourBox(QWidget* parent, const char* name) : QPushButton(parent) {
  setObjectName(name);
  setFixedWidth(64);
  connect(this, &QPushButton::clicked, this, [this] { choose(); });
}

void ColourBox::setColour(uint32_t c) {
  // The given value is kept beside the painted one, since a system colour could not be recovered
  // from the RGB colour of the style sheet.
  colour_ = c;
  const QColor q = winColour(c);
  setStyleSheet(QString("background-color: %1").arg(q.name()));
}

void ColourBox::choose() {
  const QColor c = QColorDialog::getColor(winColour(colour_), this);
  // A cancelled dialog returns an invalid colour, and the old value stays.
  if (c.isValid()) setColour(toWinColour(c));
}

ClickLabel::ClickLabel(QWidget* parent, const char* name, const QString& text) : QLabel(text, parent) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
}

void ClickLabel::mousePressEvent(QMouseEvent*) { emit clicked(); }

SettingsPage::SettingsPage(QWidget* parent, const char* name) : QWidget(parent), form_(new QFormLayout(this)) {
  setObjectName(name);
  buildRows(name);
}

void SettingsPage::addRow(const QString& label, QWidget* w) { form_->addRow(label, w); }

void SettingsPage::clearForm() {
  while (form_->rowCount() > 0) {
    // takeRow hands the items over without deleting their widgets, which removeRow would do.
    const QFormLayout::TakeRowResult r = form_->takeRow(0);
    for (QLayoutItem* item : {r.labelItem, r.fieldItem}) {
      // A row without a caption has no label item.
      if (item == nullptr) continue;
      // A caption the form made from a row's text goes; the controls stay.
      if (auto* l = qobject_cast<QLabel*>(item->widget()); l && l->objectName().isEmpty()) delete l;
      // This frees the layout item; a widget it held still belongs to its parent.
      delete item;
    }
  }
}

QPushButton* SettingsPage::addButton(const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(name);
  return b;
}

QLabel* SettingsPage::addLabel(const char* name, const QString& text) {
  auto* l = new QLabel(text, this);
  l->setObjectName(name);
  return l;
}

void SettingsPage::buildRows(const char* name) {
  using settingsxfer::Kind;
  // Radio buttons of one key share a box, so that each pair excludes only itself.
  std::map<std::string, QWidget*> radioBoxes;
  for (const settingsxfer::Row& r : settingsxfer::rows()) {
    if (std::string(r.page) != name) continue;
    const QString caption = QString::fromUtf8(r.caption);
    switch (r.kind) {
      case Kind::Check: {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(r.control);
        form_->addRow(c);
        break;
      }
      case Kind::Radio: {
        // The reference points into the map, so the box made for a key's first button is found by
        // the next one.
        QWidget*& box = radioBoxes[r.key];
        if (box == nullptr) {
          box = new QWidget(this);
          box->setObjectName(QString("RadioBox_") + r.key);
          new QHBoxLayout(box);
          box->layout()->setContentsMargins(0, 0, 0, 0);
          form_->addRow(box);
        }
        auto* b = new QRadioButton(caption, box);
        b->setObjectName(r.control);
        box->layout()->addWidget(b);
        break;
      }
      case Kind::Num: {
        auto* e = new NumEdit(this, r.control);
        e->setDecimals(r.decimals);
        // Equal limits, such as 0 and 0, mean that the row sets no range.
        if (r.lo < r.hi) e->setRange(r.lo, r.hi);
        form_->addRow(caption, e);
        break;
      }
      case Kind::Edit: {
        if (std::string(r.control).rfind("L", 0) == 0) {  // a label the row only shows
          form_->addRow(addLabel(r.control));
          break;
        }
        auto* e = new QLineEdit(this);
        e->setObjectName(r.control);
        form_->addRow(caption, e);
        break;
      }
      case Kind::Combo: {
        auto* c = new QComboBox(this);
        c->setObjectName(r.control);
        for (const char* item : r.items) c->addItem(QString::fromUtf8(item));
        form_->addRow(caption, c);
        break;
      }
      case Kind::Colour:
        // Drops the first five characters: "ColorSA" gets the caption "SA".
        form_->addRow(QString(r.control).mid(5), new ColourBox(this, r.control));
        break;
      case Kind::Slider: {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(r.control);
        s->setRange(static_cast<int>(r.lo), static_cast<int>(r.hi));
        form_->addRow(caption, s);
        break;
      }
    }
  }
}
