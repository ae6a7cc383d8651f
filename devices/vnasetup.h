#pragma once
// The check at power-on that the opened devices can run the tracking
// sub-mode the settings ask for (rmultiChMode: plain TSA, two-channel TSA or
// VNA), with the second receive and transmit channels enabled for it. A set-up
// that cannot run it falls back to the plain TSA with a log entry; a missing
// device or a channel that refuses to come up fails the power-on.

struct MainSettings;

class sdrdevice;

struct VNASetupDevices {
  sdrdevice* rx = nullptr;
  sdrdevice* tx = nullptr;
  // The second and third device objects of a multi-device set-up (null when
  // not built).
  sdrdevice* device2 = nullptr;
  sdrdevice* device3 = nullptr;
};

// Decides tsaSubMode (0 TSA, 1 two channels, 2 VNA). 0, or -1 when the
// power-on must fail.
int checkVNAMultiDeviceSetup(const MainSettings& s, const VNASetupDevices& d, int& tsaSubMode);
