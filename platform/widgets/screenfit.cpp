#include "platform/widgets/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include "platform/windowfit.h"

namespace screenfit {

void keepOnScreen(QWidget* w) {
  if (w == nullptr || !w->isWindow() || !w->isVisible() || (w->windowState() & (Qt::WindowMaximized |
                                                                               Qt::WindowFullScreen)))
    return;
  QScreen* s = w->screen();
  if (s == nullptr) return;
  const QRect f = w->frameGeometry();
  const QRect a = s->availableGeometry();
  const QSize margins = f.size() - w->size();
  const QSize least = w->minimumSize() + margins;
  const windowfit::Rect to = windowfit::fitInside({f.x(), f.y(), f.width(), f.height()},
                                                  {a.x(), a.y(), a.width(), a.height()}, least.width(), least.height());
  if (to.width != f.width() || to.height != f.height()) w->resize(QSize(to.width, to.height) - margins);
  if (to.left != f.x() || to.top != f.y()) w->move(to.left, to.top);
}

namespace {

class Keeper : public QObject {
 public:
  explicit Keeper(QObject* owner) : QObject(owner) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t != QEvent::Show && t != QEvent::Move) || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return false;
    if (t == QEvent::Show) {
      // Where the program or a stored setting put it.
      w->setProperty(kPlacing, true);
      keepOnScreen(w);
      return false;
    }
    // A window manager frames and places the window after it is shown: its
    // title bar can push the bottom edge off the screen. Until the frame is
    // known (the frame differs from the window), every move is checked;
    // after that the user may move the window where they like.
    if (!w->property(kPlacing).toBool()) return false;
    if (w->frameGeometry() != w->geometry()) w->setProperty(kPlacing, false);
    keepOnScreen(w);
    return false;
  }

 private:
  static constexpr const char* kPlacing = "screenfitPlacing";
};

}  // namespace

void keepWindowsOnScreen(QObject* owner) {
  if (qApp != nullptr) qApp->installEventFilter(new Keeper(owner));
}

}  // namespace screenfit
