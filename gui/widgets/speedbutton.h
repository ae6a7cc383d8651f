#pragma once
#include <QToolButton>

// A flat button that stays down. Buttons with the same non-zero groupIndex
// under the same parent form a group: pressing one releases the others.
// With allowAllUp a down button of a group is released by a second click;
// without it a group always keeps one button down. A button with
// groupIndex 0 simply toggles on each click.
//
// setDownState() changes the state without emitting clicked(); a click by
// the user changes it first and then emits clicked(). downChanged() reports
// every change of the state, however it came about.
class SpeedButton : public QToolButton {
  Q_OBJECT
  Q_PROPERTY(bool downState READ down WRITE setDownState NOTIFY downChanged)
  Q_PROPERTY(int groupIndex READ groupIndex WRITE setGroupIndex)
  Q_PROPERTY(bool allowAllUp READ allowAllUp WRITE setAllowAllUp)
 public:
  explicit SpeedButton(QWidget* parent = nullptr, const QString& name = {});

  bool down() const { return isChecked(); }
  void setDownState(bool d);
  int groupIndex() const { return groupIndex_; }
  void setGroupIndex(int g) { groupIndex_ = g; }
  bool allowAllUp() const { return allowAllUp_; }
  void setAllowAllUp(bool a) { allowAllUp_ = a; }

 signals:
  void downChanged(bool down);

 protected:
  void nextCheckState() override;

 private:
  void releaseSiblings();
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
};
