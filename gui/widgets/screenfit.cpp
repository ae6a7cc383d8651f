#include "gui/widgets/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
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
constexpr const char* kOpensCentred = "screenfitOpensCentred";
}  // namespace

void centreOn(QWidget* w, const QWidget* over) {
  if (w == nullptr || over == nullptr || !w->isWindow()) return;
  const QRect f = w->frameGeometry();
  const QPoint frameOffset = w->pos() - f.topLeft();
  w->move(over->frameGeometry().center() - QPoint(f.width() / 2, f.height() / 2) + frameOffset);
  keepOnScreen(w);
}

void openCentred(QWidget* w) {
  if (w != nullptr) w->setProperty(kOpensCentred, true);
}

namespace {

class Keeper : public QObject {
 public:
  explicit Keeper(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow) {}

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
      // Where the program or a stored setting put it, or over the main
      // window for a tool window (not when it only comes back from an icon).
      w->setProperty(kShownAt, now);
      if (!e->spontaneous() && w != main_ && w->property(kOpensCentred).toBool() && main_ && main_->isVisible()) {
        centreOn(w, main_);
        // Once more after the window's own show handler has sized it.
        QPointer<QWidget> win(w);
        QMetaObject::invokeMethod(
            w, [win, main = main_] { if (win && main) centreOn(win, main); }, Qt::QueuedConnection);
      }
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
  QPointer<QWidget> main_;
};

}  // namespace

void keepWindowsOnScreen(QWidget* mainWindow) {
  if (qApp != nullptr) qApp->installEventFilter(new Keeper(mainWindow));
}

}  // namespace screenfit
