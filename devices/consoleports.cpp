/*
 * Opens and closes the Pluto console ports as a group, and turns polls of a GPS receiver into a
 * shown position. The GPS part remembers the last fix and a deadline, which bridge readings that
 * bring no fix.
 */
#include "devices/consoleports.h"

#include <cstdlib>

#include "base/levellog.h"
#include "base/tempo.h"

void closePlutoConsolePorts(std::array<SerialPort*, 3> ports) {
  mainLevelLog().traceLog("CloseComSerPluto", "", 10);
  for (SerialPort* p : ports)
    if (p) p->close();
}

int openPlutoConsolePorts(listserialCOM& lister, std::array<SerialPort*, 3> ports, int baud) {
  mainLevelLog().traceLog("OpenComSerPluto", "", 10);
  closePlutoConsolePorts(ports);
  std::vector<std::string> list;
  if (lister.listPlutoConsoles(list) == 0) return -1;
  int opened = 0;
  for (const std::string& text : list) {
    if (opened >= 3) break;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // Entries that are not positive numbers are skipped without using up a port object.
    if (text.empty() || *end != '\0' || n <= 0) continue;
    SerialPort* port = ports[static_cast<size_t>(opened)];
    if (!port) break;
    port->setPath("");
    port->setComNumber(static_cast<int>(n));
    port->setBaud(baud);
    // Only a successful open moves on to the next port object. With 4, 5 and 6 listed and 5
    // failing, the first object gets 4, the second gets 6, and the result is 2.
    if (port->open() == serialOk) ++opened;
  }
  return opened;
}

GpsData GpsReadout::mockPosition() {
  GpsData d;
  d.latitude = 45.4642;
  d.longitude = 9.19;
  d.amsl = 122.0;
  return d;
}

void GpsReadout::readGPS(GpsReceiver* receiver, bool portOpen) {
  tempo t;
  if (receiver && portOpen) {
    if (receiver->poll()) {
      mainLevelLog().traceLog("UbloxNeo readSensor true", "", 20);
      if (receiver->isFixOk()) {
        if (mockGPS) {
          data_ = mockPosition();
        } else {
          receiver->getPosition(data_.latitude, data_.longitude, data_.amsl);
        }
        // Each fix renews the 60 seconds, counted from this reading.
        validDeadline_ = t.deadlineMs(60000);
        valid_ = true;
        show_(true, data_);
        return;
      }
      mainLevelLog().traceLog("UbloxNeo GNSS not fixed", "", 20);
    } else {
      mainLevelLog().traceLog("UbloxNeo readSensor false", "", 20);
    }
    // After a fix, a reading 30 s later without one returns here and leaves the display alone; one
    // at 61 s falls through. A null receiver or closed port skips this hold and shows invalid at
    // once.
    if (validDeadline_ != 0 && !t.expiredMs(validDeadline_)) return;  // the last fix still holds
  }
  valid_ = false;
  // data_ still holds the last position, so the callback must go by the flag.
  show_(false, data_);
}
