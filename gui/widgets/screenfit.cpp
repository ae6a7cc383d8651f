#include "gui/widgets/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <chrono>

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
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (t == QEvent::Show) {
      // Where the program or a stored setting put it.
      w->setProperty(kShownAt, now);
      keepOnScreen(w);
      return false;
    }
    // A window manager frames and places the window after it has shown (in
    // one step or several): its title bar can push the bottom edge off the
    // screen. Moves soon after the show are checked too; later ones are the
    // user's, who may put the window where they like.
    // The program's own moves (docking a tool bar, say) are not spontaneous.
    if (!e->spontaneous()) return false;
    const QVariant shown = w->property(kShownAt);
    if (!shown.isValid() || now - shown.toLongLong() > kPlacingMs) return false;
    keepOnScreen(w);
    return false;
  }

 private:
  static constexpr const char* kShownAt = "screenfitShownAt";
  static constexpr qint64 kPlacingMs = 2000;
};

}  // namespace

void keepWindowsOnScreen(QObject* owner) {
  if (qApp != nullptr) qApp->installEventFilter(new Keeper(owner));
}

}  // namespace screenfit
