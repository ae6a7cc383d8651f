// The main window's side of threaded spectrum processing: the controls the
// engine reads and enables, and the scope that shows the collected traces.
#include <QComboBox>

#include "app/mainwindow.h"
#include "engine/modecontrol.h"
#include "engine/sareading.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"

namespace {

const char* controlName(SAProcControl c) {
  switch (c) {
    case SAProcControl::SBELOF: return "SBELOF";
    case SAProcControl::SBRemoveLOImg: return "SBRemoveLOImg";
    case SAProcControl::SBHold: return "SBHold";
    case SAProcControl::SBZSTClear: return "SBZSTClear";
    case SAProcControl::SBTriggerVideoSA: return "SBTriggerVideoSA";
    case SAProcControl::SBTriggerLineSA: return "SBTriggerLineSA";
    case SAProcControl::SBTriggerEXTSA: return "SBTriggerEXTSA";
    case SAProcControl::SBBoostST: return "SBBoostST";
    case SAProcControl::SBRTP: return "SBRTP";
    default: return "";
  }
}

// Controls are looked up by name: the panels that own them may not exist
// (a missing button counts as up).
class WindowSAProcHost : public SAProcHost {
 public:
  explicit WindowSAProcHost(TfMIRAVOLT& w) : w_(w) {}

  bool controlDown(SAProcControl c) override {
    auto* b = w_.findChild<SpeedButton*>(controlName(c));
    return b && b->down();
  }
  void enableControl(SAProcControl c, bool on) override {
    if (auto* b = w_.findChild<QWidget*>(controlName(c))) b->setEnabled(on);
  }

  std::vector<std::string> rxGainModeItems() override {
    std::vector<std::string> items;
    if (auto* cb = w_.findChild<QComboBox*>("CBRXGainModeSA"))
      for (int i = 0; i < cb->count(); ++i) items.push_back(cb->itemText(i).toStdString());
    return items;
  }
  void setRXGainModeItems(const std::vector<std::string>& items) override {
    auto* cb = w_.findChild<QComboBox*>("CBRXGainModeSA");
    if (!cb) return;
    cb->clear();
    for (const auto& s : items) cb->addItem(QString::fromStdString(s));
  }

  bool scopeUpdateDue() override {
    throttle_.minUpdateTimeSAScope = w_.minUpdateTimeSAScope;
    return throttle_.due(false, false);
  }
  void clearSweepChannels() override {
    for (int ch = 0; ch < 3; ++ch) clearScopeChannel(ch);
  }
  void setScopeChannel(int channel, const std::vector<double>& values) override {
    if (w_.SLScope1) w_.SLScope1->setChannelData(channel, values.data(), values.size());
  }
  void clearScopeChannel(int channel) override {
    if (w_.SLScope1) w_.SLScope1->clearChannel(channel);
  }
  // Releasing the hold shows the new data before the scope may be held
  // again: a held scope keeps the last picture it painted.
  void setScopeHold(bool on) override {
    Scope* s = w_.SLScope1;
    if (!s) return;
    s->setHold(on);
    if (!on && s->isVisible()) s->repaint();
  }
  void yAutoZoomStep(int /*step*/) override { w_.autoZoomYAfterStart(false); }
  void refreshXAxisLabel() override { w_.updateXAxisLabelThrottled(); }

 private:
  TfMIRAVOLT& w_;
  ScopeUpdateThrottle throttle_;
};

}  // namespace

void TfMIRAVOLT::createSAProcControl() {
  saProcHost = std::make_unique<WindowSAProcHost>(*this);
  modes->saProcHost = saProcHost.get();
  if (auto* cb = findChild<QComboBox*>("CBVFType"))
    connect(cb, &QComboBox::activated, this, [this] { CBVFTypeChange(); });
}

void TfMIRAVOLT::CBVFTypeChange() {
  if (auto* cb = findChild<QComboBox*>("CBVFType"); cb && cb->currentIndex() >= 0)
    modes->CBVFTypeChange(cb->currentIndex());
}
