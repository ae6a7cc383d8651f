#pragma once
// The tools toolbar's rules: the captions and commands of its two pages of
// fifteen buttons, which buttons a page enables for the devices, the docking
// of the floating toolbar to the main window's edges, and the pinch that
// steps the zoom knob. Free of the window system.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace toolsmenu {

inline constexpr int kButtons = 15;

// One button of a page: its caption (line breaks as \n), the menu item it
// runs (its object name; "" for the page button) and whether it shows.
struct Button {
  const char* caption = "";
  const char* command = "";
  bool visible = true;
};
const std::array<Button, kButtons>& page(int p);

// What the enabling reads of the devices.
struct Devices {
  bool txExists = false, txConnected = false, txCanTX = false;
  int txCategory = -1;
  bool rxSACapable = false;
};

// The enabling of a page. With restore the last enable and lock given
// without restore are used again (they are shared by both pages).
class Enabling {
 public:
  std::array<bool, kButtons> update(int page, bool enable, bool restore, bool lock, const Devices& d);

 private:
  bool enable_ = false, lock_ = false;
};

// The next page after the page button: 0, 1, 0 ...
inline int nextPage(int p) { return p + 1 >= 2 ? 0 : p + 1; }

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};
// Where the floating toolbar docks to the main window (below or above it,
// taking its width), when its left edge is within 50 px of the main
// window's and its top within 50 px of that edge; nullopt otherwise.
std::optional<Rect> dockToolbar(const Rect& mainWindow, const Rect& toolbar);

// A pinch over the scope: the first message of a zoom only records its
// distance; from the second on a larger distance steps the zoom knob up, a
// smaller one down.
class PinchZoom {
 public:
  enum Flag { Begin = 1, End = 4 };
  // Returns +1 or -1 for a knob step, 0 for none.
  int zoom(int flags, bool insideScope, uint64_t distance);
  bool active() const { return active_; }

 private:
  bool active_ = false;
  double lastDistance_ = -1.0;
};

}  // namespace toolsmenu
