// HackRF One: transmitting the generator's repeating buffer or a raw
// modulation file, through the class-wide transmit store that the layer's
// TX callback fills each outgoing transfer from; start and stop of the
// streams.
#include "base/numformat.h"
#include "devices/hackrf/hackrfdevice.h"
#include "devices/hackrf/hackrftxstore.h"
#include "devices/usb/hackrfaccess.h"

namespace {

// Runs on the layer's event thread for every completed TX transfer.
int txCallback(qhrfTransfer* t) { return HackrfTxStore::instance().fill(t->buffer, t->validLength); }

}  // namespace

bool HACKRFdevice::waitStreaming(bool running, int32_t timeoutMs) {
  const uint64_t deadline = clock.deadlineMs(static_cast<uint32_t>(timeoutMs));
  while ((_qhrfStreaming(board) == QHRF_TRUE) != running) {
    if (clock.expiredMs(deadline)) return false;
    tempo::sleepMs(1);
  }
  return true;
}

int HACKRFdevice::streamChange(int result, const char* call, bool running) {
  if (result != 0) {
    logFailure(call, result);
    return -1;
  }
  if (!waitStreaming(running, stopstreamingTimeout)) {
    deviceLog(std::string(call) + " timeout!!!", "", 1);
    return -1;
  }
  return 0;
}

int HACKRFdevice::startTX() {
  if (!board) return -1;
  log(" startTX()");
  return streamChange(_qhrfStartTx(board, txCallback, 0), "qhrfStartTx()", true);
}

int HACKRFdevice::stopTX() {
  log(" stopTX()");
  if (!board) return -1;
  return streamChange(_qhrfStopTx(board), "qhrf_stop_tx()", false);
}

// ---------------------------------------------------------------- buffer

int HACKRFdevice::createTXbuf(int32_t samples, bool) {
  log(" createTXbuf()", std::to_string(samples));
  if (HackrfTxStore::instance().createBuffer(samples) != 0) return -1;
  txSettleDeadline = clock.deadlineMicroseconds(mstxStabilizeCreateTXBuf * 1000);
  return 0;
}

bool HACKRFdevice::TXBufReady() {
  log(" TXBufReady()");
  return HackrfTxStore::instance().hasBuffer();
}

int HACKRFdevice::destroyTXbuf() {
  log(" destroyTXbuf()");
  HackrfTxStore::instance().destroyBuffer();
  return 0;
}

int HACKRFdevice::sendIQ(TXBuffer buffer) {
  log(" sendIQ()");
  if (!board) return -1;
  if (HackrfTxStore::instance().load(buffer) != 0) return -1;
  donoffCW(true);
  rxStreaming = false;
  return 0;
}

int HACKRFdevice::donoffCW(bool on) {
  log(" donoffCW()", on ? "1" : "0");
  HackrfTxStore::instance().setOutput(on);
  return 0;
}

int HACKRFdevice::getTXIQOffset(double& I, double& Q) {
  int32_t i = 0, q = 0;
  HackrfTxStore::instance().offsets(i, q);
  I = i;
  Q = q;
  return 0;
}

int HACKRFdevice::setTXIQOffset(double I, double Q) {
  // Offsets are added to 8-bit samples: only their low byte matters, so a
  // value outside the int range is taken as 0 rather than overflow.
  auto whole = [](double v) { return v > -2e9 && v < 2e9 ? static_cast<int32_t>(v) : 0; };
  HackrfTxStore::instance().setOffsets(whole(I), whole(Q));
  return 0;
}

// ---------------------------------------------------------------- modulation file

int HACKRFdevice::extModStart(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset) {
  log(" extModStart()");
  if (!board) return -1;
  HackrfTxStore& tx = HackrfTxStore::instance();
  tx.setFileFormat(format);
  setExtModParam(dcOffset);
  return tx.openFile(fileName, loop);
}

void HACKRFdevice::setExtModParam(int32_t value) {
  HackrfTxStore& tx = HackrfTxStore::instance();
  const int32_t format = tx.fileFormat();
  int64_t dc = 0;
  if (format == HackrfTxStore::kPcm8)
    dc = int64_t{value} + EXTFileMod_DCoffset;
  else if (format == HackrfTxStore::kPcm16BigEndian || format == HackrfTxStore::kPcm16LittleEndian)
    dc = int64_t{value} + EXTFileMod_DCoffset16;
  // Only the low byte is added to the samples.
  tx.setDCOffset(static_cast<int32_t>(dc & 0xff));
}

bool HACKRFdevice::isExtModRunning() {
  const bool streaming = board && _qhrfStreaming(board) == QHRF_TRUE;
  if (rxStreaming) return streaming;
  return streaming && HackrfTxStore::instance().state() != HackrfTxStore::kFileEnded;
}
