#pragma once
// Why an attached USB radio cannot be opened, as one line the device listing
// shows the user with what to do: no permission on its device file (the
// udev rules are missing), or, for an RTL2832U dongle, the kernel's DVB
// driver holding it. The listings ask only when they found fewer units than
// are attached.
#include <cstdint>
#include <span>
#include <string>

#include "devices/usb/usbbackend.h"

struct UsbId {
  uint16_t vendor;
  uint16_t product;
};

struct UsbFamily {
  const char* name;         // "RTL-SDR dongle", "HackRF", ...
  const char* rulePackage;  // the Debian package that brings its udev rules
  std::span<const UsbId> ids;
  bool dvbDongle = false;   // a kernel DVB driver may hold it
};

// The first attached unit of the family that cannot be opened, told in one
// line; empty when every attached unit opens (or none is attached).
std::string usbAccessHint(UsbBackend& usb, const UsbFamily& family);

// The families the program opens itself or through a vendor library.
extern const UsbFamily kRtlFamily;
extern const UsbFamily kHackrfFamily;
extern const UsbFamily kAirspyFamily;
