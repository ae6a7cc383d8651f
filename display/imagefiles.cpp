/*
 * Works out path, encoding and refusal text for a picture to be saved, from strings alone; the
 * disk is not touched.
 */
#include "display/imagefiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace imagefiles {

std::optional<Choice> chooseImageFile(const std::string& name, int filterIndex) {
  struct Kind {
    Encoding encoding;
    const char* append;
    const char* refusal;
  };
  // The order must match kFilter, since the filter index less one picks the row.
  static const Kind kinds[] = {
      {Encoding::JPEG, ".jpg", "Bad file extension, it should be JPG, image not saved"},
      {Encoding::BMP, ".bmp", "Bad file extension, it should be BMP, image not saved"},
      {Encoding::PNG, ".png", "Bad file extension, it should be PNG, image not saved"},
  };
  if (filterIndex < 1 || filterIndex > 3) return std::nullopt;
  const Kind& k = kinds[filterIndex - 1];
  Choice c;
  c.encoding = k.encoding;
  std::string ext = std::filesystem::path(name).extension().string();
  // "plot" with filter 1 becomes "plot.jpg"; a missing extension is never refused.
  if (ext.empty()) {
    c.path = name + k.append;
    return c;
  }
  // Lower-casing serves the comparison alone: "Shot.PNG" passes filter 3 and keeps its spelling in
  // the path.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  const bool fits = k.encoding == Encoding::JPEG ? (ext == ".jpg" || ext == ".jpeg") : ext == k.append;
  c.path = name;
  if (!fits) c.error = k.refusal;
  return c;
}

std::string screenshotPath(const std::string& folder, const std::string& prefix, const std::string& stamp) {
  return (std::filesystem::path(folder) / (prefix + stamp + ".png")).string();
}

}  // namespace imagefiles
