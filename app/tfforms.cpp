/*
 * Builds the program's windows, links a few to the main window's data, and takes them all down
 * again. The global pointers are the shared state: createForms fills them, formsInOrder reads
 * them, and destroyForms deletes through them and sets them back to null. A new window therefore
 * needs an entry in all three functions. Run destroyForms before creating a second set, because
 * createForms overwrites the pointers without looking at them.
 */
#include "app/tfforms.h"

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "app/tfsmenu.h"
#include "app/tftrace.h"
#include "gui/devices/tfttyconsole.h"
#include "gui/devices/tfttyconsolecp.h"
#include "gui/display/tfextdpx.h"
#include "gui/display/tfextscope.h"
#include "gui/display/tfextwf.h"
#include "gui/dsp/tfsaveccorr.h"
#include "gui/gen/tfledbarmeter.h"
#include "gui/remote/tfcmdline.h"
#include "gui/forms/tfabout.h"
#include "gui/forms/tfcred.h"
#include "gui/forms/tfedbgrid.h"
#include "gui/forms/tfextmod.h"
#include "gui/forms/tfextpanel.h"
#include "gui/forms/tfgpspanel.h"
#include "gui/forms/tfharmoniccalc.h"
#include "gui/forms/tflchoice.h"
#include "gui/forms/tfmorsekp.h"
#include "gui/forms/tfpopmsg.h"
#include "gui/settings/tfsettings.h"

void createForms() {
  // Must stay first, since the links made further down take addresses inside this object.
  fMIRAVOLT = new TfMIRAVOLT();
  FTrace = new TFTrace();
  fSettings = new TfSettings();
  TtyConsole = new TTtyConsole();
  FAbout = new TFAbout();
  FExtPanel = new TFExtPanel();
  Fedbgrid = new TFedbgrid();
  FMorseKP = new TFMorseKP();
  FHarmonicCalc = new TFHarmonicCalc();
  FSMenu = new TFSMenu();
  FGPSpanel = new TFGPSpanel();
  FExtScope = new TFExtScope();
  FCMDLine = new TFCMDLine();
  FLChoice = new TFLChoice();
  FCred = new TFCred();
  FPopMsg = new TFPopMsg();
  FExtMod = new TFExtMod();
  FExtWF = new TFExtWF();
  FExtDPX = new TFExtDPX();
  fLedBarMeter = new TfLedBarMeter();
  fSaveCCorr = new TfSaveCCorr();
  TTYConsoleCP = new TTTYConsoleCP();
  // The auxiliary windows edit the main window's settings fields.
  FMorseKP->settings = &fMIRAVOLT->settings;
  // These are borrowed addresses, good only until destroyForms deletes the main window.
  FHarmonicCalc->settings = &fMIRAVOLT->settings;
  FExtMod->settings = &fMIRAVOLT->settings;
  // Without an instrument, generator keeps the value it had after construction.
  if (fMIRAVOLT->instrument) FExtMod->generator = &fMIRAVOLT->instrument->generator;
}

std::vector<QWidget*> formsInOrder() {
  return {fMIRAVOLT, FTrace,   fSettings, TtyConsole, FAbout, FExtPanel, Fedbgrid,     FMorseKP,
          FHarmonicCalc, FSMenu, FGPSpanel, FExtScope, FCMDLine, FLChoice, FCred, FPopMsg,
          FExtMod,   FExtWF,   FExtDPX,   fLedBarMeter, fSaveCCorr, TTYConsoleCP};
}

void destroyForms() {
  // The main window goes first: its destruction still reaches the others
  // (trace window, tool window) while they exist.
  delete fMIRAVOLT;
  // Has to be null before formsInOrder runs, or the loop would delete the main window twice;
  // deleting the null entry does nothing.
  fMIRAVOLT = nullptr;
  std::vector<QWidget*> rest = formsInOrder();
  for (QWidget* w : rest) delete w;
  FTrace = nullptr; fSettings = nullptr; TtyConsole = nullptr; FAbout = nullptr; FExtPanel = nullptr;
  Fedbgrid = nullptr; FMorseKP = nullptr; FHarmonicCalc = nullptr; FSMenu = nullptr; FGPSpanel = nullptr;
  FExtScope = nullptr; FCMDLine = nullptr; FLChoice = nullptr; FCred = nullptr; FPopMsg = nullptr;
  FExtMod = nullptr; FExtWF = nullptr; FExtDPX = nullptr; fLedBarMeter = nullptr; fSaveCCorr = nullptr;
  TTYConsoleCP = nullptr;
}
