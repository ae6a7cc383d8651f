/*
 * Gathers readings in pending until avgcalcCompute moves them into value and folds that into the
 * block average. Cell indexes are not checked, so callers must stay below cellCount().
 */
#include "base/avgcalc.h"

#include <cstddef>

avgcalc::avgcalc(int cells, int blockLength)
    : blockLength_(blockLength), cells_(cells > 0 ? static_cast<size_t>(cells) : 0) {
  clearAll();
}

void avgcalc::add(int cell, double reading) {
  cells_[cell].pending += reading;
  cells_[cell].updated = 1;
}

// With blockLength 3, values 2, 4, 6 give averages 2, 3, 4; the next value, 9, starts a new block
// and gives 9. A cell without readings counts as a value of 0.
void avgcalc::avgcalcCompute() {
  for (Cell& c : cells_) {
    c.value = c.pending;
    c.pending = 0;
    c.sum += c.value;
    c.blockCount += 1;
    if (c.blockCount == blockLength_) {
      c.average = c.sum / blockLength_;
      c.blockCount = 0;
      c.sum = 0;
    } else {
      c.average = c.sum / c.blockCount;
    }
  }
}

void avgcalc::clearValue(int cell) {
  cells_[cell].value = 0;
  cells_[cell].updated = 0;
}

void avgcalc::clearValues() {
  for (int i = 0; i < cellCount(); ++i) clearValue(i);
}

void avgcalc::clearSum(int cell) { cells_[cell].pending = 0; }

void avgcalc::clearSums() {
  for (int i = 0; i < cellCount(); ++i) clearSum(i);
}

void avgcalc::clearAverage(int cell) {
  cells_[cell].average = 0;
  cells_[cell].sum = 0;
  cells_[cell].blockCount = 0;
}

void avgcalc::clearAverages() {
  for (int i = 0; i < cellCount(); ++i) clearAverage(i);
}

void avgcalc::clearAll() {
  clearValues();
  clearSums();
  clearAverages();
}
