#pragma once
// Modal message boxes for the user: "Error", "Warning", "Confirm",
// "Completed" and the product's own "MIRAVOLT" box.
//
// Every box goes through prompt(). Who answers is pluggable:
//   - the program installs the Qt message box (installQtPrompt() of
//     gui/widgets/prompt_ui.h) before it creates its windows;
//   - tests install a ScriptedPrompt, which answers from a list and records
//     what was asked, so no test ever waits on a dialog;
//   - with no answerer installed, the box is not shown: the text goes to
//     stderr and the default answer of the buttons comes back at once.
//
// Call it on the window thread (the Qt answerer opens a modal dialog).
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace promptCaption {
inline constexpr const char* Error = "Error";
inline constexpr const char* Warning = "Warning";
inline constexpr const char* Confirm = "Confirm";
inline constexpr const char* Completed = "Completed";
inline constexpr const char* Product = "MIRAVOLT";
}  // namespace promptCaption

enum class PromptIcon { None, Error, Warning, Question, Information };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct PromptRequest {
  std::string caption;
  std::string text;  // lines separated by '\n'
  PromptIcon icon = PromptIcon::None;
  PromptButtons buttons = PromptButtons::Ok;
  bool onTop = false;  // shown above all windows
};

using PromptAnswerer = std::function<PromptAnswer(const PromptRequest&)>;

// Shows one box and returns the button the user chose. An answer that the
// buttons do not offer is replaced by their default answer.
PromptAnswer prompt(const std::string& caption, const std::string& text, PromptIcon icon = PromptIcon::None,
                    PromptButtons buttons = PromptButtons::Ok, bool onTop = false);

// The answer given when a box is closed without a choice: Ok for Ok,
// Cancel for OkCancel and YesNoCancel, No for YesNo.
PromptAnswer defaultAnswer(PromptButtons buttons);

// Installs the answerer (nullptr: none); returns the one it replaces.
PromptAnswerer setPromptAnswerer(PromptAnswerer answerer);

// Answers boxes from a list, in order, and records every request. When the
// list runs out, the default answer of the buttons is given. Installs itself
// on construction and puts the previous answerer back on destruction.
class ScriptedPrompt {
 public:
  explicit ScriptedPrompt(std::vector<PromptAnswer> answers = {});
  ~ScriptedPrompt();
  ScriptedPrompt(const ScriptedPrompt&) = delete;
  ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

  void push(PromptAnswer a) { answers_.push_back(a); }
  const std::vector<PromptRequest>& asked() const { return asked_; }

 private:
  PromptAnswer answer(const PromptRequest& r);
  std::deque<PromptAnswer> answers_;
  std::vector<PromptRequest> asked_;
  PromptAnswerer previous_;
};
