/*
 * Runs the tests under an offscreen QApplication, unless QT_QPA_PLATFORM is already set, inside a
 * temporary home deleted at the end.
 */
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/testenv.h"

int main(int argc, char** argv) {
  mvtest::isolateEnvironment();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(mvtest::testHome(), ec);
  return rc;
}
