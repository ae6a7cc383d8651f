// The window's part in the field-strength tables: it owns them, hands the
// scan-point builder their antenna and cable factors and loads them after
// every successful power-on.
#include "app/instrument.h"
#include "app/mainwindow.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "settings/settingsio.h"
#include "engine/modecontrol.h"
#include "markers/fieldcorrections.h"
#include "markers/fieldtables.h"

void BandMarkerParts::createFieldStrengthTables(TfMIRAVOLT& w) {
  fieldTables = std::make_unique<FieldStrengthTables>(w.settings);
  // The curves come from the instrument; the suggested files from this
  // configuration's settings folder, the built-in curves from the command line.
  CurveCorrections& curves = w.instrument->curves;
  curves.settingsFolder = w.settingsCtx->folders.settingsFolder;
  curves.defaultRXCurve = w.defaultRXCurve;
  curves.defaultTXCurve = w.defaultTXCurve;
  fieldCorrections = std::make_unique<FieldStrengthCorrections>(*fieldTables, curves);
  w.modes->corrections = fieldCorrections.get();
  fieldTables->follow(w.power);
}
