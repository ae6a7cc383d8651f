/*
 * Builds the row setups of the value panels and writes edited balance values back to the device. A
 * setup starts from default rows, which are then narrowed or replaced according to what the device
 * can do and what could be read from it. The apply functions turn the device's result code into
 * the colour shown to the user.
 */
#include "display/valuepanels.h"

#include "devices/devicecategory.h"
#include "devices/extmodthreadbase.h"
#include "devices/sdrdevice.h"

namespace valuepanels {

namespace {

Row ranged(double min, double max, int decimals) {
  Row r;
  r.min = min;
  r.max = max;
  r.decimals = decimals;
  return r;
}

Row ranged(const sdrdevice::IQEditRange& e) { return ranged(e.min, e.max, e.decimals); }

bool sdrWith(sdrdevice* d, bool tx) {
  return d != nullptr && d->getDeviceCategory() == kCategorySDR && (tx ? d->canTX() : d->canRX());
}

// The device calls report success as 0; any other code shows red.
Colour answer(int result) { return result == 0 ? Colour::Lime : Colour::Red; }

}  // namespace

Setup m40dBCal() {
  Setup s;
  s.rows = {ranged(-100, -10, 1), Row{}, ranged(-100, 0, 1), ranged(0, 100, 1)};
  s.rows[1].shown = false;
  return s;
}

Setup harmonicIQ(sdrdevice* tx) {
  // Without a TX device the scales fall back to -90 to 0.
  const double lo = tx ? tx->toneLevelMin : -90.0, hi = tx ? tx->toneLevelMax : 0.0;
  Setup s;
  s.rows = {ranged(0, 359, 1), ranged(0, 359, 1), ranged(lo, hi, 1), ranged(lo, hi, 1)};
  s.hooked = true;
  return s;
}

Setup rxBalance(sdrdevice* rx) {
  Setup s;
  // Rows start disabled, and the last two hidden. Assigning a fresh row from ranged later makes it
  // shown and enabled again, so no separate switching on is needed.
  for (Row& r : s.rows) r.enabled = false;
  s.rows[2].shown = s.rows[3].shown = false;
  if (!sdrWith(rx, false)) return s;
  s.hooked = true;
  double i = 0, q = 0;
  for (int k : {0, 1}) {
    s.rows[k] = ranged(rx->iqEditRange[0]);
    // A failed read leaves the value empty, while the row stays editable with its range.
    if (rx->getRXIQOffset(i, q) == 0) s.rows[k].value = k == 0 ? i : q;
  }
  if (rx->hasRXIQOffsetHi()) {
    const bool read = rx->getRXIQOffsetHi(i, q) == 0;
    for (int k : {2, 3}) {
      s.rows[k] = ranged(rx->iqEditRange[0]);
      if (read) s.rows[k].value = k == 2 ? i : q;
    }
  }
  return s;
}

Setup txBalance(sdrdevice* tx) {
  Setup s;
  for (Row& r : s.rows) r.enabled = false;
  if (!sdrWith(tx, true)) return s;
  s.hooked = true;
  double a = 0, b = 0;
  const bool offsets = tx->getTXIQOffset(a, b) == 0;
  for (int k : {0, 1}) {
    s.rows[k] = ranged(tx->iqEditRange[1]);
    if (offsets) s.rows[k].value = k == 0 ? a : b;
  }
  // The variables a and b are reused here, so the offsets must already have been copied into their
  // rows.
  const bool calib = tx->getTXCalib(a, b) == 0;
  for (int k : {2, 3}) {
    s.rows[k] = ranged(tx->iqEditRange[2]);
    if (calib) s.rows[k].value = k == 2 ? a : b;
  }
  return s;
}

Colour applyRXIQOffset(sdrdevice* rx, double i, double q) {
  return rx ? answer(rx->setRXIQOffset(i, q)) : Colour::Unchanged;
}

Colour applyRXIQOffsetHi(sdrdevice* rx, double i, double q) {
  return rx ? answer(rx->setRXIQOffsetHi(i, q)) : Colour::Unchanged;
}

Colour applyTXIQOffset(sdrdevice* tx, double i, double q, extmodthreadbase* thread) {
  if (!tx) return Colour::Red;
  const int r = tx->setTXIQOffset(i, q);
  bool posted = false;
  if (!tx->hasExtModStream() && thread != nullptr) {
    // The casts drop the fraction: 2.7 is posted as 2, -2.7 as -2.
    thread->postTXOffsets(static_cast<int32_t>(i), static_cast<int32_t>(q));
    posted = true;
  }
  // Posting to the thread counts as success even when the device call itself failed.
  return r == 0 || posted ? Colour::Lime : Colour::Red;
}

Colour applyTXCalib(sdrdevice* tx, double phase, double gain) {
  return tx ? answer(tx->setTXCalib(phase, gain)) : Colour::Red;
}

}  // namespace valuepanels
