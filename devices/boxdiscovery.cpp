#include "devices/boxdiscovery.h"

#include <cstdlib>

#include "base/levellog.h"
#include "base/tempo.h"

namespace {
void logLine(const std::string& text, const std::string& detail = "") { mainLevelLog().traceLog(text, detail, 0); }
}  // namespace

bool BoxDiscovery::start(int configuredCom, listserialCOM& lister) {
  logLine("Discovering the RURUZIZOVIR COM port, please wait...");
  comProbeList.clear();
  comProbeList.push_back(std::to_string(configuredCom));
  foundCom = 0;
  dtrPending_ = false;
  readDeadlineUs_ = 0;
  if (lister.listCOMPorts(comProbeList) == 0) return false;
  comProbeIndex = 0;
  return true;
}

void BoxDiscovery::nextPort(SerialPort& port) {
  port.close();
  dtrPending_ = false;
  readDeadlineUs_ = 0;
  ++comProbeIndex;
}

int BoxDiscovery::probe(SerialPort& port, int baud, int replyTimeoutMs) {
  tempo t;
  if (dtrPending_) {
    // The port was opened on an earlier step with DTR low.
    if (!t.expiredMicroseconds(dtrDeadlineUs_)) return probeState;
    dtrPending_ = false;
    port.setDTR(true);
    // A box whose ready bytes already wait is not asked: the probe's request
    // would drop them with the input it clears.
    if (checkRBPICO && port.bytesWaiting() == 0 && checkRBPICO(port) == 0) {
      port.close();
      foundCom = probing_;
      logLine("RURUZIZOVIR VURI found on COM port " + std::to_string(probing_));
      return doneState;
    }
    comProbeDeadline = t.deadlineMs(static_cast<uint32_t>(replyTimeoutMs < 0 ? 0 : replyTimeoutMs));
    comProbeAcks = 0;
    readDeadlineUs_ = 0;
    return replyState;
  }
  if (comProbeIndex >= static_cast<int>(comProbeList.size())) {
    logLine("RURUZIZOVIR not found", std::to_string(comProbeIndex));
    return doneState;
  }
  const std::string& text = comProbeList[static_cast<size_t>(comProbeIndex)];
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return doneState;  // not a number: give up quietly
  probing_ = static_cast<int>(n);
  // The probe's bytes are commands to whatever listens: a port in use, by
  // this program or another, is passed over.
  const std::string path = portTable().path(probing_);
  if (!path.empty() && (serialPathOpenHere(path) || serialPathHeldElsewhere(path))) {
    ++comProbeIndex;
    return probeState;
  }
  logLine("Query COM port " + std::to_string(probing_));
  port.setPath("");
  port.setComNumber(probing_);
  if (port.setBaud(baud) != serialOk || baud <= 0) {
    ++comProbeIndex;
    return probeState;
  }
  replyTimeoutMs_ = replyTimeoutMs;
  boxCharTimeUs = static_cast<int>(1.0 / (baud * 0.1) * 1000000.0);
  port.setDTR(false);
  if (port.open() != serialOk) {
    ++comProbeIndex;
    return probeState;
  }
  dtrPending_ = true;
  dtrDeadlineUs_ = t.deadlineMicroseconds(1000);
  return probeState;
}

int BoxDiscovery::reply(SerialPort& port, bool fCPUSlow) {
  tempo t;
  int waiting = port.bytesWaiting();
  if (waiting <= 0) {
    // Nothing (or the port went away): give the box until the deadline.
    if (waiting < 0 || t.expiredMs(comProbeDeadline)) {
      nextPort(port);
      return probeState;
    }
    return replyState;
  }
  if (!fCPUSlow) {
    if (readDeadlineUs_ == 0) readDeadlineUs_ = t.deadlineMicroseconds(boxCharTimeUs);
    if (!t.expiredMicroseconds(readDeadlineUs_)) return replyState;
  }
  readDeadlineUs_ = 0;
  unsigned char b = 0;
  if (port.read(&b, 1, 0) != 1) return replyState;
  if (b != 0xFF) {
    nextPort(port);
    return probeState;
  }
  if (++comProbeAcks < 2) return replyState;
  port.close();
  foundCom = probing_;
  logLine("RURUZIZOVIR found on COM port " + std::to_string(probing_));
  return doneState;
}
