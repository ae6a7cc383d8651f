#pragma once
// The file name rules of pictures saved from a dialog: the filter chosen
// (1 JPEG, 2 BMP, 3 PNG) supplies a missing extension and refuses another
// one. Free of the window system.
#include <optional>
#include <string>

namespace imagefiles {

enum class Encoding { JPEG, BMP, PNG };

inline constexpr const char* kFilter = "JPG (*.jpg);;BMP (*.bmp);;PNG (*.png)";

struct Choice {
  std::string path;
  Encoding encoding = Encoding::JPEG;
  std::string error;  // the refusal text; empty when the name is good
};
// Nothing for a filter index outside 1..3.
std::optional<Choice> chooseImageFile(const std::string& name, int filterIndex);

// "<folder>/<prefix><stamp>.png" (stamp "yyyymmddhhnnss").
std::string screenshotPath(const std::string& folder, const std::string& prefix, const std::string& stamp);

}  // namespace imagefiles
