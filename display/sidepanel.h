#pragma once
// The right-hand panel's width: dragging its splitter, the label that opens
// and closes it, and the slide that finishes either movement a step per
// tick of the connection timer. Free of the window system: the window
// applies the widths and shows the captions.
namespace sidepanel {

// What one tick of the slide asks of the window.
struct SlideStep {
  int width = 0;              // the panel's new width
  bool hideCompact = false;   // hide the compact panel before growing
  int finished = 0;           // 0 still moving or idle, 1 closed, 2 opened
};

// Pixels per tick: all at once while the fast SA cycle drives the display
// (its ticks come late), else 30.
int slideStepPixels(bool boostSA, bool fastCycleDisabled, bool useVrSAThread);

class Slide {
 public:
  explicit Slide(bool& closed) : closed_(closed) {}

  // The panel's width when open (its width when the window was built).
  int panelOpenWidth = 0;
  // 0 none, 1 close, 2 open.
  int panelSlideRequest = 0;
  // The last drag made the panel narrower.
  bool splitterShrinking = false;

  // A drag offers newSize for the panel: false refuses a size above the open
  // width; otherwise the direction is taken against the previous offer.
  bool canResize(int newSize);
  // The drag ended: the panel finishes the movement by itself.
  void moved() { panelSlideRequest = splitterShrinking ? 1 : 2; }
  // The label at the splitter: open a closed panel, close an open one.
  void labelClick() { panelSlideRequest = closed_ ? 2 : 1; }
  // One tick with the panel now `width` wide and the splitter's minimum.
  SlideStep step(int width, int minSize, int stepPixels);

  bool closed() const { return closed_; }
  void setClosed(bool c) { closed_ = c; }

 private:
  bool& closed_;
  int lastOffered_ = -1;
};

}  // namespace sidepanel
