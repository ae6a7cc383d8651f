/*
 * Checks the transmit worker of a fake Pluto board from PCM file to pushed sample buffers. The
 * conversion of single samples is tested directly; every other test writes a file, runs a worker
 * over it and then compares what the fake IIO library recorded. Hooks on a push run while the
 * stream is going, so they are installed before the worker starts, and the recorded pushes are
 * read after the worker has left. The last test goes through the device object, which has to
 * supply the same settings itself.
 */
#include "devices/pluto/extmodthreadpluto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "devices/logcapture.h"
#include "devices/pluto/plutodevice.h"
#include "platform/registry.h"
#include "support/fakeiio.h"
#include "support/testenv.h"
#include "support/testdevices.h"

using mvtest::FakeIio;
using mvtest::DeviceLogCapture;

namespace {

// The 8-bit path computes (byte·16 − dc + offset)·16, the 16-bit path sample + dc + offset·16, and
// both clamp to the int16 range. For example byte 255 with dc 1548 gives (4080 − 1548)·16 = 40512,
// stored as 32767, while 0x7FF0 + 100 = 32852 is clamped the same way.
TEST(PCMConversion, FormatsOffsetsAndSaturation) {
  struct Case {
    const char* name;
    int format;
    std::vector<unsigned char> bytes;
    // The sign of dc depends on the format: it is subtracted from 8-bit samples and added to
    // 16-bit ones.
    int dc, offI, offQ;
    int16_t I, Q;
  };
  const Case cases[] = {
      {"8-bit middle", 0, {128, 128}, 2048, 0, 0, 0, 0},
      {"8-bit ends", 0, {0, 255}, 2048, 0, 0, -32768, 32512},
      {"8-bit with TX offsets", 0, {128, 128}, 2048, 3, -2, 48, -32},
      {"8-bit past full scale", 0, {255, 0}, 2048 - 500, 0, -500, 32767, -32768},
      {"16-bit big endian", 1, {0x12, 0x34, 0xFF, 0xFE}, -160, 1, 0, 0x1234 - 160 + 16, -2 - 160},
      {"16-bit little endian", 2, {0x34, 0x12, 0xFE, 0xFF}, -160, 0, -1, 0x1234 - 160, -2 - 160 - 16},
      {"16-bit near full scale saturates", 1, {0x7F, 0xF0, 0x80, 0x00}, 100, 0, -10, 32767, -32768},
      {"unknown format", 7, {1, 2, 3, 4}, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 1 makes the unknown format prove that zeros are written, not that the outputs
    // are left alone.
    int16_t I = 1, Q = 1;
    extmodthreadpluto::convert(c.format, c.bytes.data(), c.dc, c.offI, c.offQ, I, Q);
    EXPECT_EQ(I, c.I);
    EXPECT_EQ(Q, c.Q);
  }
}

// A board, a PCM file and the stream over them; kernel buffers 3, TX
// buffers of 1024 samples.
class Streaming : public ::testing::Test {
 protected:
  void SetUp() override { iio->makePluto("ad9361"); }

  std::string file(const std::string& bytes) {
    const auto path = mvtest::freshDir("pcm") / "mod.raw";
    mvtest::writeFile(path, bytes);
    return path.string();
  }
  // Suspended: a test that reaches the stream from the board's hooks starts it.
  std::shared_ptr<extmodthreadpluto> make(const std::string& path, bool loop, int format = 0, int readBlock = 4096) {
    int err = 0;
    IioContext* ctx = iio->createContextFromUri("usb:", err);
    // The 1 after the read block is the TX buffer size in units of 1024 samples, so a push holds
    // 2048 interleaved words.
    return extmodthreadbase::create<extmodthreadpluto>(true, iio, ctx, 3, path, format, loop, 2048, readBlock, 1,
                                                       -160, 0, 0, 0, cap.sink());
  }
  std::shared_ptr<extmodthreadpluto> start(const std::string& path, int format, bool loop, int readBlock = 4096) {
    auto t = make(path, loop, format, readBlock);
    t->start();
    return t;
  }
  // The worker has left; true when it did within a few seconds.
  static bool done(const std::shared_ptr<extmodthreadpluto>& t) {
    // On a time-out the result is false and the callers' ASSERT ends the test before it reads
    // pushes that a running worker could still change.
    for (int i = 0; i < 5000 && !t->workerDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return t->workerDone();
  }
  // The I words of a push.
  static std::vector<int16_t> iWords(const FakeIio::Push& p) {
    std::vector<int16_t> out;
    for (size_t k = 0; k < p.samples.size(); k += 2) out.push_back(p.samples[k]);
    return out;
  }
  bool tonesOff() const { return iio->wrote("cf-ad9361-dds-core-lpc/out/altvoltage0", "raw", "0") &&
                                 iio->wrote("cf-ad9361-dds-core-lpc/out/altvoltage2", "raw", "0"); }

  std::shared_ptr<FakeIio> iio = std::make_shared<FakeIio>();
  DeviceLogCapture cap;
};

// 8-bit samples 0, 1, 2, ... as I and 255 - k as Q.
std::string ramp8(int samples) {
  std::string b;
  for (int k = 0; k < samples; ++k) {
    b.push_back(char(k % 256));
    b.push_back(char(255 - k % 256));
  }
  return b;
}

int16_t word8(int k) { return int16_t((k % 256 * 16 - 2048) * 16); }

TEST_F(Streaming, FileOncePaddedThenTheQueuePlaysOut) {
  // 1500 samples over read blocks of 1000 bytes: two buffers, the second
  // padded with silence and pushed twice more for the kernel's queue.
  auto t = start(file(ramp8(1500)), 0, false, 1000);
  ASSERT_TRUE(done(t));
  EXPECT_TRUE(t->isFinished());
  // One full buffer, one padded buffer and two repeats of it. The padded buffer is thus pushed
  // three times, once for each of the three kernel buffers.
  ASSERT_EQ(iio->pushes.size(), 4u);
  const auto first = iWords(iio->pushes[0]), second = iWords(iio->pushes[1]);
  ASSERT_EQ(first.size(), 1024u);
  // A block of 1000 bytes holds 500 samples, so 499 and 500 lie on both sides of a read boundary
  // inside the first buffer.
  for (int k : {0, 499, 500, 1023}) EXPECT_EQ(first[size_t(k)], word8(k)) << k;
  EXPECT_EQ(iio->pushes[0].samples[1], int16_t(((255 - 0) * 16 - 2048) * 16));
  // 1500 − 1024 = 476 samples are left for the second buffer, which makes 475 the last index with
  // data and 476 the first silent one.
  EXPECT_EQ(second[475], word8(1499));
  for (size_t k = 476; k < 1024; ++k) ASSERT_EQ(iio->pushes[1].samples[2 * k], 0) << k;
  EXPECT_EQ(iio->pushes[2].samples, iio->pushes[1].samples);
  EXPECT_EQ(iio->pushes[3].samples, iio->pushes[1].samples);
  EXPECT_TRUE(tonesOff());
  EXPECT_EQ(iio->openBuffers(), 0);
  EXPECT_FALSE(iio->device("cf-ad9361-dds-core-lpc").channel("voltage0", true).enabled);
}

// 1024 samples of two bytes fill the first buffer exactly, so the end of the file is met with no
// data for the next one. That one goes out as pure silence and is repeated twice: 1 + 1 + 2 = 4
// pushes.
TEST_F(Streaming, FileEndingOnABufferEndAddsOneSilentBuffer) {
  auto t = start(file(ramp8(1024)), 0, false, 2048);
  ASSERT_TRUE(done(t));
  ASSERT_EQ(iio->pushes.size(), 4u);
  EXPECT_EQ(iWords(iio->pushes[0])[1023], word8(1023));
  EXPECT_EQ(iio->pushes[1].samples, std::vector<int16_t>(2048, 0));
  EXPECT_EQ(iio->pushes[3].samples, iio->pushes[1].samples);
}

TEST_F(Streaming, SixteenBitTailRepeatsThePreviousSample) {
  // Three big-endian samples and two bytes of a fourth.
  const std::string bytes = {0x01, 0x00, 0x02, 0x00, 0x01, 0x10, 0x02, 0x10, 0x01, 0x20, 0x02, 0x20, 0x7F, 0x7F};
  auto t = start(file(bytes), 1, false);
  ASSERT_TRUE(done(t));
  // The single padded buffer plus its two repeats.
  ASSERT_EQ(iio->pushes.size(), 3u);
  const std::vector<int16_t> head(iio->pushes[0].samples.begin(), iio->pushes[0].samples.begin() + 10);
  // The two stray bytes do not make a sample: the fourth pair copies the third, 0x120 − 160 and
  // 0x220 − 160, and silence starts after it.
  const std::vector<int16_t> expected = {0x100 - 160, 0x200 - 160, 0x110 - 160, 0x210 - 160, 0x120 - 160,
                                         0x220 - 160, 0x120 - 160, 0x220 - 160, 0,           0};
  EXPECT_EQ(head, expected);
}

TEST_F(Streaming, DCChangeTakesEffectAtTheNextBuffer) {
  auto t = make(file(std::string(3 * 1024 * 2, char(128))), false);
  // The push is already recorded when the hook runs, so size 1 means the first buffer is out and
  // the new offset has to show from the second on.
  iio->onPush = [&] {
    if (iio->pushes.size() == 1) t->postDCOffsetMain(-10);
  };
  t->start();
  ASSERT_TRUE(done(t));
  ASSERT_GE(iio->pushes.size(), 3u);
  EXPECT_EQ(iio->pushes[0].samples[0], 0);
  EXPECT_EQ(iio->pushes[0].samples.back(), 0);
  EXPECT_EQ(iio->pushes[1].samples[0], 160);  // (128·16 − (2048 − 10))·16
  EXPECT_EQ(iio->pushes[2].samples[1], 160);
}

TEST_F(Streaming, StopDuringAPushEndsWithoutTheTail) {
  auto t = make(file(ramp8(8 * 1024)), true);
  iio->onPush = [&] {
    // The file is looping and has six more buffers to give, so a count that stays at 2 shows that
    // neither data, padding nor repeats follow a stop request.
    if (iio->pushes.size() == 2) t->Terminate();
  };
  t->start();
  ASSERT_TRUE(done(t));
  EXPECT_EQ(iio->pushes.size(), 2u);
  EXPECT_TRUE(t->isFinished());
  EXPECT_TRUE(tonesOff());
}

// When looping, the end of the file must not insert the silent buffer that a single pass adds. The
// stop at the third push is what ends this stream.
TEST_F(Streaming, LoopStartsTheFileAgain) {
  auto t = make(file(ramp8(1024)), true);
  iio->onPush = [&] {
    if (iio->pushes.size() == 3) t->Terminate();
  };
  t->start();
  ASSERT_TRUE(done(t));
  ASSERT_EQ(iio->pushes.size(), 3u);
  // The file fills a buffer exactly: every pass is the same buffer.
  EXPECT_EQ(iWords(iio->pushes[0])[1023], word8(1023));
  EXPECT_EQ(iio->pushes[1].samples, iio->pushes[0].samples);
  EXPECT_EQ(iio->pushes[2].samples, iio->pushes[0].samples);
}

TEST_F(Streaming, NothingToStreamEndsWithALogLine) {
  struct Case {
    const char* name;
    bool empty;  // else the file is missing
    bool loop;
  };
  // An empty file in loop mode is the case that could spin for ever, since starting again yields
  // no data either.
  for (const Case& c : {Case{"empty, looping", true, true}, Case{"empty, once", true, false},
                        Case{"missing", false, true}}) {
    SCOPED_TRACE(c.name);
    cap.clear();
    iio->pushes.clear();
    const std::string path = c.empty ? file("") : (mvtest::freshDir("pcm") / "none.raw").string();
    auto t = start(path, 0, c.loop);
    ASSERT_TRUE(done(t));
    EXPECT_TRUE(t->isFinished());
    EXPECT_TRUE(iio->pushes.empty());
    bool logged = false;
    for (const auto& l : cap.lines()) logged = logged || (l.level == -1 && l.text.find(path) != std::string::npos);
    EXPECT_TRUE(logged);
    EXPECT_EQ(iio->openBuffers(), 0);
  }
}

TEST_F(Streaming, BufferFailuresAreLogged) {
  iio->fail("createBuffer", -12, 1);
  auto t = start(file(ramp8(10)), 0, false);
  ASSERT_TRUE(done(t));
  EXPECT_TRUE(t->isFinished());
  EXPECT_TRUE(cap.has({"External modulation: TX buffer allocation error -12", "", -1}));

  // The second run gets as far as the push, so the failure set for createBuffer no longer applies.
  // The buffer that was created has to be released although its push failed.
  iio->fail("bufferPush", -5, 1);
  t = start(file(ramp8(10)), 0, false);
  ASSERT_TRUE(done(t));
  EXPECT_TRUE(t->isFinished());
  EXPECT_TRUE(cap.has({"External modulation: TX buffer push error -5", "", -1}));
  EXPECT_EQ(iio->openBuffers(), 0);
  EXPECT_FALSE(iio->device("cf-ad9361-dds-core-lpc").channel("voltage0", true).enabled);
}

TEST_F(Streaming, TheDeviceStartsItWithItsSettingsAndOffsets) {
  registry::forgetAll();
  DeviceContext c = mvtest::plutoContext(43, cap.sink(), iio);
  auto dev = std::make_unique<plutodevice>(c);
  // Without a connection there is no context to stream through, so the device returns null.
  EXPECT_EQ(dev->newextmodthread(file(ramp8(4)), 0, false, 0), nullptr);  // no board open
  ASSERT_EQ(dev->connect(), 0);
  // The fractional offsets are cut toward zero, 2.9 to 2 and −1.2 to −1, as the checks on the
  // worker show.
  dev->TX_I_Offset = 2.9;
  dev->TX_Q_Offset = -1.2;
  dev->EXTFileMod_sizetxbuf = 2;
  auto t = dev->newextmodthread(file(std::string(8, char(128))), 0, false, 5);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 5000 && !t->workerDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(t->workerDone());
  EXPECT_EQ(t->activeDCOffset, 2048 + 5);
  EXPECT_EQ(t->activeTXIOffset, 2);
  EXPECT_EQ(t->activeTXQOffset, -1);
  ASSERT_FALSE(iio->pushes.empty());
  // A size setting of 2 gives 2048 samples, which are 4096 words.
  EXPECT_EQ(iio->pushes[0].samples.size(), 2u * 2048);
  EXPECT_EQ(iio->pushes[0].samples[0], (2048 - 2053 + 2) * 16);
  EXPECT_EQ(iio->pushes[0].samples[1], (2048 - 2053 - 1) * 16);
  dev->disconnessione();
}

}  // namespace
