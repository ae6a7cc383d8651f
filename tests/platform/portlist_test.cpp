/*
 * Checks how serial ports are found and numbered. FakeSysfs supplies a device tree, portlist turns
 * it into port records, and listserialCOM merges these with the entries of the port table into
 * lists of COM numbers. The table is shared by the whole process, so tests that change it hold a
 * guard.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "devices/listserialcom.h"
#include "platform/portlist.h"
#include "platform/serialport.h"
#include "peers/fakesysfs.h"
#include "support/testenv.h"

namespace fs = std::filesystem;
using mvtest::FakeSysfs;

namespace {

// Empties the table on leaving the test, also when an ASSERT returns early, so no entry leaks into
// the next test.
struct PortTableGuard {
  ~PortTableGuard() { portTable().clear(); }
};

}  // namespace

TEST(PortList, ReadsUsbStringsFromSysfs) {
  FakeSysfs sys;
  auto ports = portlist(sys.root.string()).ports();
  // Must stop here on a mismatch, since the fixed indexes below would run past the end.
  ASSERT_EQ(ports.size(), 3u);  // tty0 has no device
  const auto& acm = ports[0];
  EXPECT_EQ(acm.ttyName, "ttyACM0");
  EXPECT_EQ(acm.driver, "cdc_acm");
  EXPECT_EQ(acm.vendorId, "0456");
  EXPECT_EQ(acm.comNumber, 9);
  EXPECT_EQ(acm.name, "PlutoSDR (ADALM-PLUTO) (COM9)");
  const auto& s0 = ports[1];
  EXPECT_FALSE(s0.usb);
  const auto& usb = ports[2];
  EXPECT_EQ(usb.devicePath, "/dev/ttyUSB0");
  EXPECT_EQ(usb.vendorId, "10c4");
  EXPECT_EQ(usb.productId, "ea60");
  EXPECT_EQ(usb.manufacturer, "Maker");
  EXPECT_EQ(usb.serial, "SN-1-1");
  EXPECT_EQ(usb.driver, "cp210x");
  EXPECT_EQ(usb.name, "CP2102 USB to UART Bridge Controller (COM1)");
}

// A number counts only as digits between "(COM" and a closing bracket; 0 means none was found.
TEST(PortList, ComNumberFromName) {
  struct {
    const char* name;
    int n;
  } cases[] = {
      {"USB Serial Port (COM12)", 12}, {"Prolific (COM3) adapter", 3}, {"COM5", 0},
      {"Port (COM)", 0},               {"Port (COMx)", 0},             {"Port (COM7", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(comNumberFromName(c.name), c.n) << c.name;
}

TEST(PortList, ListsEachUsbPortOnceAfterTheCallersEntries) {
  PortTableGuard g;
  FakeSysfs sys;
  auto dir = mvtest::freshDir("ports");
  mvtest::writeFile(dir / "ptyish", "");
  portTable().set(12, (dir / "ptyish").string());
  portTable().set(13, (dir / "missing").string());
  listserialCOM lister(sys.root.string());
  std::vector<std::string> list{"9"};
  int count = lister.listCOMPorts(list);
  // The count covers ports found, not entries added: COM9 is counted although the caller already
  // had it.
  EXPECT_EQ(count, 3);  // two USB ports and the explicit COM12; no ttyS0, no missing COM13
  EXPECT_EQ(list, (std::vector<std::string>{"9", "1", "12"}));
  lister.listCOMPorts(list);
  EXPECT_EQ(list.size(), 3u);

  std::vector<std::string> consoles{"4"};
  EXPECT_EQ(lister.listPlutoConsoles(consoles), 1);
  EXPECT_EQ(consoles, (std::vector<std::string>{"4", "9"}));  // appended, not cleared
}

// By default COM1 starts the ttyUSB names and COM9 the ttyACM names, up to COM16. Once COM9 points
// elsewhere, ttyACM0 has no number until another entry names it.
TEST(PortList, ExplicitEntriesHideTheDefaultLayout) {
  PortTableGuard g;
  EXPECT_EQ(portTable().path(1), "/dev/ttyUSB0");
  EXPECT_EQ(portTable().path(16), "/dev/ttyACM7");
  EXPECT_EQ(portTable().path(17), "");
  EXPECT_EQ(portTable().number("/dev/ttyACM0"), 9);
  portTable().set(9, "/dev/pts/4");
  EXPECT_EQ(portTable().path(9), "/dev/pts/4");
  EXPECT_EQ(portTable().number("/dev/pts/4"), 9);
  EXPECT_EQ(portTable().number("/dev/ttyACM0"), 0);
  portTable().set(3, "/dev/ttyACM0");
  EXPECT_EQ(portTable().number("/dev/ttyACM0"), 3);
}
