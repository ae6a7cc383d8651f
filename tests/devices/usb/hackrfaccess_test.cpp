/*
 * Checks the HackRF access functions against a fake USB bus with fake boards: library context,
 * finding and claiming a board, control requests, error codes and texts. Fixture tests plug in
 * boards, open one into dev, and compare the call's result with what the board or bus recorded.
 * The library context, the last USB error and the transfer size setting are not tied to a board
 * handle, so tests reset or replace them where a leftover would matter. _qhrfClose cannot clear
 * the caller's pointer, so tests that go on set dev to nullptr themselves.
 */
#include "devices/usb/hackrfaccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/usb/hackrfboard.h"

using mvtest::FakeHackrf;
using mvtest::FakeHackrfRequest;
using mvtest::FakeUsbBus;
using mvtest::FakeUsbDevice;

namespace {

using Bytes = std::vector<uint8_t>;
// Request type bytes of USB vendor requests: bit 7 gives the direction, set for device to host.
constexpr uint8_t kOut = 0x40, kIn = 0xc0;

// Fields other than product id and serial keep the fake's defaults.
FakeHackrf::Board boardWith(uint16_t productId, std::string serial) {
  FakeHackrf::Board b;
  b.productId = productId;
  b.serial = std::move(serial);
  return b;
}

class HackrfAccess : public mvtest::HackrfBoardTest {};

TEST_F(HackrfAccess, TheContextIsMadeOnceAndKeptWhileABoardIsOpen) {
  EXPECT_EQ(_qhrfInit(), 0);
  // Starting the library with a live context still leaves just one.
  EXPECT_EQ(bus->liveContexts, 1);
  openBoard();
  // Refused while a board is open, and the context stays alive for it.
  EXPECT_EQ(_qhrfExit(), QHRF_ERROR_NOT_LAST_DEVICE);
  EXPECT_EQ(bus->liveContexts, 1);
  EXPECT_EQ(_qhrfClose(dev), 0);
  dev = nullptr;
  EXPECT_EQ(_qhrfExit(), 0);
  EXPECT_EQ(bus->liveContexts, 0);
  // Leaving without a context is a success as well, so a repeated exit does no harm.
  EXPECT_EQ(_qhrfExit(), 0);
}

TEST_F(HackrfAccess, AFailingLibraryStartIsAUsbErrorWithTheLibrarysText) {
  // A live context has to go first; otherwise the start would have nothing to do and would not
  // meet the failure set below.
  ASSERT_EQ(_qhrfExit(), 0);
  bus->initResult = kUsbErrorNoMem;
  EXPECT_EQ(_qhrfInit(), QHRF_ERROR_LIBUSB);
  EXPECT_EQ(bus->liveContexts, 0);
  // The code is the same for every USB failure; the text comes from the last recorded USB error.
  EXPECT_EQ(_qhrfGetSError(QHRF_ERROR_LIBUSB), bus->errorText(kUsbErrorNoMem));
}

TEST_F(HackrfAccess, OpenTriesTheProductIdsInOrderAndClaimsInterfaceZero) {
  auto jawbreaker = plug(boardWith(0x604B, "J"));
  auto rad1o = plug(boardWith(0xCC15, "R"));
  EXPECT_EQ(_qhrfOpen(&dev), 0);
  EXPECT_TRUE(jawbreaker->claimed);
  EXPECT_FALSE(rad1o->claimed);
  EXPECT_EQ(_qhrfClose(dev), 0);
  dev = nullptr;

  // Plugged in last but opened first, so the order of product ids decides and not the order on the
  // bus.
  auto one = plug(boardWith(0x6089, "O"));
  EXPECT_EQ(_qhrfOpen(&dev), 0);
  EXPECT_TRUE(one->claimed);
  EXPECT_FALSE(jawbreaker->claimed);
  EXPECT_EQ(bus->liveHandles, 1);
  // The device list fetched for the search has to be released again, or its references would pile
  // up with each open.
  EXPECT_EQ(bus->listedRefs, 0);
}

TEST_F(HackrfAccess, WithoutABoardOpenFindsNothing) {
  auto other = std::make_shared<FakeUsbDevice>();
  other->descriptor = {0x1d50, 0x6002, 0, 0, 0, 0};  // same vendor, another product
  bus->devices.push_back(other);
  EXPECT_EQ(_qhrfOpen(&dev), QHRF_ERROR_NOT_FOUND);
  EXPECT_EQ(_qhrfOpen(nullptr), QHRF_ERROR_INVALID_PARAM);
  EXPECT_EQ(dev, nullptr);
}

TEST_F(HackrfAccess, OpenSetsConfigurationOneAndDetachesAKernelDriver) {
  struct Case {
    const char* name;
    int configuration;
    bool kernelDriver;
    // Counts the set-configuration calls: a board already in configuration 1 must not be
    // configured again.
    int configurationsSet;
  };
  const Case cases[] = {
      {"configured, no driver", 1, false, 0},
      {"unconfigured with a driver", 0, true, 1},
      {"configured with a driver", 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = plug();
    b->configuration = c.configuration;
    b->kernelDriverBound = c.kernelDriver;
    ASSERT_EQ(_qhrfOpen(&dev), 0);
    EXPECT_EQ(b->configuration, 1);
    EXPECT_EQ(b->configurationsSet, c.configurationsSet);
    EXPECT_FALSE(b->kernelDriverBound);
    EXPECT_TRUE(b->claimed);
    EXPECT_EQ(_qhrfClose(dev), 0);
    dev = nullptr;
    // Takes the board off the bus, so the next case opens its own.
    bus->devices.clear();
  }
}

TEST_F(HackrfAccess, AFailingOpenStepClosesTheHandle) {
  struct Case {
    const char* name;
    // Runs after plugging in and makes one step fail: the driver query, the claim or the transfer
    // allocation. Each comes later in the opening than the one before, so more has to be undone.
    std::function<void(FakeHackrf&, FakeUsbBus&)> arrange;
    int result;
    int usbError;  // the last USB error afterwards (0: not checked)
  };
  const Case cases[] = {
      {"kernel-driver query refused", [](FakeHackrf& b, FakeUsbBus&) { b.kernelDriverQuery = kUsbErrorAccess; },
       QHRF_ERROR_LIBUSB, kUsbErrorAccess},
      {"interface already claimed", [](FakeHackrf& b, FakeUsbBus&) { b.claimed = true; }, QHRF_ERROR_LIBUSB,
       kUsbErrorBusy},
      {"no transfers", [](FakeHackrf&, FakeUsbBus& bus) { bus.failAllocs(true); }, QHRF_ERROR_NO_MEM, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = plug();
    c.arrange(*b, *bus);
    EXPECT_EQ(_qhrfOpen(&dev), c.result);
    EXPECT_EQ(dev, nullptr);
    // Whatever step failed, neither the handle nor any transfer may be left over.
    EXPECT_EQ(bus->liveHandles, 0);
    EXPECT_EQ(bus->liveTransfers(), 0);
    if (c.usbError) {
      EXPECT_EQ(_qhrfGetSError(QHRF_ERROR_LIBUSB), bus->errorText(c.usbError));
    }
    b->claimed = false;
    // The bus is shared by the cases, so a failure left switched on would break the next open.
    bus->failAllocs(false);
    bus->devices.clear();
  }
  // A platform that cannot tell about kernel drivers opens all the same.
  auto b = plug();
  // Not supported counts as no driver to detach, unlike the refused query above, which ends the
  // open.
  b->kernelDriverQuery = kUsbErrorNotSupported;
  EXPECT_EQ(_qhrfOpen(&dev), 0);
}

TEST_F(HackrfAccess, OpenBySerialMatchesTheEndOfTheSerialAndClosesEveryOtherBoard) {
  // The two serials differ only in their last eight digits, so a match on the common front part
  // would pick the wrong board.
  auto first = plug(boardWith(0x6089, "0000000000000000457863c8aaaaaaaa"));
  auto second = plug(boardWith(0x6089, "0000000000000000457863c8bbbbbbbb"));
  struct Case {
    std::string serial;
    int result;
    FakeHackrf* opened;
  };
  const Case cases[] = {
      {"bbbbbbbb", 0, second.get()},
      {"0000000000000000457863c8aaaaaaaa", 0, first.get()},
      {"cccccccc", QHRF_ERROR_NOT_FOUND, nullptr},
      {"x0000000000000000457863c8aaaaaaaa", QHRF_ERROR_NOT_FOUND, nullptr},  // 33 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(_qhrfOpenbSerial(c.serial.c_str(), &dev), c.result);
    EXPECT_EQ(first->claimed, c.opened == first.get());
    EXPECT_EQ(second->claimed, c.opened == second.get());
    // Boards are opened to read their serials, so each one that does not match has to be closed:
    // one handle is left after a match, none otherwise.
    EXPECT_EQ(bus->liveHandles, c.opened ? 1 : 0);
    EXPECT_EQ(bus->listedRefs, 0);
    if (dev) {
      EXPECT_EQ(_qhrfClose(dev), 0);
    }
    dev = nullptr;
  }
  // Without a serial the first board by identity.
  EXPECT_EQ(_qhrfOpenbSerial(nullptr, &dev), 0);
  EXPECT_TRUE(first->claimed);
}

TEST_F(HackrfAccess, ABoardWhoseSerialCannotBeReadIsNoMatch) {
  auto b = plug(boardWith(0x6089, "0000000000000000457863c8aaaaaaaa"));
  // Takes away the string that holds the serial. The search then reports that nothing was found,
  // not a USB error, and closes the board it had opened.
  b->strings.erase(3);
  EXPECT_EQ(_qhrfOpenbSerial("aaaaaaaa", &dev), QHRF_ERROR_NOT_FOUND);
  EXPECT_EQ(bus->liveHandles, 0);
}

TEST_F(HackrfAccess, TheListHoldsTheBoardsWithSerialProductAndPosition) {
  auto other = std::make_shared<FakeUsbDevice>();
  // A device of another kind at bus position 0 shifts the boards to 1 and 2, so their list
  // positions 0 and 1 differ from their bus positions.
  other->descriptor = {0x0bda, 0x2838, 0, 0, 3, 0};
  bus->devices.push_back(other);
  auto a = plug(boardWith(0x6089, std::string(40, 'a')));  // longer than a serial can be
  auto b = plug(boardWith(0x604B, "b"));
  // In USB a string index of 0 means that there is no such string.
  b->descriptor.iSerialNumber = 0;

  qhrfDeviceList* list = _qhrfDList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 2);
  // Counts every device on the bus, not only the two boards.
  EXPECT_EQ(list->usbDeviceCount, 3);
  EXPECT_EQ(list->usbProductIds, (std::vector<int>{0x6089, 0x604B}));
  EXPECT_EQ(list->usbDeviceIndices, (std::vector<int>{1, 2}));
  ASSERT_EQ(list->serialNumbers.size(), 2u);
  EXPECT_EQ(list->serialNumbers[0], std::string(32, 'a'));
  // A board without a serial keeps an empty entry, so the same index fits all the lists.
  EXPECT_FALSE(list->serialNumbers[1].has_value());
  EXPECT_EQ(bus->liveHandles, 0);

  // The argument is a position in the list. 2 equals the count and is refused, although board b
  // has bus position 2.
  EXPECT_EQ(_qhrfDList_open(list, 2, &dev), QHRF_ERROR_INVALID_PARAM);
  EXPECT_EQ(_qhrfDList_open(list, -1, &dev), QHRF_ERROR_INVALID_PARAM);
  EXPECT_EQ(_qhrfDList_open(nullptr, 0, &dev), QHRF_ERROR_INVALID_PARAM);
  EXPECT_EQ(_qhrfDList_open(list, 1, &dev), 0);
  EXPECT_TRUE(b->claimed);
  EXPECT_FALSE(a->claimed);

  bus->openResult = kUsbErrorAccess;
  qhrfDevice* second = nullptr;
  EXPECT_EQ(_qhrfDList_open(list, 0, &second), QHRF_ERROR_LIBUSB);
  EXPECT_EQ(second, nullptr);
  // Comes after the last open from the list, since freeing it gives up the device references that
  // the opens use.
  _qhrfDList_free(list);
  EXPECT_EQ(bus->listedRefs, 0);
}

// ---- Requests ----

TEST_F(HackrfAccess, EachRequestGoesOutAsTheBoardExpects) {
  struct Case {
    const char* name;
    std::function<int(qhrfDevice*)> call;
    // Type, request, value, index and data. For 2,450,123,456 Hz the data is 2450 = 0x0992 and
    // 123456 = 0x0001e240, each as four bytes with the lowest first. The filter width 0x00123456
    // is split instead: low half in value, high half in index. Gains go into index, and the board
    // answers with one byte, 1 for accepted.
    FakeHackrfRequest sent;
  };
  const Case cases[] = {
      {"frequency: whole MHz and the remaining Hz", [](qhrfDevice* d) { return _qhrfSetFreq(d, 2'450'123'456); },
       {kOut, 16, 0, 0, {0x92, 0x09, 0, 0, 0x40, 0xe2, 0x01, 0}}},
      {"baseband filter unconverted", [](qhrfDevice* d) { return _qhrfSbfbw(d, 0x00123456); },
       {kOut, 7, 0x3456, 0x0012, {}}},
      {"amplifier", [](qhrfDevice* d) { return _qhrfSetAmpEnable(d, 1); }, {kOut, 17, 1, 0, {}}},
      {"antenna power", [](qhrfDevice* d) { return _qhrfSetAntenna(d, 0); }, {kOut, 23, 0, 0, {}}},
      {"LNA down to a multiple of 8", [](qhrfDevice* d) { return _qhrfSetLNA(d, 15); }, {kIn, 19, 0, 8, {1}}},
      {"VGA down to even", [](qhrfDevice* d) { return _qhrfSetVGA(d, 33); }, {kIn, 20, 0, 32, {1}}},
      {"TX VGA", [](qhrfDevice* d) { return _qhrfSetTXVGA(d, 47); }, {kIn, 21, 0, 47, {1}}},
      {"hardware sync", [](qhrfDevice* d) { return _qhrfSetHWSync(d, 1); }, {kOut, 29, 1, 0, {}}},
  };
  openBoard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves only this call's request for the comparison, which also fails if a call sends more
    // than one.
    board->clearRequests();
    EXPECT_EQ(c.call(dev), 0);
    EXPECT_EQ(board->requests, std::vector<FakeHackrfRequest>{c.sent});
  }
  EXPECT_EQ(board->freqMhz, 2450u);
  EXPECT_EQ(board->freqRestHz, 123456u);
  EXPECT_EQ(board->lna, 8);
}

TEST_F(HackrfAccess, GainsOutOfRangeOrRefusedAreInvalidWithoutAUsbError) {
  struct Case {
    const char* name;
    std::function<int(qhrfDevice*)> call;
    bool sent;
  };
  const Case cases[] = {
      {"LNA 41", [](qhrfDevice* d) { return _qhrfSetLNA(d, 41); }, false},
      {"VGA 63", [](qhrfDevice* d) { return _qhrfSetVGA(d, 63); }, false},
      {"TX VGA 48", [](qhrfDevice* d) { return _qhrfSetTXVGA(d, 48); }, false},
      {"LNA stalled", [](qhrfDevice* d) { return _qhrfSetLNA(d, 40); }, true},
  };
  openBoard();
  // Request 19 is the LNA gain. 40 is within range, so only the board's refusal makes that case
  // fail.
  board->stalling = {19};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board->clearRequests();
    EXPECT_EQ(c.call(dev), QHRF_ERROR_INVALID_PARAM);
    // The fake does not record a stalled request, so the list is empty for the refused gain as
    // well.
    EXPECT_TRUE(board->requests.empty());
  }
  // This general text shows that no USB error was recorded, not even for the stall.
  EXPECT_EQ(_qhrfGetSError(QHRF_ERROR_LIBUSB), "USB error");
  EXPECT_EQ(board->lna, -1);
}

TEST_F(HackrfAccess, TheRateChoosesClockDividerAndTheFilterBelowThreeQuartersOfIt) {
  // The filter is the widest one not above 0.75 × rate: 4 MHz gives 3 MHz and so 2.5 MHz, while 1
  // MHz gives 0.75 MHz and ends at the narrowest, 1.75 MHz. A rate that is not whole is sent as a
  // whole clock and a divider: 2,000,000.5 becomes 4,000,001 / 2.
  struct Case {
    double rate;
    uint32_t clock;
    uint32_t divider;
    uint32_t filter;
  };
  const Case cases[] = {
      {8e6, 8'000'000, 1, 6'000'000},       {20e6, 20'000'000, 1, 15'000'000},
      {4e6, 4'000'000, 1, 2'500'000},       {1e6, 1'000'000, 1, 1'750'000},
      {10e6 / 3, 10'000'000, 3, 2'500'000}, {2e6 + 0.5, 4'000'001, 2, 1'750'000},
  };
  openBoard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    board->clearRequests();
    EXPECT_EQ(_qhrfSetSampleRate(dev, c.rate), 0);
    EXPECT_EQ(board->sampleClockHz, c.clock);
    EXPECT_EQ(board->sampleDivider, c.divider);
    EXPECT_EQ(board->filterHz, c.filter);
    // Stops the test here if a request is missing, because the next lines index both. The rate,
    // request 6, has to come before the filter, request 7.
    ASSERT_EQ(board->requests.size(), 2u);
    EXPECT_EQ(board->requests[0].request, 6);
    EXPECT_EQ(board->requests[1].request, 7);
  }
  // A failed rate request sends no filter.
  board->clearRequests();
  board->stalling = {6};
  EXPECT_EQ(_qhrfSetSampleRate(dev, 8e6), QHRF_ERROR_LIBUSB);
  EXPECT_TRUE(board->requests.empty());
}

TEST(HackrfFilter, EachRequestGetsTheWidestFilterNotAboveItWithinTheTable) {
  // Below the table the narrowest filter is used, above it the widest. 27,999,999 just misses 28
  // MHz and falls to 24 MHz.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 1'750'000},          {1'750'000, 1'750'000},   {3'000'000, 2'500'000},
      {15'000'000, 15'000'000}, {27'999'999, 24'000'000}, {28'000'000, 28'000'000},
      {30'000'000, 28'000'000}, {0xffffffffu, 28'000'000},
  };
  for (const auto& [want, got] : cases) EXPECT_EQ(qhrfChooseFilter(want), got) << want;
}

TEST_F(HackrfAccess, IdentificationReads) {
  FakeHackrf::Board b;
  b.usbApi = 0x0104;
  openBoard(b);
  uint8_t id = 0;
  EXPECT_EQ(_qhrfGetBoardID(dev, &id), 0);
  EXPECT_EQ(id, 2);

  char text[256];
  // Filled with x, so a missing terminator would show in the comparison.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(_qhrfGetSVer(dev, text, 255), 0);
  EXPECT_STREQ(text, "2024.02.1");
  std::memset(text, 'x', sizeof text);
  // The length does not count the terminator: 4 keeps four characters and writes a fifth byte.
  // That is why the 256-byte buffer is passed as 255 above.
  EXPECT_EQ(_qhrfGetSVer(dev, text, 4), 0);
  EXPECT_STREQ(text, "2024");

  uint16_t api = 0;
  EXPECT_EQ(_qhrfGetUSBAPIVer(dev, &api), 0);
  EXPECT_EQ(api, 0x0104);

  qhrfPartIdSerial ps{};
  EXPECT_EQ(_qhrfGetBoardPartidSN(dev, &ps), 0);
  EXPECT_EQ(ps.partId[0], 0xa000cb3cu);
  EXPECT_EQ(ps.partId[1], 0x00574f44u);
  EXPECT_EQ(ps.serialNo[2], 0x457863c8u);
  EXPECT_EQ(ps.serialNo[3], 0x2b2a3a5fu);

  // Request 14 reads the board id; a stalled request is reported as a pipe error.
  board->stalling = {14};
  EXPECT_EQ(_qhrfGetBoardID(dev, &id), QHRF_ERROR_LIBUSB);
  EXPECT_EQ(_qhrfGetSError(QHRF_ERROR_LIBUSB), bus->errorText(kUsbErrorPipe));
}

TEST_F(HackrfAccess, OldFirmwareRefusesSyncAndClockOutputWithoutARequest) {
  // Sync needs at least 0x0102 and the clock output 0x0103.
  struct Case {
    uint16_t api;
    int sync;
    int clock;
  };
  const Case cases[] = {
      {0x0101, QHRF_ERROR_USB_API_VERSION, QHRF_ERROR_USB_API_VERSION},
      {0x0102, 0, QHRF_ERROR_USB_API_VERSION},
      {0x0103, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api);
    FakeHackrf::Board b;
    b.usbApi = c.api;
    openBoard(b);
    EXPECT_EQ(_qhrfSetHWSync(dev, 0), c.sync);
    EXPECT_EQ(_qhrfSetClkOutEnable(dev, 1), c.clock);
    // One request for each call that succeeded, so 0, 1 and 2 over the three cases; a refused call
    // must not reach the board.
    EXPECT_EQ(board->requests.size(), static_cast<size_t>((c.sync == 0) + (c.clock == 0)));
    EXPECT_EQ(_qhrfClose(dev), 0);
    dev = nullptr;
    bus->devices.clear();
  }
}

TEST_F(HackrfAccess, AnUnansweredRequestTimesOutAsAUsbError) {
  openBoard();
  board->unresponsive = true;
  uint8_t id = 0;
  EXPECT_EQ(_qhrfSetFreq(dev, 100'000'000), QHRF_ERROR_LIBUSB);
  EXPECT_EQ(_qhrfGetBoardID(dev, &id), QHRF_ERROR_LIBUSB);
  EXPECT_EQ(_qhrfStopRx(dev), QHRF_ERROR_LIBUSB);
  // Each request has to carry a time limit, or a silent board would block the caller for good.
  EXPECT_FALSE(board->askedWithoutTimeout);
  EXPECT_EQ(_qhrfGetSError(QHRF_ERROR_LIBUSB), bus->errorText(kUsbErrorTimeout));
  // The board is still open, so it has to answer again when it is closed later.
  board->unresponsive = false;
}

TEST_F(HackrfAccess, ANullBoardIsAnInvalidParameter) {
  uint8_t id = 0;
  uint16_t api = 0;
  char text[8];
  qhrfPartIdSerial ps{};
  // Wrapped without arguments, so functions with different parameters go through the same check.
  const std::function<int()> calls[] = {
      [] { return _qhrfSetSampleRate(nullptr, 8e6); },  [] { return _qhrfSbfbw(nullptr, 1); },
      [] { return _qhrfSetFreq(nullptr, 1); },          [] { return _qhrfSetAmpEnable(nullptr, 1); },
      [] { return _qhrfSetAntenna(nullptr, 1); },       [] { return _qhrfSetLNA(nullptr, 8); },
      [] { return _qhrfSetVGA(nullptr, 8); },           [] { return _qhrfSetTXVGA(nullptr, 8); },
      [&] { return _qhrfGetBoardID(nullptr, &id); },    [&] { return _qhrfGetSVer(nullptr, text, 7); },
      [&] { return _qhrfGetUSBAPIVer(nullptr, &api); }, [&] { return _qhrfGetBoardPartidSN(nullptr, &ps); },
      [] { return _qhrfSetHWSync(nullptr, 0); },        [] { return _qhrfSetClkOutEnable(nullptr, 0); },
      [] { return _qhrfClose(nullptr); },               [] { return _qhrfStopRx(nullptr); },
      [] { return _qhrfStreaming(nullptr); },
  };
  for (const auto& call : calls) EXPECT_EQ(call(), QHRF_ERROR_INVALID_PARAM);
  // This one answers with a plain -1, not with the invalid-parameter code, which is -2.
  EXPECT_EQ(_setUserTransferBufferSize(nullptr, 1024), -1);
}

// ---- Texts ----

TEST(HackrfTexts, ErrorTextsAndBoardNames) {
  const std::pair<int, const char*> errors[] = {
      {0, "QHRF SUCCESS"},
      {1, "QHRF TRUE"},
      {-2, "invalid parameter(s)"},
      {-5, "HackRF not found"},
      {-6, "HackRF busy"},
      {-11, "insufficient memory"},
      {-1001, "transfer thread error"},
      {-1002, "streaming thread encountered an error"},
      {-1003, "streaming stopped"},
      {-1004, "streaming terminated"},
      {-1005, "feature not supported by firmware"},
      {-2000, "still one or more HackRFs in use"},
      {-9999, "unspecified error"},
      {-1, "unknown error code"},
      {-3, "unknown error code"},
  };
  for (const auto& [code, text] : errors) EXPECT_EQ(_qhrfGetSError(code), text) << code;
  // A new backend has no USB error recorded, so -1000 gives the general text and not one left by
  // an earlier test.
  ASSERT_EQ(qhrfUseBackend(std::make_shared<FakeUsbBus>()), 0);
  EXPECT_EQ(_qhrfGetSError(-1000), "USB error");
  // Gives up the fake bus again, so later tests do not run on it.
  qhrfUseBackend(nullptr);

  EXPECT_STREQ(_qhrfGetSBoardID(2), "HackRF One");
  EXPECT_STREQ(_qhrfGetSBoardID(1), "Unknown BID");
  EXPECT_STREQ(_qhrfGetSBoardID(255), "ID error");
  EXPECT_STREQ(_qhrfGetSUSBBoardID(0x6089), "HackRF One");
  // 0x604B and 0xCC15 can be opened but have no name of their own here.
  for (uint16_t other : {0x604B, 0xCC15, 0xFFFF}) EXPECT_STREQ(_qhrfGetSUSBBoardID(other), "Unknown BID");
}

TEST(HackrfTransferSize, SizesAreKeptWithinTheirLimits) {
  // 0 and negative sizes select 262144, which is also the upper limit; sizes from 1 to 255 are
  // raised to 256.
  const std::pair<int, int> cases[] = {{0, 262144},      {1, 256},         {100, 256},   {255, 256},
                                       {256, 256},       {16384, 16384},   {262144, 262144},
                                       {300000, 262144}, {-5, 262144}};
  for (const auto& [given, kept] : cases) {
    _setUTBSize(given);
    EXPECT_EQ(_getUTBSize(), kept) << given;
  }
  // The size outlives the test, so 0 brings back 262144 for those that follow.
  _setUTBSize(0);
}

}  // namespace
