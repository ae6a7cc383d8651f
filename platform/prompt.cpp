/*
 * Passes each prompt() request to one process-wide answerer and checks that the reply is a button
 * the box has. With no answerer, or while prompts are dismissed, the text goes to stderr and the
 * default answer comes back. A mutex guards the answerer; the wait count and the dismissed flag
 * are atomics. ScriptedPrompt objects must end in reverse order of construction, since each
 * restores the answerer it found.
 */
#include "platform/prompt.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/nestedwait.h"

namespace {
std::mutex mtx;
PromptAnswerer current;
std::atomic<int> openWaits{0};
std::atomic<bool> dismissed{false};

bool offered(PromptButtons b, PromptAnswer a) {
  switch (b) {
    case PromptButtons::Ok: return a == PromptAnswer::Ok;
    case PromptButtons::OkCancel: return a == PromptAnswer::Ok || a == PromptAnswer::Cancel;
    case PromptButtons::YesNo: return a == PromptAnswer::Yes || a == PromptAnswer::No;
    case PromptButtons::YesNoCancel: return a != PromptAnswer::Ok;
  }
  return false;
}
}  // namespace

PromptAnswer defaultAnswer(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::Ok: return PromptAnswer::Ok;
    case PromptButtons::YesNo: return PromptAnswer::No;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel: return PromptAnswer::Cancel;
  }
  return PromptAnswer::Cancel;
}

NestedWait::NestedWait() { ++openWaits; }
NestedWait::~NestedWait() { --openWaits; }
int nestedWaits() { return openWaits; }

void setPromptsDismissed(bool d) { dismissed = d; }
bool promptsDismissed() { return dismissed; }

PromptAnswerer setPromptAnswerer(PromptAnswerer answerer) {
  std::lock_guard<std::mutex> lk(mtx);
  PromptAnswerer old = std::move(current);
  current = std::move(answerer);
  return old;
}

PromptAnswer prompt(const std::string& caption, const std::string& text, PromptIcon icon, PromptButtons buttons,
                    bool onTop) {
  PromptAnswerer a;
  {
    std::lock_guard<std::mutex> lk(mtx);
    // Copied under the lock but called after its release, so an answerer may itself call prompt()
    // or setPromptAnswerer() without a deadlock.
    a = current;
  }
  const PromptRequest req{caption, text, icon, buttons, onTop};
  if (!a || dismissed) {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return defaultAnswer(buttons);
  }
  // Counts only the time spent inside an answerer; the destructor lowers the count even when the
  // answerer throws.
  const NestedWait waiting;
  const PromptAnswer ans = a(req);
  // Yes in reply to an OkCancel box, for example, becomes Cancel.
  return offered(buttons, ans) ? ans : defaultAnswer(buttons);
}

ScriptedPrompt::ScriptedPrompt(std::vector<PromptAnswer> answers) : answers_(answers.begin(), answers.end()) {
  previous_ = setPromptAnswerer([this](const PromptRequest& r) { return answer(r); });
}

ScriptedPrompt::~ScriptedPrompt() { setPromptAnswerer(std::move(previous_)); }

PromptAnswer ScriptedPrompt::answer(const PromptRequest& r) {
  asked_.push_back(r);
  if (answers_.empty()) return defaultAnswer(r.buttons);
  const PromptAnswer a = answers_.front();
  answers_.pop_front();
  return a;
}
