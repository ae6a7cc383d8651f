#pragma once
// The pairs of the settings dialog: each row ties a control of the dialog to
// a settings field (named by its key) with the conversion between the two.
// show() puts the field into the control; ok() reads the control into the
// field. Pages build their controls from the rows (kind, caption, items,
// limits), so a control and its transfer are declared once.
#include <functional>
#include <random>
#include <string>
#include <vector>

struct MainSettings;

class TfSettings;

namespace settingsxfer {

enum class Kind { Check, Radio, Num, Edit, Combo, Colour, Slider };

struct Row {
  const char* page;     // object name of the tab sheet
  const char* control;  // object name of the control
  const char* key;      // settings key (the main one for rows of several)
  Kind kind;
  const char* caption = "";  // check boxes, radio buttons; label of the others
  std::vector<const char*> items{};  // combos with fixed items
  double lo = 0, hi = 0;             // numeric fields (lo == hi: any value)
  int decimals = 0;
  // Field -> control, and control -> field (absent: that direction does nothing).
  std::function<void(TfSettings&, const MainSettings&)> show{};
  std::function<void(TfSettings&, MainSettings&)> ok{};
  // Puts a random value the pair carries unchanged into the field(s).
  std::function<void(MainSettings&, std::mt19937&)> sample{};
  // Copied by OK only while its page is shown.
  bool onlyWhilePageShown = false;
};

// Every row, page by page.
const std::vector<Row>& rows();

}  // namespace settingsxfer
