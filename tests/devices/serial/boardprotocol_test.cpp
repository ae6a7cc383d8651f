/*
 * Pins the serial protocol at two levels: first the plain byte encoders and decoders, then a
 * BoardLink talking through a fake port. In the link tests a responder receives what the link
 * writes and returns the board's reply, while the written bytes gather in the shared
 * FakeSerialState for comparison. The firmware version steers the byte layout, so a link must have
 * identified the board, or been given a version, before its commands take the newer form.
 */
#include <gtest/gtest.h>

#include <memory>

#include "devices/serial/boardlink.h"
#include "devices/serial/boardprotocol.h"
#include "dsp/boxtrigger.h"
#include "peers/fakeserialport.h"
#include "support/fakeclock.h"

using board::Bytes;

TEST(BoardProtocol, ValueEncodingsFollowTheFirmware) {
  // Below firmware 50 a value travels in 7-bit groups, from 50 on in whole bytes, low part first:
  // 300 is 2 * 128 + 44, sent as 2C 02, or 256 + 44, sent as 2C 01. Four-byte values put the high
  // half first: 432300 is 6 * 65536 + 39084, giving 06 00 then AC 98, while the older form splits
  // it into 26 * 16384 + 6316, giving 1A 00 then 2C 31.
  struct Case {
    bool fourBytes;
    uint32_t value;
    int firmware;
    Bytes expected;
  } cases[] = {
      {false, 300, 50, {0x2C, 0x01}},
      {false, 300, 49, {0x2C, 0x02}},
      {false, 4095, 55, {0xFF, 0x0F}},
      {false, 4095, 0, {0x7F, 0x1F}},
      {true, 432300, 50, {0x06, 0x00, 0xAC, 0x98}},
      {true, 432300, 49, {0x1A, 0x00, 0x2C, 0x31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " at firmware " + std::to_string(c.firmware));
    Bytes out;
    if (c.fourBytes) board::appendFourByte(out, c.value, c.firmware);
    else board::appendTwoByte(out, static_cast<int>(c.value), c.firmware);
    EXPECT_EQ(out, c.expected);
  }
  // The RF pulse length is low byte, high byte whatever the firmware.
  Bytes pulse;
  board::appendLowHigh(pulse, 1000);
  EXPECT_EQ(pulse, (Bytes{0xE8, 0x03}));
}

TEST(BoardProtocol, SuffixFollowsEveryCommandFromFirmware50) {
  EXPECT_EQ(board::command(board::kPowerUp, 0), (Bytes{0xA0}));
  EXPECT_EQ(board::command(board::kPowerUp, 49), (Bytes{0xA0}));
  EXPECT_EQ(board::command(board::kPowerUp, 50), (Bytes{0xA0, 0xA4}));
  // The box's trigger commands are built from the same encodings.
  EXPECT_EQ(boxtrigger::armBytes(false, 1000, 49), (Bytes{0x88, 0x00, 0x68, 0x07}));
  // The suffix goes straight after the command code, ahead of the parameters.
  EXPECT_EQ(boxtrigger::armBytes(false, 1000, 50), (Bytes{0x88, 0xA4, 0x00, 0xE8, 0x03}));
}

TEST(BoardProtocol, RepliesDecodeOnlyBehindTheDataHeader) {
  const uint8_t voltage[] = {0x87, 0x05, 0x10};
  int v = 0;
  ASSERT_TRUE(board::decodeVoltage(voltage, v));
  // 5 * 128 + 16: the reply holds 7-bit groups with the high one first, unlike the two-byte values
  // sent to the board.
  EXPECT_EQ(v, 656);
  const uint8_t temperature[] = {0x87, 0x01, 0x00, 0xA0, 0x86};
  uint32_t t = 0;
  ASSERT_TRUE(board::decodeValue32(temperature, t));
  // The high word comes first, each word low byte first: 1 * 65536 + 0x86A0, which is 65536 +
  // 34464.
  EXPECT_EQ(t, 100000u);
  const uint8_t wrongVoltage[] = {0x86, 0x05, 0x10};
  const uint8_t wrongValue[] = {0xFF, 0x01, 0x00, 0xA0, 0x86};
  EXPECT_FALSE(board::decodeVoltage(wrongVoltage, v));
  EXPECT_FALSE(board::decodeValue32(wrongValue, t));
}

namespace {

// A board link on a fake port whose responder plays the board.
struct BoardRig {
  mvtest::FakeClock clock;
  std::shared_ptr<mvtest::FakeSerialState> st = std::make_shared<mvtest::FakeSerialState>();
  // Must stay declared after st: members initialise in declaration order, and the port is built on
  // that shared state.
  BoardLink link{"ADF4351", nullptr, std::make_shared<mvtest::FakeSerialPort>(st)};
  BoardRig() {
    link.settings.nCPUCycleCSpeed = 1000;
    link.settings.waitRespOKConnectionTimeout = 40;
    EXPECT_EQ(link.openSequence(3, true), 0);
  }
  ~BoardRig() { portTable().clear(); }
};

}  // namespace

TEST(BoardLink, IdentificationKeepsTheVersionAndChecksTheLetters) {
  struct Case {
    const char* what;
    std::string reply;
    int result;
    uint8_t version;
  } cases[] = {
      {"KDX 55", std::string("KDX") + char(55), 0, 55},
      {"KDX 0", std::string("KDX", 3) + '\0', 0, 0},
      {"wrong letter", std::string("KDY") + char(55), -7, 0},
      {"three bytes only", "KDX", -3, 0},
      {"nothing", "", -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardRig r;
    r.st->input.push_back('!');  // an unasked byte the flush takes away
    r.st->responder = [&](const std::string& w) { return w == "\x92" ? c.reply : std::string(); };
    uint8_t version = 99;
    // Three bytes of the four count as a timeout, -3, just like silence; a complete reply with a
    // wrong letter gives -7.
    EXPECT_EQ(r.link.getDeviceVer(version, 20), c.result);
    EXPECT_EQ(r.link.firmwareVersion, c.version);
    EXPECT_EQ(r.st->written, "\x92");
  }
}

TEST(BoardLink, RequestsCarryTheSuffixOnceTheVersionIsKnown) {
  BoardRig r;
  // The return type is spelled out because the branches mix std::string and string literals.
  // Requests are compared whole, so one without its suffix would get an empty reply.
  r.st->responder = [](const std::string& w) -> std::string {
    if (w == "\x92") return std::string("KDX") + char(50);
    if (w == "\x94\xA4") return "\x03";
    // The explicit length keeps the zero byte; taken from the literal alone, the string would end
    // after 0x01.
    if (w == "\xA6\xA4") return std::string("\x87\x01\x00\xA0\x86", 5);
    if (w == "\x93\xA4\x02") return std::string("\x88\x05\x10", 3);
    return "";
  };
  uint8_t version = 0;
  ASSERT_EQ(r.link.getDeviceVer(version, 20), 0);
  EXPECT_EQ(r.link.getDeviceType(20), 3);
  uint32_t milliC = 0;
  EXPECT_EQ(r.link.readValue32(r.link.command(board::kTemperature), milliC), 0);
  EXPECT_EQ(milliC, 100000u);
  board::Bytes voltage = r.link.command(board::kReadVoltage);
  voltage.push_back(2);
  uint8_t reply[board::kVoltageReplyLength] = {};
  int volts = 0;
  // request() succeeds once the expected number of bytes has come, whatever they hold, so the
  // caller must check the header by decoding.
  ASSERT_EQ(r.link.request(voltage, reply, board::kVoltageReplyLength, 20), 0);
  EXPECT_FALSE(board::decodeVoltage(reply, volts));  // right length, wrong header
  EXPECT_EQ(r.link.sendCommand(board::kPowerDown), 0);
  EXPECT_EQ(r.st->written, std::string("\x92\x94\xA4\xA6\xA4\x93\xA4\x02\x9F\xA4"));
}

TEST(BoardLink, AliveCheckTakesTheProbeOrTheReadyBytes) {
  struct Case {
    const char* what;
    std::string probeReply;  // at once
    std::string readyBytes;  // once the board has booted, 60 ms after the probe
    int secondReadyMs;
    int result;
  } cases[] = {
      {"answers the probe", "\x20\x40", "", 0, 0},
      {"ready byte instead", "", "\xFF", 0, 0},
      {"box: two ready bytes", "", "\xFF\xFF", 32, 0},
      {"box: only one ready byte", "", "\xFF", 32, -3},
      {"wrong probe answer, no ready byte", "\x20\x41", "", 0, -2},
      {"silent", "", "", 0, -2},
      // The probe's answer after its 50 ms (a loaded host): still a board.
      {"answers the probe late", "", "\x20\x40", 0, 0},
      {"box answers the probe late", "", "\x20\x40", 32, 0},
      {"late answer cut short", "", "\x20", 0, -2},
      {"late answer wrong", "", "\x20\x41", 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardRig r;
    r.link.settings.waitRespOKConnectionTimeout = 100;
    int64_t probedAt = -1;
    r.st->responder = [&](const std::string& w) {
      if (w != "\xA3") return std::string();
      probedAt = r.clock.monotonicNs();
      return c.probeReply;
    };
    r.st->onPoll = [&](mvtest::FakeSerialState& s) {
      // Delivers the late bytes once, 60 ms after the probe; setting probedAt back to -1 stops
      // later polls from adding them again.
      if (probedAt < 0 || r.clock.monotonicNs() - probedAt < 60'000'000) return;
      for (char b : c.readyBytes) s.input.push_back(static_cast<unsigned char>(b));
      probedAt = -1;
    };
    EXPECT_EQ(r.link.aliveCheck(c.secondReadyMs), c.result);
  }
}

TEST(BoardLink, SettingsWaitForTheAcknowledgeDiscardsDoNot) {
  BoardRig r;
  // Setting the version by hand replaces the identification; 49 keeps the suffix out and selects
  // the 7-bit form, hence 2C 02 for 300 below.
  r.link.firmwareVersion = 49;
  r.st->responder = [](const std::string& w) -> std::string { return w[0] == '\x97' ? "\xFF" : "x"; };
  Bytes output = r.link.command(board::kOutput);
  output.push_back(1);
  EXPECT_EQ(r.link.sendWithAck(output, 20), 0);
  Bytes level = r.link.command(board::kAttenuation);
  board::appendTwoByte(level, 300, r.link.firmwareVersion);
  // The board did answer, but with a byte other than 0xFF, which does not count as an acknowledge.
  EXPECT_EQ(r.link.sendWithAck(level, 20), SerialLink::kTimeout);
  // A command whose answer nobody waits for: the one byte is dropped.
  EXPECT_EQ(r.link.sendDiscardingReply(r.link.command(board::kBridgeReflection)), 0);
  EXPECT_TRUE(r.st->input.empty());
  EXPECT_EQ(r.st->written, std::string("\x97\x01\x96\x2C\x02\x9A"));
  r.link.closeComSer();
  EXPECT_EQ(r.link.sendWithAck(output, 20), -1);
}
