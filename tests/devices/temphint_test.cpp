// The temperature LED's hint texts by device kind and device count.
#include <gtest/gtest.h>

#include "devices/temphint.h"

TEST(TempHint, TextsByDeviceKindAndCount) {
  // 99.0 appears in no expected text: the spectrometer shows three readings, other devices two.
  // 41.234 is cut to two decimals, 41.23.
  const double t[4] = {41.234, 42.5, 43.0, 99.0};
  struct Case {
    bool spectrometer;
    // 0 leaves out the device section; 1 gives "Device 1" for the spectrometer, 2 gives "Device
    // RX" for the other kind.
    int multdevices;
    const char* text;
  };
  const Case cases[] = {
      {true, 0, "Yellow=Warm up\nGreen=Steady state\n\nAS72651 41.23°C\nAS72652 42.50°C\nAS72653 43.00°C"},
      {true, 1,
       "Yellow=Warm up\nGreen=Steady state\n\nDevice 1\n\nAS72651 41.23°C\nAS72652 42.50°C\nAS72653 43.00°C"},
      {false, 0, "Yellow=Warm up\nGreen=Steady state\nOrange=Warning\nRed=Too high\n\nFPGA 41.23°C\nTSCV 42.50°C"},
      {false, 2,
       "Yellow=Warm up\nGreen=Steady state\nOrange=Warning\nRed=Too high\n\nDevice RX\n\nFPGA 41.23°C\nTSCV 42.50°C"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(temphint::text(c.spectrometer, temphint::device1Section(c.spectrometer, c.multdevices), t), c.text)
        << c.spectrometer << " " << c.multdevices;
}
