#pragma once
// A speed button that shows a core switch. A click (or any change of the
// button's state, by a group or by window code) asks the switch for the new
// value; a change of the switch, from the engine, a remote command or
// another button bound to it, moves the button. The round trip ends at the
// first side that already holds the value. Bound for the button's life.
#include <QObject>
#include <QPointer>
#include <QThread>

#include "base/switches.h"
#include "gui/widgets/speedbutton.h"

namespace switchbinding_detail {
// Keeps the switch's subscription for as long as the button lives.
class Holder : public QObject {
 public:
  Holder(QObject* parent, Subscription s) : QObject(parent), sub_(std::move(s)) {}

 private:
  Subscription sub_;
};
}  // namespace switchbinding_detail

// At binding an "on" of either side wins: a button built down (a restored
// option) tells the switch, a switch already on moves the button. A group
// button that refuses to come up (its group keeps one down) sets the switch
// back, so the two never disagree.
template <class Enum>
void bindSwitch(SpeedButton* b, Switches<Enum>& s, Enum which) {
  if (!b) return;
  if (s.on(which))
    b->setDownState(true);
  else if (b->down())
    s.set(which, true);
  QObject::connect(b, &SpeedButton::downChanged, b, [&s, which](bool d) { s.set(which, d); });
  QPointer<SpeedButton> button(b);
  const auto show = [&s, button, which](bool on) {
    if (!button) return;
    button->setDownState(on);
    if (button->down() != on) s.set(which, button->down());
  };
  auto sub = s.changed.subscribe([button, which, show](const SwitchChange<Enum>& c) {
    if (c.which != which || !button) return;
    if (QThread::currentThread() == button->thread())
      show(c.on);
    else
      QMetaObject::invokeMethod(button.data(), [show, on = c.on] { show(on); }, Qt::QueuedConnection);
  });
  new switchbinding_detail::Holder(b, std::move(sub));
}
