#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "platform/prompt.h"
#include "gui/widgets/prompt_ui.h"

// The Qt box shows the caption and text and hands back the button pressed.
TEST(PromptQt, ShowsCaptionAndTextAndReturnsTheClickedButton) {
  installQtPrompt();
  QString seenTitle, seenText;
  bool seenOnTop = false;
  // Looks for the open box, retrying a few times; never leaves the test waiting.
  std::function<void(int)> answer = [&](int tries) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (tries > 100) std::abort();
      QTimer::singleShot(10, [&, tries] { answer(tries + 1); });
      return;
    }
    seenTitle = box->windowTitle();
    seenText = box->text();
    seenOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    box->button(QMessageBox::No)->click();
  };
  QTimer::singleShot(0, [&] { answer(0); });
  const PromptAnswer a = prompt(promptCaption::Product, "line one\nline two", PromptIcon::Question,
                                PromptButtons::YesNo, true);
  setPromptAnswerer(nullptr);
  EXPECT_EQ(a, PromptAnswer::No);
  EXPECT_EQ(seenTitle, "MIRAVOLT");
  EXPECT_EQ(seenText, "line one\nline two");
  EXPECT_TRUE(seenOnTop);
}
