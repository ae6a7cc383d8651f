/*
 * Runs the waterfall under the scope, its stand-alone window and the persistence window: builds
 * and connects the controls, keeps their choices in the settings and shows or hides the displays.
 * The feeds draw through small view adapters, so they need not know the widgets; the views are
 * attached here and detached in the destructor. WFON says whether a waterfall is wanted and
 * WFSelected which one, 0 for the embedded and 1 for the window. Click handlers change these
 * settings first and then set displays, buttons and menu marks from them. Starts and stops arrive
 * through the modeRun subscription.
 */
#include "gui/display/waterfall_ui.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "devices/sdrdevice.h"
#include "display/dpx.h"
#include "display/dpxfeed.h"
#include "gui/display/labelclick_ui.h"
#include "gui/display/scopecaptions_ui.h"
#include "display/scopetexts.h"
#include "gui/display/tfextdpx.h"
#include "gui/display/tfextscope.h"
#include "gui/display/tfextwf.h"
#include "display/unittexts.h"
#include "display/waterfallfeed.h"
#include "engine/modecontrol.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/screenfit.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/waterfall.h"

namespace {

SpeedButton* wfButton(QWidget* parent, const char* name, const char* text, const char* hint = nullptr) {
  auto* b = new SpeedButton(parent, name);
  b->setText(text);
  if (hint) b->setToolTip(hint);
  return b;
}

Knob* wfKnob(QWidget* parent, const char* name, const char* hint) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(44, 44);
  k->setToolTip(hint);
  return k;
}

bool wfMiddleButtonHeld() { return QGuiApplication::mouseButtons() & Qt::MiddleButton; }

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A display of the feed's shared calls on one waterfall widget.
class WidgetView : public WaterfallView {
 public:
  // Keeps only a reference, so the widget has to outlive the view.
  explicit WidgetView(Waterfall& w) : w_(w) {}
  WaterfallGeometry geometry() override {
    WaterfallGeometry g;
    g.dataWidth = w_.dataWidth();
    g.historyExtent = w_.historyExtent();
    // Both extents must be positive: a widget without a laid-out data area reports no frequency
    // extent, and the feed can tell that from a usable width.
    g.hasFrequencyExtent = g.historyExtent > 0 && g.dataWidth > 0;
    g.rows = w_.rows();
    g.cells = w_.cells();
    g.tickMin = w_.tickMin();
    g.tickMax = w_.tickMax();
    return g;
  }
  void setGrid(int r, int c) override {
    // Rows and cells are compared one by one, so a call that repeats the present grid reaches
    // neither setter.
    if (r != w_.rows()) w_.setRows(r);
    if (c != w_.cells()) w_.setCells(c);
  }
  void setTickRange(double mn, double mx) override { w_.setTickRange(mn, mx); }
  void setLevelRange(double mn, double mx) override { w_.setLevelRange(mn, mx); }
  void setFrequencyLabels(bool shown, const std::string& caption) override {
    w_.frequencyLabelsVisible = shown;
    w_.frequencyCaption = qs(caption);
    w_.update();
  }
  void setZoomPinned(bool pinned) override { w_.zoomPinned = pinned; }
  void pushLine(const double* v, int n) override { w_.pushLine(v, n); }
  void clear() override { w_.clear(); }
  void addTimeMarker(const std::string& label) override { w_.addTimeMarker(qs(label)); }
  void dropEmptyTimeMarkerGroup() override { w_.dropScrolledTimeMarker(); }
  void moveTimeMarkersToMinTick() override { w_.moveTimeMarkersTo(w_.tickMin()); }

 protected:
  Waterfall& w_;
};

}  // namespace

// The embedded waterfall: its cells under the scope's plot, its height
// beside the scope kept.
class WaterfallUi::EmbeddedView : public WidgetView {
 public:
  EmbeddedView(WaterfallUi& ui, Waterfall& w) : WidgetView(w), ui_(ui) {}
  void fitToScope() override {
    alignToScope();
    keepHeight();
  }
  // Gives the waterfall the same side margins as the scope's plot, so equal frequencies stand
  // above each other. With a scope 800 wide, a plot 700 wide starting at 50 and WFBorders 4, the
  // strips are 50 and 46. The right strip is held at 0 when the borders exceed the space left.
  void alignToScope() {
    const QRect plot = ui_.scope_.plotRect();
    w_.setStrips(plot.left(), std::max(0, ui_.scope_.width() - plot.width() - plot.left() - ui_.s_.sa().WFBorders));
  }
  void keepHeight() {
    // Nothing is kept while the waterfall is hidden, the window is the selected display or there
    // is no splitter to divide.
    if (!w_.isVisible() || ui_.s_.sa().WFSelected != 0 || !ui_.splitter_) return;
    const int free = ui_.splitter_->height();
    const int h = detached::keptWaterfallHeight(free, w_.height(), ui_.s_.sa().ScopeSafeHeight,
                                                ui_.s_.sa().WFSafeHeight, ui_.s_.sa().WFResetHeight);
    // The scope's pane comes first in the list and the waterfall's second. With a splitter height
    // of 600 and a kept height of 150 they get 450 and 150. An unchanged height is not set again.
    if (h != w_.height() && h > 0) ui_.splitter_->setSizes({std::max(0, free - h), h});
  }

 private:
  WaterfallUi& ui_;
};

class WaterfallUi::WindowView : public WidgetView {
 public:
  using WidgetView::WidgetView;
};

class WaterfallUi::DPXWindowView : public DPXView {
 public:
  DPXWindowView(WaterfallUi& ui, TFExtDPX& w) : ui_(ui), w_(w), d_(*w.SLPDisplay) {}
  bool showing() override { return w_.isVisible(); }
  void setShown(bool shown) override {
    if (shown) w_.show();
    else w_.closeByProgram();
  }
  bool held() override { return d_.hold(); }
  int cells() override { return d_.cells(); }
  void setCells(int c) override {
    if (c != d_.cells()) d_.setCells(c);
  }
  bool hasFrequencyExtent() override { return d_.historyExtent() > 0 && d_.dataWidth() > 0; }
  int dataWidth() override { return d_.dataWidth(); }
  void setRows(int r) override {
    if (r != d_.rows()) d_.setRows(r);
  }
  void setTickRange(double mn, double mx) override { d_.setTickRange(mn, mx); }
  // The rows of this display are levels, not times. The level limits therefore go to the history
  // axis, while the widget's own level range, which selects the colours, runs from 0 to the number
  // of hits.
  void setLevelRange(double bottom, double top) override { d_.setHistoryRange(bottom, top); }
  void setColourMax(int hits) override { d_.setLevelRange(0, hits); }
  void pushLine(const double* v, int n) override { d_.pushLine(v, n); }
  void clear() override { d_.clear(); }
  void refreshTitle() override { ui_.refreshDPXTitle(); }

 private:
  WaterfallUi& ui_;
  TFExtDPX& w_;
  Waterfall& d_;
};

WaterfallUi::WaterfallUi(QWidget* parent, const Links& l)
    : s_(l.settings),
      modes_(l.modes),
      rx_(l.rxDevice),
      scope_(l.scope),
      captions_(l.captions),
      feed_(l.feed),
      dpx_(l.dpx),
      knobAccel_(l.knobAccel),
      splitter_(l.splitter),
      measuredSAUpdate_(l.measuredSAUpdate),
      xAxisBaseText_(l.xAxisBaseText) {
  buildControls(parent, l.viewMenu, l.popupMenu);
  connectControls();
  // The embedded view needs SLWaterfall1 from buildControls and has to exist before attachWindows
  // and applyWFInfoMode, which both use it. The feed starts with this view alone; attachWindows
  // attaches it again together with the window's view.
  embeddedView_ = std::make_unique<EmbeddedView>(*this, *SLWaterfall1);
  feed_.attach(embeddedView_.get(), nullptr);
  attachWindows(l.window, l.dpxWindow);

  // The stored choices are shown on the buttons and on both menus. The actions are connected by
  // triggered, which setChecked does not emit, so restoring their marks runs no click handler.
  const bool on = s_.sa().WFON;
  SBWFOn->setDownState(on);
  WaterFall1->setChecked(on);
  WaterFall2->setChecked(on);
  const bool win = s_.sa().WFSelected == 1;
  SBWFWindow->setDownState(win);
  WaterfallWindow1->setChecked(win);
  StandaloneWaterfallWindow1->setChecked(win);
  SBDPXDisplay->setDownState(s_.sa().DPXDisplay);
  PhosphorDisplay1->setChecked(s_.sa().DPXDisplay);
  DigitalPhosphorDisplay1->setChecked(s_.sa().DPXDisplay);
  SBMaxHoldPlotTimerWFInt->setDownState(s_.sa().MaxHoldPlotTimerWFInt);
  SBRTP->setDownState(s_.sa().rscopePersistent);
  SBWFResAdapt->setDownState(s_.sa().WFResAdaptint);
  applyWFInfoMode();
  updateWFMinLabel();
  updateWFMaxLabel();
  updateWFReductionLabel();
  enableEmbeddedWFControls();

  // Subscribed last, because saRunChanged writes to the labels and uses the views made above.
  runs_ = modes_.events.modeRun.subscribe([this](const ModeRunChange& c) {
    if (c.mode == EngineMode::SA) saRunChanged(c.running);
    // A mode chosen for the external scope shows it again at every start.
    if (c.running && (c.mode == EngineMode::SA || c.mode == EngineMode::TSA) && FExtScope && FExtScope->scopeUse >= 1 &&
        FExtScope->scopeUse <= 4)
      showExtScope(*FExtScope);
  });
}

// May be called again once the windows exist. Null pointers are skipped, and a window already
// taken is not replaced by a later call, so its signals are connected once.
void WaterfallUi::attachWindows(TFExtWF* window, TFExtDPX* dpxWindow) {
  if (window && !window_) {
    window_ = window;
    windowView_ = std::make_unique<WindowView>(*window_->SLWaterfall1);
    feed_.attach(embeddedView_.get(), windowView_.get());
    connectWindow();
  }
  if (dpxWindow && !dpxWindow_) {
    dpxWindow_ = dpxWindow;
    dpxView_ = std::make_unique<DPXWindowView>(*this, *dpxWindow_);
    dpx_.attach(dpxView_.get());
    connectDPXWindow();
  }
  // A start from the command line comes before the windows exist.
  if (modes_.isSARunning()) {
    // Makes up for what saRunChanged could not do without the windows. The matrix is allocated
    // before the persistence window is shown, and the labels follow last because their update
    // methods return early while that window is hidden.
    showExtWFWindow(s_.sa().WFON && s_.sa().WFSelected == 1);
    dpx_.allocDPXMatrix();
    dpx_.showDPXWindow(s_.sa().DPXDisplay);
    if (s_.sa().DPXDisplay) {
      updateDPXAxisLabel();
      updateDPXPersistenceLabel();
    }
  }
}

// The feeds are held by reference and live outside this object. They must drop the view pointers
// before the members that own the views are destroyed.
WaterfallUi::~WaterfallUi() {
  feed_.attach(nullptr, nullptr);
  dpx_.attach(nullptr);
}

void WaterfallUi::buildControls(QWidget* parent, QMenu* viewMenu, QMenu* popupMenu) {
  SLWaterfall1 = new Waterfall(splitter_ ? static_cast<QWidget*>(splitter_) : parent);
  SLWaterfall1->setObjectName("SLWaterfall1");
  SLWaterfall1->titleVisible = false;
  // Drawing the time axis in the background colour hides it; applyWFInfoMode switches it on by
  // choosing white.
  SLWaterfall1->timeAxisColour = SLWaterfall1->background;
  SLWaterfall1->setMinimumHeight(20);
  if (splitter_) {
    // The waterfall is appended behind what the splitter already holds. The two-entry size lists
    // used in this class count on it being the second pane.
    splitter_->addWidget(SLWaterfall1);
    splitter_->setCollapsible(splitter_->indexOf(SLWaterfall1), false);
    QObject::connect(splitter_, &QSplitter::splitterMoved, SLWaterfall1, [this](int, int) { Splitter1Moved(); });
  }
  // Stays hidden until setWaterfallVisible lets it appear, which needs a running SA outside zero
  // span.
  SLWaterfall1->hide();

  GBWaterfall = new QWidget(parent);
  GBWaterfall->setObjectName("GBWaterfall");
  auto* g = new QGridLayout(GBWaterfall);
  g->setContentsMargins(2, 2, 2, 2);
  SBWFOn = wfButton(GBWaterfall, "SBWFOn", "WF", "on/off Waterfall");
  SBWFWindow = wfButton(GBWaterfall, "SBWFWindow", "WF Win", "Stand-alone waterfall window");
  SBWFInfo = wfButton(GBWaterfall, "SBWFInfo", "Info", "Add/Remove Waterfall infos");
  // This button steps through the info modes instead of switching one on and off, so it must not
  // stay pressed.
  SBWFInfo->setCheckable(false);
  SBDPXDisplay = wfButton(GBWaterfall, "SBDPXDisplay", "DPX", "on/off Digital Phosphor Display");
  g->addWidget(SBWFOn, 0, 0);
  g->addWidget(SBWFWindow, 0, 1);
  g->addWidget(SBWFInfo, 0, 2);
  g->addWidget(SBDPXDisplay, 0, 3);
  mKnobMinWF = wfKnob(GBWaterfall, "mKnobMinWF", "Min dB Waterfall");
  mKnobMaxWF = wfKnob(GBWaterfall, "mKnobMaxWF", "Max dB Waterfall");
  LMinWF = namedLabel(GBWaterfall, "LMinWF");
  LMaxWF = namedLabel(GBWaterfall, "LMaxWF");
  g->addWidget(mKnobMinWF, 1, 0);
  g->addWidget(LMinWF, 1, 1);
  g->addWidget(mKnobMaxWF, 1, 2);
  g->addWidget(LMaxWF, 1, 3);
  SBMaxHoldPlotTimerWFInt = wfButton(GBWaterfall, "SBMaxHoldPlotTimerWFInt", "MH", "Max Peak Hold");
  LUTFilterWFInt = namedLabel(GBWaterfall, "LUTFilterWFInt", "Max PeakH");
  LUTFilterWFInt->setAutoFillBackground(true);
  SBWFResAdapt = wfButton(GBWaterfall, "SBWFResAdapt", "RA", "Resolution adapter");
  LWFIntResAdapt = namedLabel(GBWaterfall, "LWFIntResAdapt", "Res Adapt");
  g->addWidget(SBMaxHoldPlotTimerWFInt, 2, 0);
  g->addWidget(LUTFilterWFInt, 2, 1);
  g->addWidget(SBWFResAdapt, 2, 2);
  g->addWidget(LWFIntResAdapt, 2, 3);
  SBRTP = wfButton(GBWaterfall, "SBRTP", "Persist.", "Persistent Mode");
  g->addWidget(SBRTP, 3, 0, 1, 2);

  // Each of the three displays has one action in the view menu and one in the popup menu. Both run
  // the same handler, which sets the marks of the pair alike.
  WaterFall2 = namedAction(viewMenu, "WaterFall2", "WaterFall", true);
  WaterfallWindow1 = namedAction(viewMenu, "WaterfallWindow1", "Stand-alone Waterfall Window", true);
  DigitalPhosphorDisplay1 = namedAction(viewMenu, "DigitalPhosphorDisplay1", "Digital Phosphor Display", true);
  WaterFall1 = namedAction(popupMenu, "WaterFall1", "WaterFall", true);
  StandaloneWaterfallWindow1 =
      namedAction(popupMenu, "StandaloneWaterfallWindow1", "Stand-alone Waterfall Window", true);
  PhosphorDisplay1 = namedAction(popupMenu, "PhosphorDisplay1", "Digital Phosphor Display", true);
}

void WaterfallUi::connectControls() {
  connect(SBWFOn, &QAbstractButton::clicked, this, [this] { WaterFall1Click(); });
  connect(SBWFWindow, &QAbstractButton::clicked, this, [this] { WaterfallWindow1Click(); });
  connect(SBWFInfo, &QAbstractButton::clicked, this, [this] { SBWFInfoClick(); });
  connect(SBDPXDisplay, &QAbstractButton::clicked, this, [this] { PhosphorDisplay1Click(); });
  connect(SBMaxHoldPlotTimerWFInt, &QAbstractButton::clicked, this, [this] { SBMaxHoldPlotTimerWFIntClick(); });
  connect(SBWFResAdapt, &QAbstractButton::clicked, this, [this] { SBWFResAdaptClick(); });
  connect(SBRTP, &QAbstractButton::clicked, this, [this] { SBRTPClick(); });
  SLWaterfall1->onKeyPress = [this](QKeyEvent* e) { SLWaterfall1KeyPress(e->key()); };
  connect(mKnobMinWF, &Knob::turned, this, [this](int dir) { mKnobMinWFChange(dir); });
  connect(mKnobMaxWF, &Knob::turned, this, [this](int dir) { mKnobMaxWFChange(dir); });
  new LabelClick(LUTFilterWFInt, [this] { LUTFilterWFIntClick(); });
  // The handlers set the check marks themselves.
  for (QAction* a : {WaterFall1, WaterFall2})
    connect(a, &QAction::triggered, this, [this] { WaterFall1Click(); });
  for (QAction* a : {WaterfallWindow1, StandaloneWaterfallWindow1})
    connect(a, &QAction::triggered, this, [this] { WaterfallWindow1Click(); });
  for (QAction* a : {PhosphorDisplay1, DigitalPhosphorDisplay1})
    connect(a, &QAction::triggered, this, [this] { PhosphorDisplay1Click(); });
  SLWaterfall1->onDataToolTip = [this](QString& hint, double x, double y) { SLWaterfall1DataToolTip(hint, x, y); };
  SLWaterfall1->onHistoryTickLabel = [this](double v, QString& text) {
    // The label store is asked for the row at this axis position; without a row there the tick
    // reads a question mark.
    const std::string* row = feed_.wfRowLabels.atHistory(SLWaterfall1->rows(), v);
    if (!row) {
      text = "?";
      return;
    }
    const std::string& label = *row;
    // Only a label with exactly two spaces gives a tick text, namely its part before the first
    // space: "a b c" shows "a", while "a b" leaves the tick blank.
    const size_t sp = label.find(' ');
    text = qs(sp != std::string::npos && std::count(label.begin(), label.end(), ' ') == 2 ? label.substr(0, sp)
                                                                                           : std::string());
  };
}

// Category 4 selects the settings whose names end in SPM for every level range and label here.
// Without a device the answer is false, so the other set is used.
bool WaterfallUi::spectrometer() const { return rx_ && rx_->getDeviceCategory() == 4; }

std::string WaterfallUi::unitText() { return captions_.currentMeasureUnitText(); }

void WaterfallUi::knobAccelStep(panelrules::KnobAccelCounter& c) { c.count(knobAccel_); }

// ---------------------------------------------------------------- embedded waterfall

void WaterfallUi::WaterFall1Click() {
  // The stored switch changes even while the SA is stopped. Showing is then refused by
  // setWaterfallVisible or showExtWFWindow, and saRunChanged makes up for it at the next start.
  if (s_.sa().WFON) {
    s_.sa().WFON = false;
    // The row labels serve the embedded waterfall and the window alike, so they are dropped
    // together with the lines they describe.
    feed_.wfMarkerCountdown = 0;
    feed_.wfRowLabels.clear();
    if (s_.sa().WFSelected == 0) {
      SLWaterfall1->clear();
      setWaterfallVisible(false);
    } else {
      if (window_) window_->SLWaterfall1->clear();
      showExtWFWindow(false);
    }
  } else {
    s_.sa().WFON = true;
    if (s_.sa().WFSelected == 0) {
      setWaterfallVisible(true);
      feed_.initWaterfallOnStart();
    } else {
      showExtWFWindow(true);
    }
  }
  for (QAction* a : {WaterFall1, WaterFall2}) a->setChecked(s_.sa().WFON);
  SBWFOn->setDownState(s_.sa().WFON);
  modes_.checkErrFunc(160, modes_.SAProcCheck(160));
  feed_.holdInt.count = 0;
  feed_.holdExt.count = 0;
}

void WaterfallUi::SBWFInfoClick() {
  // Steps through 0 to 5 and back to 0.
  s_.sa().WFInfoView = (s_.sa().WFInfoView + 1) % 6;
  applyWFInfoMode();
}

void WaterfallUi::applyWFInfoMode() {
  // A stored mode outside the range is limited for use here but not rewritten: a 9 from the
  // settings acts as mode 5.
  const int mode = std::clamp(s_.sa().WFInfoView, 0, 5);
  const wfline::InfoMode m = wfline::infoMode(mode);
  SLWaterfall1->frequencyAxisVisible = m.frequencyAxis;
  if (!m.timeMarkers) SLWaterfall1->clearTimeMarkers();
  if (mode == 2) feed_.wfMarkerCountdown = 0;
  SLWaterfall1->timeAxisColour = m.timeLabels ? 0xFFFFFF : SLWaterfall1->background;
  // The layout is renewed after the axis switches have changed, and only then are the side strips
  // set again to match the scope.
  SLWaterfall1->relayout();
  embeddedView_->alignToScope();
}

// Changes one end of a level range directly in the settings. The pointers pick the pair by display
// and by device category, and the generic limits of the same category bound the step. Labels and
// displays are not touched, so each caller refreshes its own afterwards.
void WaterfallUi::stepLevels(LevelPair pair, bool stepMin, int dir) {
  const bool spm = spectrometer();
  double* mn = nullptr;
  double* mx = nullptr;
  switch (pair) {
    case LevelPair::Embedded:
      mn = spm ? &s_.sa().minWFSPM : &s_.sa().minWF;
      mx = spm ? &s_.sa().maxWFSPM : &s_.sa().maxWF;
      break;
    case LevelPair::Window:
      mn = spm ? &s_.sa().minWFextSPM : &s_.sa().minWFext;
      mx = spm ? &s_.sa().maxWFextSPM : &s_.sa().maxWFext;
      break;
    case LevelPair::Persistence:
      mn = spm ? &s_.sa().mindpxwdBSPM : &s_.sa().mindpxwdB;
      mx = spm ? &s_.sa().maxdpxwdBSPM : &s_.sa().maxdpxwdB;
      break;
  }
  wfline::stepLevelRange(*mn, *mx, stepMin, dir, spm ? s_.sa().genericMinValueSPM : s_.sa().genericMinValuedBm,
                         spm ? s_.sa().genericMaxValueSPM : s_.sa().genericMaxValuedBm);
}

void WaterfallUi::mKnobMinWFChange(int dir) {
  stepLevels(LevelPair::Embedded, true, dir);
  updateWFMinLabel();
  feed_.applyWFLevelRange();
}

void WaterfallUi::mKnobMaxWFChange(int dir) {
  stepLevels(LevelPair::Embedded, false, dir);
  updateWFMaxLabel();
  feed_.applyWFLevelRange();
}

void WaterfallUi::updateWFMinLabel() {
  LMinWF->setText(qs(dpx::levelLabel(spectrometer() ? s_.sa().minWFSPM : s_.sa().minWF, unitText())));
}

void WaterfallUi::updateWFMaxLabel() {
  LMaxWF->setText(qs(dpx::levelLabel(spectrometer() ? s_.sa().maxWFSPM : s_.sa().maxWF, unitText())));
}

void WaterfallUi::SBMaxHoldPlotTimerWFIntClick() {
  // The button has already changed its state when clicked arrives, so the state is read and stored
  // rather than flipped.
  s_.sa().MaxHoldPlotTimerWFInt = SBMaxHoldPlotTimerWFInt->down();
  feed_.holdInt.count = 0;
  modes_.checkErrFunc(162, modes_.SAProcCheck(162));
}

namespace {

// Type 0 is shown as peak hold and any other value as average; the tool tip names the process a
// click would change to. The background colour is seen only because the labels have
// autoFillBackground set.
void showReduction(QLabel* l, int type) {
  QPalette p = l->palette();
  if (type == 0) {
    l->setText("Max PeakH");
    p.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Button));
    l->setToolTip("Click to change to Average process");
  } else {
    l->setText("Average");
    p.setColor(QPalette::Window, QColor(189, 204, 181));
    l->setToolTip("Click to change to Max Peak Hold process");
  }
  l->setPalette(p);
}

}  // namespace

void WaterfallUi::LUTFilterWFIntClick() {
  // Whatever is not 0 goes back to 0, so an odd stored value is put right by the first click.
  s_.sa().UpdatePlotTypeWFInt = s_.sa().UpdatePlotTypeWFInt == 0 ? 1 : 0;
  updateWFReductionLabel();
  feed_.holdInt.count = 0;
}

void WaterfallUi::updateWFReductionLabel() { showReduction(LUTFilterWFInt, s_.sa().UpdatePlotTypeWFInt); }

void WaterfallUi::SBWFResAdaptClick() { s_.sa().WFResAdaptint = SBWFResAdapt->down(); }

void WaterfallUi::enableEmbeddedWFControls() {
  const bool embedded = s_.sa().WFSelected == 0;
  // The list's type is written out because the widgets have different classes and a plain braced
  // list could not deduce a common one. The buttons for WF, WF Win and DPX are not in it, so the
  // user can still switch displays while the window is selected.
  for (QWidget* w : std::initializer_list<QWidget*>{mKnobMinWF, mKnobMaxWF, SBWFInfo, SBMaxHoldPlotTimerWFInt,
                                                     LUTFilterWFInt})
    w->setEnabled(embedded);
  // The resolution adapter has one more condition: it is also disabled while WFIntDynRes is set.
  SBWFResAdapt->setEnabled(embedded && !s_.sa().WFIntDynRes);
}

void WaterfallUi::SLWaterfall1DataToolTip(QString& hint, double x, double y) {
  wfline::ToolTipAxes a;
  a.rows = SLWaterfall1->rows();
  a.tickMin = SLWaterfall1->tickMin();
  a.tickMax = SLWaterfall1->tickMax();
  a.freqUnit = unittexts::freqUnitText(rx_ ? rx_->getDeviceCategory() : 0, 1000000);
  // The measuring unit is asked for only during a run; otherwise the tip shows a question mark in
  // its place.
  a.levelUnit = modes_.isSARunning() ? unitText() : "?";
  hint = qs(wfline::toolTip(hint.toStdString(), feed_.wfRowLabels, a, x, y));
}

void WaterfallUi::setWaterfallVisible(bool v) {
  // isVisibleTo the parent tells whether the waterfall itself is switched on, even while the main
  // window is hidden or not yet shown. isVisible would report false then, and a call to hide the
  // waterfall would be lost.
  if (SLWaterfall1->isVisibleTo(SLWaterfall1->parentWidget()) == v) return;
  // Only showing has conditions; hiding goes through in every state.
  if (v && (!modes_.isSARunning() || modes_.zeroSpanActive)) return;
  SLWaterfall1->setVisible(v);
  if (v && splitter_) {
    const int free = splitter_->height();
    // The stored height is used, or the reset height if none is stored, within both safe heights.
    // With a splitter of 600, safe heights of 200 for the scope and 80 for the waterfall, a stored
    // 500 becomes 400. At a splitter height of 250 the upper limit would be 50; the max raises it
    // to 80, since clamp needs a limit no lower than its minimum.
    const int h = std::clamp(s_.sa().rWFHeightint > 0 ? s_.sa().rWFHeightint : s_.sa().WFResetHeight,
                             s_.sa().WFSafeHeight, std::max(s_.sa().WFSafeHeight, free - s_.sa().ScopeSafeHeight));
    splitter_->setSizes({std::max(0, free - h), h});
  }
}

void WaterfallUi::Splitter1Moved() {
  if (!splitter_ || SLWaterfall1->isHidden()) return;
  const QList<int> sizes = splitter_->sizes();
  // The height to divide is the sum of the panes, which leaves out the splitter's handle.
  int free = 0;
  for (int v : sizes) free += v;
  int h = SLWaterfall1->height();
  if (!detached::splitterAllows(free, h, s_.sa().ScopeSafeHeight, s_.sa().WFSafeHeight)) {
    // A handle dragged too far is put back so that the waterfall keeps its safe height first and
    // the scope gets its own where there is room. The corrected height is the one stored, and
    // setWaterfallVisible starts from it next time.
    h = std::clamp(h, s_.sa().WFSafeHeight, std::max(s_.sa().WFSafeHeight, free - s_.sa().ScopeSafeHeight));
    splitter_->setSizes({std::max(0, free - h), h});
  }
  s_.sa().rWFHeightint = h;
}

void WaterfallUi::keepWaterfallHeight() { embeddedView_->keepHeight(); }

void WaterfallUi::alignWaterfallToScope() {
  // Strips and height are only fitted on a visible waterfall.
  if (!SLWaterfall1->isVisible()) return;
  embeddedView_->fitToScope();
}

void WaterfallUi::SLScope1ZoomChanged() {
  const int width = scope_.plotRect().width();
  // The value -1 marks that no width has been seen yet, so the first call only records it. A later
  // change of the plot's width alters the waterfall's geometry and schedules a new setup.
  if (lastScopeViewWidth_ != -1 && width != lastScopeViewWidth_) feed_.scheduleWaterfallReinit();
  lastScopeViewWidth_ = width;
  const double zoomWidth = scope_.zoomMax(ScopeAxisId::X) - scope_.zoomMin(ScopeAxisId::X);
  if (lastScopeZoomWidth_ != -1) {
    // A changed zoom width means a new scale and needs a new setup; an equal width is a mere
    // shift, for which new start and end values are enough. Going from 100..110 to 102..112 keeps
    // the width of 10 and is a shift, going to 100..105 is not.
    if (zoomWidth != lastScopeZoomWidth_) {
      feed_.scheduleWaterfallReinit();
      lastScopeZoomWidth_ = zoomWidth;
    } else if (modes_.isSARunning()) {
      // The first update serves only the embedded waterfall with WFIntDynRes off; the window and
      // the dynamic resolution take the other one.
      if (s_.sa().WFON && s_.sa().WFSelected == 0 && !s_.sa().WFIntDynRes)
        feed_.updateSLWaterfallZStartEnd();
      else feed_.updateWFStartEnd();
    }
  } else {
    lastScopeZoomWidth_ = zoomWidth;
  }
  // The fixed-resolution waterfall's frequency zoom follows the scope's.
  if (SLWaterfall1->zoomPinned) {
    if (scope_.isZoomed(ScopeAxisId::X))
      SLWaterfall1->zoomFrequency(scope_.zoomMin(ScopeAxisId::X), scope_.zoomMax(ScopeAxisId::X));
    else SLWaterfall1->unzoomFrequency();
  }
}

// ---------------------------------------------------------------- stand-alone window

void WaterfallUi::WaterfallWindow1Click() {
  // The display about to be used is cleared first, along with the shared row labels and the marker
  // countdown, so that it does not begin with lines or times from its last use. Both show methods
  // check the run state themselves, so the selection can be changed while the SA is stopped.
  if (s_.sa().WFSelected == 0) {
    s_.sa().WFSelected = 1;
    if (window_) window_->SLWaterfall1->clear();
    feed_.wfMarkerCountdown = 0;
    feed_.wfRowLabels.clear();
    showExtWFWindow(s_.sa().WFON);
    setWaterfallVisible(false);
  } else {
    s_.sa().WFSelected = 0;
    SLWaterfall1->clear();
    feed_.wfMarkerCountdown = 0;
    feed_.wfRowLabels.clear();
    showExtWFWindow(false);
    setWaterfallVisible(s_.sa().WFON);
    feed_.initWaterfallOnStart();
  }
  const bool win = s_.sa().WFSelected == 1;
  for (QAction* a : {WaterfallWindow1, StandaloneWaterfallWindow1}) a->setChecked(win);
  SBWFWindow->setDownState(win);
  enableEmbeddedWFControls();
  modes_.checkErrFunc(161, modes_.SAProcCheck(161));
  feed_.holdInt.count = 0;
  feed_.holdExt.count = 0;
}

void WaterfallUi::showExtWFWindow(bool showing) {
  if (!window_ || window_->isVisible() == showing) return;
  if (showing && (!modes_.isSARunning() || modes_.zeroSpanActive)) return;
  if (showing) {
    // The window's waterfall is set up before it is shown, so it does not appear with its previous
    // setup.
    if (s_.sa().WFON && s_.sa().WFSelected == 1) feed_.setupExtWaterfall(true);
    window_->show();
    window_->SLWaterfall1->title = scope_.title;
  } else {
    window_->closeByProgram();
  }
}

void WaterfallUi::connectWindow() {
  TFExtWF& w = *window_;
  Waterfall& d = *w.SLWaterfall1;
  w.applyAutoHide(s_.sa().WFExtMenuPanelAutoHide);
  w.onAutoHideChanged = [this] { s_.sa().WFExtMenuPanelAutoHide = window_->autoHide(); };
  w.onShown = [this] {
    // The stored place is used only when restoring is enabled; onClosed below stores it under the
    // same condition.
    if (!s_.frame().rWSPSRestore) return;
    // A place stored on a larger screen (or edited) stays on this one.
    window_->setGeometry(s_.sa().rWFLeft, s_.sa().rWFTop, s_.sa().rWFWidth, s_.sa().rWFHeight);
    screenfit::keepOnScreen(window_);
  };
  w.onUserClosed = [this] {
    // Closing the window by hand means going back to the embedded waterfall. The handler is a
    // toggle, so without this test a close while the embedded one is selected would select the
    // window again.
    if (s_.sa().WFSelected == 1) WaterfallWindow1Click();
  };
  w.onClosed = [this] {
    if (!s_.frame().rWSPSRestore) return;
    const QRect g = window_->geometry();
    s_.sa().rWFLeft = g.left();
    s_.sa().rWFTop = g.top();
    s_.sa().rWFWidth = g.width();
    s_.sa().rWFHeight = g.height();
  };
  d.onDataToolTip = [this](QString& hint, double x, double y) {
    Waterfall& wf = *window_->SLWaterfall1;
    wfline::ToolTipAxes a{wf.rows(), wf.tickMin(), wf.tickMax(), unittexts::freqUnitText(rx_ ? rx_->getDeviceCategory() : 0, 1000000),
                          modes_.isSARunning() ? unitText() : "?"};
    hint = qs(wfline::toolTip(hint.toStdString(), feed_.wfRowLabels, a, x, y));
  };
  d.onHistoryTickLabel = [this](double v, QString& text) {
    std::vector<std::string> labels;
    // The labels are copied into a plain list for each tick, because the text function works on a
    // vector and not on the label store.
    for (int i = 0; i < feed_.wfRowLabels.size(); ++i) labels.push_back(feed_.wfRowLabels.at(i));
    text = qs(scopetexts::extWaterfallTimeLabel(labels, window_->SLWaterfall1->rows(), v));
  };
  // Both labels are refreshed whichever end was turned. The connections below copy this lambda, as
  // the local one is gone when connectWindow returns.
  auto levelKnob = [this](bool stepMin, int dir) {
    stepLevels(LevelPair::Window, stepMin, dir);
    updateExtWFMinLabel();
    updateExtWFMaxLabel();
    feed_.applyExtWFLevelRange();
  };
  connect(w.mKnobMinWF, &Knob::turned, this, [levelKnob](int dir) { levelKnob(true, dir); });
  connect(w.mKnobMaxWF, &Knob::turned, this, [levelKnob](int dir) { levelKnob(false, dir); });
  connect(w.mKnobMRtimeWF, &Knob::turned, this, [this](int dir) { extWFRefreshKnobChange(dir); });
  w.onWheel = [this](int dir) {
    // The wheel counter decides from the mouseWheelDem setting whether this event counts. If it
    // does, the step goes to the knob that has the focus; with none focused nothing happens.
    if (!extWheel_.act(s_.gen().mouseWheelDem)) return;
    for (Knob* k : {window_->mKnobMinWF, window_->mKnobMaxWF, window_->mKnobMRtimeWF})
      if (k->hasFocus()) k->stepBy(dir);
  };
  // Each button owns one bit of WFInfoViewext, the same bits that applyExtWFView reads. A value of
  // 5 shows the vertical layout and the time axis; pressing the levels button makes it 7, and
  // releasing the vertical one then leaves 6.
  const std::pair<SpeedButton*, int> bits[] = {
      {w.SBWFVertical, 1}, {w.SBWFLevels, 2}, {w.SBWFTimeAxis, 4}, {w.SBWFTimeLabels, 8}};
  for (const auto& [b, bit] : bits)
    connect(b, &QAbstractButton::clicked, this, [this, b = b, bit = bit] {
      // Changes this button's bit and leaves the other three as they are. The captures rename b
      // and bit because C++17 does not let a lambda capture structured bindings directly.
      if (b->down())
        s_.sa().WFInfoViewext |= bit;
      else
        s_.sa().WFInfoViewext &= ~bit;
      applyExtWFView();
    });
  connect(w.SBWFResAdapt, &QAbstractButton::clicked, this,
          [this] { s_.sa().WFResAdaptext = window_->SBWFResAdapt->down(); });
  connect(w.SBMaxHoldPlotTimerWFExt, &QAbstractButton::clicked, this, [this] {
    s_.sa().MaxHoldPlotTimerWFExt = window_->SBMaxHoldPlotTimerWFExt->down();
    feed_.holdExt.count = 0;
    modes_.checkErrFunc(163, modes_.SAProcCheck(163));
  });
  new LabelClick(w.LUTFilterWFExt, [this] {
    s_.sa().UpdatePlotTypeWFExt = s_.sa().UpdatePlotTypeWFExt == 0 ? 1 : 0;
    updateExtWFReductionLabel();
    feed_.holdExt.count = 0;
  });
  w.LUTFilterWFExt->setAutoFillBackground(true);
  // Pictures of the displays belong to the picture commands; until they
  // exist the window saves a screenshot.
  connect(w.Save1, &QAction::triggered, this, [this] { saveWaterfallScreenshot(); });
  d.onKeyPress = [this](QKeyEvent* e) { SLWaterfall1KeyPress(e->key()); };
  // The window's controls get their first state from the settings here, once everything is
  // connected.
  applyExtWFView();
  updateExtWFMinLabel();
  updateExtWFMaxLabel();
  updateExtWFReductionLabel();
  updateExtWFRefreshTimeLabel(0, false);
}

void WaterfallUi::applyExtWFView() {
  if (!window_) return;
  TFExtWF& w = *window_;
  Waterfall& d = *w.SLWaterfall1;
  // Buttons and display are both set from this value, so they agree after a click as well as after
  // loading the settings.
  const int v = s_.sa().WFInfoViewext;
  w.SBWFVertical->setDownState(v & 1);
  d.vertical = v & 1;
  w.SBWFLevels->setDownState(v & 2);
  d.levelBarVisible = v & 2;
  w.SBWFTimeAxis->setDownState(v & 4);
  d.timeAxisColour = (v & 4) ? 0xFFFFFF : d.background;
  w.SBWFTimeLabels->setDownState(v & 8);
  // Switching the time labels off also removes the markers already drawn; switching them on brings
  // none back.
  if (!(v & 8)) d.clearTimeMarkers();
  w.SBWFResAdapt->setDownState(s_.sa().WFResAdaptext);
  w.SBMaxHoldPlotTimerWFExt->setDownState(s_.sa().MaxHoldPlotTimerWFExt);
  // Comes last, as the orientation and the level bar changed above take their place in the layout.
  d.relayout();
}

void WaterfallUi::updateExtWFMinLabel() {
  if (window_)
    window_->LMinWF->setText(qs(dpx::levelLabel(spectrometer() ? s_.sa().minWFextSPM : s_.sa().minWFext, unitText())));
}

void WaterfallUi::updateExtWFMaxLabel() {
  if (window_)
    window_->LMaxWF->setText(qs(dpx::levelLabel(spectrometer() ? s_.sa().maxWFextSPM : s_.sa().maxWFext, unitText())));
}

void WaterfallUi::updateExtWFReductionLabel() {
  if (window_) showReduction(window_->LUTFilterWFExt, s_.sa().UpdatePlotTypeWFExt);
}

void WaterfallUi::extWFRefreshKnobChange(int dir) {
  // A held middle button gives coarse steps of 200 ms; otherwise the knob acceleration is the
  // step, at least 1. The result stays between 15 and maxmsUpdateTimeWFExt: from 100 ms a coarse
  // step down ends at 15, not at -100.
  const int step = wfMiddleButtonHeld() ? 200 : std::max(1, knobAccel_);
  if (dir > 0)
    s_.sa().minUpdateTimeFWext = std::min(s_.sa().maxmsUpdateTimeWFExt, s_.sa().minUpdateTimeFWext + step);
  else if (dir < 0)
    s_.sa().minUpdateTimeFWext = std::max(15, s_.sa().minUpdateTimeFWext - step);
  if (window_) window_->LMRtimeWF->setText(QString("%1ms").arg(s_.sa().minUpdateTimeFWext));
  // The turn is counted after the step has been taken, so this step still used the acceleration
  // from before it.
  knobAccelStep(extRefreshAccel_);
}

void WaterfallUi::updateExtWFRefreshTimeLabel(double measuredMs, bool slow) {
  if (!window_) return;
  QLabel* l = window_->LMRtimeWF;
  // When the display cannot keep the set time, the measured one is added below it without
  // decimals: a set 50 and a measured 83.6 give "50ms" and "(84)".
  if (!slow)
    l->setText(QString("%1ms").arg(s_.sa().minUpdateTimeFWext));
  else
    l->setText(QString("%1ms\n(%2)").arg(s_.sa().minUpdateTimeFWext).arg(measuredMs, 0, 'f', 0));
}

bool WaterfallUi::isExtWFYZoomed() const {
  if (!window_) return false;
  const Waterfall& d = *window_->SLWaterfall1;
  // Counts as zoomed when either end differs from the tick range by at least 1e-6, which ignores
  // rounding. A view that begins below the tick range is never counted. With ticks 0..100 a view
  // of 0..60 is zoomed, while 0..100 and -5..60 are not.
  return !(d.zoomMin() < d.tickMin()) &&
         (std::fabs(d.zoomMin() - d.tickMin()) >= 1e-6 || std::fabs(d.zoomMax() - d.tickMax()) >= 1e-6);
}

// ---------------------------------------------------------------- persistence window

void WaterfallUi::PhosphorDisplay1Click() {
  // The marks are read back from the setting after the call instead of being flipped here, so they
  // show what the toggle really left. The two labels come after it because they are updated only
  // on a visible window.
  dpx_.togglePersistence();
  for (QAction* a : {PhosphorDisplay1, DigitalPhosphorDisplay1}) a->setChecked(s_.sa().DPXDisplay);
  SBDPXDisplay->setDownState(s_.sa().DPXDisplay);
  if (s_.sa().DPXDisplay) {
    updateDPXAxisLabel();
    updateDPXPersistenceLabel();
  }
}

void WaterfallUi::connectDPXWindow() {
  TFExtDPX& w = *dpxWindow_;
  Waterfall& d = *w.SLPDisplay;
  w.onUserClosed = [this] {
    // As with the waterfall window, the test keeps the toggle from switching the display on again
    // when it is already off.
    if (s_.sa().DPXDisplay) PhosphorDisplay1Click();
  };
  d.levelBarVisible = true;
  d.frequencyCaptionColour = 0xFFFF00;
  // The rows are levels: ticks at round levels, their step in the caption.
  d.historyTicksByValue = true;
  d.onZoomChanged = [this] {
    dpx_.dpxTitleDeadline = 0;
    refreshDPXTitle();
  };
  d.onDataToolTip = [this](QString& hint, double, double) {
    hint = qs(dpx::toolTip(hint.toStdString(), unittexts::freqUnitText(rx_ ? rx_->getDeviceCategory() : 0, 1000000),
                           modes_.isSARunning() ? unitText() : "?"));
  };
  connect(w.mKnobMinDPX, &Knob::turned, this, [this](int dir) { dpxMinKnobChange(dir); });
  connect(w.mKnobMaxDPX, &Knob::turned, this, [this](int dir) { dpxMaxKnobChange(dir); });
  connect(w.mKnobMaxHDPX, &Knob::turned, this, [this](int dir) { dpxDisplayMaxKnobChange(dir); });
  connect(w.mKnobDPXColorRes, &Knob::turned, this, [this](int dir) { dpxDepthKnobChange(dir); });
  connect(w.mKnobDPXtime, &Knob::turned, this, [this](int dir) { dpxPersistenceKnobChange(dir); });
  // Only raises a request; the matrix is not cleared in this handler.
  connect(w.BPersistanceReset, &QPushButton::clicked, this, [this] { dpx_.dpxClearRequest = true; });
  connect(w.SBWFResAdapt, &QAbstractButton::clicked, this,
          [this] { s_.sa().DPXResAdaptext = dpxWindow_->SBWFResAdapt->down(); });
  w.onWheel = [this](int dir) {
    if (!dpxWheel_.act(s_.gen().mouseWheelDem)) return;
    for (Knob* k : {dpxWindow_->mKnobMinDPX, dpxWindow_->mKnobMaxDPX, dpxWindow_->mKnobDPXColorRes,
                    dpxWindow_->mKnobMaxHDPX, dpxWindow_->mKnobDPXtime})
      if (k->hasFocus()) k->stepBy(dir);
  };
  connect(w.Save1, &QAction::triggered, this, [this] { saveDPXScreenshot(); });
  // Both boxes are connected by activated, which Qt sends for a user's choice only, so selecting
  // the stored sizes further down calls neither handler.
  connect(w.CBDPXSamplesext, &QComboBox::activated, this,
          [this] { dpx_.CBDPXSamplesextChange(dpxWindow_->CBDPXSamplesext->currentText().toInt()); });
  connect(w.CBDPXResext, &QComboBox::activated, this,
          [this] { dpx_.CBDPXResextChange(dpxWindow_->CBDPXResext->currentText().toInt()); });
  // The stored sizes shown; one that is not an item leaves the first item shown.
  for (auto [c, n] : {std::pair{w.CBDPXSamplesext, s_.sa().ndpxcamp}, std::pair{w.CBDPXResext, s_.sa().DPXResext}})
    c->setCurrentIndex(std::max(0, c->findText(QString::number(n))));
  w.SBWFResAdapt->setDownState(s_.sa().DPXResAdaptext);
  updateDPXMinLabel();
  updateDPXMaxLabel();
  updateDPXColorResLabel();
  updateDPXHitsLabel();
}

// The axis label is updated last because it states the tick step, which follows from the level
// range just applied.
void WaterfallUi::dpxLevelKnob(bool stepMin, int dir) {
  stepLevels(LevelPair::Persistence, stepMin, dir);
  updateDPXMinLabel();
  updateDPXMaxLabel();
  dpx_.applyDPXLevelRange();
  updateDPXAxisLabel();
}

void WaterfallUi::dpxMinKnobChange(int dir) { dpxLevelKnob(true, dir); }

void WaterfallUi::dpxMaxKnobChange(int dir) { dpxLevelKnob(false, dir); }

void WaterfallUi::dpxDisplayMaxKnobChange(int dir) {
  // The step function works on an int while the setting is 16 bits wide, hence the copy and the
  // cast back.
  int top = s_.sa().maxdpxHits;
  dpx::stepDisplayMax(top, s_.sa().dpxphogrd, dir);
  s_.sa().maxdpxHits = static_cast<uint16_t>(top);
  updateDPXHitsLabel();
  dpx_.applyDPXColorScale();
}

void WaterfallUi::dpxDepthKnobChange(int dir) {
  int depth = s_.sa().dpxphogrd, top = s_.sa().maxdpxHits;
  // A true result means that the depth step also gives a new display maximum, which is then
  // stored, labelled and applied. The depth itself is stored in either case.
  if (dpx::stepDepth(depth, top, dir, knobAccel_)) {
    s_.sa().maxdpxHits = static_cast<uint16_t>(top);
    updateDPXHitsLabel();
    dpx_.applyDPXColorScale();
  }
  s_.sa().dpxphogrd = static_cast<uint16_t>(depth);
  // Runs after the new depth is in the settings, and before the range is pushed to the SA process
  // and the labels are renewed.
  dpx_.calcDPXLevelStep();
  modes_.proc.SAProcPushPersistenceRange();
  updateDPXColorResLabel();
  updateDPXPersistenceLabel();
  knobAccelStep(depthAccel_);
}

void WaterfallUi::dpxPersistenceKnobChange(int dir) {
  const int step = wfMiddleButtonHeld() ? 200 : std::max(1, knobAccel_);
  dpx::stepPersistence(s_.sa().dpxpholifetime, dir, step, s_.sa().maxmsPholifeTimeDPXExt);
  updateDPXPersistenceLabel();
  knobAccelStep(persistenceAccel_);
}

void WaterfallUi::updateDPXMinLabel() {
  if (dpxWindow_)
    dpxWindow_->LMinDPX->setText(
        qs(dpx::levelLabel(spectrometer() ? s_.sa().mindpxwdBSPM : s_.sa().mindpxwdB, unitText())));
}

void WaterfallUi::updateDPXMaxLabel() {
  if (dpxWindow_)
    dpxWindow_->LMaxDPX->setText(
        qs(dpx::levelLabel(spectrometer() ? s_.sa().maxdpxwdBSPM : s_.sa().maxdpxwdB, unitText())));
}

void WaterfallUi::updateDPXColorResLabel() {
  if (dpxWindow_) dpxWindow_->LDPXColorRes->setText(qs(dpx::hitsLabel(s_.sa().dpxphogrd)));
}

void WaterfallUi::updateDPXHitsLabel() {
  if (dpxWindow_) dpxWindow_->LMaxHDPX->setText(qs(dpx::hitsLabel(s_.sa().maxdpxHits)));
}

void WaterfallUi::updateDPXPersistenceLabel() {
  // The label is skipped while the window is hidden, so whoever shows the window has to call this
  // again.
  if (!dpxWindow_ || !dpxWindow_->isVisible()) return;
  const double m = measuredSAUpdate_ ? measuredSAUpdate_() : 0.0;
  dpxWindow_->LDPXtime->setText(qs(dpx::persistenceLabel(m, s_.sa().dpxpholifetime, s_.sa().dpxphogrd)));
}

void WaterfallUi::updateDPXAxisLabel() {
  if (!dpxWindow_ || !dpxWindow_->isVisible()) return;
  // The level axis runs along the rows; the caption gives the step of its ticks.
  Waterfall& d = *dpxWindow_->SLPDisplay;
  // The step is asked from the display as it now stands. The comparison tells axisLabel whether
  // there is a positive step to state in the caption.
  const double step = d.historyTickStep();
  d.historyCaption = qs(dpx::axisLabel(unitText(), step > 0, step));
  d.title = scope_.title.isEmpty() ? QString("Digital Phosphor Display") : scope_.title;
  d.update();
}

void WaterfallUi::refreshDPXTitle() {
  if (!dpxWindow_ || !dpxWindow_->isVisible()) return;
  const Waterfall& d = *dpxWindow_->SLPDisplay;
  const int cat = rx_ ? rx_->getDeviceCategory() : 0;
  // The unit names for factors of 1, 1000 and 1000000, chosen by device category, so that the
  // texts below can pick the fitting one.
  const dpx::FreqUnits u{unittexts::freqUnitText(cat, 1), unittexts::freqUnitText(cat, 1000), unittexts::freqUnitText(cat, 1000000)};
  dpx::TitleInputs t;
  // The checks run from left to right: a missing process object ends them before it is used.
  t.threaded = modes_.saProc && modes_.saProc->exists() && modes_.saProc->isRunning();
  t.ready = dpx_.isDPXDataReady();
  t.zeroSpan = modes_.zeroSpanActive;
  t.xAxisBase = xAxisBaseText_ ? xAxisBaseText_() : std::string();
  t.visibleSpan = dpx::visibleSpanText(d.zoomMin(), d.zoomMax(), 1e6, 1, u);
  // A division is a tenth of the visible span: a view from 100 to 120 gives 2.
  t.division = dpx::divisionText(modes_.isSARunning(), d.zoomMin(), d.zoomMax(), true, (d.zoomMax() - d.zoomMin()) / 10, u);
  t.updateMs = measuredSAUpdate_ ? measuredSAUpdate_() : 0.0;
  t.nspan = modes_.layout().nspan;
  dpxWindow_->SLPDisplay->frequencyCaption = qs(dpx::infoLine(t));
  dpxWindow_->SLPDisplay->update();
  updateDPXPersistenceLabel();
  // The tick step follows the window's size.
  updateDPXAxisLabel();
}

void WaterfallUi::SBRTPClick() {
  s_.sa().rscopePersistent = SBRTP->down();
  // The flag is brought up to date before it is tested below, so the cursor is judged by the new
  // mode and not by the button alone.
  dpx_.updatePersistenceFlag(rx_ != nullptr);
  // The fifth cursor is hidden as soon as the persistent display is off. The size test protects
  // the index on a scope with fewer cursors.
  if (!modes_.persistentDisplay && scope_.cursors.size() > 4) {
    scope_.cursors[4].visible = false;
    scope_.requestRepaint();
  }
}

namespace {

QString screenshotName(const std::string& folder, const char* prefix) {
  // The folder is made when the first picture goes into it.
  std::error_code ec;
  // With the error code passed in, a folder that cannot be made throws nothing here; the picture
  // is then tried anyway and saveImage gives the result.
  std::filesystem::create_directories(folder, ec);
  return QString::fromStdString(folder) + "/" + prefix + QDateTime::currentDateTime().toString("yyyyMMddHHmmss") +
         ".png";
}

}  // namespace

bool WaterfallUi::saveWaterfallScreenshot() {
  // Takes the display that is selected, and falls back to the embedded one when the window has not
  // been attached.
  Waterfall* d = s_.sa().WFSelected == 1 && window_ ? window_->SLWaterfall1 : SLWaterfall1;
  return d->saveImage(screenshotName(s_.io().PathScreenShot, "SAWF_"));
}

bool WaterfallUi::saveDPXScreenshot() {
  return dpxWindow_ && dpxWindow_->SLPDisplay->saveImage(screenshotName(s_.io().PathScreenShot, "SAPP_"));
}

void WaterfallUi::SLWaterfall1KeyPress(int key) {
  // Both waterfalls send their keys here, so the space bar saves a picture from either, provided
  // screenshots are enabled and the SA runs.
  if (key == Qt::Key_Space && s_.io().screenShotEnable && modes_.isSARunning()) saveWaterfallScreenshot();
}

// ---------------------------------------------------------------- run state

void WaterfallUi::saRunChanged(bool running) {
  if (running) {
    // The unit of the level labels is known once the SA runs.
    updateWFMinLabel();
    updateWFMaxLabel();
    updateExtWFMinLabel();
    updateExtWFMaxLabel();
    updateDPXMinLabel();
    updateDPXMaxLabel();
    // Visibility is decided before the feed is initialised, so the feed finds the waterfall in its
    // final state.
    setWaterfallVisible(s_.sa().WFON && s_.sa().WFSelected == 0);
    feed_.initWaterfallOnStart();
    showExtWFWindow(s_.sa().WFON && s_.sa().WFSelected == 1);
    // The matrix and the level step have to be ready before the persistence window opens, and the
    // axis and persistence labels need it open.
    dpx_.allocDPXMatrix();
    dpx_.calcDPXLevelStep();
    dpx_.showDPXWindow(s_.sa().DPXDisplay);
    if (s_.sa().DPXDisplay) {
      updateDPXAxisLabel();
      updateDPXPersistenceLabel();
    }
  } else {
    // A stop closes both windows but leaves WFON, WFSelected and DPXDisplay as they are, so the
    // next start brings the same displays back. The embedded waterfall is not hidden here.
    dpx_.freeDPXMatrix();
    dpx_.showDPXWindow(false);
    showExtWFWindow(false);
  }
}

void WaterfallUi::zeroSpanChanged(bool on) {
  // Entering zero span hides the waterfalls without changing the settings, so leaving it can
  // restore the selected one. The persistence window is not shown or closed here.
  if (on) {
    setWaterfallVisible(false);
    showExtWFWindow(false);
  } else if (modes_.isSARunning()) {
    // Called again for a combo change outside zero span: a waterfall that
    // already shows keeps its lines.
    const bool wasShown = SLWaterfall1->isVisibleTo(SLWaterfall1->parentWidget());
    setWaterfallVisible(s_.sa().WFON && s_.sa().WFSelected == 0);
    if (!wasShown && SLWaterfall1->isVisibleTo(SLWaterfall1->parentWidget())) feed_.initWaterfallOnStart();
    showExtWFWindow(s_.sa().WFON && s_.sa().WFSelected == 1);
  }
  // The labels are rewritten in every case, also with the SA stopped, so that they carry the unit
  // now in use.
  updateWFMinLabel();
  updateWFMaxLabel();
  updateExtWFMinLabel();
  updateExtWFMaxLabel();
  updateDPXMinLabel();
  updateDPXMaxLabel();
  updateDPXAxisLabel();
}

void WaterfallUi::showExtScope(TFExtScope& w) {
  static const char* titles[] = {"Oscilloscope", "FFT Channel", "FFT", "BF (demodulation)"};
  w.display->toolbarVisible = false;
  w.display->titleColour = 0xFFFF00;
  w.display->titleFont = QFont("Courier New", 9);
  w.show();
  // scopeUse counts from 1 and the titles from 0, so 2 gives "FFT Channel". A value outside 1 to 4
  // gets an empty title instead of reading past the list.
  w.display->title = w.scopeUse >= 1 && w.scopeUse <= 4 ? titles[w.scopeUse - 1] : "";
  // Both channels are emptied so that the scope does not start with curves from an earlier run or
  // use.
  w.display->clearChannel(0);
  w.display->clearChannel(1);
  w.display->update();
}
