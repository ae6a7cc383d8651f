/*
 * Shows the SA step's samples or spectra on the external scope, as the window's scopeUse asks.
 * Mode 1 plots the I/Q read itself; in mode 3 a read only empties and names the channels, and the
 * points arrive later through a sink on the step's router.
 */
#include "gui/display/extscopefeed_ui.h"

#include <vector>

#include "gui/display/tfextscope.h"
#include "engine/sastep.h"
#include "gui/widgets/scope.h"

void ExtScopeFeed::feedIQ(const double* i, const double* q, int n) {
  TFExtScope* x = FExtScope;
  const bool shown = x && x->isVisible();
  const bool spectra = shown && x->scopeUse == 3;
  // The sink changes only when it differs from what is wanted. This runs before the return below,
  // so the first read after the window is hidden removes it.
  if (step_ && spectra != static_cast<bool>(step_->router.spectrumSink)) {
    step_->router.spectrumSink = nullptr;
    if (spectra)
      step_->router.spectrumSink = [x](const std::vector<double>& s) {
        for (double v : s) x->display->appendPoint(0, v);
        x->display->update();
      };
  }
  if (!shown) return;
  Scope& d = *x->display;
  if (x->scopeUse == 1) {
    d.clearChannel(0);
    d.clearChannel(1);
    d.channel(0).name = "I (1)";
    d.channel(1).name = "Q (2)";
    for (int k = 0; k < n; ++k) {
      if (!trigger_(triggerSource, k, i[k], q[k], 0, 0)) continue;
      d.appendPoint(0, i[k]);
      d.appendPoint(1, q[k]);
    }
    d.update();
  } else if (x->scopeUse == 3) {
    static const char* const names[] = {"CH1", "-", "-", "-"};
    while (d.channelCount() < 4) d.addChannel();
    for (int c = 0; c < 4; ++c) {
      d.clearChannel(c);
      d.channel(c).name = names[c];
    }
  }
}
