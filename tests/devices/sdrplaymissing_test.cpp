// Without the SDRplay API library (never installed here) a receiver object
// can still be built, as the settings dialog does, but finds no unit.
#include <gtest/gtest.h>

#include "devices/sdrplay/sdrplaydevice.h"

TEST(SdrplayWithoutLibrary, ListsNothingAndDoesNotConnect) {
  sdrplaydevice d(sdrplaydevice::listingContext(0, 9, {}));
  EXPECT_EQ(d.listDevices(), 0);
  EXPECT_EQ(d.connect(), -1);
  EXPECT_FALSE(d.isConnected());
  std::vector<double> I(4), Q(4);
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 4, false), -1);
}
