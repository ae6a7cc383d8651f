// The HackRF One unit on simulated boards: listing, connection, tuning with
// offsets and crystal correction, rates, gains from the tables, the board
// controls, its settings and the values it gives the device base.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/deviceregistry.h"
#include "devices/hackrf/hackrftxstore.h"
#include "hackrffixture.h"

using namespace mvtest;

namespace {

// Runs the HackRF unit against simulated boards on a simulated USB bus and checks both what the
// unit returns and what reached the board. A test plugs boards in, builds a unit with make() or a
// connected one with connected(), calls it, and then reads the board's recorded values, request
// list and the captured log. Board fields that read -1 stand for a value never sent, and an empty
// request list proves that a call was refused before any USB traffic. Settings come from a store
// and files that must be written before the unit is built, since it reads them at that point.
constexpr const char* kSerialA = "0000000000000000457863c82b2a1111";
constexpr const char* kSerialB = "0000000000000000457863c82b2a2222";

// The board is tuned in whole MHz plus a rest in Hz: 100 MHz and 1100 Hz give 100001100. The
// product is formed in 64 bits because 6000 MHz in Hz does not fit in 32.
uint64_t tunedHz(const FakeHackrf& b) { return uint64_t{b.freqMhz} * 1'000'000 + b.freqRestHz; }

class HackrfDevice : public HackrfTest {};

// ---------------------------------------------------------------- listing and connection

TEST_F(HackrfDevice, ListingNamesTheHackrfOnesSkipsHeldBoardsAndClosesEveryBoard) {
  plug(boardWithSerial(kSerialA));
  plug(boardWithSerial("held"))->claimed = true;  // another program has it
  plug(boardWithSerial("jelly", 1));               // another board type
  plug(boardWithSerial(kSerialB));
  HACKRFdevice& d = make(listing());
  // Of four boards two are listed: the claimed one and the one with board id 1 are passed over
  // without making the listing fail.
  EXPECT_EQ(d.listDevices(), 2);
  EXPECT_EQ(d.deviceList, (std::vector<std::string>{std::string("ID:2 SN:") + kSerialA,
                                                    std::string("ID:2 SN:") + kSerialB}));
  EXPECT_TRUE(logs.has({"Board ID: 2 (HackRF One)", "", 10}));
  EXPECT_TRUE(logs.has({"FW Ver.: 2024.02.1 (API:1.02)", "", 10}));
  EXPECT_TRUE(logs.has({"PN: 0xa000cb3c 0x00574f44", "", 10}));
  EXPECT_TRUE(logs.has({std::string("SN: ") + kSerialA, "", 1}));
  EXPECT_EQ(d.listingHint, "") << "a board another program holds needs nothing of the user";
}

// A board this user may not open is named with the package of its rules.
TEST_F(HackrfDevice, AListingNamesTheRulesOfABoardThisUserMayNotOpen) {
  plug(boardWithSerial(kSerialA));
  // The result applies to the whole bus, so every open is refused for lack of permission.
  bus->openResult = kUsbErrorAccess;
  HACKRFdevice& d = make(listing());
  // A refused open is no listing error: the count is 0 rather than -1, and the hint carries the
  // reason.
  EXPECT_EQ(d.listDevices(), 0);
  // rfind from position 0 compares the start of the hint alone, so text may follow the package
  // name.
  EXPECT_EQ(d.listingHint.rfind("HackRF attached but not accessible: install the udev rules of package libhackrf0", 0),
            0u)
      << d.listingHint;
  bus->openResult = 0;
}

TEST_F(HackrfDevice, AListingStopsAtAFailedRequestAndAnEmptyBusListsNothing) {
  HACKRFdevice& d = make(listing());
  // An empty bus is a valid result, 0, unlike the -1 of a failed request below.
  EXPECT_EQ(d.listDevices(), 0);
  EXPECT_TRUE(logs.has({"No HackRF boards listed", "", 1}));

  plug(boardWithSerial(kSerialA))->stalling = {14};  // the board id cannot be read
  auto second = plug(boardWithSerial(kSerialB));
  EXPECT_EQ(d.listDevices(), -1);
  EXPECT_TRUE(d.deviceList.empty());
  // The second board would have answered, but the listing ends at the first failed request and
  // drops what it had gathered.
  EXPECT_TRUE(second->requests.empty());
}

TEST_F(HackrfDevice, ConnectionFindsItsBoardByOverrideOrDescription) {
  struct Case {
    const char* name;
    std::string override_, desc;
    int board;  // which board opens
    std::string serialText;
  };
  // An override is compared with the end of the serial and kept as typed in serialText, so "2222"
  // stays "2222". A description that matches no board falls back to the first one, reported as
  // "default device".
  const Case cases[] = {
      {"override with the end of a serial", "2222", "", 1, "2222"},
      {"the description of the second board", "", std::string("ID:2 SN:") + kSerialB, 1, kSerialB},
      {"a description no board has", "", "ID:2 SN:elsewhere", 0, "default device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The boards of the case before must go, or the indexes in boards[] would not match the order
    // on the bus.
    bus->devices.clear();
    std::shared_ptr<FakeHackrf> boards[] = {plug(boardWithSerial(kSerialA)), plug(boardWithSerial(kSerialB))};
    HACKRFdevice& d = make(hackrf().described(c.desc, c.override_));
    ASSERT_EQ(d.connect(), 0);
    EXPECT_TRUE(d.isConnected());
    EXPECT_EQ(d.serialText, c.serialText);
    // Hardware sync and antenna power are switched off on the opened board only.
    EXPECT_EQ(boards[c.board]->hwSync, 0);
    EXPECT_EQ(boards[c.board]->antenna, 0);
    // Still -1: the board that was not chosen never got the hardware sync request.
    EXPECT_EQ(boards[1 - c.board]->hwSync, -1);
    std::string sn;
    EXPECT_TRUE(d.getSNDevice(sn));
    EXPECT_EQ(sn, c.serialText);
    EXPECT_EQ(d.getCDeviceDesc(), c.desc);
    d.disconnessione();
    EXPECT_FALSE(d.isConnected());
    // The serial text is given out during a connection and refused after it.
    EXPECT_FALSE(d.getSNDevice(sn));
  }
}

TEST_F(HackrfDevice, ConnectionWithoutBoardOrGainTablesFails) {
  HACKRFdevice& noBoard = make();
  EXPECT_EQ(noBoard.connect(), -1);
  EXPECT_TRUE(logs.has({"Connection to HACKRF ONE failed (returns -5)", "", 0}));
  EXPECT_TRUE(logs.has({"No SDR devices present?", "", 0}));

  board = plug();
  // A custom table that is missing falls back to the standard one.
  store()->writeString(section(), "PathNameCustomRXGainTable", "nothere.xml");
  EXPECT_EQ(make().connect(), 0);
  // dev is the unit made last. The standard table holds two frequency ranges, which the gain tests
  // below rely on.
  EXPECT_EQ(dev->RXGainTable.Count(), 2);

  // With the standard file gone as well, the missing custom table has nothing to fall back to and
  // the connection fails although a board is present.
  std::filesystem::remove(settingsFolder() + "hackrf_RX_SGT.xml");
  // Cleared so that the error found below comes from this connection.
  logs.clear();
  EXPECT_EQ(make().connect(), -1);
  EXPECT_TRUE(logs.has({"loadStandardRXGainTable return error -1", "", 0}));
}

TEST_F(HackrfDevice, OldFirmwareWithoutHardwareSyncStillConnects) {
  FakeHackrf::Board old;
  // The API version is held as hex digits, 0x0100 being 1.00. libhackrf asks for 1.02 before it
  // offers hardware sync, so switching it off must not be a condition for connecting.
  old.usbApi = 0x0100;
  board = plug(old);
  EXPECT_EQ(make().connect(), 0);
}

TEST_F(HackrfDevice, RealTimeUsesTheStoredTransferSize) {
  store()->writeInteger(section(), "UTBSize", 4096);
  board = plug();
  connected(hackrf().inRealTime());
  EXPECT_EQ(_getUTBSize(), 4096);
  EXPECT_EQ(dev->optionHint, "Changes the UTB size to 4096.");
  // Without real time the layer's largest size is used and the key is not read.
  connected();
  EXPECT_EQ(_getUTBSize(), kQhrfMaxTransferSize);
  // The store still holds 4096 here; the 0 shows that the key was left unread.
  EXPECT_EQ(dev->optionHint, "Changes the UTB size to 0.");
}

// ---------------------------------------------------------------- tuning and rates

TEST_F(HackrfDevice, TuningAddsConverterOffsetsAndTheCrystalCorrection) {
  // The crystal is 24 Hz off at 24 MHz, one part per million. The receive converter offset of 1000
  // Hz is added, the transmit offset of 50 MHz is subtracted.
  HACKRFdevice& d = connected(hackrf().corrected(24, 1000, 50'000'000));
  ASSERT_EQ(d.setfLORX(100'000'000), 0);
  // 100001000 Hz at the board, plus 24 Hz per 24 MHz.
  EXPECT_EQ(tunedHz(*board), 100'001'000u + 100u);
  // The receive side reports the frequency asked for, without offset or correction.
  EXPECT_EQ(d.getfLORX(), 100'000'000);

  ASSERT_EQ(d.setfLOTX(1'050'000'000), 0);
  // 1050 MHz less 50 MHz is 1000 MHz, and one part per million of that adds 1000 Hz.
  EXPECT_EQ(tunedHz(*board), 1'000'001'000u);
  // Unlike the receive side, the transmit side reports the frequency at the board, with offset and
  // correction included.
  EXPECT_EQ(d.getfLOTX(), 1'000'001'000);
  EXPECT_EQ(d.getTXDeviceFreq(1'050'000'000), 1'000'001'000);

  // Out of range: refused before anything is sent, the frequency kept.
  board->clearRequests();
  EXPECT_EQ(d.setfLORX(d.fminRX - 1), -1);
  EXPECT_EQ(d.setfLOTX(d.fmaxTX + 1), -1);
  EXPECT_TRUE(board->requests.empty());
  EXPECT_EQ(d.getfLORX(), 100'000'000);
}

// The receive range ends where the board still tunes, whichever way the
// crystal is off: the top of the range asks for the board's top at most.
TEST_F(HackrfDevice, TheReceiveRangeEndsWhereTheBoardTunes) {
  // Both signs matter: a positive correction lowers the top of the range to 5999994000 Hz, a
  // negative one raises it to 6000006000 Hz.
  for (int64_t xo : {24, -24}) {
    SCOPED_TRACE(xo);
    HACKRFdevice& d = connected(hackrf().corrected(xo));
    EXPECT_EQ(d.fmaxRX, 6'000'000'000 - 250 * xo);  // 24 Hz per 24 MHz at 6 GHz
    ASSERT_EQ(d.setfLORX(d.fmaxRX), 0);
    EXPECT_LE(tunedHz(*board), 6'000'000'000u);
    // The correction is not a whole number of Hz at the top, so the board may end up 1 Hz below 6
    // GHz, but never above it.
    EXPECT_GE(tunedHz(*board), 6'000'000'000u - 1);
    EXPECT_EQ(d.setfLORX(d.fmaxRX + 1), -1);
    ASSERT_EQ(d.setfLORX(d.fminRX), 0);
    EXPECT_GE(tunedHz(*board), 500'000u);
  }
}

TEST_F(HackrfDevice, LowRatesRunTheBoardTwiceAsFast) {
  HACKRFdevice& d = connected();
  struct Case {
    int64_t rate;
    int dir;
    uint32_t boardHz;
  };
  // Below 4 MHz the board runs at twice the rate, so 3999999 becomes 7999998, while 4 MHz itself
  // is left alone. Direction 1 is not doubled even at 2 MHz.
  const Case cases[] = {{2'000'000, 0, 4'000'000}, {3'999'999, 2, 7'999'998}, {4'000'000, 0, 4'000'000},
                        {2'000'000, 1, 2'000'000}, {20'000'000, 0, 20'000'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " dir " << c.dir);
    ASSERT_EQ(d.set_sampling_frequency(c.rate, c.dir), 0);
    // The board receives a clock and a divider; their quotient is the rate it really samples at.
    EXPECT_EQ(board->sampleClockHz / board->sampleDivider, c.boardHz);
    int64_t rate = 0;
    EXPECT_EQ(d.get_sampling_frequency(rate, c.dir == 1), 0);
    // The caller gets back the rate it asked for, since the decimation undoes the doubling.
    EXPECT_EQ(rate, c.rate);
  }
  EXPECT_TRUE(logs.has({"FIR and decimation activated. Sampling frequency to 4000000", "", 10}));
}

// ---------------------------------------------------------------- gains

TEST_F(HackrfDevice, TheRXGainAppliesTheRowOfTheTunedRange) {
  HACKRFdevice& d = connected();
  struct Case {
    int64_t tuned;  // 0: not tuned yet
    double gain;
    int result, lna, vga, amp;
  };
  // The same gain is split differently by range: 20 dB is 8 + 12 in the first and 16 + 4 in the
  // second. 20.7 takes the row of 20, and 21 has no row in the first range.
  const Case cases[] = {
      {0, 20.7, 0, 8, 12, 0},              // before tuning the first table serves
      {0, 22, 0, 8, 0, 1},                 // ... or the next that has the row
      {2'000'000'000, 20, 0, 16, 4, 0},    // the second range
      {2'000'000'000, 0, -1, -1, -1, -1},  // no row 0 in the second range: nothing sent
      {500'000'000, 21, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tuned << " " << c.gain);
    // One board serves all cases, so its values are reset to -1 to tell a gain that was not sent
    // from one left by the case before.
    board->lna = board->vga = board->amp = -1;
    // -1 stands for a unit not tuned yet. The field is set directly, because a call to setfLORX()
    // would itself send a gain.
    d.rxFrequency = -1;
    if (c.tuned) d.rxFrequency = c.tuned;
    EXPECT_EQ(d.setRXGain(c.gain), c.result);
    EXPECT_EQ(board->lna, c.lna);
    EXPECT_EQ(board->vga, c.vga);
    EXPECT_EQ(board->amp, c.amp);
  }
  // A stored gain goes with every retune.
  ASSERT_EQ(d.setRXGain(20), 0);
  // The last case left the unit at 500 MHz, where 20 dB means an LNA gain of 8. The 16 seen after
  // the retune shows that the row was looked up again in the table of the new range.
  ASSERT_EQ(d.setfLORX(3'000'000'000), 0);
  EXPECT_EQ(board->lna, 16);
  // A gain the board refuses fails.
  board->stalling = {19};
  EXPECT_EQ(d.setRXGain(68), -1);
}

TEST_F(HackrfDevice, GainRangesComeFromTheTableCoveringTheRange) {
  HACKRFdevice& d = connected();
  // Neither limit can come out as -5, so a limit that was not written would show.
  double lo = -5, hi = -5;
  EXPECT_TRUE(d.getRXGainRangeFromFreqRange(100'000'000, 900'000'000, lo, hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 68);
  EXPECT_TRUE(d.getSARXGainRangeFromFreqRange(2'000'000'000, 2'100'000'000, lo, hi));
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 22);
  // From 900 MHz to 2 GHz the request reaches over both tables, and no single one covers it.
  EXPECT_FALSE(d.getRXGainRangeFromFreqRange(900'000'000, 2'000'000'000, lo, hi));
}

TEST_F(HackrfDevice, TheTXAttenuationUsesTheFirstTableOnly) {
  HACKRFdevice& d = connected();
  // The attenuation is turned into a table gain by adding 61, the size of the lowest value -61:
  // -50 looks up 11 dB and 0 looks up 61 dB, which is VGA 47 with the amplifier on.
  EXPECT_EQ(d.setTXAtt(-50.0), 0);
  EXPECT_EQ(board->txVga, 11);
  EXPECT_EQ(board->amp, 0);
  EXPECT_EQ(d.setTXAtt(0.0), 0);
  EXPECT_EQ(board->txVga, 47);
  EXPECT_EQ(board->amp, 1);
  board->clearRequests();
  EXPECT_EQ(d.setTXAtt(-49.0), -1);  // dB 12 is in the second table only
  // A missing row is noticed before anything is sent, so the board keeps its previous gain.
  EXPECT_TRUE(board->requests.empty());
}

// ---------------------------------------------------------------- board controls

TEST_F(HackrfDevice, BoardControlsAndRawCommands) {
  FakeHackrf::Board withClockOut;
  // API version 1.03, which libhackrf requires for switching the clock output used at the end of
  // this test.
  withClockOut.usbApi = 0x0103;
  board = plug(withClockOut);
  HACKRFdevice& d = connected();
  EXPECT_EQ(d.biasAntenna(true), 0);
  EXPECT_EQ(board->antenna, 1);
  EXPECT_EQ(d.getBiasAntenna(), 1);
  // Request 23 switches the antenna power; from here on the board refuses it.
  board->stalling = {23};
  EXPECT_EQ(d.biasAntenna(false), -1);
  // After a failed switch the state is reported as unknown, -1, and not as the last value that
  // worked.
  EXPECT_EQ(d.getBiasAntenna(), -1);
  board->stalling.clear();

  EXPECT_EQ(d.setAmp(true), 0);
  EXPECT_EQ(board->amp, 1);
  EXPECT_EQ(d.set_rf_bandwidth(3'000'000, false), 0);
  EXPECT_EQ(board->filterHz, 3'000'000u);

  board->clearRequests();
  // A first argument other than 0 is refused here even with a known command name, just as an
  // unknown name is, and neither reaches the board.
  EXPECT_EQ(d.modregb(1, "setrfbw", 5'000'000), -1);
  EXPECT_EQ(d.modregb(0, "unknown", 1), -1);
  EXPECT_TRUE(board->requests.empty());
  EXPECT_EQ(d.modregb(0, "setrfbw", 5'000'000), 0);
  EXPECT_EQ(board->filterHz, 5'000'000u);
  EXPECT_EQ(d.modregb(0, "setclkoutenable", 1), 0);
  EXPECT_EQ(board->clkOut, 1);
}

TEST_F(HackrfDevice, WithoutABoardEveryBoardOperationFails) {
  HACKRFdevice& d = make();
  int64_t rate = 0;
  double lo = 0, hi = 0;
  // The arguments lie within the ranges of the unit where it has them, such as -61 for the lowest
  // attenuation, so that the missing board is what makes the calls fail.
  // getRXGainRangeFromFreqRange() returns a bool and is mapped to 0 or -1 to fit the list.
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"setfLORX", [&] { return d.setfLORX(100'000'000); }},
      {"setfLOTX", [&] { return d.setfLOTX(100'000'000); }},
      {"set_sampling_frequency", [&] { return d.set_sampling_frequency(2'000'000, 0); }},
      {"get_sampling_frequency", [&] { return d.get_sampling_frequency(rate, false); }},
      {"set_rf_bandwidth", [&] { return d.set_rf_bandwidth(1'000'000, false); }},
      {"setRXGain", [&] { return d.setRXGain(0); }},
      {"setTXAtt", [&] { return d.setTXAtt(-61); }},
      {"setAmp", [&] { return d.setAmp(true); }},
      {"biasAntenna", [&] { return d.biasAntenna(true); }},
      {"getBiasAntenna", [&] { return d.getBiasAntenna(); }},
      {"modregb", [&] { return d.modregb(0, "setrfbw", 1); }},
      {"startRX", [&] { return d.startRX(); }},
      {"stopRX", [&] { return d.stopRX(); }},
      {"startTX", [&] { return d.startTX(); }},
      {"stopTX", [&] { return d.stopTX(); }},
      {"sendIQ", [&] { return d.sendIQ({}); }},
      {"extModStart", [&] { return d.extModStart("f", 0, false, 0); }},
      {"readRX", [&] { return d.readRX(nullptr, nullptr, 0, false); }},
      {"getRXGainRange", [&] { return d.getRXGainRangeFromFreqRange(0, 1, lo, hi) ? 0 : -1; }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), -1) << name;
}

// ---------------------------------------------------------------- settings and base values

TEST_F(HackrfDevice, TheBaseValuesOfTheBoard) {
  HACKRFdevice& d = make(hackrf().corrected(48, -100'000'000));
  EXPECT_EQ(d.minSamplingRate, 1'000'000);
  EXPECT_EQ(d.minSamplingRateDefault, 1'000'000);
  EXPECT_EQ(d.maxSamplingRate, 20'000'000);
  EXPECT_EQ(d.minRXBufferSize, 512);
  // The range ends less the converter offset, and less the correction there.
  EXPECT_EQ(d.fminRX, 500'000 + 100'000'000 - 1);
  EXPECT_EQ(d.fmaxRX, 6'000'000'000 + 100'000'000 - 12'000);
  // No transmit offset is given, and the correction at 100 kHz is 0.2 Hz, so the lower limit stays
  // as it is.
  EXPECT_EQ(d.fminTX, 100'000);
  EXPECT_EQ(d.fmaxTX, 6'000'000'000 - 12'000);
  EXPECT_EQ(d.getRefClock(), 24'000'000);
  EXPECT_EQ(d.TXFullScale, 256);
  EXPECT_EQ(d.TXAttMin, -61.0);
  EXPECT_EQ(d.TXAttMax, 0.0);
  EXPECT_EQ(d.RXGainMax, 68.0);
  EXPECT_EQ(d.RXGainStep, 2.0);
  EXPECT_EQ(d.TSAParamPriority, 15);
  EXPECT_EQ(d.XOCorrLabel, "XO Correction");
  EXPECT_EQ(d.connStringLabel, "Device SN override");
  EXPECT_EQ(d.optionCaption, "Custom UTB size");
  EXPECT_EQ(d.refGainSA[3], -120.0);
  EXPECT_EQ(d.refGainAutoSA[9], -80.0);
  EXPECT_EQ(d.getModelName(), "HACKRF ONE");
  EXPECT_TRUE(d.canTX() && d.isHalfDuplex() && d.isVFOShared() && d.hasExtModStream() && d.hasRXIQOffsetHi());
}

TEST_F(HackrfDevice, SettingsComeFromTheStoreTheAlternativeDefaultsAndTheCurveFiles) {
  auto st = store();
  st->writeFloat(section(), "I_Offset", 1.25);
  st->writeInteger(section(), "mstxStabilize", 9);
  st->writeInteger(section(), "bufrefillTimeout", 77);
  st->writeString(section(), "PathNameCustomTXGainTable", "/somewhere/tx.xml");
  // The alternative-defaults file wins from "mstxStabilize" on, not before.
  writeFile(make().altDefaultsFile,
            "[settings\\device_6]\nI_Offset=9\nmstxStabilize=11\nfSamplingTSA=1234\n");
  const std::string curves = (freshDir("curves") / "rx.ini").string();
  writeFile(curves, "[settings\\device_6]\nPathNameCustomRXGainTable=mine.xml\n");

  // The unit made above served to learn the path of the defaults file, which did not exist yet.
  // This one is built after all files are written and reads them.
  HACKRFdevice& d = make(hackrf().curves(curves));
  double i = 0, q = 0;
  d.getRXIQOffset(i, q);
  // The store's 1.25 stands although the defaults file says 9, because this key is read before
  // "mstxStabilize".
  EXPECT_EQ(i, 1.25);
  // Q_Offset was written nowhere, so this is the built-in default.
  EXPECT_EQ(q, 1.7);
  EXPECT_EQ(d.mstxStabilize, 11);
  EXPECT_EQ(d.fSamplingTSA, 1234);
  EXPECT_EQ(d.bufrefillTimeout, 1000);  // the file has none: its default
  // A bare file name in the curve file is taken relative to the settings folder.
  EXPECT_EQ(d.pathCustomRXGainTable, d.settingsFolder + "mine.xml");
  EXPECT_EQ(d.pathCustomTXGainTable, "");  // read from the defaults file, which has none
  EXPECT_EQ(d.pathStandardRXGainTable, d.settingsFolder + "hackrf_RX_SGT.xml");
}

TEST_F(HackrfDevice, DisconnectionSavesWhatEachRoleOwns) {
  struct Case {
    bool rx, tx;
    bool rxKeys, txKeys;
  };
  for (const Case c : {Case{true, false, true, false}, Case{false, true, false, true}, Case{true, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.rx << c.tx);
    // Keys saved by the role before would otherwise pass for keys saved by this one.
    clearStore();
    HACKRFdevice& d = make(hackrf().roles(c.rx, c.tx));
    d.setRXIQOffset(3.5, -4.5);
    d.setRXIQOffsetHi(5.5, 6.5);
    d.setTXIQOffset(7.9, -8.2);
    d.fSA = 100'000'000;
    d.fGEN = 200'000'000;
    // Saving does not depend on a connection: no board was plugged in or opened here.
    d.disconnessione();
    auto st = store();
    // Each key is read with 0 as the default, which differs from every value set above, so
    // equality means that the key was saved.
    EXPECT_EQ(st->readFloat(section(), "Q_Offset", 0) == -4.5, c.rxKeys);
    EXPECT_EQ(st->readFloat(section(), "I_High_Offset", 0) == 5.5, c.rxKeys);
    EXPECT_EQ(st->readFloat(section(), "fSA", 0) == 1e8, c.rxKeys);
    // The transmit offsets are stored as integers: -8.2 comes back as -8.
    EXPECT_EQ(st->readInteger(section(), "TX_Q_Offset", 0) == -8, c.txKeys);
    EXPECT_EQ(st->readFloat(section(), "fGEN", 0) == 2e8, c.txKeys);
  }
}

TEST_F(HackrfDevice, AListingUnitLeavesTheClassWideTransmitStoreAlone) {
  // Buffer and offsets of the transmit side are shared by all units of the class. The listing unit
  // below lives in a scope of its own, so both its construction and its destruction are over when
  // the checks run.
  HACKRFdevice& tx = make(hackrf().roles(false, true));
  ASSERT_EQ(tx.createTXbuf(10, true), 0);
  tx.setTXIQOffset(3, 4);
  { HACKRFdevice probe(context(listing())); }
  EXPECT_TRUE(tx.TXBufReady());
  double i = 0, q = 0;
  tx.getTXIQOffset(i, q);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(q, 4);
}

TEST_F(HackrfDevice, TheFactoryBuildsTheBoard) {
  // 6 is the number under which the unit is registered, also seen in the settings section
  // "device_6". The device type id checked below is a separate number, 2.
  const DeviceRegistration* row = registration(6);
  // Asserted first, because the build function is called through this row on the next line.
  ASSERT_TRUE(row && row->built());
  auto built = row->build(context(hackrf()));
  EXPECT_EQ(built->getModelName(), "HACKRF ONE");
  EXPECT_EQ(built->getDeviceTypeId(), 2);
}

}  // namespace
