// HackRF One: construction, listing, connection and identity. Tuning, rates,
// gains and board controls: hackrfdevice_tune.cpp; settings, defaults and
// gain tables: hackrfdevice_settings.cpp; transmitting:
// hackrfdevice_tx.cpp.
#include "devices/hackrf/hackrfdevice.h"

#include "settings/cfg.h"
#include "base/numformat.h"
#include "devices/hackrf/hackrftxstore.h"
#include "devices/usb/hackrfaccess.h"

namespace {

// Only a board that reports this id gets a list text. describeBoard() logs a board with another id
// but adds no entry for it, and lookUpSerial() passes over it.
constexpr uint8_t kHackrfOneBoardId = 2;

}  // namespace

// Sets up the unit without opening a board; connect() does that. Settings and defaults come before
// the role blocks, because resetRing() hands bufrefillTimeout to the ring and the transmit store
// takes the offsets and chunk size from members.
HACKRFdevice::HACKRFdevice(const DeviceContext& c) : sdrdevice(c) {
  deviceDesc = c.descriptor;
  connectionOverride = c.connectionOverride;
  xoCorrection = static_cast<int32_t>(c.xoCorrection);
  RXCurveIni = c.rxCurve;
  TXCurveIni = c.txCurve;
  autoTXCalib = c.autoCalib;
  // Only the first device works in real time; a listing never does.
  realTime = c.realTime && isRXRole;
  cfgDevice = std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey);
  loadSettings();
  setDefaults();
  if (isRXRole) resetRing(false);
  if (isTXRole) {
    HackrfTxStore& tx = HackrfTxStore::instance();
    tx.reset();
    tx.setOffsets(txIOffsetSetting, txQOffsetSetting);
    tx.setChunkSize(EXTFileMod_sizebuf);
  }
  // The setting is in milliseconds, hence the factor: the member's initial 5 gives a deadline 5000
  // microseconds ahead.
  txSettleDeadline = clock.deadlineMicroseconds(mstxStabilize * 1000);
}

// Unlike disconnessione(), this neither logs a failed close nor saves the settings.
HACKRFdevice::~HACKRFdevice() {
  // The board (and with it any stream) goes before the storage its
  // callbacks use.
  if (board) _qhrfClose(board);
  board = nullptr;
  if (isRXRole) resetRing(true);
  if (isTXRole) HackrfTxStore::instance().reset();
}

void HACKRFdevice::log(const std::string& text, const std::string& detail, int level) {
  deviceLog(getModelName() + text, detail, level);
}

void HACKRFdevice::logFailure(const char* call, int code) {
  deviceLog(numformat::printf("%s failed: %s (%d)", call, _qhrfGetSError(code).c_str(), code), "", 1);
}

// Callers tell the outcome by the board pointer: still set means the close was refused because of
// held transfers. After any other failure the handle is dropped as if the close had worked, and
// the flags are cleared with it.
void HACKRFdevice::closeBoard() {
  if (!board) return;
  if (int r = _qhrfClose(board); r != 0) {
    logFailure("qhrfClose()", r);
    // A board whose transfers the library still holds stays open; a later
    // close may succeed.
    if (r == QHRF_ERROR_THREAD) return;
  }
  board = nullptr;
  unitOpen = false;
  rxStreaming = false;
}

// ---------------------------------------------------------------- identity

std::string HACKRFdevice::getModelName() { return getModelIndex() == kModel ? "HACKRF ONE" : ""; }

std::string HACKRFdevice::getCDeviceDesc() {
  log(" getCDeviceDesc()");
  return board ? deviceDesc : std::string();
}

// The serial is the text connect() stored, so it can be "default device" when no serial was known;
// the result is still true then.
bool HACKRFdevice::getSNDevice(std::string& serial) {
  log(" getSNDevice()");
  if (!board) {
    serial.clear();
    return false;
  }
  serial = serialText;
  return true;
}

// ---------------------------------------------------------------- listing

std::string HACKRFdevice::listText(int id, const std::string& serial) {
  // Id 2 with serial "abc" gives "ID:2 SN:abc", and without a serial "ID:2". lookUpSerial()
  // compares this text with the device description, so a changed format no longer matches
  // descriptions stored in the old one.
  return serial.empty() ? numformat::printf("ID:%d", id) : numformat::printf("ID:%d SN:%s", id, serial.c_str());
}

// An empty text has two meanings, told apart by the result: nonzero when the id request failed,
// which ends the search in lookUpSerial(), and 0 for a board of another id, after which the search
// goes on.
std::string HACKRFdevice::boardText(qhrfDevice* dev, const std::string& serial, int& result) {
  uint8_t id = 0;
  result = _qhrfGetBoardID(dev, &id);
  if (result != 0) {
    logFailure("qhrfGetBoardID()", result);
    return {};
  }
  return id == kHackrfOneBoardId ? listText(id, serial) : std::string();
}

// The entry is added last, so a board that fails any of the four requests is not listed.
int HACKRFdevice::describeBoard(qhrfDevice* dev, const std::string& serial) {
  uint8_t id = 0;
  int r = _qhrfGetBoardID(dev, &id);
  if (r != 0) {
    logFailure("qhrfGetBoardID()", r);
    return -1;
  }
  deviceLog(numformat::printf("Board ID: %d (%s)", id, _qhrfGetSBoardID(id)), "", 10);
  // The buffer is zeroed and one byte longer than the length passed, so the text stays terminated.
  char version[256] = {};
  if ((r = _qhrfGetSVer(dev, version, 255)) != 0) {
    logFailure("qhrfGetSVer()", r);
    return -1;
  }
  uint16_t api = 0;
  if ((r = _qhrfGetUSBAPIVer(dev, &api)) != 0) {
    logFailure("qhrfGetUSBAPIVer()", r);
    return -1;
  }
  // The high byte is the major number and the low byte the minor, both in hex: 0x0108 is logged as
  // "1.08".
  deviceLog(numformat::printf("FW Ver.: %s (API:%x.%02x)", version, (api >> 8) & 0xff, api & 0xff), "", 10);
  qhrfPartIdSerial part{};
  if ((r = _qhrfGetBoardPartidSN(dev, &part)) != 0) {
    logFailure("qhrfGetBoardPartidSN()", r);
    return -1;
  }
  deviceLog(numformat::printf("PN: 0x%08x 0x%08x", part.partId[0], part.partId[1]), "", 10);
  if (id == kHackrfOneBoardId) deviceList.push_back(listText(id, serial));
  return 0;
}

// Returns the number of entries, 0 when there are no boards, or -1 after a failure that ended the
// loop. On -1 deviceList may still hold the boards described before it.
int HACKRFdevice::listDevices() {
  deviceList.clear();
  listingHint.clear();
  if (getModelIndex() != kModel) return 0;
  qhrfDeviceList* list = _qhrfDList();
  if (!list || list->count == 0) {
    deviceLog("No HackRF boards listed", "", 1);
    if (list) _qhrfDList_free(list);
    return 0;
  }
  int result = 0;
  for (int i = 0; i < list->count && result == 0; ++i) {
    const auto& sn = list->serialNumbers[static_cast<size_t>(i)];
    const std::string serial = sn ? *sn : std::string();
    if (sn) deviceLog(numformat::printf("SN: %s", serial.c_str()), "", 1);
    qhrfDevice* dev = nullptr;
    if (int r = _qhrfDList_open(list, i, &dev); r != 0) {
      logFailure("qhrfDList_open()", r);
      // A board another program holds is skipped; any other failure ends the listing.
      if (r != QHRF_ERROR_LIBUSB) result = -1;
      // The hint of the first board that failed to open is kept; later failures do not replace it.
      if (listingHint.empty()) listingHint = _qhrfAccessHint();
      continue;
    }
    if (describeBoard(dev, serial) != 0) result = -1;
    // The board is closed on every path, so no listing leaves one open.
    if (int r = _qhrfClose(dev); r != 0) logFailure("qhrfClose()", r);
  }
  _qhrfDList_free(list);
  // Entries are counted, not boards found: of three boards with one held by another program, the
  // result is 2.
  return result != 0 ? result : static_cast<int>(deviceList.size());
}

// ---------------------------------------------------------------- connection

std::string HACKRFdevice::lookUpSerial() {
  // Opens the boards in turn and rebuilds each one's list text until one equals deviceDesc. The
  // first match wins, and each opened board is closed again before connect() opens the chosen one.
  qhrfDeviceList* list = _qhrfDList();
  if (!list || list->count == 0) {
    deviceLog("No HackRF boards found", "", 1);
    if (list) _qhrfDList_free(list);
    return {};
  }
  std::string found;
  bool searching = true;
  for (int i = 0; i < list->count && searching; ++i) {
    const auto& sn = list->serialNumbers[static_cast<size_t>(i)];
    const std::string serial = sn ? *sn : std::string();
    qhrfDevice* dev = nullptr;
    if (int r = _qhrfDList_open(list, i, &dev); r != 0) {
      logFailure("qhrfDList_open()", r);
      if (r != QHRF_ERROR_LIBUSB) searching = false;
      continue;
    }
    int r = 0;
    const std::string text = boardText(dev, serial, r);
    if (r != 0) {
      searching = false;
    } else if (!text.empty() && text == deviceDesc) {
      // A matching board without serial cannot be opened by it.
      found = serial;
      searching = false;
    }
    if (int c = _qhrfClose(dev); c != 0) logFailure("qhrfClose()", c);
  }
  _qhrfDList_free(list);
  return found;
}

int HACKRFdevice::connect() {
  log(" connect()");
  // A second connect starts from a closed board rather than leak the first.
  closeBoard();
  // Still set here means closeBoard() could not release the old board, so no second one is opened
  // over it.
  if (board) return -1;
  const std::string name = getModelName();
  const bool overridden = !connectionOverride.empty();
  // An override skips the lookup, so no board is opened just to be identified.
  const std::string serial = overridden ? connectionOverride : lookUpSerial();
  serialText = serial.empty() ? "default device" : serial;
  deviceLogShort(numformat::printf(overridden ? "Connecting to %s SN %s (Connection string override)"
                                              : "Connecting to %s SN %s",
                                   name.c_str(), serialText.c_str()));
  // The call names no device, so a unit not working in real time passes 0 rather than leave an
  // earlier unit's size in force.
  _setUTBSize(realTime ? UTBSize : 0);
  if (realTime) deviceLogShort(numformat::printf("Using a custom USB UTB size=%d", UTBSize));

  qhrfDevice* opened = nullptr;
  // Without a serial, the open call that takes none is used.
  const int r = serial.empty() ? _qhrfOpen(&opened) : _qhrfOpenbSerial(serial.c_str(), &opened);
  if (r != 0 || !opened) {
    logFailure("qhrf_open()", r);
    deviceLogShort(numformat::printf("Connection to %s failed (returns %d)", name.c_str(), r));
    deviceLogShort("No SDR devices present?");
    deviceLogShort("Try to select another device with settings utility");
    return -1;
  }
  board = opened;
  unitOpen = true;
  deviceLogShort(numformat::printf("Successfull connection to %s", name.c_str()));

  // A board that answers with the API version error is accepted without this setting; any other
  // failure ends the connect.
  if (int s = _qhrfSetHWSync(board, 0); s != 0) {
    logFailure("qhrfSetHWSync()", s);
    if (s != QHRF_ERROR_USB_API_VERSION) return -1;
  }
  biasAntenna(false);
  setXOCorrection();
  // The standard table is loaded only when the custom one fails, so connecting fails only if both
  // do. The transmit tables below follow the same rule.
  if (loadCustomRXGainTable() != 0) {
    if (int g = loadStandardRXGainTable(); g != 0) {
      deviceLogShort(numformat::printf("loadStandardRXGainTable return error %d", g));
      return -1;
    }
  }
  if (loadCustomTXGainTable() != 0) {
    if (int g = loadStandardTXGainTable(); g != 0) {
      deviceLogShort(numformat::printf("loadStandardTXGainTable return error %d", g));
      return -1;
    }
  }
  // Back to the "nothing set yet" values, so that those of an earlier connection are not taken for
  // the state of the newly opened board.
  samplingRate = 0;
  rxFrequency = -1;
  rxGain = -1.0;
  txFrequency = -1;
  return 0;
}

// The settings are saved even when no board was open or the close was refused.
void HACKRFdevice::disconnessione() {
  log(" disconnessione()");
  closeBoard();
  saveSettings();
}
