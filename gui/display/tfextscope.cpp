/*
 * Builds a stay-on-top tool window with a menu bar, one scope with four coloured channels and a
 * bottom strip of two labelled lists. The constructor lays everything out once, with the menu bar
 * and lists empty and the strip hidden, and connects no signals.
 */
#include "gui/display/tfextscope.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

#include "gui/widgets/scope.h"
#include "gui/widgets/screenfit.h"

TFExtScope* FExtScope = nullptr;

TFExtScope::TFExtScope(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FExtScope");
  screenfit::openCentred(this);
  setWindowTitle("Ext Scope");
  resize(722, 440);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  l->setMenuBar(MainMenu1);
  display = new Scope(this);
  display->setObjectName("SLScopeExt");
  display->title = "Scope";
  // Data range and tick range get the same ends, so the scale covers exactly what can be drawn.
  display->yAxis().dataMin = display->yAxis().tickMin = -1000;
  display->yAxis().dataMax = display->yAxis().tickMax = 1000;
  display->xAxis().dataMin = display->xAxis().tickMin = 0;
  display->xAxis().dataMax = display->xAxis().tickMax = 1024;
  // Red, lime, blue, yellow (0x00BBGGRR).
  static const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
  // The loop bound and the colour table must grow together: c indexes both.
  for (int c = 0; c < 4; ++c) {
    display->addChannel(QString("Channel%1").arg(c));
    display->channel(c).colour = colours[c];
  }
  l->addWidget(display, 1);
  bottomPanel = new QWidget(this);
  bottomPanel->setObjectName("Panel1");
  auto* b = new QHBoxLayout(bottomPanel);
  LCB1 = new QLabel(bottomPanel);
  LCB1->setObjectName("LCB1");
  ComboBox1 = new QComboBox(bottomPanel);
  ComboBox1->setObjectName("ComboBox1");
  LCB2 = new QLabel(bottomPanel);
  LCB2->setObjectName("LCB2");
  ComboBox2 = new QComboBox(bottomPanel);
  ComboBox2->setObjectName("ComboBox2");
  // The casts give the braced list one element type, without which it would not compile.
  for (QWidget* w : {static_cast<QWidget*>(LCB1), static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(LCB2),
                     static_cast<QWidget*>(ComboBox2)})
    b->addWidget(w);
  b->addStretch(1);
  // A hidden widget takes no room in the layout, so the scope fills the window until the strip is
  // shown.
  bottomPanel->hide();
  l->addWidget(bottomPanel);
}
