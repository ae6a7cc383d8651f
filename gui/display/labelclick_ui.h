#pragma once
#include <QEvent>
#include <QObject>
#include <functional>

// Makes a plain widget (a label) answer clicks: installed as its event
// filter, it runs click on every mouse release over it.
class LabelClick : public QObject {
 public:
  LabelClick(QObject* target, std::function<void()> click) : QObject(target), click_(std::move(click)) {
    target->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonRelease) return false;
    click_();
    return true;
  }

 private:
  std::function<void()> click_;
};
