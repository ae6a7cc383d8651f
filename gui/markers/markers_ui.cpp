/*
 * Connects the core's marker model to the scope in both directions. When the core reports a
 * change, the model is redrawn as scope marker groups, and a table of channel and marker id is
 * filled in step with them. Clicks and hovers arrive as a group number, which that table turns
 * back into a core marker. The object registers itself as the core's screen while it lives, and
 * the optional links set after construction are tested before use.
 */
#include "gui/markers/markers_ui.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

#include "gui/markers/markerbar_ui.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"

MarkersUi::MarkersUi(QWidget* window, Scope& scope, Markers& core, SpeedButton* holdButton,
                     std::function<std::string()> measureUnit, std::function<double()> xDivision)
    : QObject(window),
      window_(window),
      scope_(scope),
      core_(core),
      hold_(holdButton),
      measureUnit_(std::move(measureUnit)),
      xDivision_(std::move(xDivision)) {
  PMMarker = new QMenu(window);
  PMMarker->setObjectName("PMMarker");
  Deltastart1 = PMMarker->addAction("Set as reference");
  Deltastart1->setObjectName("Deltastart1");
  Deletemarker1 = PMMarker->addAction("Delete");
  Deletemarker1->setObjectName("Deletemarker1");
  connect(Deltastart1, &QAction::triggered, this, [this] { BMSetClick(); });
  connect(Deletemarker1, &QAction::triggered, this, [this] { BMDelClick(); });
  // Registration comes last, so the menu and members are ready for any call from the core.
  core_.attachScreen(this);
}

// The core would otherwise keep a pointer to a destroyed screen; it must therefore outlive this
// object.
MarkersUi::~MarkersUi() { core_.attachScreen(nullptr); }


// Missing links give fallbacks: -1 for the X division, "dBm" for the unit, false for the hold. The
// Ctrl key is read at the moment of the call.
MarkerScreenState MarkersUi::state() {
  MarkerScreenState st;
  st.xAxisDivisionHz = xDivision_ ? xDivision_() : -1;
  st.measureUnit = measureUnit_ ? measureUnit_() : "dBm";
  st.smithHoldShown = extHoldShown && extHoldShown();
  st.ctrlHeld = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
  return st;
}

void MarkersUi::popupMarkerMenu() {
  // The offset keeps the menu's corner clear of the pointer: from (400, 300) it opens at (415,
  // 315). popup() returns at once, without waiting for a choice.
  PMMarker->popup(QCursor::pos() + QPoint(15, 15));
}

// render() may skip an unchanged model, but extChanged runs on every call.
void MarkersUi::markersChanged() {
  render();
  if (extChanged) extChanged();
}

void MarkersUi::syncPeakFinderButtons(bool peakA, bool peakH) {
  if (bar) bar->syncPeakFinderButtons(peakA, peakH);
}

void MarkersUi::hideMarkerCursors(int markerID) {
  if (hideCursors) hideCursors(markerID);
}

void MarkersUi::clearHoldChannel(int channel, double value) {
  if (channel < 0 || channel >= scope_.channelCount()) return;
  ScopeChannel& ch = scope_.channel(channel);
  // The values are overwritten in place and the array keeps its length, so marker positions still
  // index it.
  std::fill(ch.data.begin(), ch.data.end(), value);
  scope_.clearChannel(channel);
}


// A group of -1 yields an empty hint, which removes both the stored tooltip and the one on
// display.
void MarkersUi::markerHover(int group) {
  const std::string hint = hintOfGroup(group);
  if (hint.empty()) {
    scope_.setToolTip({});
    QToolTip::hideText();
    return;
  }
  scope_.setToolTip(QString::fromStdString(hint));
  QToolTip::showText(QCursor::pos(), scope_.toolTip(), &scope_);
}

void MarkersUi::render() {
  const DrawnMarkers& model = core_.mainScope;
  // Nothing is redrawn until the model's version moves, so a model change has to raise it. The
  // initial value of all ones lets the first call through.
  if (model.version() == renderedVersion_) return;
  renderedVersion_ = model.version();
  const ScopeAxis& ax = scope_.xAxis();
  const double dataSpan = ax.dataMax - ax.dataMin;
  // Maps a data index to the axis scale: with data 0 to 1000 and ticks 100 to 200, index 250 gives
  // 125. An axis without data span puts markers at tickMin instead of dividing by zero.
  auto tickOf = [&](int i) {
    return dataSpan == 0 ? ax.tickMin : ax.tickMin + (i - ax.dataMin) * (ax.tickMax - ax.tickMin) / dataSpan;
  };
  // Both lists are cleared and filled together, so a scope group's number is also its index in
  // drawn_. A marker without a look is skipped before either push, which keeps them aligned.
  scope_.markerGroups.clear();
  drawn_.clear();
  for (int c = 0; c < model.channelCount() && c < scope_.channelCount(); ++c) {
    const ScopeChannel& ch = scope_.channel(c);
    for (const ChannelMarker& m : model.markers(c)) {
      const MarkerGroupLook* look = model.group(m.group);
      if (!look) continue;
      ScopeMarkerGroup g;
      g.visible = look->visible;
      g.colour = look->colour;
      g.textColour = look->labelColour;
      g.font = QFont("Arial", look->labelFontSize);
      g.yAxis = ch.yAxis;
      g.shape = static_cast<int>(look->shape);
      g.size = look->size;
      // Apart from Default, anchors are cast by number, as shapes are, so the core's and the
      // scope's values must match.
      g.anchor = look->anchor == MarkerAnchor::Default ? ScopeMarkerGroup::TopCenter : static_cast<int>(look->anchor);
      g.labelOffset = look->labelOffset;
      ScopeMarker sm;
      sm.x = tickOf(m.position);
      // A position outside the channel's data is drawn at level 0.
      sm.y = m.position >= 0 && size_t(m.position) < ch.data.size() ? ch.data[size_t(m.position)] : 0.0;
      sm.text = QString::fromStdString(look->label);
      g.markers.push_back(sm);
      scope_.markerGroups.push_back(std::move(g));
      drawn_.push_back({c, m.id});
    }
  }
  scope_.requestRepaint();
}

bool MarkersUi::SLScope1MarkerGroupsClick(int group, int /*marker*/) {
  if (group < 0 || group >= static_cast<int>(drawn_.size())) return false;
  // This is a copy, so it stays valid if handling the click leads back to render(), which empties
  // drawn_.
  const Drawn d = drawn_[size_t(group)];
  const auto& list = core_.mainScope.markers(d.channel);
  for (size_t i = 0; i < list.size(); ++i) {
    // The marker is found by id because its index may have changed since drawing: a group drawn as
    // channel 1, id 7 is passed on with the index id 7 has now. If it is gone, the click counts as
    // not handled.
    if (list[i].id == d.id) return core_.markerGroupClick(d.channel, static_cast<int>(i));
  }
  return false;
}

std::string MarkersUi::hintOfGroup(int group) const {
  if (group < 0 || group >= static_cast<int>(drawn_.size())) return "";
  const Drawn d = drawn_[size_t(group)];
  // The marker or its group may have left the model since the last drawing; either case gives an
  // empty hint.
  const ChannelMarker* cm = core_.mainScope.find(d.channel, d.id);
  const MarkerGroupLook* look = cm ? core_.mainScope.group(cm->group) : nullptr;
  if (!look) return "";
  if (look->hint == MarkerHint::SA) return core_.saMarkerHint(d.channel, d.id);
  if (look->hint == MarkerHint::Time) return core_.timeMarkerHint(d.channel, d.id);
  if (look->hint == MarkerHint::TSA) return core_.tsaMarkerHint(d.channel, d.id);
  return "";
}

