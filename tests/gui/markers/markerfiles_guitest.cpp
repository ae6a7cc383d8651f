// The marker files in the window: the SA table comes from its file at
// power-on and goes back at power-off; Ctrl+M shows the SA editor over it.
#include <gtest/gtest.h>

#include <QAction>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mainwindow.h"
#include "app/markers/mainwindow_markers.h"
#include "settings/mainsettings.h"
#include "engine/modecontrol.h"
#include "gui/markers/markereditors_ui.h"
#include "markers/markers.h"
#include "gui/widgets/speedbutton.h"
#include "gui/windowtest_ui.h"
#include "support/workerclock.h"
#include "gui/forms/tfedbgrid.h"

namespace {

std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class MarkerFilesWindow : public mvtest::WindowTest {
 protected:
  // The spectrum processor's thread must get to run while the SA stops.
  mvtest::WorkerFriendlyClock wclock;
};

TEST_F(MarkerFilesWindow, TheTableComesFromItsFileAndGoesBackAtPowerOff) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  const std::string rows = "432000000;100000;1;0;5;0;spike;0;0;0;0;0;0;0;0.000000;0;0\r\n"
                           "431000000;0;0;0;0;0;noise;0;0;0;0;0;0;0;0.000000;0;0\r\n";
  std::filesystem::create_directories(std::filesystem::path(w->settings.markerSAFile).parent_path());
  std::ofstream(w->settings.markerSAFile, std::ios::binary) << "SAMARKERS;16/12/2026;10:20:30;2;2\r\n" << rows;
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  RecordTable& t = *w->markers->tables.markerTableSA;
  ASSERT_EQ(t.recordCount(), 2);
  EXPECT_EQ(t.recNo(), 1);  // the stored current row

  ASSERT_NE(w->markerParts->Editmarkers1, nullptr);
  EXPECT_EQ(w->markerParts->Editmarkers1->shortcut(), QKeySequence("Ctrl+M"));
  w->markerParts->Editmarkers1->trigger();
  TFedbgrid* e = w->markerParts->markerEditors->editorSAMarkers;
  EXPECT_TRUE(e->isVisible());
  EXPECT_EQ(e->windowTitle(), "Edit SA markers table");
  EXPECT_EQ(e->DBGrid1->model()->rowCount(), 2);

  {
    // The power-off waits for the processor's thread to end.
    const auto patience = wclock.patientWaits();
    w->power.SBPowerClick(false);
  }
  ASSERT_FALSE(w->powerOn);
  EXPECT_FALSE(e->isVisible());
  const std::string back = readAll(w->settings.markerSAFile);
  EXPECT_EQ(back.substr(0, 10), "SAMARKERS;");
  EXPECT_EQ(back.substr(back.find("\r\n") + 2), rows);
  EXPECT_FALSE(w->markers->tables.markersToSaveSA);
}

}  // namespace
