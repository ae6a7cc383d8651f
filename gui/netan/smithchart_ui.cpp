/*
 * Shows the grid, the two traces and their markers in a window that is made on first opening;
 * until then the public methods that draw or choose do nothing. Sweep pixels enter through
 * plotSweep and plotPoint as the point lists of channels 2 and 3. renderMarkers finds a marker's
 * place by its index in those lists, so it has to run after they are filled. drawn_ leads from a
 * marker on the plot back to the channel and id that the click and hint callbacks expect.
 */
#include "gui/netan/smithchart_ui.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "engine/displayformats.h"
#include "engine/tsapoint.h"
#include "markers/drawnmarkers.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/xyplot.h"

// The links are copied, but the settings, the formats and the main window inside them are only
// referred to and must outlive this object.
SmithChartUi::SmithChartUi(const Links& links) : l_(links) {}

void SmithChartUi::create() {
  // As a tool window with a parent it stays above the main window and is deleted with it.
  smithChartWindow = new QWidget(l_.mainWindow, Qt::Tool);
  smithChartWindow->setObjectName("SmithChartWindow");
  auto* v = new QVBoxLayout(smithChartWindow);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  Panel1 = new QWidget(smithChartWindow);
  Panel1->setObjectName("Panel1");
  auto* h = new QHBoxLayout(Panel1);
  h->setContentsMargins(4, 2, 4, 2);
  Label1 = namedLabel(Panel1, "Label1", "Channel");
  ComboBox1 = new QComboBox(Panel1);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->addItems({"CH1", "CH2"});
  Label2 = namedLabel(Panel1, "Label2", "Markers format");
  ComboBox2 = new QComboBox(Panel1);
  ComboBox2->setObjectName("ComboBox2");
  h->addWidget(Label1);
  h->addWidget(ComboBox1);
  h->addSpacing(8);
  h->addWidget(Label2);
  h->addWidget(ComboBox2, 1);
  SBSmithHold = new SpeedButton(Panel1, "SBSmithHold");
  SBSmithHold->setText("Hold");
  h->addWidget(SBSmithHold);
  v->addWidget(Panel1);
  SLScopeExt = new XYPlot(smithChartWindow, "SLScopeExt");
  // The grid's last column (the rim's right end) lies one cell beyond the width.
  SLScopeExt->plotWidth = smithChartWidth + smithExtraWidth;
  SLScopeExt->plotHeight = smithChartHeight + smithExtraHeight;
  SLScopeExt->titleFontSize = 9;
  // Only the traces react to clicks; the grid in channels 0 and 1 does not.
  for (int ch : {2, 3}) {
    SLScopeExt->channels[ch].width = 1;
    SLScopeExt->channels[ch].clickable = true;
  }
  SLScopeExt->onChannelClick = [this](int ch, int b, int e) {
    if (l_.channelClick) l_.channelClick(ch, b, e);
  };
  // m counts the markers in the order renderMarkers added them, the same order as drawn_. The
  // range check drops a negative index and one left from a longer list.
  SLScopeExt->onMarkerClick = [this](int m) {
    if (m < 0 || m >= static_cast<int>(drawn_.size()) || !l_.markerClick) return;
    l_.markerClick(drawn_[static_cast<size_t>(m)].first, drawn_[static_cast<size_t>(m)].second);
  };
  // The hint under the mouse is the chart's own; leaving the marker hides it.
  SLScopeExt->onMarkerHover = [this](int m) {
    std::string hint;
    if (m >= 0 && m < static_cast<int>(drawn_.size()) && l_.markerHint)
      hint = l_.markerHint(drawn_[static_cast<size_t>(m)].first, drawn_[static_cast<size_t>(m)].second);
    SLScopeExt->setToolTip(QString::fromStdString(hint));
    if (hint.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(QCursor::pos(), SLScopeExt->toolTip(), SLScopeExt);
  };
  SLScopeExt->onDataToolTip = [this](int channel, QPointF at) {
    return l_.dataToolTip ? QString::fromStdString(l_.dataToolTip(channel, at.x(), at.y())) : QString();
  };
  SLScopeExt->onKey = [this](int key, const QString& text) {
    if (l_.keyPress) l_.keyPress(key, text.toStdString());
  };
  for (int ch : {0, 1}) SLScopeExt->channels[ch].dots = true;
  v->addWidget(SLScopeExt, 1);
  // Has to come after smithChartWindow is set, because the fill returns at once while that is
  // null.
  fillSmithMarkersFormatCombo();
  // activated fires only on a user's choice, so setting the index from code neither restarts a
  // sweep nor writes the settings.
  connect(ComboBox1, &QComboBox::activated, this, [this] { smithChannelChange(); });
  connect(ComboBox2, &QComboBox::activated, this, [this] { smithMarkersFormatChange(); });
  connect(SBSmithHold, &QAbstractButton::clicked, this, [this] {
    if (l_.holdClick) l_.holdClick();
    SLScopeExt->hold = SBSmithHold->down();
  });
  smithChartWindow->resize(static_cast<int>(std::lround(smithChartWidth)),
                           Panel1->sizeHint().height() + static_cast<int>(std::lround(smithChartHeight)));
}

void SmithChartUi::openSmithChartWindow(bool channelChoice, const smith::SchemeColours& palette,
                                        bool lightScheme) {
  const bool first = smithChartWindow == nullptr;
  if (first) create();
  smithChartWindow->setWindowTitle("Smith Chart");
  SLScopeExt->title.clear();
  ComboBox1->setCurrentIndex(l_.formats.smithChannel);
  Panel1->setVisible(true);
  ComboBox1->setEnabled(channelChoice);

  // The colours must be set before drawSmithGrid at the end, which copies titleColour_ into each
  // label.
  const smith::Colours c = smith::chartColours(lightScheme, palette);
  SLScopeExt->background = c.background;
  SLScopeExt->titleColour = c.title;
  titleColour_ = c.title;
  SLScopeExt->channels[1].colour = c.rimAxis;
  SLScopeExt->channels[0].colour = c.circles;

  smithChartWindow->show();
  // J, K and the space bar act on the chart without a click on it first.
  SLScopeExt->setFocus();
  // Beside the main window when the screen holds both, else where it was.
  QWidget* m = l_.mainWindow;
  if (const QScreen* sc = m->screen()) {
    const QRect area = sc->availableGeometry();
    // With 1920 pixels available from x = 0, a main window 1300 wide and a chart 450 wide, 1750 is
    // compared with 1930 less the main window's x. At x = 100 the chart moves beside it; at x =
    // 200 it stays put.
    if (smithChartWindow->width() + m->width() < area.width() - m->x() + 10)
      smithChartWindow->move(m->frameGeometry().right() + 1 + 5, m->y() + 5);
  }
  drawSmithGrid();
}

void SmithChartUi::drawSmithGrid() {
  // Only the grid's channels are emptied, so a redraw does not double the dots and the traces
  // stay.
  for (int ch : {0, 1}) SLScopeExt->channels[ch].points.clear();
  SLScopeExt->labels.clear();
  const smith::Grid g = smith::drawSmithGrid({smithChartWidth, smithChartHeight, smithExtraWidth, smithExtraHeight});
  geometry = g.geometry;
  for (const auto& [a, b] : g.circles) SLScopeExt->channels[0].points.emplace_back(a, b);
  for (const auto& [a, b] : g.rimAxis) SLScopeExt->channels[1].points.emplace_back(a, b);
  // A label's X runs down the chart and its Y across it (the chart's Y axis
  // is reversed), so the plot takes them the other way round.
  for (const smith::GridLabel& l : g.labels)
    SLScopeExt->labels.push_back({QString::fromStdString(l.text), QPointF(l.y, l.x), titleColour_});
  SLScopeExt->update();
}

// The combo's index is the stored channel number: 0 for CH1, 1 for CH2. A restart is requested
// only while a TSA mode runs.
void SmithChartUi::smithChannelChange() {
  if (smithChartWindow == nullptr) return;
  if (l_.tsaRunning && l_.tsaRunning() && l_.scheduleTSARestart) l_.scheduleTSARestart();
  l_.formats.smithChannel = ComboBox1->currentIndex();
}

// The setting holds an index into the catalogue, so the chosen name is looked up there. The first
// match wins, and a name that is not found leaves the setting alone.
void SmithChartUi::smithMarkersFormatChange() {
  if (smithChartWindow == nullptr) return;
  const std::string name = ComboBox2->currentText().toStdString();
  const auto& cat = l_.formats.dformatscCatalog;
  for (size_t i = 0; i < cat.size(); ++i)
    if (cat[i].name == name) {
      l_.settings.tsa().DFormatSCSelected = static_cast<int>(i);
      break;
    }
  if (l_.evalVNAMarkers) l_.evalVNAMarkers();
}

void SmithChartUi::fillSmithMarkersFormatCombo() {
  if (smithChartWindow == nullptr) return;
  ComboBox2->clear();
  const auto& cat = l_.formats.dformatscCatalog;
  for (const auto& e : cat) ComboBox2->addItem(QString::fromStdString(e.name));
  const int sel = l_.settings.tsa().DFormatSCSelected;
  // A stored index outside the catalogue gives -1 instead of a read past its end. With five
  // entries and a stored 7, the code below selects the first entry and stores 0. With an empty
  // catalogue the setting keeps its value.
  const int item = sel >= 0 && sel < static_cast<int>(cat.size())
                       ? ComboBox2->findText(QString::fromStdString(cat[static_cast<size_t>(sel)].name))
                       : -1;
  if (item >= 0) {
    ComboBox2->setCurrentIndex(item);
    return;
  }
  // A stored choice beyond the catalogue falls back to the first entry.
  for (size_t i = 0; i < cat.size(); ++i)
    if (ComboBox2->count() > 0 && cat[i].name == ComboBox2->itemText(0).toStdString()) {
      l_.settings.tsa().DFormatSCSelected = static_cast<int>(i);
      break;
    }
  ComboBox2->setCurrentIndex(0);
}

void SmithChartUi::plotSweep(const TSAScan& scan) {
  if (!SLScopeExt || SLScopeExt->hold) return;
  auto& done = SLScopeExt->channels[2].points;
  done.clear();
  // One pixel goes in for each sweep point, in order, so a marker's position in the sweep is also
  // its index in this list.
  for (const TSAPoint& p : scan.tsaPoints) done.emplace_back(p.smithXCompleted, p.smithYCompleted);
  SLScopeExt->channels[3].points.clear();
  SLScopeExt->update();
}

void SmithChartUi::plotPoint(int channel, int px, int py) {
  // Refusing other channels keeps sweep points out of the grid's dots in 0 and 1.
  if (!SLScopeExt || SLScopeExt->hold || (channel != 2 && channel != 3)) return;
  SLScopeExt->channels[static_cast<size_t>(channel)].points.emplace_back(px, py);
  SLScopeExt->update();
}

// Unlike the plotting methods this one ignores Hold, so a held chart is emptied too.
void SmithChartUi::clearTraces() {
  if (!SLScopeExt) return;
  for (int ch : {2, 3}) SLScopeExt->channels[static_cast<size_t>(ch)].points.clear();
  SLScopeExt->update();
}

void SmithChartUi::colourTraces(bool completed, uint32_t active, uint32_t old) {
  if (!SLScopeExt) return;
  // Before the first sweep is complete channel 2 is being drawn and takes the active colour;
  // afterwards channel 3 is, and channel 2 turns to the old one.
  SLScopeExt->channels[completed ? 3 : 2].colour = active;
  SLScopeExt->channels[completed ? 2 : 3].colour = old;
  SLScopeExt->update();
}

void SmithChartUi::renderMarkers(const DrawnMarkers& model) {
  if (!SLScopeExt) return;
  // The plot's markers and drawn_ are cleared and filled together; one entry too many in either
  // would send clicks to the wrong marker.
  SLScopeExt->markers.clear();
  drawn_.clear();
  // Starts past the grid's two channels and stops at whichever of the model and the plot has
  // fewer.
  for (int c = 2; c < model.channelCount() && c < static_cast<int>(SLScopeExt->channels.size()); ++c) {
    const auto& pts = SLScopeExt->channels[static_cast<size_t>(c)].points;
    for (const ChannelMarker& m : model.markers(c)) {
      const MarkerGroupLook* look = model.group(m.group);
      // A marker whose point is not plotted yet is left out: with 120 points, position 119 is
      // drawn and 120 is not. It appears at a later call, once the trace has reached it.
      if (!look || !look->visible || m.position < 0 || static_cast<size_t>(m.position) >= pts.size()) continue;
      XYPlot::Marker x;
      x.at = pts[static_cast<size_t>(m.position)];
      x.shape = static_cast<int>(look->shape);
      x.colour = look->colour;
      x.size = look->size;
      x.label = QString::fromStdString(look->label);
      x.labelColour = look->labelColour;
      SLScopeExt->markers.push_back(x);
      drawn_.emplace_back(c, m.id);
    }
  }
  SLScopeExt->update();
}

// grab paints the widget itself, so windows lying over the chart do not show in the picture.
QImage SmithChartUi::picture() const { return smithChartWindow ? smithChartWindow->grab().toImage() : QImage(); }
