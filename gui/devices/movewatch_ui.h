#pragma once
// Calls back on each mouse move over the widget it watches (install it as
// the widget's event filter, with the widget as parent).
#include <QEvent>
#include <QObject>
#include <functional>

class MoveWatch : public QObject {
 public:
  MoveWatch(QObject* parent, std::function<void()> moved) : QObject(parent), moved_(std::move(moved)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseMove) moved_();
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> moved_;
};
