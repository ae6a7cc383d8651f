#include <gtest/gtest.h>

#include <QApplication>

#include "app/mainwindow.h"

TEST(MainWindowShell, OpensAndCloses) {
  TfMIRAVOLT w;
  w.show();
  QApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.windowTitle().startsWith("miravolt - v."));
  EXPECT_TRUE(w.close());
}
