/*
 * Supplies what a board device does through its link alone, such as the connection state, the
 * serial number, the listing and the failure messages. The constructor leaves link_ empty, so a
 * derived constructor has to call attachLink before any method that uses the link. The connection
 * state is asked of the link each time rather than kept here.
 */
#include "devices/serial/boarddevice.h"

#include "settings/cfg.h"
#include "devices/devicecontext.h"
#include "devices/serial/boardsettings.h"

BoardDevice::BoardDevice(const DeviceContext& c)
    : sdrdevice(c),
      settingsStore(std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey)),
      comLister(boardsettings::systemComLister()),
      modelIndex_(c.model) {}

BoardDevice::~BoardDevice() = default;

void BoardDevice::attachLink(std::shared_ptr<BoardLink> link, const DeviceContext& c) {
  link_ = std::move(link);
  // These fields belong to this device's own link object, so a board that shares the port keeps
  // its own unit and COM number.
  link_->description = c.descriptor;
  link_->comOverride = c.connectionOverride;
  link_->defaultCom = c.defaultUnit;
}

void BoardDevice::setBoardCapabilities() {
  connStringLabel = "COM number override";
  maxConnStringLength = 32;
  XOCorrLabel = "XO Correction";
  XOCorrUnitLabel = "Hz";
  // Never sent to a board: the sampling-rate fields only need values.
  minSamplingRate = minSamplingRateDefault = 100'000;
  maxSamplingRate = 10'000'000;
}

void BoardDevice::log(const std::string& op, const std::string& detail, int level) {
  deviceLog(getModelName() + op, detail, level);
}

void BoardDevice::logConnectionFailure(const std::string& detail) {
  deviceLog("Connection to " + getModelName() + " COM" + std::to_string(link_->comInUse) + " failed, " + detail, "",
            0);
  deviceLog("No device present?", "", 0);
  deviceLog("Try to select another device with settings utility", "", 0);
}

int BoardDevice::connectionFailed(int code) {
  link_->closeComSer();
  return code;
}

int BoardDevice::listBoards(BoardLink::ClassListing& boardClass) {
  return link_->listBoards(comLister, boardClass, deviceList);
}

bool BoardDevice::isConnected() { return link_->inUse(); }

std::string BoardDevice::getCDeviceDesc() { return link_->description; }

bool BoardDevice::getSerial(std::string& serial) {
  if (!isConnected()) {
    serial.clear();
    return false;
  }
  // The link reports success as 1; each other result becomes false.
  return link_->getSerial(serial) == 1;
}

SerialPort* BoardDevice::getComPort(uint8_t& firmwareVersion, int32_t& waitUs) {
  firmwareVersion = link_->firmwareVersion;
  waitUs = link_->charTimeUs();
  // The pointer is borrowed: the link holds the port, so the caller must neither delete it nor use
  // it beyond the link's life.
  return &link_->port();
}
