#include "app/tfforms.h"

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "app/tfsmenu.h"
#include "app/tftrace.h"
#include "devices/pluto/tfttyconsole.h"
#include "devices/serial/tfttyconsolecp.h"
#include "display/tfextdpx.h"
#include "display/tfextscope.h"
#include "display/tfextwf.h"
#include "dsp/tfsaveccorr.h"
#include "gen/tfledbarmeter.h"
#include "remote/tfcmdline.h"
#include "ui/tfabout.h"
#include "ui/tfcred.h"
#include "ui/tfedbgrid.h"
#include "ui/tfextmod.h"
#include "ui/tfextpanel.h"
#include "ui/tfgpspanel.h"
#include "ui/tfharmoniccalc.h"
#include "ui/tflchoice.h"
#include "ui/tfmorsekp.h"
#include "ui/tfpopmsg.h"
#include "ui/tfsettings.h"

void createForms() {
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
  FHarmonicCalc->settings = &fMIRAVOLT->settings;
  FExtMod->settings = &fMIRAVOLT->settings;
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
  fMIRAVOLT = nullptr;
  std::vector<QWidget*> rest = formsInOrder();
  for (QWidget* w : rest) delete w;
  FTrace = nullptr; fSettings = nullptr; TtyConsole = nullptr; FAbout = nullptr; FExtPanel = nullptr;
  Fedbgrid = nullptr; FMorseKP = nullptr; FHarmonicCalc = nullptr; FSMenu = nullptr; FGPSpanel = nullptr;
  FExtScope = nullptr; FCMDLine = nullptr; FLChoice = nullptr; FCred = nullptr; FPopMsg = nullptr;
  FExtMod = nullptr; FExtWF = nullptr; FExtDPX = nullptr; fLedBarMeter = nullptr; fSaveCCorr = nullptr;
  TTYConsoleCP = nullptr;
}
