/*
 * Looks through the attached USB devices in a libusb context of its own, test-opens those whose
 * ids match the family, and turns the first failure it can explain into one line of advice. Each
 * handle, the device list and the context are given back before the answer is returned. The answer
 * is also empty when libusb cannot start or the devices cannot be listed.
 */
#include "devices/usb/usbaccess.h"

#include <algorithm>
#include <vector>

namespace {
constexpr UsbId kRtlIds[] = {{0x0bda, 0x2832}, {0x0bda, 0x2838}};
constexpr UsbId kHackrfIds[] = {{0x1d50, 0x6089}, {0x1d50, 0x604b}, {0x1d50, 0xcc15}};
constexpr UsbId kAirspyIds[] = {{0x1d50, 0x60a1}};
}  // namespace

const UsbFamily kRtlFamily{"RTL-SDR dongle", "librtlsdr0", kRtlIds, true};
const UsbFamily kHackrfFamily{"HackRF", "libhackrf0", kHackrfIds, false};
const UsbFamily kAirspyFamily{"Airspy", "libairspy0", kAirspyIds, false};

std::string usbAccessHint(UsbBackend& usb, const UsbFamily& family) {
  UsbContext* ctx = nullptr;
  if (usb.init(ctx) != 0) return {};
  std::vector<UsbDevice*> list;
  std::string hint;
  if (usb.getDeviceList(ctx, list) >= 0) {
    for (UsbDevice* d : list) {
      UsbDeviceDescriptor desc;
      if (usb.getDeviceDescriptor(d, desc) < 0) continue;
      if (std::none_of(family.ids.begin(), family.ids.end(),
                       [&](const UsbId& id) { return id.vendor == desc.vendorId && id.product == desc.productId; }))
        continue;
      UsbHandle* h = nullptr;
      const int opened = usb.open(d, h);
      if (opened == kUsbErrorAccess) {
        hint = std::string(family.name) + " attached but not accessible: install the udev rules of package " +
               family.rulePackage + " (sudo apt install " + family.rulePackage + ") and plug it in again";
        // Leaves without close(), because the failed open gave no handle to close.
        break;
      }
      // Other open errors, a unit just unplugged for example, have no advice to offer, so the
      // search goes on with the next device.
      if (opened != 0) continue;
      // A DVB driver that cannot be taken off the dongle: the claim the
      // driver makes at connection would fail the same way. A claim that
      // works is given back at once, and the kernel driver with it.
      if (family.dvbDongle && usb.kernelDriverActive(h, 0) == 1) {
        usb.setAutoDetachKernelDriver(h, true);
        if (usb.claimInterface(h, 0) == 0)
          usb.releaseInterface(h, 0);
        else
          hint = std::string(family.name) +
                 " held by the kernel's DVB driver: run \"sudo modprobe -r dvb_usb_rtl28xxu\" and add "
                 "\"blacklist dvb_usb_rtl28xxu\" to a file in /etc/modprobe.d";
      }
      usb.close(h);
      // Tested only after close(), so a unit that produced a hint does not stay open.
      if (!hint.empty()) break;
    }
    usb.freeDeviceList(list);
  }
  usb.exit(ctx);
  return hint;
}
