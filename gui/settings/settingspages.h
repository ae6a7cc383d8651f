#pragma once
// The pages of the settings dialog. A page is a panel that owns its
// controls: it builds those of its transfer rows (gui/settings/settingstransfer.h) and
// the extra labels, buttons and groups its behaviours need, all named so the
// dialog and the tests find them.
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstdint>

class QFormLayout;

// Shows a row panel of the device options at its height, or collapses it
// to no visible room.
void collapseRow(QWidget* row, bool shown);

// A colour box: shows and keeps one Windows colour value (0x00BBGGRR, or a
// system colour with the top bit set) exactly as it was given.
class ColourBox : public QPushButton {
  Q_OBJECT
 public:
  explicit ColourBox(QWidget* parent, const char* name);
  uint32_t colour() const { return colour_; }
  void setColour(uint32_t c);

 private:
  void choose();
  uint32_t colour_ = 0;
};

// A label that acts on a click (unit toggles).
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  ClickLabel(QWidget* parent, const char* name, const QString& text);
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  // name: the tab sheet's object name; its controls are those of the
  // transfer rows of that name.
  SettingsPage(QWidget* parent, const char* name);
  QFormLayout* form() const { return form_; }
  // A row of the page's form: a label (may be empty) and a widget.
  void addRow(const QString& label, QWidget* w);
  QPushButton* addButton(const char* name, const QString& caption);
  // Takes every row out of the form so the page can be laid out anew: the
  // captions the form made from row texts are deleted, the controls kept.
  void clearForm();
  QLabel* addLabel(const char* name, const QString& text = {});

 private:
  void buildRows(const char* name);
  QFormLayout* form_;
};
