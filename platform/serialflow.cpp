/*
 * Switches XON/XOFF by reading the terminal's current settings, changing the two flow flags and
 * writing them back, so speed and raw mode stay as open() set them.
 */
#include "platform/serialflow.h"

#include <termios.h>

#include "platform/serialport.h"

int setSoftwareFlow(SerialPort& port, bool on) {
  auto* tty = dynamic_cast<TermiosPort*>(&port);
  if (tty == nullptr) return serialUnsupported;
  if (!tty->isOpen()) return serialNotOpen;
  termios tio{};
  if (tcgetattr(tty->fd(), &tio) != 0) return serialIoError;
  if (on) {
    tio.c_iflag |= IXON | IXOFF;
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
  } else {
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  }
  return tcsetattr(tty->fd(), TCSANOW, &tio) == 0 ? serialOk : serialIoError;
}

bool hasSoftwareFlow(SerialPort& port) {
  auto* tty = dynamic_cast<TermiosPort*>(&port);
  if (tty == nullptr || !tty->isOpen()) return false;
  termios tio{};
  if (tcgetattr(tty->fd(), &tio) != 0) return false;
  // Both bits must be set; flow control in one direction counts as off.
  return (tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF);
}
