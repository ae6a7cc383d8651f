/*
 * Checks the names of math error types and finiteOrReport, which passes finite results through and
 * turns others into 0 with a log line. The error also leaves a pending code, which
 * takeMathErrorCode returns once and clears.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/framesvc.h"
#include "base/levellog.h"
#include "base/uipost.h"
#include "support/testenv.h"

TEST(MathErrors, TypeNames) {
  // Codes outside the known ones, here 0 and 8, give an empty string, not a null pointer.
  const std::pair<int, const char*> cases[] = {
      {MathDomain, "argument domain error"},       {MathSingularity, "argument singularity"},
      {MathOverflow, "overflow range error"},      {MathUnderflow, "underflow range error"},
      {MathTotalLoss, "total loss of significance"}, {MathPartialLoss, "partial loss of signif."},
      {MathStackOverflow, "floating point unit stack overflow"}, {0, ""}, {8, ""}};
  for (const auto& [type, name] : cases) EXPECT_STREQ(mathErrorTypeName(type), name) << type;
}

TEST(MathErrors, NonFiniteResultIsLoggedGivesZeroAndStaysPendingUntilTaken) {
  const auto file = mvtest::freshDir("math") / "miravolt.log";
  mainLevelLog().setLogFilePath(file.string());
  // Clears a code that an earlier test may have left pending.
  takeMathErrorCode();

  EXPECT_EQ(finiteOrReport(2.5, "sqrt"), 2.5);
  EXPECT_EQ(pendingMathErrorCode().load(), 0);

  EXPECT_EQ(finiteOrReport(std::numeric_limits<double>::infinity(), "pow"), 0.0);
  EXPECT_EQ(finiteOrReport(std::nan(""), "log10"), 0.0);
  // Two errors have been reported, so the pending code is not a count.
  EXPECT_EQ(pendingMathErrorCode().load(), 1);
  const std::string log = mvtest::readFile(file);
  EXPECT_NE(log.find(">>>> Math error overflow range error name=pow\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(">>>> Math error argument domain error name=log10\r\n"), std::string::npos) << log;

  EXPECT_EQ(takeMathErrorCode(), 1);
  EXPECT_EQ(takeMathErrorCode(), 0);
  // The log path and the queue are shared by the process and must not carry over into later tests.
  mainLevelLog().setLogFilePath("");
  drainUiQueue();
}

TEST(FrameServices, NotUnderWine) { EXPECT_FALSE(runningUnderWineLoader()); }
