#pragma once
// The product's own name and texts (caption, application title, about,
// credits and the command-line usage).
#include <string>

namespace product {
inline constexpr const char* name = "miravolt";
// "<name> by <maker>"
std::string applicationTitle();
std::string aboutText(const std::string& version);
std::string creditsText();
std::string usageText();
// The second text of the About window, and the Usage Agreement.
std::string linkText();
std::string usageAgreementText();
}  // namespace product
