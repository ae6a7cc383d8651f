// The HackRF One streaming on a simulated board: received samples through
// the decimating filter into the ring and out with the band's offsets, and
// the generator's buffer and modulation files transmitted.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "gen/txsynth.h"
#include "hackrffixture.h"

using namespace mvtest;

namespace {

constexpr int kTransfer = 16384;  // the real-time transfer size
using Bytes = std::vector<uint8_t>;

class HackrfStreaming : public HackrfTest {
 protected:
  void SetUp() override {
    HackrfTest::SetUp();
    // Short waits for reads that find nothing.
    store()->writeInteger(section(), "bufrefillTimeout", 50);
  }
  // A board that receives the same I/Q pair in every sample.
  void receiving(int8_t i, int8_t q) {
    board = plug();
    board->rxSource = [i, q](uint8_t* data, int length) {
      for (int k = 0; k + 1 < length; k += 2) {
        data[k] = static_cast<uint8_t>(i);
        data[k + 1] = static_cast<uint8_t>(q);
      }
    };
  }
  // Transmits until the board has taken the first four (silent) transfers
  // and `transfers` more, then stops; what the board received after the
  // silent ones.
  Bytes transmitted(HACKRFdevice& d, int transfers) {
    EXPECT_EQ(d.startTX(), 0);
    EXPECT_TRUE(eventually([&] { return board->txBytes() >= uint64_t{4u + transfers} * kTransfer; }));
    EXPECT_EQ(d.stopTX(), 0);
    const Bytes kept = board->txKept();
    EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 4 * kTransfer), Bytes(4 * kTransfer, 0));
    return Bytes(kept.begin() + 4 * kTransfer, kept.begin() + (4 + transfers) * kTransfer);
  }
  // The board has answered n transfers and the writer is done with them.
  bool answered(int n) {
    return eventually([&] { return bus->completions() >= n && bus->inFlight() == 4; });
  }
};

TEST_F(HackrfStreaming, TwoMegasamplesAreTheFilteredHalfOfTheBoardsFour) {
  receiving(100, -40);
  HACKRFdevice& d = connected(hackrf().inRealTime());
  d.setRXIQOffset(0, 0);
  ASSERT_EQ(d.set_sampling_frequency(2'000'000, 0), 0);
  EXPECT_EQ(board->sampleClockHz / board->sampleDivider, 4'000'000u);
  ASSERT_EQ(d.createRXbuf(100, 1), 0);
  EXPECT_TRUE(logs.has({"HACKRF ONE createRXbuf() to", "512", 10}));
  ASSERT_EQ(d.startRX(), 0);
  EXPECT_EQ(board->transceiverMode, 1);

  std::vector<double> I(600, 7.0), Q(600, 7.0);
  for (int block = 0; block < 2; ++block) ASSERT_EQ(d.readRX(I.data(), Q.data(), 512, false), 0);
  // The second block lies past the filter's start: DC times the taps' sum.
  for (int k = 0; k < 512; ++k) {
    ASSERT_NEAR(I[k], 99.838615481237, 1e-4) << k;
    ASSERT_NEAR(Q[k], -39.9354461924948, 1e-4) << k;
  }
  EXPECT_EQ(I[512], 7.0);  // beyond the count nothing is written
  EXPECT_EQ(d.stopRX(), 0);
  EXPECT_EQ(board->transceiverMode, 0);
}

TEST_F(HackrfStreaming, ReadsAddTheOffsetsOfTheTunedBand) {
  receiving(10, -10);
  HACKRFdevice& d = connected(hackrf().inRealTime());
  ASSERT_EQ(d.set_sampling_frequency(8'000'000, 0), 0);
  ASSERT_EQ(d.createRXbuf(512, 1), 0);
  d.setRXIQOffset(1, 2);
  d.setRXIQOffsetHi(-3, -4);
  ASSERT_EQ(d.startRX(), 0);
  struct Case {
    int64_t f;
    double i, q;
  };
  for (const Case& c : {Case{2'150'000'000, 7, -14}, Case{2'149'999'999, 11, -8}, Case{100'000'000, 11, -8}}) {
    SCOPED_TRACE(c.f);
    ASSERT_EQ(d.setfLORX(c.f), 0);
    double I[4] = {}, Q[4] = {};
    ASSERT_EQ(d.readRX(I, Q, 4, false), 0);
    EXPECT_EQ(I[3], c.i);
    EXPECT_EQ(Q[3], c.q);
    std::complex<double> iq[4];
    ASSERT_EQ(d.readRXComplex(iq, 4), 0);
    EXPECT_EQ(iq[0], std::complex<double>(c.i, c.q));
  }
  EXPECT_EQ(d.stopRX(), 0);
  double I[4], Q[4];
  EXPECT_EQ(d.readRX(I, Q, 4, false), -2);  // a stopped stream only times out
}

TEST_F(HackrfStreaming, ARateChangeWhileReceivingEmptiesTheRing) {
  receiving(1, 1);
  board->allowTransfers(3);
  HACKRFdevice& d = connected(hackrf().inRealTime());
  ASSERT_EQ(d.set_sampling_frequency(8'000'000, 0), 0);
  ASSERT_EQ(d.createRXbuf(kTransfer / 2, 1), 0);  // one transfer fills one block
  ASSERT_EQ(d.startRX(), 0);
  ASSERT_TRUE(answered(3));
  std::vector<double> I(kTransfer / 2), Q(kTransfer / 2);
  EXPECT_EQ(d.readRX(I.data(), Q.data(), kTransfer / 2, false), 0);
  ASSERT_EQ(d.set_sampling_frequency(2'000'000, 0), 0);
  EXPECT_EQ(d.readRX(I.data(), Q.data(), kTransfer / 2, false), -2);
  EXPECT_EQ(d.stopRX(), 0);
}

TEST_F(HackrfStreaming, ACWBufferReachesTheBoardRepeatedWithoutASeam) {
  board = plug();
  HACKRFdevice& d = connected(hackrf().inRealTime());
  // 1000 samples hold 50 whole cycles of a 100 kHz tone at 2 MS/s.
  std::vector<std::complex<double>> cw(1000);
  txsynth::Tone tone;
  tone.f = 100'000;
  tone.fs = 2'000'000;
  tone.amp = 127;
  ASSERT_EQ(txsynth::createTone(cw, tone, false, nullptr), 0);
  ASSERT_EQ(d.createTXbuf(1000, true), 0);
  ASSERT_EQ(d.sendIQ(cw), 0);

  const Bytes sent = transmitted(d, 12);
  // 12 transfers carry the 2000-byte buffer more than 98 times.
  for (size_t k = 0; k < sent.size(); ++k) {
    const std::complex<double>& s = cw[(k / 2) % cw.size()];
    const auto expected = static_cast<uint8_t>(static_cast<int>(k % 2 ? s.imag() : s.real()));
    ASSERT_EQ(sent[k], expected) << k;
  }
  EXPECT_EQ(board->transceiverMode, 0);
}

TEST_F(HackrfStreaming, ModulationFilesStreamWithTheirDCOffset) {
  store()->writeInteger(section(), "EXTFileMod_DCoffset", 3);
  store()->writeInteger(section(), "EXTFileMod_DCoffset16", 10);
  struct Case {
    int format;
    bool loop;
    Bytes file;
    Bytes pairs;  // the I/Q bytes the file gives with DC 2 + the stored offset
  };
  const Case cases[] = {
      // Seven 8-bit frames: the loop does not line up with the transfers.
      {0, true, {0x80, 0x81, 0x00, 0xff, 0x10, 0x20, 0x30, 0x40, 0x7f, 0x80, 0x90, 0xa0, 0xfe, 0x01},
       {5, 6, 0x85, 0x84, 0x95, 0xa5, 0xb5, 0xc5, 4, 5, 0x15, 0x25, 0x83, 0x86}},
      // Two little-endian frames and no loop: then silence.
      {2, false, {0, 10, 0, 20, 0, 30, 0, 40}, {22, 32, 42, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    board = plug();
    HACKRFdevice& d = connected(hackrf().inRealTime());
    const std::string path = (freshDir("mod") / "mod.raw").string();
    writeFile(path, std::string(c.file.begin(), c.file.end()));
    ASSERT_EQ(d.extModStart(path, c.format, c.loop, 2), 0);

    ASSERT_EQ(d.startTX(), 0);
    EXPECT_TRUE(eventually([&] { return board->txBytes() >= 12u * kTransfer; }));
    // A file without loop has ended by now; the stream keeps running.
    EXPECT_EQ(d.isExtModRunning(), c.loop);
    EXPECT_EQ(_qhrfStreaming(d.board), QHRF_TRUE);
    ASSERT_EQ(d.stopTX(), 0);
    const Bytes kept = board->txKept();
    const Bytes sent(kept.begin() + 4 * kTransfer, kept.begin() + 12 * kTransfer);
    for (size_t k = 0; k < sent.size(); ++k) {
      const uint8_t expected = c.loop || k < c.pairs.size() ? c.pairs[k % c.pairs.size()] : 0;
      ASSERT_EQ(sent[k], expected) << k;
    }
    dev.reset();
    bus->devices.clear();
  }
}

TEST_F(HackrfStreaming, AFileThatCannotBeOpenedChangesNothing) {
  board = plug();
  HACKRFdevice& d = connected();
  ASSERT_EQ(d.createTXbuf(4, true), 0);
  EXPECT_EQ(d.extModStart((freshDir("none") / "missing.raw").string(), 0, true, 0), -3);
  EXPECT_TRUE(d.TXBufReady());
  EXPECT_FALSE(d.isExtModRunning());
}

}  // namespace
