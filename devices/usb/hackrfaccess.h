#pragma once
// Our own access layer for HackRF One boards on libusb: finding and opening
// boards, their vendor control requests, and streaming through four
// asynchronous bulk transfers whose completions run on an event thread of
// the board's own.
//
// Every operation answers an int: 0 success, negative an error whose text
// _qhrfGetSError gives (-1000 a libusb failure, whose code the layer keeps).
// The layer keeps process-wide state (one USB context, the count of open
// boards, the last libusb error, the transfer size) and is used from one
// thread at a time; the sample callback runs on the event thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/usb/usbbackend.h"

struct qhrfDevice;

// One completed transfer, valid during the sample callback. RX: the bytes
// received (interleaved signed 8-bit I, Q). TX: the buffer to fill with the
// bytes to send next; validLength holds the bytes the transfer just moved.
struct qhrfTransfer {
  qhrfDevice* device;
  uint8_t* buffer;
  int bufferLength;
  int validLength;
  uint32_t rxContext;
  uint32_t txContext;
};

// Returns 0 to keep streaming; anything else ends the stream.
using qhrfSampleCallback = int (*)(qhrfTransfer*);

struct qhrfDeviceList {
  std::vector<std::optional<std::string>> serialNumbers;  // none where no serial was read
  std::vector<int> usbProductIds;
  std::vector<int> usbDeviceIndices;  // position in usbDevices
  int count = 0;
  std::vector<UsbDevice*> usbDevices;  // the library's list, referenced until freed
  int usbDeviceCount = 0;
};

struct qhrfPartIdSerial {
  uint32_t partId[2];
  uint32_t serialNo[4];
};

enum qhrfResult : int {
  QHRF_SUCCESS = 0,
  QHRF_TRUE = 1,
  QHRF_ERROR_INVALID_PARAM = -2,
  QHRF_ERROR_NOT_FOUND = -5,
  QHRF_ERROR_BUSY = -6,
  QHRF_ERROR_NO_MEM = -11,
  QHRF_ERROR_LIBUSB = -1000,
  QHRF_ERROR_THREAD = -1001,
  QHRF_ERROR_STREAMING_THREAD_ERR = -1002,
  QHRF_ERROR_STREAMING_STOPPED = -1003,
  QHRF_ERROR_STREAMING_EXIT_CALLED = -1004,
  QHRF_ERROR_USB_API_VERSION = -1005,
  QHRF_ERROR_NOT_LAST_DEVICE = -2000,
  QHRF_ERROR_OTHER = -9999,
};

inline constexpr int kQhrfMaxTransferSize = 262144;
inline constexpr int kQhrfMinTransferSize = 256;
// A control request that gets no answer fails after this long.
inline constexpr unsigned kQhrfControlTimeoutMs = 1000;

// The layer works over this backend from the next _qhrfInit on, with its
// process-wide values reset; null means the system's libusb (the default).
// -6 while a context exists.
int qhrfUseBackend(std::shared_ptr<UsbBackend> usb);
// Why an attached board cannot be opened, in one line (usbaccess.h).
std::string _qhrfAccessHint();

// ---- Context ----
int _qhrfInit();
// -2000 while a board is open (the context stays).
int _qhrfExit();

// ---- Lists and opening ----
// None only when out of memory; a failed listing gives an empty list.
qhrfDeviceList* _qhrfDList();
void _qhrfDList_free(qhrfDeviceList* list);
int _qhrfDList_open(qhrfDeviceList* list, int index, qhrfDevice** device);
// The first board by product id 0x6089, then 0x604B, then 0xCC15.
int _qhrfOpen(qhrfDevice** device);
// The first board whose serial ends with the given text (at most 32
// characters); without a text, _qhrfOpen.
int _qhrfOpenbSerial(const char* serial, qhrfDevice** device);
// Stops any stream and frees the board. When its transfers cannot be taken
// back from the library the board stays open and -1001 is returned.
int _qhrfClose(qhrfDevice* device);

// ---- Requests ----
int _qhrfSetSampleRate(qhrfDevice* device, double rate);
int _qhrfSbfbw(qhrfDevice* device, uint32_t bandwidthHz);
int _qhrfSetFreq(qhrfDevice* device, uint64_t frequencyHz);
int _qhrfSetAmpEnable(qhrfDevice* device, uint8_t on);
int _qhrfSetAntenna(qhrfDevice* device, uint8_t on);
int _qhrfSetLNA(qhrfDevice* device, uint32_t gain);
int _qhrfSetVGA(qhrfDevice* device, uint32_t gain);
int _qhrfSetTXVGA(qhrfDevice* device, uint32_t gain);
int _qhrfGetBoardID(qhrfDevice* device, uint8_t* id);
// Reads at most length bytes and ends them with a zero: buffer holds length + 1.
int _qhrfGetSVer(qhrfDevice* device, char* buffer, uint8_t length);
int _qhrfGetUSBAPIVer(qhrfDevice* device, uint16_t* version);
int _qhrfGetBoardPartidSN(qhrfDevice* device, qhrfPartIdSerial* record);
int _qhrfSetHWSync(qhrfDevice* device, uint8_t value);
int _qhrfSetClkOutEnable(qhrfDevice* device, uint8_t value);

// ---- Texts ----
std::string _qhrfGetSError(int code);
const char* _qhrfGetSBoardID(uint8_t boardId);
const char* _qhrfGetSUSBBoardID(uint16_t productId);

// ---- Streaming ----
int _qhrfStartRx(qhrfDevice* device, qhrfSampleCallback callback, uint32_t context);
int _qhrfStartTx(qhrfDevice* device, qhrfSampleCallback callback, uint32_t context);
// Ends the event thread once every transfer has come back, then sends
// transceiver mode 0.
int _qhrfStopRx(qhrfDevice* device);
int _qhrfStopTx(qhrfDevice* device);
// 1 while streaming; else -1002 (no event thread), -1003 (the stream failed)
// or -1004 (the stream was asked to end).
int _qhrfStreaming(qhrfDevice* device);

// ---- Transfer size ----
// Bytes per transfer for boards opened (or re-sized) afterwards: 0 gives
// the largest, other sizes are kept within 256 .. 262144.
void _setUTBSize(int size);
int _getUTBSize();
// -1 without a board, -2 while it streams, -3 when the transfers cannot be
// allocated again.
int _setUserTransferBufferSize(qhrfDevice* device, int size);

// ---- Rate and filter choice ----
struct qhrfRateChoice {
  uint32_t frequencyHz;
  uint32_t divider;
};
// The sample clock and divider for a rate: the smallest divider up to 31
// that makes rate × divider whole within the rate's precision, else 1.
qhrfRateChoice qhrfChooseRate(double rate);
// The largest baseband filter not above the request; the smallest one for
// requests below it.
uint32_t qhrfChooseFilter(uint32_t requestHz);
