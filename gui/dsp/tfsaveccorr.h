#pragma once
// "Export to correction table": the modal parameter sheet under which the
// last completed tracking scan becomes points of the RX or TX correction
// curve, and the export routine that fills, shows and checks it.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class QPushButton;
class NumEdit;
class curvecorr;

class TfSaveCCorr : public QDialog {
  Q_OBJECT
 public:
  explicit TfSaveCCorr(QWidget* parent = nullptr);

  NumEdit* NEMinGadB;
  NumEdit* NEMaxGadB;
  QComboBox* CBType;
  QComboBox* CBPort;
  NumEdit* NEMinStepdB;
  NumEdit* NEOffset;
  QPushButton* Button1;
  QPushButton* Button2;

  // Shows the form modally and returns QDialog::Accepted or Rejected. Tests
  // replace the user through modalHook (it fills the fields and answers).
  int runModal();
  std::function<int(TfSaveCCorr&)> modalHook;
};

// The instance created with the program's other windows.
extern TfSaveCCorr* fSaveCCorr;

// What the export needs from the main window.
struct CorrExportRequest {
  int direction = 0;        // 0 the RX table, 1 the TX table
  int64_t fOffset = 0;      // frequency offset setting
  int32_t FTXRXOffset = 0;  // offset mode
  int32_t hFactor = 1;      // harmonic factor of offset modes 3 and 4
  double offsetPreset = 0;  // see corrExportOffsetPreset()
  int64_t upperLimit = 0;   // fmaxTSA of the RX device, fmaxTXTSA of the TX device
  std::string scan;         // text of the last completed tracking sweep
};

// Runs the export into curve (the RX or TX curve, null when there is none):
// 0 saved, 1 abandoned by the user, -1 refused or failed (the user was told).
// The curve only changes when the whole scan was read and the file saved.
int exportScanToCorrTable(TfSaveCCorr& form, curvecorr* curve, const CorrExportRequest& request);
