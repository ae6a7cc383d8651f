// The window's side of the mode strip (gui/display/modestrip_ui.h): the strip
// takes the controls of the other parts it holds once they all exist.
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "app/engine/mainwindow_modes.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/engine/mainwindow_safilters.h"
#include "app/engine/mainwindow_sa.h"
#include "gui/devices/deviceleds_ui.h"
#include "gui/display/modestrip_ui.h"

void ModeParts::layoutModeStrip(TfMIRAVOLT& w) {
  const DeviceLedsUi& leds = *w.adaptParts->deviceLeds;
  modeStrip->place(qobject_cast<QVBoxLayout*>(w.Panel3->layout()),
                   {w.saParts->SBBoostST, w.saParts->SBRemoveLOImg, w.saFilterParts->CBVFType, leds.LTemp, leds.LedTemp,
                    leds.LedTemp_2, leds.LedTemp_3, w.SBPower, w.LPower, w.SBToolbar, w.SBITool});
}
