#pragma once
// What the companion-board classes (log detector, synthesizer) share: one
// board link, the model's settings section, the listing of attached boards,
// the bookkeeping of a connection, and the answers that depend only on the
// link.
#include <memory>
#include <string>

#include "devices/sdrdevice.h"
#include "devices/serial/boardlink.h"

class cfg;

class BoardDevice : public sdrdevice {
 public:
  ~BoardDevice() override;

  bool isConnected() override;
  std::string getCDeviceDesc() override;
  bool getSerial(std::string& serial) override;
  // The link's port, with the board's firmware version and character time,
  // for the sweep-out ramp.
  SerialPort* getComPort(uint8_t& firmwareVersion, int32_t& waitUs) override;

  // No tone, gain or buffer to set on a board: accepted without effect.
  int setCW(int32_t, double, double, double, double) override { return accepted(" setCW()"); }
  int setRXGain(double) override { return accepted(" setRXGain()"); }
  int setRXGainMode(const std::string&) override { return accepted(" setRXGainMode()"); }
  int destroyTXbuf() override { return -1; }
  int modregb(int32_t, const std::string&, int32_t) override {
    logOp(" modregb()");
    return -1;
  }

  BoardLink& boardLink() { return *link_; }
  std::unique_ptr<cfg> settingsStore;
  // Where listDevices finds the COM numbers (the system's serial ports).
  SerialLink::ComLister comLister;

 protected:
  explicit BoardDevice(const DeviceContext& context);
  // Takes the link (its own port, or one shared with another board) and
  // gives it the unit the context names.
  void attachLink(std::shared_ptr<BoardLink> link, const DeviceContext& context);
  // The settings dialog's captions and limits common to the boards.
  void setBoardCapabilities();
  void log(const std::string& op, const std::string& detail, int level);
  int accepted(const char* op) {
    logOp(op);
    return 0;
  }
  // "Connection to <model> COM<n> failed, <detail>" and the two hints.
  void logConnectionFailure(const std::string& detail);
  // Lets the port go after a failed connection and returns code.
  int connectionFailed(int code);
  int listBoards(BoardLink::ClassListing& boardClass);

  const int32_t modelIndex_;
  std::shared_ptr<BoardLink> link_;
};
