/*
 * Checks the message box layer without showing a box. A prompt call goes to the answerer currently
 * installed; ScriptedPrompt installs itself as one for its lifetime, hands out its answers in
 * order and records each question. When there is no usable answer, the default of the buttons
 * comes back.
 */
#include <gtest/gtest.h>

#include "platform/prompt.h"

TEST(Prompt, ScriptedAnswersComeInOrderAndEveryBoxIsRecorded) {
  ScriptedPrompt sp({PromptAnswer::Yes, PromptAnswer::No});
  EXPECT_EQ(prompt(promptCaption::Product, "first\nsecond", PromptIcon::Question, PromptButtons::YesNo, true),
            PromptAnswer::Yes);
  EXPECT_EQ(prompt(promptCaption::Confirm, "again?", PromptIcon::Question, PromptButtons::YesNo), PromptAnswer::No);
  // The list is used up: the default of the buttons comes back.
  EXPECT_EQ(prompt(promptCaption::Confirm, "third", PromptIcon::Question, PromptButtons::YesNoCancel),
            PromptAnswer::Cancel);
  // The third box is recorded too, although no scripted answer was left for it.
  ASSERT_EQ(sp.asked().size(), 3u);
  EXPECT_EQ(sp.asked()[0].caption, "MIRAVOLT");
  EXPECT_EQ(sp.asked()[0].text, "first\nsecond");
  EXPECT_EQ(sp.asked()[0].icon, PromptIcon::Question);
  EXPECT_TRUE(sp.asked()[0].onTop);
  EXPECT_FALSE(sp.asked()[1].onTop);
}

// A default is the answer that declines where there is one: No for YesNo, Cancel where Cancel is
// offered, and Ok when it stands alone. The last two rows script offered answers, which pass
// unchanged.
TEST(Prompt, AnswerTheButtonsDoNotOfferBecomesTheirDefault) {
  struct Case {
    PromptButtons buttons;
    PromptAnswer scripted;
    PromptAnswer expected;
  };
  const Case cases[] = {
      {PromptButtons::Ok, PromptAnswer::Yes, PromptAnswer::Ok},
      {PromptButtons::YesNo, PromptAnswer::Ok, PromptAnswer::No},
      {PromptButtons::YesNo, PromptAnswer::Cancel, PromptAnswer::No},
      {PromptButtons::OkCancel, PromptAnswer::Yes, PromptAnswer::Cancel},
      {PromptButtons::YesNoCancel, PromptAnswer::Ok, PromptAnswer::Cancel},
      {PromptButtons::YesNoCancel, PromptAnswer::No, PromptAnswer::No},
      {PromptButtons::OkCancel, PromptAnswer::Ok, PromptAnswer::Ok},
  };
  for (const auto& c : cases) {
    ScriptedPrompt sp({c.scripted});
    EXPECT_EQ(prompt(promptCaption::Warning, "x", PromptIcon::Warning, c.buttons), c.expected)
        << static_cast<int>(c.buttons) << " " << static_cast<int>(c.scripted);
  }
}

TEST(Prompt, WithoutAnswererNothingWaitsAndTheDefaultComesBack) {
  // The previous answerer is kept and put back at the end, as it serves the whole process. The
  // checks between are EXPECTs, so a failed one still reaches the restore.
  PromptAnswerer saved = setPromptAnswerer(nullptr);
  EXPECT_EQ(prompt(promptCaption::Error, "no box", PromptIcon::Error, PromptButtons::Ok), PromptAnswer::Ok);
  EXPECT_EQ(prompt(promptCaption::Product, "no box", PromptIcon::Question, PromptButtons::YesNo), PromptAnswer::No);
  setPromptAnswerer(saved);
}

TEST(Prompt, NestedScriptsRestoreTheOuterOne) {
  ScriptedPrompt outer({PromptAnswer::Yes});
  {
    ScriptedPrompt inner({PromptAnswer::No});
    EXPECT_EQ(prompt(promptCaption::Confirm, "inner", PromptIcon::Question, PromptButtons::YesNo), PromptAnswer::No);
  }
  // The inner script ended with its block. The outer one still has its Yes, and its record does
  // not contain the inner question.
  EXPECT_EQ(prompt(promptCaption::Confirm, "outer", PromptIcon::Question, PromptButtons::YesNo), PromptAnswer::Yes);
  EXPECT_EQ(outer.asked().size(), 1u);
}
