// What the HackRF transmits: the generator's buffer turned into bytes and
// repeated across transfers, and raw modulation files in their three
// formats with DC offset, loop and end.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/hackrf/hackrftxstore.h"
#include "support/testenv.h"

using namespace mvtest;

namespace {

using Bytes = std::vector<uint8_t>;

class HackrfTxStoreTest : public ::testing::Test {
 protected:
  HackrfTxStoreTest() {
    tx.reset();
    tx.setOffsets(0, 0);
    tx.setChunkSize(65536);
  }
  ~HackrfTxStoreTest() override { tx.reset(); }

  // The bytes of one transfer of the given length, prefilled with 0xAA so
  // that what the fill leaves alone shows.
  Bytes transfer(int length) {
    Bytes out(static_cast<size_t>(length), 0xAA);
    EXPECT_EQ(tx.fill(out.data(), length), 0);
    return out;
  }
  std::string file(const Bytes& bytes) {
    const std::filesystem::path p = freshDir("mod") / "mod.raw";
    writeFile(p, std::string(bytes.begin(), bytes.end()));
    return p.string();
  }
  static int openFiles() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }

  HackrfTxStore& tx = HackrfTxStore::instance();
};

TEST_F(HackrfTxStoreTest, SamplesBecomeTheirLowBytesTruncatedTowardZero) {
  const std::vector<std::complex<double>> samples = {{127.9, -128.7}, {-1.5, 300.5}, {0.99, -0.99}, {1e300, NAN}};
  ASSERT_EQ(tx.createBuffer(4), 0);
  ASSERT_EQ(tx.load(samples), 0);
  EXPECT_EQ(tx.state(), HackrfTxStore::kBufferLoaded);
  tx.setOutput(true);
  EXPECT_EQ(transfer(8), (Bytes{127, 0x80, 0xff, 300 & 0xff, 0, 0, 0, 0}));
  // A buffer of another length is refused and nothing changes.
  EXPECT_EQ(tx.load(std::vector<std::complex<double>>(3)), -1);
  EXPECT_EQ(tx.state(), HackrfTxStore::kBufferPlaying);
}

TEST_F(HackrfTxStoreTest, TheBufferRepeatsWithoutASeamAcrossTransfersOfAnyLength) {
  ASSERT_EQ(tx.createBuffer(3), 0);
  ASSERT_EQ(tx.load(std::vector<std::complex<double>>{{1, 2}, {3, 4}, {127, 5}}), 0);
  tx.setOutput(true);
  tx.setOffsets(1, 256 + 10);  // only the low byte of an offset counts
  Bytes sent;
  for (int length : {5, 7, 4, 2}) {
    const Bytes t = transfer(length);
    sent.insert(sent.end(), t.begin(), t.end());
  }
  // 127 + 1 wraps to -128.
  const Bytes period = {2, 12, 4, 14, 0x80, 15};
  ASSERT_EQ(sent.size(), 18u);
  for (size_t k = 0; k < sent.size(); ++k) EXPECT_EQ(sent[k], period[k % 6]) << k;
  EXPECT_EQ(tx.state(), HackrfTxStore::kBufferPlaying);
}

TEST_F(HackrfTxStoreTest, WithoutOutputOrSignalTheTransfersAreSilent) {
  ASSERT_EQ(tx.createBuffer(2), 0);
  tx.setOutput(true);
  EXPECT_EQ(tx.state(), HackrfTxStore::kSilent);
  EXPECT_EQ(transfer(6), Bytes(6, 0));
  ASSERT_EQ(tx.load(std::vector<std::complex<double>>{{9, 9}, {9, 9}}), 0);
  tx.setOutput(false);
  EXPECT_EQ(transfer(6), Bytes(6, 0));
  tx.destroyBuffer();
  EXPECT_FALSE(tx.hasBuffer());
  EXPECT_EQ(transfer(6), Bytes(6, 0));
}

TEST_F(HackrfTxStoreTest, EachFileFormatGivesTheHighBytesPlusDCAndOffsets) {
  struct Case {
    int format;
    Bytes file;
    Bytes sent;
  };
  const Case cases[] = {
      // Unsigned 8-bit: 0x80 is zero.
      {HackrfTxStore::kPcm8, {0x80, 0x80, 0x00, 0xff}, {3, 1, 0x83, 0x80}},
      {HackrfTxStore::kPcm16BigEndian, {0x12, 0x34, 0x56, 0x78}, {0x12 + 3, 0x56 + 1}},
      {HackrfTxStore::kPcm16LittleEndian, {0x12, 0x34, 0x56, 0x78}, {0x34 + 3, 0x78 + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    tx.reset();
    tx.setOffsets(1, -1 + 256 * 7);
    tx.setFileFormat(c.format);
    tx.setDCOffset(2);
    ASSERT_EQ(tx.openFile(file(c.file), false), 0);
    EXPECT_EQ(tx.state(), HackrfTxStore::kFilePlaying);
    Bytes expected = c.sent;
    expected.resize(8, 0);  // the file ends: the rest of the transfer is silence
    EXPECT_EQ(transfer(8), expected);
    EXPECT_EQ(tx.state(), HackrfTxStore::kFileEnded);
    EXPECT_EQ(transfer(4), Bytes(4, 0));
  }
}

TEST_F(HackrfTxStoreTest, ALoopedFileDropsItsIncompleteLastFrameAndStartsAgain) {
  tx.setFileFormat(HackrfTxStore::kPcm16LittleEndian);
  tx.setChunkSize(8);  // reads of two frames: the file ends inside the third
  // Two whole frames and half of a third.
  ASSERT_EQ(tx.openFile(file({0, 10, 0, 20, 0, 30, 0, 40, 0, 99}), true), 0);
  Bytes sent;
  for (int length : {6, 10, 4}) {
    const Bytes t = transfer(length);
    sent.insert(sent.end(), t.begin(), t.end());
  }
  const Bytes period = {10, 20, 30, 40};
  for (size_t k = 0; k < sent.size(); ++k) EXPECT_EQ(sent[k], period[k % 4]) << k;
  EXPECT_EQ(tx.state(), HackrfTxStore::kFilePlaying);
}

TEST_F(HackrfTxStoreTest, FilesThatGiveNothingEndTheStreamInsteadOfSpinning) {
  for (const Bytes& content : {Bytes{}, Bytes{1, 2, 3}}) {
    SCOPED_TRACE(content.size());
    tx.reset();
    tx.setFileFormat(HackrfTxStore::kPcm16BigEndian);
    ASSERT_EQ(tx.openFile(file(content), true), 0);
    EXPECT_EQ(transfer(8), Bytes(8, 0));
    EXPECT_EQ(tx.state(), HackrfTxStore::kFileEnded);
  }
}

TEST_F(HackrfTxStoreTest, AFileThatCannotBeOpenedChangesNothingAndAnOpenOneIsClosedFirst) {
  ASSERT_EQ(tx.createBuffer(1), 0);
  EXPECT_EQ(tx.openFile((freshDir("none") / "missing.raw").string(), true), -3);
  EXPECT_EQ(tx.state(), HackrfTxStore::kSilent);

  const std::string a = file({1, 2}), b = file({3, 4});
  const int before = openFiles();
  ASSERT_EQ(tx.openFile(a, true), 0);
  EXPECT_EQ(openFiles(), before + 1);
  ASSERT_EQ(tx.openFile(b, true), 0);
  EXPECT_EQ(openFiles(), before + 1);
  EXPECT_EQ(transfer(4), (Bytes{0x83, 0x84, 0x83, 0x84}));
  tx.destroyBuffer();
  EXPECT_EQ(openFiles(), before);
}

}  // namespace
