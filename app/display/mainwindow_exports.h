#pragma once
// The window's export parts: the trace exports with their menu items and
// cumulative folding with its panel (app/display/mainwindow_exports.cpp).
#include <memory>

class CumulativeFolding;
class CumulativeFoldingUi;
class SAExports;
class SAExportsUi;
class TfMIRAVOLT;

struct ExportParts {
  ExportParts();
  ~ExportParts();

  void createExportsAndFolding(TfMIRAVOLT& w);
  std::unique_ptr<SAExportsUi> saExportsUi;
  std::unique_ptr<SAExports> saExports;
  std::unique_ptr<CumulativeFoldingUi> foldingUi;
  std::unique_ptr<CumulativeFolding> folding;
};
