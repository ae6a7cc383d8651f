/*
 * Starts the Qt application, opens the main window and runs the event loop until that window
 * reports that it has closed. Before a form exists, main() settles who answers message boxes, Qt
 * or a scripted list, since building the window can already ask something. Termination signals
 * arrive through a descriptor that the event loop watches, so the window is closed from ordinary
 * code and not from inside a signal handler.
 */
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "app/mainwindow.h"
#include "settings/producttexts.h"
#include "app/tfforms.h"
#include "platform/prompt.h"
#include "gui/widgets/prompt_ui.h"
#include "platform/termsignals.h"
#include "gui/widgets/uipost_ui.h"

namespace {
// An exception that reaches the event loop is shown and the loop goes on.
class Application : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    try {
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      prompt(promptCaption::Error, ex.what(), PromptIcon::Error, PromptButtons::Ok);
    } catch (...) {
      prompt(promptCaption::Error, "", PromptIcon::Error, PromptButtons::Ok);
    }
    // False tells Qt that the receiver did not handle the event.
    return false;
  }
};

// Test runs of the executable answer every box from the list in
// MIRAVOLT_SCRIPTED_ANSWERS ("yes,no,ok,cancel") and print what was asked
// on stderr, so that no box ever waits for a user.
bool installScriptedAnswersFromEnvironment() {
  const char* list = std::getenv("MIRAVOLT_SCRIPTED_ANSWERS");
  // A variable that is set but empty still installs the answerer, and each box then gets its
  // default answer.
  if (!list) return false;
  // Shared, so that copies of the callback take their answers from one list.
  auto answers = std::make_shared<std::vector<PromptAnswer>>();
  std::stringstream ss(list);
  std::string w;
  // Words must match exactly and others are dropped: "yes, no" gives only Yes, because the second
  // word keeps its leading space.
  while (std::getline(ss, w, ',')) {
    if (w == "yes") answers->push_back(PromptAnswer::Yes);
    else if (w == "no") answers->push_back(PromptAnswer::No);
    else if (w == "ok") answers->push_back(PromptAnswer::Ok);
    else if (w == "cancel") answers->push_back(PromptAnswer::Cancel);
  }
  setPromptAnswerer([answers](const PromptRequest& r) {
    std::fprintf(stderr, "prompt [%s] %s\n", r.caption.c_str(), r.text.c_str());
    std::fflush(stderr);
    if (answers->empty()) return defaultAnswer(r.buttons);
    const PromptAnswer a = answers->front();
    answers->erase(answers->begin());
    return a;
  });
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  QApplication::setApplicationName(product::name);
  app.setProperty("applicationTitle", QString::fromStdString(product::applicationTitle()));
  installQtUiPoster();
  if (!installScriptedAnswersFromEnvironment()) installQtPrompt();
  // SIGTERM, SIGINT and SIGHUP close the main window as a user would.
  if (const int sigFd = termsignals::install(); sigFd >= 0) {
    auto* notifier = new QSocketNotifier(sigFd, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
      const int sig = termsignals::takePending();
      if (sig == 0) return;
      // Without a window there is nothing to close, so the loop is ended directly.
      if (!fMIRAVOLT) {
        QCoreApplication::quit();
        return;
      }
      mainLevelLog().traceLog("Signal " + std::to_string(sig) + " received: the application closes", "", 0);
      fMIRAVOLT->close();
    });
  }
  try {
    createForms();
    // Queued, so that quit runs after the close event that emitted the signal has returned.
    QObject::connect(fMIRAVOLT, &TfMIRAVOLT::formClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    fMIRAVOLT->show();
    QApplication::exec();
    destroyForms();
  } catch (const std::exception& ex) {
    prompt(promptCaption::Error, ex.what(), PromptIcon::Error, PromptButtons::Ok);
  } catch (...) {
    prompt(promptCaption::Error, "", PromptIcon::Error, PromptButtons::Ok);
  }
  return 0;
}
