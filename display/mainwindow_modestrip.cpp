// The window's side of the mode strip (display/modestrip_ui.h): the strip
// takes the controls of the other parts it holds once they all exist.
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "devices/deviceleds_ui.h"
#include "display/modestrip_ui.h"

void TfMIRAVOLT::layoutModeStrip() {
  modeStrip->place(qobject_cast<QVBoxLayout*>(Panel3->layout()),
                   {SBBoostST, SBRemoveLOImg, CBVFType, deviceLeds->LTemp, deviceLeds->LedTemp, deviceLeds->LedTemp_2, deviceLeds->LedTemp_3, SBPower, LPower, SBToolbar,
                    SBITool});
}
