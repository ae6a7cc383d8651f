// The main window's side of threaded spectrum processing: the controls the
// engine enables, and the scope that shows the collected traces.
#include <QComboBox>

#include "settings/mainsettings_sa.h"
#include "app/engine/mainwindow_safilters.h"

#include "app/mainwindow.h"
#include "app/engine/mainwindow_sa.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/scopegroup_ui.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"

namespace {

const char* controlName(SAProcControl c) { return c == SAProcControl::SBBoostST ? "SBBoostST" : "SBRTP"; }

// The controls and the scope as the collection of the processor's traces
// sees them.
class WindowSAProcHost : public SAProcHost {
 public:
  explicit WindowSAProcHost(TfMIRAVOLT& w) : w_(w) {}

  void enableControl(SAProcControl c, bool on) override {
    if (auto* b = w_.findChild<QWidget*>(controlName(c))) b->setEnabled(on);
  }

  void setScopeChannel(int channel, const std::vector<double>& values) override {
    if (w_.SLScope1 && channel < w_.SLScope1->channelCount())
      w_.SLScope1->setChannelData(channel, values.data(), values.size());
  }
  void clearScopeChannel(int channel) override {
    if (w_.SLScope1) w_.SLScope1->clearChannel(channel);
  }
  void setScopeHold(bool on) override { win().setScopeHold(on); }
  void yAutoZoomStep(int /*step*/) override { w_.scopeGroup->autoZoomYAfterStart(false); }
  void updateXAxisLabel() override { w_.scopeAxes->updateXAxisLabelThrottled(); }

 private:
  SAStepWindow& win() { return *w_.saParts->saStepWindow; }
  TfMIRAVOLT& w_;
};

}  // namespace

void SAFilterParts::createSAProcControl(TfMIRAVOLT& w) {
  saProcHost = std::make_unique<WindowSAProcHost>(w);
  w.modes->saProcHost = saProcHost.get();
  CBVFType = new QComboBox(w.Panel3);
  CBVFType->setObjectName("CBVFType");
  CBVFType->addItems({"PeakHold", "Average", "Smoothing", "Smooth.S/dB", "Folding"});
  CBVFType->setCurrentIndex(
      w.settings.sa().VFType >= 0 && w.settings.sa().VFType < CBVFType->count() ? w.settings.sa().VFType : 0);
  // Only the user's choice is a change; the engine selects items itself.
  QObject::connect(CBVFType, &QComboBox::activated, &w, [this, &w] {
    if (CBVFType->currentIndex() >= 0) w.modes->proc.CBVFTypeChange(CBVFType->currentIndex());
  });
}
