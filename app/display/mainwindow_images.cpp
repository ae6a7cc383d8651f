// Pictures of the displays: saved from a dialog as JPEG, BMP or PNG, taken
// as time-stamped PNG screenshots, or put on the clipboard. Each display
// draws itself into a picture, which Qt's encoders write; the bytes go to
// the file through a temporary, so a failed write leaves no half picture.
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>

#include <filesystem>

#include "app/display/mainwindow_images.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_exports.h"
#include "app/display/mainwindow_waterfall.h"
#include "display/imagefiles.h"
#include "gui/display/saexports_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/tfextdpx.h"
#include "gui/display/tfextscope.h"
#include "gui/display/tfextwf.h"
#include "gui/display/waterfall_ui.h"
#include "engine/modecontrol.h"
#include "app/netan/mainwindow_smith.h"
#include "gui/netan/smithchart_ui.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/waterfall.h"

namespace {

// Gives the encoded bytes, or nullopt for a null image or a failed encoder, so a caller has one
// test for both. The format is named in each call because a memory buffer has no file extension
// for Qt to deduce it from. JPEG is written at 100, the top of Qt's quality scale.
std::optional<QByteArray> encodeImage(const QImage& image, imagefiles::Encoding e) {
  if (image.isNull()) return std::nullopt;
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  bool ok = false;
  switch (e) {
    case imagefiles::Encoding::JPEG: ok = image.save(&out, "JPG", 100); break;
    case imagefiles::Encoding::BMP: ok = image.save(&out, "BMP"); break;
    case imagefiles::Encoding::PNG: ok = image.save(&out, "PNG"); break;
  }
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace

// Looked up afresh on each call and null while there is no Smith window, so callers test the
// result before using it.
SmithChartUi* ImageCommands::smithChart() { return w_.smithWindow ? w_.smithWindow->smithChart.get() : nullptr; }

// The window is the QObject parent and so deletes this object. The scope group and the exports
// panel must exist before this runs, as their picture hooks are filled in here. The waterfall
// panel is only looked up when a hook fires.
ImageCommands::ImageCommands(TfMIRAVOLT& w) : QObject(&w), w_(w) {
  SaveImage1 = namedActionBefore(w.File1, w.Exit1, "SaveImage1", "Save Image");
  connect(SaveImage1, &QAction::triggered, this, [this] { SaveImage1Click(); });
  w.File1->insertSeparator(w.Exit1);
  CopyImagetoClipboard1 = namedAction(w.Edit1, "CopyImagetoClipboard1", "Copy Image to Clipboard");
  connect(CopyImagetoClipboard1, &QAction::triggered, this, [this] { copyScopeToClipboard(); });
  w.scopeGroup->saveImage = [this] { saveScopeImage(0); };
  w.exportParts->saExportsUi->scopeScreenshot = [this] { saveScopeScreenshot(); };
  w.exportParts->saExportsUi->waterfallScreenshot = [&w] { w.waterfallParts->waterfallPanel->saveWaterfallScreenshot(); };
  w.exportParts->saExportsUi->dpxScreenshot = [&w] { w.waterfallParts->waterfallPanel->saveDPXScreenshot(); };
}

// Gives a null QImage for an unknown source number or a window that isn't there; encodeImage turns
// that into a failure, so saveImageAs reports it instead of writing an empty file. Source 0 has no
// such test because the main scope is taken to exist.
QImage ImageCommands::captureImage(int source) {
  switch (source) {
    case 0: return w_.SLScope1->copyToBitmap();
    case 1: return w_.waterfallParts->waterfallPanel && w_.waterfallParts->waterfallPanel->SLWaterfall1 ? w_.waterfallParts->waterfallPanel->SLWaterfall1->picture() : QImage();
    case 2: return FExtScope && FExtScope->display ? FExtScope->display->copyToBitmap() : QImage();
    case 3: return FExtWF && FExtWF->SLWaterfall1 ? FExtWF->SLWaterfall1->picture() : QImage();
    case 4: return FExtDPX && FExtDPX->SLPDisplay ? FExtDPX->SLPDisplay->picture() : QImage();
    case 5: return smithChart() ? smithChart()->picture() : QImage();
    default: return {};
  }
}

// Falls back to the main window when the source's own window is missing, so a dialog always gets a
// parent. The casts give both arms of each conditional the same pointer type.
QWidget* ImageCommands::imageOwner(int source) {
  switch (source) {
    case 2: return FExtScope ? static_cast<QWidget*>(FExtScope) : &w_;
    case 3: return FExtWF ? static_cast<QWidget*>(FExtWF) : &w_;
    case 4: return FExtDPX ? static_cast<QWidget*>(FExtDPX) : &w_;
    case 5: return smithChart() && smithChart()->smithChartWindow ? smithChart()->smithChartWindow : &w_;
    default: return &w_;
  }
}

bool ImageCommands::saveImageAs(const std::string& fileName, int source, imagefiles::Encoding e, bool boxOnError) {
  // A missing external scope window ends quietly here, with neither box nor log line. Other
  // missing sources go on to the null picture and are reported below.
  if (source == 2 && !FExtScope) return false;
  const std::optional<QByteArray> bytes = encodeImage(captureImage(source), e);
  // A picture that could not be taken or encoded skips the write and shares the error path with a
  // failed write.
  if (bytes && atomicfile::write(fileName, bytes->toStdString())) return true;
  // Screenshots are taken while a mode runs (a key, every automatic
  // export): a box each time would stop the sweep, so they only log.
  if (boxOnError)
    prompt(promptCaption::Error, "Unable to write the file " + fileName, PromptIcon::Warning);
  else
    mainLevelLog().traceLog("Screenshot not saved: " + fileName, "", -4);
  return false;
}

bool ImageCommands::saveImageBMP(const std::string& fileName, int source) {
  return saveImageAs(fileName, source, imagefiles::Encoding::BMP, true);
}
bool ImageCommands::saveImageJPEG(const std::string& fileName, int source) {
  return saveImageAs(fileName, source, imagefiles::Encoding::JPEG, true);
}
bool ImageCommands::saveImagePNG(const std::string& fileName, int source) {
  return saveImageAs(fileName, source, imagefiles::Encoding::PNG, true);
}

// Copies the main scope whatever other display windows are open.
void ImageCommands::copyScopeToClipboard() {
  if (QClipboard* c = QGuiApplication::clipboard()) c->setImage(w_.SLScope1->copyToBitmap());
}

// Returns true when the caller may write. The error_code form of exists() doesn't throw; a path
// that can't be examined counts as absent and the write itself then reports the trouble. Any
// answer but Yes shows the cancel notice and returns false.
bool ImageCommands::confirmOverwrite(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) return true;
  if (prompt("Overwrite", "File " + fileName + " already exists. Do you want to overwrite it?", PromptIcon::Question,
             PromptButtons::YesNo) == PromptAnswer::Yes)
    return true;
  prompt(promptCaption::Warning, "Save to a file canceled", PromptIcon::Warning);
  return false;
}

// Each step can end the save before anything is written: a cancelled dialog, no usable choice, an
// error text from the choice, or a refused overwrite.
void ImageCommands::saveScopeImage(int source) {
  int filter = 1;
  const std::optional<std::string> name = filedialog::save(imageOwner(source), "Save Image", imagefiles::kFilter, filter);
  if (!name) return;
  const std::optional<imagefiles::Choice> c = imagefiles::chooseImageFile(*name, filter);
  if (!c) return;
  if (!c->error.empty()) {
    prompt(promptCaption::Error, c->error, PromptIcon::Warning);
    return;
  }
  // Asks about the path from the choice, which is the one written below, and not about the name
  // the dialog returned.
  if (!confirmOverwrite(c->path)) return;
  saveImageAs(c->path, source, c->encoding, true);
}

void ImageCommands::SaveImage1Click() {
  // The menu item does nothing while the main scope is hidden.
  if (w_.SLScope1->isVisible()) saveScopeImage(0);
}

namespace {
// Year first and seconds last, all zero-padded, so names sort by time: 14:07:09 ends in 140709.
// Two calls within the same second give the same stamp.
std::string nowStamp() { return QDateTime::currentDateTime().toString("yyyyMMddHHmmss").toStdString(); }
}  // namespace

void ImageCommands::saveScopeScreenshot() {
  // The scope as it shows now, time-stamped to the second.
  saveImageAs(imagefiles::screenshotPath(w_.settings.io().PathScreenShot, "SASS_", nowStamp()), 0,
              imagefiles::Encoding::PNG, false);
}

// Without an open chart window this returns before saveImageAs, so no failure is logged.
void ImageCommands::saveSmithScreenshot() {
  if (smithChart() && smithChart()->smithChartWindow)
    saveImageAs(imagefiles::screenshotPath(w_.settings.io().PathScreenShot, "SCSS_", nowStamp()), 5,
                imagefiles::Encoding::PNG, false);
}

void ImageCommands::saveExtScopeScreenshot() {
  if (FExtScope)
    saveImageAs(imagefiles::screenshotPath(w_.settings.io().PathScreenShot, "SCSS_", nowStamp()), 2,
                imagefiles::Encoding::PNG, false);
}
