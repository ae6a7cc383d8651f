#pragma once
// The save and open dialogs of the calibration data files (the VNA's and
// the scalar network analysis's): -1 when cancelled or refused, else what
// the file operation returned (a failure is shown in a box).
class TfMIRAVOLT;

class CalDataDialogs {
 public:
  explicit CalDataDialogs(TfMIRAVOLT& w) : w_(w) {}

  int saveVNACalDataDialog();
  // Refused while there is no calibration to save.
  int saveSNACalDataDialog();
  int loadVNACalDataDialog();
  int loadSNACalDataDialog();

 private:
  TfMIRAVOLT& w_;
};
