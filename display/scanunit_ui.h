#pragma once
// The tracking analyser's memory and format group: the copy button BCopy
// (with the memory menu on its right click), the memory button SBPasteClear,
// the display-format combo CBTSAUnit with its label LUnitTSA, and the page
// "Custom Display Format" (TSDisplayFormat) with the VNA's three trace
// combos CBDFTCH1..3. The window connects its handlers to the callbacks.
#include <QObject>
#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class SpeedButton;

class ScanUnitUi : public QObject {
 public:
  explicit ScanUnitUi(QWidget* parent);

  QGroupBox* GBCopyUnit = nullptr;
  QPushButton* BCopy = nullptr;
  SpeedButton* SBPasteClear = nullptr;
  QLabel* LUnitTSA = nullptr;
  QComboBox* CBTSAUnit = nullptr;
  QGroupBox* TSDisplayFormat = nullptr;
  std::array<QComboBox*, 3> CBDFTCH{};

  // The memory menu shown by a right click on BCopy.
  void setCopyMenu(QMenu* menu);
  std::function<void()> onCopy, onPasteClear, onUnitChange;
  std::function<void(int trace)> onTraceChange;  // 1..3
};
