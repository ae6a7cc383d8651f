#pragma once
// Pictures of the displays: the "Save Image" and "Copy Image to Clipboard"
// items, the scope group's save button and the time-stamped screenshots.
// Sources: 0 main scope, 1 embedded waterfall, 2 external scope window,
// 3 stand-alone waterfall, 4 persistence display, 5 Smith chart window.
#include <QObject>
#include <string>

#include "display/imagefiles.h"

class QAction;
class QImage;
class QWidget;
class SmithChartUi;
class TfMIRAVOLT;

class ImageCommands : public QObject {
 public:
  // Adds the menu items and takes over the scope group's and the exports'
  // picture commands.
  explicit ImageCommands(TfMIRAVOLT& w);

  QImage captureImage(int source);
  // The window a dialog about this source belongs to.
  QWidget* imageOwner(int source);
  // Writes the picture through a temporary; a failure shows a box
  // (boxOnError) or is only logged.
  bool saveImageAs(const std::string& fileName, int source, imagefiles::Encoding e, bool boxOnError);
  bool saveImageBMP(const std::string& fileName, int source);
  bool saveImageJPEG(const std::string& fileName, int source);
  bool saveImagePNG(const std::string& fileName, int source);
  void copyScopeToClipboard();
  bool confirmOverwrite(const std::string& fileName);
  // Asks for the file and its type, then saves.
  void saveScopeImage(int source);
  void SaveImage1Click();
  void saveScopeScreenshot();
  void saveSmithScreenshot();
  void saveExtScopeScreenshot();

  QAction* SaveImage1 = nullptr;
  QAction* CopyImagetoClipboard1 = nullptr;

 private:
  SmithChartUi* smithChart();

  TfMIRAVOLT& w_;
};
