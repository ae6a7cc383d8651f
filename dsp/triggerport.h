#pragma once
// What the spectrum processor needs of the controller box's serial port:
// the two trigger input lines, the bytes the box sends and the command bytes
// it is sent. The serial-port layer implements it for the real port.
#include <cstdint>

class TriggerPort {
 public:
  virtual ~TriggerPort() = default;
  virtual bool isOpen() = 0;
  virtual int baudRate() = 0;
  // Modem input lines: true while the line is on.
  virtual bool carrierDetect() = 0;  // DCD: the line trigger
  virtual bool ringIndicator() = 0;  // RI: the external trigger
  virtual int bytesWaiting() = 0;
  virtual int readByte() = 0;  // -1 when none
  virtual void writeByte(uint8_t b) = 0;
};
