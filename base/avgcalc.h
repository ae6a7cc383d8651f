#pragma once
#include <cstdint>
#include <vector>

// Per-cell sums accumulated during one sweep, with a running average over
// blocks of sweeps (the irradiance readouts of the band markers).
class avgcalc {
 public:
  struct Cell {
    double value = 0;     // sum moved out of pending at the last compute
    double pending = 0;   // readings added since the last compute
    double average = 0;   // running average over the current block
    double sum = 0;       // sum of the values of the current block
    double blockCount = 0;
    uint8_t updated = 0;  // set by add, cleared only by clearValue
  };

  avgcalc(int cells, int blockLength);
  ~avgcalc() = default;

  void add(int cell, double reading);
  void avgcalcCompute();

  double getValue(int cell) const { return cells_[cell].value; }
  bool isUpdated(int cell) const { return cells_[cell].updated != 0; }
  double getAverage(int cell) const { return cells_[cell].average; }
  const Cell& cell(int i) const { return cells_[i]; }
  int cellCount() const { return static_cast<int>(cells_.size()); }

  void clearValue(int cell);
  void clearValues();
  void clearSum(int cell);
  void clearSums();
  void clearAverage(int cell);
  void clearAverages();
  void clearAll();

 private:
  int blockLength_;
  std::vector<Cell> cells_;
};
