/*
 * Puts the folding commands into the main menu and the popup, and plots power sums in two scope
 * windows, one for the running session and one for a loaded file. Menu actions go to the attached
 * CumulativeFolding, which drives the display through the FoldingView methods for check marks,
 * titles, axes and traces. The link between them is folding_, null until attach() has run; until
 * then the actions that need it do nothing. Both scopes share one setup, one axis routine and one
 * Y scaling, so they read alike.
 */
#include "gui/engine/cumulativefolding_ui.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QLayout>

#include <algorithm>
#include <cmath>

#include "gui/display/mainscope_ui.h"
#include "gui/display/tfextscope.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/scope.h"

namespace {

QAction* item(QMenu* menu, const char* name, const char* caption, bool checkable = false) {
  auto* a = new QAction(caption, menu);
  a->setObjectName(name);
  a->setCheckable(checkable);
  menu->addAction(a);
  return a;
}

// A detached scope window of its own (not the shared external scope).
TFExtScope* scopeWindow(const char* name, Scope*& scope, QMenuBar* bar = nullptr) {
  auto* w = new TFExtScope(nullptr);
  w->setObjectName(name);
  w->setWindowTitle("Cumulative Folding Scope");
  w->resize(768, 400);
  if (bar && w->layout()) w->layout()->setMenuBar(bar);
  scope = w->display;
  return w;
}

// The Y range of the sums: from 0 to a little above the largest.
void fitSums(Scope& s, std::span<const double> sums) {
  // NaN and infinite values are skipped so that one bad point cannot spoil the scale. A largest
  // sum of 2.0 gives 0 to 2.1; an empty or all-zero trace gives 0 to 1, because 0 to 0 would have
  // no height.
  double top = 0;
  for (double v : sums)
    if (std::isfinite(v)) top = std::max(top, v);
  s.yAxis().setRange(0, top > 0 ? top * 1.05 : 1.0);
  s.ZoomOff(ScopeAxisId::Y);
}

}  // namespace

CumulativeFoldingUi::CumulativeFoldingUi(QWidget* window, QMenu* menu, QMenu* popup) : QObject(window), window_(window) {
  SAcumulativefolding = item(menu, "SAcumulativefolding", "SA cumulative folding", true);
  SACumulativefoldingdisplay = item(menu, "SACumulativefoldingdisplay", "Cumulative folding display");
  LoadCumulativeFoldingData1 = item(menu, "LoadCumulativeFoldingData1", "Load Cumulative Folding Data");
  QMenu* twins = popup->addMenu("Cumulative folding");
  twins->setObjectName("CumulativeFoldingPopup");
  SAcumulativefolding1 = item(twins, "SAcumulativefolding1", "SA cumulative folding", true);
  CumulativeFoldingDisplay1 = item(twins, "CumulativeFoldingDisplay1", "Cumulative Folding Display");
  LoadCumulativeFoldingData2 = item(twins, "LoadCumulativeFoldingData2", "Load Cumulative Folding Data");

  cfWindow = scopeWindow("cfWindow", cfScope);
  auto* bar = new QMenuBar();
  loadedFileMenu = bar->addMenu("File");
  loadedFileMenu->setObjectName("CFFile1");
  Merge1 = item(loadedFileMenu, "Merge1", "Merge");
  SaveasCSV1 = item(loadedFileMenu, "SaveasCSV1", "Save as CSV");
  cfLoadedWindow = scopeWindow("cfLoadedWindow", cfLoadedScope, bar);
  setupCFScope(*cfScope);
  setupCFScope(*cfLoadedScope);

  // Qt emits triggered when an action is activated, not when setChecked() runs, so
  // setFoldingChecked() can mirror the state onto both items without setting off another click.
  for (QAction* a : {SAcumulativefolding, SAcumulativefolding1})
    connect(a, &QAction::triggered, this, [this] {
      if (folding_) folding_->SAcumulativefoldingClick();
    });
  for (QAction* a : {SACumulativefoldingdisplay, CumulativeFoldingDisplay1})
    connect(a, &QAction::triggered, this, [this] { showSessionWindow(); });
  for (QAction* a : {LoadCumulativeFoldingData1, LoadCumulativeFoldingData2})
    connect(a, &QAction::triggered, this, [this] {
      if (folding_) folding_->LoadCumulativeFoldingData1Click();
    });
  // Merge is offered only while a session runs to merge into.
  connect(loadedFileMenu, &QMenu::aboutToShow, this, [this] { Merge1->setEnabled(folding_ && folding_->mergeEnabled()); });
  connect(Merge1, &QAction::triggered, this, [this] {
    if (folding_) folding_->mergeCFSession();
  });
  connect(SaveasCSV1, &QAction::triggered, this, [this] {
    if (folding_) folding_->SaveAsCSVClick();
  });
}

CumulativeFoldingUi::~CumulativeFoldingUi() {
  // Both windows were created without a parent, so Qt would not delete them along with this
  // object.
  delete cfWindow;
  delete cfLoadedWindow;
}

void CumulativeFoldingUi::attach(CumulativeFolding& folding) {
  // Only a pointer is kept, so the folding object must stay alive as long as the menus can be
  // used. The check marks then take over the state it already has.
  folding_ = &folding;
  setFoldingChecked(folding.cumulativeFoldingChecked());
}

void CumulativeFoldingUi::setupCFScope(Scope& s) {
  s.legendVisible = false;
  s.cursors.clear();
  s.cursorLinks.clear();
  s.markerGroups.clear();
  s.mouseZoom = s.wheelZoom = s.keyboardZoom = false;
  s.holdOnZoom = s.holdOnPan = false;
  s.toolbarVisible = false;
  s.titleFont = QFont("Courier New", 9);
  ScopeAxis& x = s.xAxis();
  x.caption = "MHz";
  ScopeAxis& y = s.yAxis();
  y.caption = "mW";
  // Sums of linear powers are never negative: the empty window already
  // runs from 0 upwards, not over the dB range every scope starts with.
  // Sums far below 1 mW would all read 0.000 in fixed notation.
  y.format = ScopeAxis::NumberFormat::Scientific;
  y.precision = 3;
  y.minZoomRange = 0;
  y.setRange(0, 1);
  s.ZoomOff(ScopeAxisId::Y);
  // Channel 0 carries the sums; 1 to 3 stay empty in the background colour.
  while (s.channelCount() > 0) s.deleteChannel(0);
  // The old channels are removed first, so "CF" gets index 0, the one that setSessionTrace() and
  // showLoaded() write to.
  for (const char* n : {"CF", "", "", ""}) s.addChannel(n);
  // The zoom-off button shows the whole data again.
  s.onButtonClick = [&s](Scope::Button b, bool& handled) {
    // For other buttons handled stays as it came in. The captured reference holds because the
    // handler is stored in the scope it refers to.
    if (b != Scope::Button::XZoomOff) return;
    s.ZoomOff(ScopeAxisId::X);
    handled = true;
  };
}

void CumulativeFoldingUi::applyColoursCFScope(const scopechannels::ScopePalette& p, bool light) {
  scopechannels::SchemeExtras x = scopechannels::schemeExtras(light);
  x.glyph = light ? 0x000000 : 0xFFFFFF;
  x.hover = light ? 0xC0DCC0 : 0x008000;
  for (Scope* s : {cfScope, cfLoadedScope}) {
    mainscope::applyColourScheme(*s, p, x);
    // Channel colours are set after the general scheme so that they have the last word.
    s->channel(0).colour = p.chSA;
    for (int i = 1; i < s->channelCount() && i < 4; ++i) s->channel(i).colour = p.background;
    s->requestRepaint();
  }
}

// Data positions are point indices while the ticks read in MHz. A sweep from 100000000 to
// 200000000 Hz gets ticks from 100 to 200 in steps of 10, whatever the number of points.
void CumulativeFoldingUi::setAxis(Scope& s, double dataMax, int64_t startHz, int64_t stopHz) {
  ScopeAxis& x = s.xAxis();
  x.dataMin = 0;
  // A dataMax of 0 or less would leave no width, so the axis then runs from 0 to 1.
  x.dataMax = dataMax > 0 ? dataMax : 1;
  x.tickMin = static_cast<double>(startHz) / 1e6;
  x.tickMax = static_cast<double>(stopHz) / 1e6;
  // Equal or reversed limits are opened to 1e-6 MHz, which is 1 Hz, to keep majorStep above 0.
  if (x.tickMax <= x.tickMin) x.tickMax = x.tickMin + 1e-6;
  x.majorTicks = ScopeAxis::TickMode::Custom;
  x.majorStep = (x.tickMax - x.tickMin) / 10.0;
  x.startFrom = ScopeAxis::TickMode::Custom;
  x.startValue = x.tickMin;
  s.ZoomOff(ScopeAxisId::X);
}

void CumulativeFoldingUi::setFoldingChecked(bool on) {
  SAcumulativefolding->setChecked(on);
  SAcumulativefolding1->setChecked(on);
}

void CumulativeFoldingUi::showSessionWindow() {
  cfWindow->show();
  cfWindow->raise();
}

bool CumulativeFoldingUi::sessionWindowVisible() { return cfWindow->isVisible(); }

void CumulativeFoldingUi::setSessionTitle(const std::string& title) {
  cfScope->title = QString::fromStdString(title);
  cfScope->requestRepaint();
}

void CumulativeFoldingUi::setSessionTrace(std::span<const double> sums) {
  cfScope->setChannelData(0, sums.data(), sums.size());
  fitSums(*cfScope, sums);
  cfScope->requestRepaint();
}

void CumulativeFoldingUi::setupSessionAxis(int64_t startHz, int64_t stopHz) {
  // The last index is pointCount - 1, so 1001 points span 0 to 1000. The core must have filled
  // cfSessionStart before this call. Without a core n is 0, and setAxis() replaces the resulting
  // -1 by 1.
  const double n = folding_ ? static_cast<double>(folding_->cfSessionStart.pointCount) : 0.0;
  setAxis(*cfScope, n - 1, startHz, stopHz);
}

void CumulativeFoldingUi::showLoaded(const SACFHeader& h, std::span<const double> sums, const std::string& title) {
  // The previous file's trace goes first, so it is not left standing against the new axis.
  cfLoadedScope->clearChannel(0);
  setAxis(*cfLoadedScope, static_cast<double>(h.pointCount), h.start, h.stop);
  cfLoadedScope->setChannelData(0, sums.data(), sums.size());
  fitSums(*cfLoadedScope, sums);
  cfLoadedScope->title = QString::fromStdString(title);
  cfLoadedWindow->show();
  cfLoadedWindow->raise();
  cfLoadedScope->requestRepaint();
}

std::optional<std::string> CumulativeFoldingUi::chooseFile(bool load) {
  if (load) return filedialog::open(window_, "Load Cumulative Folding Data", "All files (*)");
  return filedialog::save(window_, "Save as CSV", "CSV files (*.csv);;All files (*)");
}
