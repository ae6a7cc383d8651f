#pragma once
// The SA's scan-point table: its allocation for the layout in force, the
// per-point frequencies, corrections and factors, the correction reference,
// and the hand-over to the threaded spectrum processor. Mode control owns it
// (ModeControl::points) and keeps the table itself (saPoints and its count),
// which the SA step, the markers and the displays read.
class ModeControl;

class SAScanTable {
 public:
  explicit SAScanTable(ModeControl& modes) : m_(modes) {}
  SAScanTable(const SAScanTable&) = delete;
  SAScanTable& operator=(const SAScanTable&) = delete;

  // A new table for the layout (or the zero-span points), every point at
  // the floor, its factors looked up.
  void allocSAPoints();
  // Frequencies, corrections and times of the points.
  void buildScanPoints();
  // The running processor takes the table.
  void SAProcPushScanPoints();
  // The RX correction curve read again and the table rebuilt; <0 the load's
  // error.
  int reloadSACorrections();
  // A receiver behind an external mixer: the type-1 correction at the
  // converter frequency, the reference of every SA level (0 otherwise).
  void calcSACorrectionRef();
  // Each point's held level takes its present level.
  void copySAPointsToHeld();

 private:
  ModeControl& m_;
};
