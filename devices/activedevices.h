#pragma once
// The device objects of one power-on and the roles they play. Power control
// owns the one value: the factory fills it at power-on, power-off empties
// it. Every other object reads it through a const reference, mostly through
// a DeviceRole naming the one role it needs, so that no reader can swap a
// device and every reader sees power-on and power-off without being told.
#include <memory>

class sdrdevice;

struct ActiveDevices {
  // Devices 1, 2 and 3 as configured; null when absent.
  std::unique_ptr<sdrdevice> sdrDevice1, sdrDevice2, sdrDevice3;
  // The roles, never owning: the receiver is device 1; the transmitter is
  // device 2 with two or three devices, else device 1; the reference
  // receiver of the dual-RX network analyser is set by power-on; the
  // sample-rate device is the one whose tracking parameters were imported.
  sdrdevice* rxDevice = nullptr;
  sdrdevice* txDevice = nullptr;
  sdrdevice* refRXDevice = nullptr;
  sdrdevice* sampleRateDevice = nullptr;

  ActiveDevices();
  ~ActiveDevices();
  ActiveDevices(const ActiveDevices&) = delete;
  ActiveDevices& operator=(const ActiveDevices&) = delete;
};

// One role of an ActiveDevices value, read anew at every use.
class DeviceRole {
 public:
  using Role = sdrdevice* ActiveDevices::*;
  DeviceRole(const ActiveDevices& devices, Role role) : devices_(&devices), role_(role) {}

  sdrdevice* get() const { return devices_->*role_; }
  operator sdrdevice*() const { return get(); }
  sdrdevice* operator->() const { return get(); }
  const ActiveDevices& devices() const { return *devices_; }

 private:
  const ActiveDevices* devices_;
  Role role_;
};

inline DeviceRole rxRole(const ActiveDevices& d) { return {d, &ActiveDevices::rxDevice}; }
inline DeviceRole txRole(const ActiveDevices& d) { return {d, &ActiveDevices::txDevice}; }
inline DeviceRole refRXRole(const ActiveDevices& d) { return {d, &ActiveDevices::refRXDevice}; }
inline DeviceRole sampleRateRole(const ActiveDevices& d) { return {d, &ActiveDevices::sampleRateDevice}; }
