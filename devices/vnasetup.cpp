/*
 * Starts from the requested sub-mode, lowers it to 0 where a channel count falls short, then
 * switches on the second channels that the surviving mode needs. The main receiver and transmitter
 * are counted before either is enabled, and only a surviving VNA goes on to the reference receiver
 * check picked by VNASWInterface. A return of 0 does not mean the requested mode was granted, so
 * the caller has to read sub as well.
 */
#include "devices/vnasetup.h"

#include <string>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "devices/sdrdevice.h"

namespace {

constexpr int kVNA = 2;

void log(const std::string& text, int level, const std::string& detail = "") {
  mainLevelLog().traceLog(text, detail, level);
}

// The reference receiver of a dual-RX VNA (the bridge's second port).
int checkDualRX(const MainSettings& s, const VNASetupDevices& d, int& sub) {
  if (s.frame().multdevices == 0) {
    log("VNA mismatched setup", -3);
    sub = 0;
    return 0;
  }
  // The second device must exist for each nonzero multdevices, even where the third device's ports
  // are the ones counted.
  if (!d.device2) {
    log("The 2nd device is not loaded", -1);
    return -1;
  }
  if (s.frame().multdevices == 1) {
    if (const int n = d.device2->getRXChannels(); n < 2) {
      log("The 2nd device does not have the required number of RX ports for VNA operations", -3, std::to_string(n));
      sub = 0;
    }
    return 0;
  }
  if (!d.device3) {
    log("The third device is not loaded", -1);
    return -1;
  }
  if (const int n = d.device3->getRXChannels(); n < 2) {
    log("The third device does not have the required number of RX ports for VNA operations", -3, std::to_string(n));
    sub = 0;
    return 0;
  }
  // The count is tested first: too few ports give the fallback, while a device that has them but
  // refuses to enable them returns -1.
  if (d.device3->enable2ndChannel(true) != 0) {
    log("Error enabling multi-channels on RX 2 device", -1);
    return -1;
  }
  return 0;
}

// The synchronised dual-RX VNA reads one channel of the second device.
int checkDualRXSynced(const MainSettings& s, const VNASetupDevices& d, int& sub) {
  if (s.frame().multdevices == 0) {
    log("VNA mismatched setup", -3);
    sub = 0;
    return 0;
  }
  if (s.frame().multdevices != 1) return 0;
  if (!d.device2) {
    log("The 2nd device is not loaded", -1);
    return -1;
  }
  // One port is enough here, where checkDualRX asks for two.
  if (const int n = d.device2->getRXChannels(); n < 1) {
    log("The 2nd device does not have the required number of RX ports for VNA operations", -1, std::to_string(n));
    sub = 0;
  }
  return 0;
}

}  // namespace

int checkVNAMultiDeviceSetup(const MainSettings& s, const VNASetupDevices& d, int& sub) {
  sub = s.tsa().rmultiChMode;
  if (!d.rx) return 0;
  // A one-channel receiver runs the plain TSA. Said plainly, since the VNA
  // calibration, the Smith chart and the second trace are then not offered.
  if (sub != 0 && d.rx->getRXChannels() < 2) {
    log(std::string(sub == kVNA ? "The VNA" : "The two-channel TSA") +
            " needs an RX device with two receive channels; this one has " +
            std::to_string(d.rx->getRXChannels()) + ", so the tracking analyser runs with one channel" +
            (sub == kVNA ? " (no VNA calibration, no Smith chart)" : ""),
        -3);
    sub = 0;
  }
  if (sub == kVNA && !s.tsa().txCh2ndVNAOff && d.tx && d.tx->getTXChannels() < 2) {
    log("The 2nd device does not have the required number of TX ports for VNA operations", -3,
        std::to_string(d.tx->getTXChannels()));
    sub = 0;
  }
  // Tested again because the counts above may have cleared sub.
  if (sub != 0 && d.rx->enable2ndChannel(true) != 0) {
    log("Error enabling RX multi-channels", -1);
    return -1;
  }
  // A one-channel transmitter reaches this line as a VNA only with txCh2ndVNAOff set, and is then
  // left as it is.
  if (sub == kVNA && d.tx && d.tx->getTXChannels() > 1 && d.tx->enable2ndChannel(true) != 0) {
    log("Error enabling TX multi-channels", -1);
    return -1;
  }
  if (sub != kVNA) return 0;
  switch (s.tsa().VNASWInterface) {
    case 2: return checkDualRX(s, d, sub);
    case 3: return checkDualRXSynced(s, d, sub);
    default: return 0;
  }
}
