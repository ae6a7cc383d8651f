#pragma once
// The window's SA processing and filter parts: the threaded processing's
// window side with the video-filter type selector, and the SA trigger, the
// video and cleaning filters and zero span with their panels.
#include <memory>

class QComboBox;
class SAFilters;
class SAFiltersUi;
class SAProcHost;
class SATrigger;
class TfMIRAVOLT;
class ZeroSpanUi;

struct SAFilterParts {
  SAFilterParts();
  ~SAFilterParts();

  // ---- Threaded spectrum processing control (app/engine/mainwindow_saproc.cpp) ----
  // Built with the mode control.
  void createSAProcControl(TfMIRAVOLT& w);
  std::unique_ptr<SAProcHost> saProcHost;
  // The video-filter type selector.
  QComboBox* CBVFType = nullptr;

  // ---- SA trigger, video and cleaning filters, zero span (app/engine/mainwindow_safilters.cpp) ----
  void createSAFilterControls(TfMIRAVOLT& w);
  std::unique_ptr<SATrigger> saTrigger;
  std::unique_ptr<SAFilters> saFilters;
  std::unique_ptr<SAFiltersUi> saFiltersPanel;
  std::unique_ptr<ZeroSpanUi> zeroSpanPanel;
};
