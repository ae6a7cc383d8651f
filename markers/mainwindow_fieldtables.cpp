// The window's part in the field-strength tables: it owns them, hands the
// scan-point builder their antenna and cable factors and loads them after
// every successful power-on.
#include "app/instrument.h"
#include "app/mainwindow.h"
#include "app/settingsio.h"
#include "engine/modecontrol.h"
#include "markers/fieldcorrections.h"
#include "markers/fieldtables.h"

void TfMIRAVOLT::createFieldStrengthTables() {
  fieldTables = std::make_unique<FieldStrengthTables>(settings);
  // The curves come from the instrument; the suggested files from this
  // configuration's settings folder, the built-in curves from the command line.
  CurveCorrections& curves = instrument->curves;
  curves.settingsFolder = settingsCtx->folders.settingsFolder;
  curves.defaultRXCurve = defaultRXCurve;
  curves.defaultTXCurve = defaultTXCurve;
  fieldCorrections = std::make_unique<FieldStrengthCorrections>(*fieldTables, curves);
  modes->corrections = fieldCorrections.get();
  fieldTables->follow(power);
}
