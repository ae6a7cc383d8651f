/*
 * Hands each posted task to the application object as a queued call, so it runs in that object's
 * thread.
 */
#include "gui/widgets/uipost_ui.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "base/uipost.h"

void installQtUiPoster() {
  setUiPoster([](UiTask task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, [t = std::move(task)] { t(); }, Qt::QueuedConnection);
  });
  drainUiQueue();  // anything queued before the event loop existed
}
