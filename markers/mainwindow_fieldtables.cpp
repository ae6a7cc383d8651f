// The window's part in the field-strength tables: it owns them, hands the
// scan-point builder their antenna and cable factors and loads them after
// every successful power-on.
#include "app/mainwindow.h"
#include "engine/modecontrol.h"
#include "markers/fieldcorrections.h"
#include "markers/fieldtables.h"

void TfMIRAVOLT::createFieldStrengthTables() {
  fieldTables = std::make_unique<FieldStrengthTables>(*this);
  fieldCorrections = std::make_unique<FieldStrengthCorrections>(*fieldTables);
  modes->corrections = fieldCorrections.get();
  fieldTables->follow(power);
}
