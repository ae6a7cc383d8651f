// The SDRplay receivers against the fake API library (loaded by soname as
// the real one is): listing, connection and stream set-up, tuning with the
// retune gate, rates, gains, AGC, bias-T, the asynchronous worker and the
// samples read from the ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "settings/cfg.h"
#include "devices/logcapture.h"
#include "devices/sdrplay/sdrplaydevice.h"
#include "fakesdrplay.h"
#include "platform/folders.h"

using namespace mvtest;
using namespace sdrplayapi;
namespace fs = std::filesystem;

namespace {

// The hardware version a fake unit must report to be listed for the model: 255 for 9, 6 for 48,
// and 1 for the others, so models 8 and 24 accept the same units.
uint8_t hardwareOf(int model) { return model == 9 ? 255 : model == 48 ? 6 : 1; }

// Three ranges: 20 dB is in the first, missing from the second, and found
// again in the third, which overlaps the second from 100 MHz on.
constexpr const char* kGainTable = R"(<gaintablelist device="RSP1A">
  <gaintable start="0" end="60000000">
    <GT dB="0" LNAState="9" gRdB="59"/><GT dB="10" LNAState="6" gRdB="40"/>
    <GT dB="20" LNAState="3" gRdB="30"/><GT dB="39" LNAState="0" gRdB="20"/>
  </gaintable>
  <gaintable start="60000001" end="2000000000">
    <GT dB="5" LNAState="8" gRdB="50"/><GT dB="10" LNAState="5" gRdB="45"/><GT dB="30" LNAState="1" gRdB="25"/>
  </gaintable>
  <gaintable start="100000000" end="2000000000">
    <GT dB="20" LNAState="2" gRdB="33"/>
  </gaintable>
</gaintablelist>)";

// Fixture around one driver object and the fake library. The fake keeps its state outside the
// fixture, so it is reset before each test. Tests usually call connected(), act on the device, and
// then compare sent(), the updates that reached the library since the last mark, with what they
// expect.
class Sdrplay : public ::testing::Test {
 protected:
  void SetUp() override {
    fakesdrplay::reset();
    // make() writes the gain table into this folder, which must exist by then.
    fs::create_directories(folders::join(folders::personal(), "miravolt\\settings\\"));
  }
  void TearDown() override { dev.reset(); }

  // A fresh settings section per object: nothing saved by one test reaches another.
  sdrplaydevice& make(int model = 9, const std::string& descriptor = "", const std::string& override_ = "0",
                      int64_t ppm = 0, bool maxRate = false) {
    // Static, because the test framework creates a new fixture object for each test and an
    // ordinary member would start again at the same number.
    static int config = 0;
    DeviceContext c;
    c.model = model;
    c.configNumber = 1 + (config++ % 30);  // 31 is the settings test's
    c.logSink = logs.sink();
    c.descriptor = descriptor;
    c.connectionOverride = override_;
    c.xoCorrection = ppm;
    c.maxRxSamplingRate = maxRate;
    // The old device is destroyed before the new one is built. With the assignment alone, the new
    // object would be constructed while the old one still held its unit.
    dev.reset();
    dev = std::make_unique<sdrplaydevice>(c);
    // Written after construction, since folder and model name come from the device, and in time
    // for connect(), which fails if the table is missing.
    std::ofstream(dev->settingsFolder + dev->getModelName() + "_RX_SGT.xml") << kGainTable;
    return *dev;
  }

  // One unit of the model, connected, its set-up updates forgotten.
  sdrplaydevice& connected(int model = 9) {
    fakesdrplay::addUnit("S1", hardwareOf(model));
    sdrplaydevice& d = make(model);
    EXPECT_EQ(d.connect(), 0);
    // connect() sends updates of its own, so the mark is set after it.
    since = fakesdrplay::updates().size();
    return d;
  }

  // The updates sent since the last mark.
  std::vector<fakesdrplay::UpdateCall> sent() {
    // since is an index into the fake's list, which a reset of the fake empties. After such a
    // reset, connected() or mark() has to run before this is called, or the index may lie past the
    // end.
    auto all = fakesdrplay::updates();
    return {all.begin() + static_cast<long>(since), all.end()};
  }
  void mark() { since = fakesdrplay::updates().size(); }

  // Compares text and level and leaves the detail out, for lines whose detail does not matter to
  // the test.
  bool logged(const std::string& text, int level) const {
    for (const LoggedLine& l : logs.lines())
      if (l.text == text && l.level == level) return true;
    return false;
  }

  // The drop count the last retune armed, as the gate applies it: one
  // packet reports the change and the rest are counted.
  int32_t armedDropCount() {
    // With 380 armed, this one packet leaves 379 and the result is 380. The packet uses up part of
    // the count, so a second call for the same retune would give a smaller number.
    fakesdrplay::stream(4, 0, 0, true);
    return dev->ring.dropRemaining() + 1;
  }

  // Declared before dev and therefore destroyed after it, so the sink that the device holds is
  // still there while the device shuts down.
  DeviceLogCapture logs;
  std::unique_ptr<sdrplaydevice> dev;
  size_t since = 0;
};

// ---------------------------------------------------------------- listing and connection

TEST_F(Sdrplay, ListsTheUnitsOfItsModelByTheirPlaceInTheLibrarysTable) {
  // The units of two hardware versions are mixed on purpose: CCC is the second match for model 9
  // but must be shown as Dev2, its place among all units, because connecting uses that number.
  fakesdrplay::addUnit("AAA", 255);
  fakesdrplay::addUnit("BBB", 1, 2);
  fakesdrplay::addUnit("CCC", 255);
  EXPECT_EQ(make(9).listDevices(), 2);
  EXPECT_EQ(dev->deviceList, std::vector<std::string>({"Dev0: SerNo=AAA hwVer=255 tuner=0x01",
                                                        "Dev2: SerNo=CCC hwVer=255 tuner=0x01"}));
  EXPECT_EQ(make(24).listDevices(), 1);
  EXPECT_EQ(dev->deviceList, std::vector<std::string>({"Dev1: SerNo=BBB hwVer=1 tuner=0x02"}));
  EXPECT_EQ(make(48).listDevices(), 0);

  // A library that refuses the listing gives no devices and a log line, not an error result.
  fakesdrplay::failCall("GetDevices", 7);
  EXPECT_EQ(make(9).listDevices(), 0);
  EXPECT_TRUE(logs.has({"sdrplay_api_GetDevices failed ", "fake error 7", 1}));
}

TEST_F(Sdrplay, ConnectFindsTheUnitByItsLineOrByTheOverride) {
  fakesdrplay::addUnit("AAA", 255);
  fakesdrplay::addUnit("BBB", 1);
  fakesdrplay::addUnit("CCC", 255);
  // The override "0" means that none is given, so the first row goes by its listing line. An
  // override that is no number is read as 0 and connects to unit 0. index is checked just for the
  // rows that succeed.
  struct Case {
    const char* name;
    std::string descriptor, override_;
    int result, index;
    const char* line;
  } cases[] = {
      {"by its listing line", "Dev2: SerNo=CCC hwVer=255 tuner=0x01", "", 0, 2, "Connecting to RSP1A id 2"},
      {"by the override", "", "2", 0, 2, "Connecting to RSP1A id 2 (Connection string override)"},
      {"an override that is no number", "", "x", 0, 0, "Connecting to RSP1A id 0 (Connection string override)"},
      {"an override naming a unit of another model", "", "1", -1, 0, "Device id 1 not found"},
      {"a line saved for a unit now missing", "Dev4: SerNo=ZZZ hwVer=255 tuner=0x01", "", -1, 0,
       "Device Dev4: SerNo=ZZZ hwVer=255 tuner=0x01 not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    sdrplaydevice& d = make(9, c.descriptor, c.override_);
    // Connecting must take the library's lock once and give it back once, also when no unit is
    // found. The differences are used because the counters run on across the rows.
    const auto before = fakesdrplay::counts();
    ASSERT_EQ(d.connect(), c.result);
    const auto after = fakesdrplay::counts();
    EXPECT_EQ(after.lock - before.lock, 1);
    EXPECT_EQ(after.unlock - before.unlock, 1);
    if (c.result == 0) {
      EXPECT_TRUE(logs.has({c.line, "", 0}));
      EXPECT_TRUE(logs.has({"Successfull connection to RSP1A id " + std::to_string(c.index), "", 0}));
      std::string serial;
      EXPECT_TRUE(d.getSerial(serial));
      EXPECT_EQ(serial, "Id:" + std::to_string(c.index));
      EXPECT_EQ(d.getCDeviceDesc(), c.descriptor);
      d.disconnessione();
      EXPECT_FALSE(d.isConnected());
    } else {
      EXPECT_TRUE(logged(c.line, 1));
      EXPECT_TRUE(logs.has({"Error acquiring device, connection aborted", "", 0}));
      EXPECT_FALSE(d.isConnected());
    }
  }
  // Empties the library's table, so the failure now comes from having no units at all and not from
  // a wrong number.
  fakesdrplay::reset();
  EXPECT_EQ(make(9).connect(), -1);
  EXPECT_TRUE(logged("No devices present", 1));
}

TEST_F(Sdrplay, ConnectStartsTheStreamWithTheFirstParameters) {
  // The start gain stage and the bias-T update go together: models 9 and 48 start at 5 and send
  // the update, 8 and 24 start at 3 and send none.
  struct Case {
    int model;
    uint8_t lna;
    bool biasUpdate;
  } cases[] = {{8, 3, false}, {9, 5, true}, {24, 3, false}, {48, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    fakesdrplay::reset();
    fakesdrplay::addUnit("S", hardwareOf(c.model));
    ASSERT_EQ(make(c.model, "", "0", 12).connect(), 0);
    EXPECT_TRUE(fakesdrplay::streaming());
    const ChannelParams ch = fakesdrplay::channelParams();
    EXPECT_EQ(ch.rfHz, 220e6);
    EXPECT_EQ(ch.bandwidthCode, 8000);
    EXPECT_EQ(ch.ifType, 0);
    EXPECT_EQ(ch.gainReduction, 40);
    EXPECT_EQ(ch.lnaState, c.lna);
    EXPECT_EQ(ch.dcCorrection, 1);
    EXPECT_EQ(ch.iqCorrection, 1);
    EXPECT_EQ(ch.agcControl, 0);
    EXPECT_EQ(fakesdrplay::deviceParams().sampleRate, 2e6);
    std::vector<int32_t> reasons;
    for (const auto& u : fakesdrplay::updates()) reasons.push_back(u.reason);
    // The order matters as well: the bias-T update, where there is one, comes before the ppm
    // correction, which is the last and carries the 12 given to make().
    std::vector<int32_t> want;
    if (c.biasUpdate) want.push_back(sdrplay_api_Update_Rsp1a_BiasTControl);
    want.push_back(sdrplay_api_Update_Dev_Ppm);
    EXPECT_EQ(reasons, want);
    EXPECT_EQ(fakesdrplay::updates().back().device.ppm, 12.0);
    // The stream runs at 220 MHz, yet the driver reports no frequency until one has been asked
    // for.
    EXPECT_EQ(dev->getfLORX(), -1);
  }
}

TEST_F(Sdrplay, ConnectFailsOnEveryRefusedSetUpStep) {
  struct Case {
    const char* name;
    // Prepares one failure in the fake. It has to run after the reset, which would wipe it, and
    // before connect().
    void (*arrange)();
    const char* line;
  } cases[] = {
      {"select", [] { fakesdrplay::failCall("SelectDevice", 3); },
       "sdrplay_api_SelectDevice failed, connection aborted. Error: "},
      {"parameters", [] { fakesdrplay::failCall("GetDeviceParams", 3); }, "sdrplay_api_GetDeviceParams failed "},
      {"no record", [] { fakesdrplay::nullParams(true, false); },
       "sdrplay_api_GetDeviceParams returned NULL deviceParams pointer"},
      {"no channel", [] { fakesdrplay::nullParams(false, true); },
       "sdrplay_api_GetDeviceParams returned NULL chParams pointer"},
      {"init", [] { fakesdrplay::failCall("Init", 3); }, "sdrplay_api_Init failed "},
      {"ppm", [] { fakesdrplay::failUpdate(sdrplay_api_Update_Dev_Ppm, 3); },
       "sdrplay_api_Update sdrplay_api_Update_Dev_Ppm failed "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakesdrplay::reset();
    fakesdrplay::addUnit("S", 255);
    c.arrange();
    logs.clear();
    sdrplaydevice& d = make(9, "", "0", 5);
    EXPECT_EQ(d.connect(), -1);
    const auto lines = logs.lines();
    // Looks at the text alone, as the detail holds the library's error and differs between the
    // rows.
    const bool found =
        std::any_of(lines.begin(), lines.end(), [&](const LoggedLine& l) { return l.text == c.line; });
    EXPECT_TRUE(found);
    // A selected unit is released by the disconnection that follows.
    d.disconnessione();
    EXPECT_EQ(fakesdrplay::counts().select, fakesdrplay::counts().release);
  }

  fakesdrplay::reset();
  fakesdrplay::addUnit("S", 255);
  sdrplaydevice& d = make(9);
  // make() has just written this file, so it is removed between construction and connection to
  // make the table load fail.
  fs::remove(d.settingsFolder + "RSP1A_RX_SGT.xml");
  EXPECT_EQ(d.connect(), -1);
  EXPECT_TRUE(logs.has({"loadStandardRXGainTable return error -1", "", 0}));
}

TEST_F(Sdrplay, DisconnectReleasesTheUnitOnlyWhenTheStreamStopped) {
  sdrplaydevice& d = connected();
  d.setRXIQOffset(1.5, -2.5);
  // The failure applies to a single call. The first disconnection therefore leaves the device
  // connected and the unit unreleased, and the second one completes.
  fakesdrplay::failCall("Uninit", 4);
  d.disconnessione();
  EXPECT_TRUE(d.isConnected());
  EXPECT_TRUE(logs.has({"sdrplay_api_Uninit failed ", "fake error 4", 1}));
  EXPECT_EQ(fakesdrplay::counts().release, 0);
  d.disconnessione();
  EXPECT_FALSE(d.isConnected());
  EXPECT_EQ(fakesdrplay::counts().release, 1);
  cfg st(HKEY_CURRENT_USER, d.registryKey);
  EXPECT_EQ(st.readFloat("settings\\device_9", "Q_Offset", 0), -2.5);

  // An object destroyed while connected stops and releases its unit.
  connected();
  dev.reset();
  // One stop and one release come from the second disconnection above, the others from the
  // destructor; the refused stop is not counted.
  EXPECT_EQ(fakesdrplay::counts().uninit, 2);
  EXPECT_EQ(fakesdrplay::counts().release, 2);
}

// ---------------------------------------------------------------- tuning

TEST_F(Sdrplay, RetuneArmsTheDropCountOfItsMove) {
  // drop is the number of packets to discard after the move. Crossing a band edge gives 1000 on
  // the models listed, and so does moving down inside a band on model 9; moving up inside a band
  // gives the model's smaller value, 380 or 150. Model 24 has 150 for that, so its 1000 shows that
  // 200 to 260 MHz crosses an edge.
  struct Case {
    int model;
    int64_t from, to;
    int32_t drop;
  } cases[] = {
      {9, 50'000'000, 70'000'000, 1000},   // across the 60 MHz edge
      {9, 70'000'000, 80'000'000, 380},    // upwards inside a band
      {9, 80'000'000, 70'000'000, 1000},   // downwards
      {9, 300'000'000, 500'000'000, 1000}, // across 420 MHz
      {8, 50'000'000, 70'000'000, 150},    // no 60 MHz edge on the RSP1
      {24, 200'000'000, 260'000'000, 1000},
      {48, 1'000'000'000, 1'500'000'000, 380},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model * 1'000'000'000LL + c.to);
    fakesdrplay::reset();
    sdrplaydevice& d = connected(c.model);
    ASSERT_EQ(d.setfLORX(c.from), 0);
    // Reports the first move as done, so that the gate checked below belongs to the second move
    // alone.
    fakesdrplay::stream(4, 0, 0, true);
    mark();
    ASSERT_EQ(d.setfLORX(c.to), 0);
    EXPECT_TRUE(d.ring.retunePending());
    // No gain has been set on this device, so the retune sends the frequency and no gain row with
    // it.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].reason, sdrplay_api_Update_Tuner_Frf);
    EXPECT_EQ(sent()[0].channel.rfHz, double(c.to));
    EXPECT_EQ(armedDropCount(), c.drop);
    EXPECT_EQ(d.getfLORX(), c.to);
  }
  // The same frequency again sends nothing.
  mark();
  // dev is still the model 48 unit of the last row, tuned to this frequency.
  EXPECT_EQ(dev->setfLORX(1'500'000'000), 0);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Sdrplay, TheStreamsFirstFrequencyCountsAsTuned) {
  sdrplaydevice& d = connected();
  // connect() starts the stream at 220 MHz, so asking for just that succeeds without an update.
  // The request still counts: afterwards both getters answer 220'000'000 instead of -1.
  EXPECT_EQ(d.setfLORX(220'000'000), 0);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(d.getfLORX(), 220'000'000);
  EXPECT_EQ(d.getAsyncFreq(), 220'000'000);
}

TEST_F(Sdrplay, FrequenciesOutsideTheTunerAreRefusedNotWrapped) {
  sdrplaydevice& d = connected();
  // 2^32 + 220 MHz would land on 220 MHz in 32 bits.
  EXPECT_EQ(d.setfLORX((int64_t(1) << 32) + 220'000'000), -1);
  // The upper limit is 2'000'000'000, and 1 Hz more is refused. A refusal happens before anything
  // is sent or armed, as the checks below show.
  EXPECT_EQ(d.setfLORX(2'000'000'001), -1);
  EXPECT_EQ(d.setfLORXSAAsync((int64_t(1) << 32) + 220'000'000, false), -1);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(d.getfLORX(), -1);
  EXPECT_FALSE(d.ring.retunePending());
}

TEST_F(Sdrplay, RefusedRetuneLeavesTheOldFrequencyAndTheStreamOpenSoARetryRetunes) {
  sdrplaydevice& d = connected();
  // With a count of 1, the single packet streamed after the first tuning opens the gate again, and
  // the samples streamed later reach the reader.
  d.npktsDropAfterChangeRFBand = d.npktsDropAfterChangeRFFreq = 1;
  ASSERT_EQ(d.createRXbuf(2048, 3), 0);
  ASSERT_EQ(d.setfLORX(100'000'000), 0);
  fakesdrplay::stream(4, 0, 0, true);
  fakesdrplay::failUpdate(sdrplay_api_Update_Tuner_Frf, 9);
  EXPECT_EQ(d.setfLORX(150'000'000), -1);
  EXPECT_TRUE(logs.has({"sdrplay_api_Update sdrplay_api_Update_Tuner_Frf failed ", "fake error 9", -1}));
  EXPECT_EQ(fakesdrplay::channelParams().rfHz, 100e6);
  EXPECT_EQ(d.getfLORX(), 100'000'000);
  // An armed gate would wait for a change report that a refused retune never brings, and the
  // reader would get no more samples.
  EXPECT_FALSE(d.ring.retunePending());
  // The stream still reaches the reader.
  fakesdrplay::stream(2048, 0, 1);
  std::vector<double> I(2048), Q(2048);
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 2048, false), 0);

  mark();
  // The retry is sent because the refused 150 MHz was not remembered. Had it been, the call would
  // count as already tuned and do nothing.
  EXPECT_EQ(d.setfLORX(150'000'000), 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].channel.rfHz, 150e6);
  EXPECT_EQ(d.getfLORX(), 150'000'000);
}

TEST_F(Sdrplay, AsyncRetuneRefusedByTheLibraryIsRetriedForReal) {
  sdrplaydevice& d = connected();
  fakesdrplay::failUpdate(sdrplay_api_Update_Tuner_Frf, 2);
  // 0 says that the worker took the task, not that the retune worked. The library's refusal shows
  // up later as the state -1.
  ASSERT_EQ(d.setfLORXSAAsync(300'000'000, false), 0);
  ASSERT_EQ(d.waitAsyncTaskCompletion(), 0);
  EXPECT_EQ(d.getAsyncState(), -1);
  EXPECT_FALSE(d.ring.retunePending());
  EXPECT_EQ(fakesdrplay::channelParams().rfHz, 220e6);
  EXPECT_EQ(d.getAsyncFreq(), -1);

  ASSERT_EQ(d.setfLORXSAAsync(300'000'000, false), 0);
  ASSERT_EQ(d.waitAsyncTaskCompletion(), 0);
  EXPECT_EQ(d.getAsyncState(), 0);
  EXPECT_EQ(d.getAsyncFreq(), 300'000'000);
  // The refused attempt and the retry both reached the library.
  EXPECT_EQ(sent().size(), 2u);
}

TEST_F(Sdrplay, AsyncRetuneAppliesTheGainRowOnceAfterItFinished) {
  sdrplaydevice& d = connected();
  ASSERT_EQ(d.setfLORX(30'000'000), 0);
  // At 30 MHz a gain of 20 uses the row with gain reduction 30. At 120 MHz the second table lacks
  // 20 and the third supplies 33, so the new row can be told from the old one.
  ASSERT_EQ(d.setRXGain(20), 0);
  mark();
  ASSERT_EQ(d.setfLORXSAAsync(120'000'000, false), 0);
  ASSERT_EQ(d.waitAsyncTaskCompletion(), 0);
  // Asking repeatedly must not send the gain row again: after three calls there are still two
  // updates.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.getAsyncState(), 0);
  const auto s = sent();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].reason, sdrplay_api_Update_Tuner_Frf);
  EXPECT_EQ(s[1].reason, sdrplay_api_Update_Tuner_Gr);
  EXPECT_EQ(s[1].channel.gainReduction, 33) << "the row of the new frequency";
}

TEST_F(Sdrplay, WorkerTakesOneTaskAtATime) {
  sdrplaydevice& d = connected();
  SampleBlockRingParams p = d.ring.params();
  p.readTimeoutMs = 60'000;  // the read task waits for the block below
  d.ring.setParams(p);
  ASSERT_EQ(d.createRXbuf(2048, 3), 0);
  // The worker writes into these buffers, so they have to live until waitAsyncTaskCompletion()
  // returns.
  std::vector<double> I(2048), Q(2048);
  ASSERT_EQ(d.readRXAsync(I.data(), Q.data(), 2048, false), 0);
  EXPECT_EQ(d.getAsyncState(), 1);
  // -2 is the answer while a task is running, for a retune as well as for a second read. The
  // refused retune leaves no trace in sent().
  EXPECT_EQ(d.setfLORXSAAsync(300'000'000, false), -2);
  EXPECT_EQ(d.readRXAsync(I.data(), Q.data(), 2048, false), -2);
  // Fills the block that the read task is waiting for and so lets it finish.
  fakesdrplay::stream(2048, 100, 7);
  ASSERT_EQ(d.waitAsyncTaskCompletion(), 0);
  EXPECT_EQ(d.getAsyncState(), 0) << "the read task went on undisturbed";
  EXPECT_EQ(I[0], 100);
  EXPECT_EQ(Q[2047], 7);
  EXPECT_TRUE(sent().empty());
}

// ---------------------------------------------------------------- samples

TEST_F(Sdrplay, StreamReachesTheReaderWithTheOffsets) {
  sdrplaydevice& d = connected();
  std::vector<double> I(3000, -9), Q(3000, -9);
  // Reading before createRXbuf() gives a result of its own, distinct from a timeout or a missing
  // device.
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 10, false), SampleBlockRing::kNoBlocks);
  // The requested 100 is raised to 2048, as the log line shows.
  ASSERT_EQ(d.createRXbuf(100, 3), 0);
  EXPECT_TRUE(logs.has({"sdrplaydevice createRXbuf() to", "2048", 10}));
  EXPECT_TRUE(d.RXbufReady());
  d.setRXIQOffset(0.5, -1.0);
  // Two packets of 1024 make up one block of 2048. The offsets are added to the raw samples:
  // -32768 + 0.5 = -32767.5 in the first half, 0 + 0.5 in the second, and 3 - 1.0 = 2.0 for Q.
  fakesdrplay::stream(1024, -32768, 3);
  fakesdrplay::stream(1024, 0, 3);
  ASSERT_EQ(d.readRX(I.data(), Q.data(), 2048, false), 0);
  EXPECT_EQ(I[0], -32767.5);
  EXPECT_EQ(I[1024], 0.5);
  EXPECT_EQ(Q[5], 2.0);
  d.destroyRXbuf();
  EXPECT_FALSE(d.RXbufReady());
  d.disconnessione();
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 10, false), -1);
}

// ---------------------------------------------------------------- rate

TEST_F(Sdrplay, RateChangeWaitsForTheLibraryToReportThePreviousOne) {
  sdrplaydevice& d = connected();
  ASSERT_EQ(d.set_sampling_frequency(4'000'000, 0), 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].reason, sdrplay_api_Update_Dev_Fs);
  EXPECT_EQ(sent()[0].device.sampleRate, 4e6);
  int64_t rate = 0;
  EXPECT_EQ(d.get_sampling_frequency(rate, false), 0);
  EXPECT_EQ(rate, 4'000'000);
  EXPECT_EQ(d.set_sampling_frequency(4'000'000, 0), 0) << "unchanged: nothing to wait for";
  // With 1 as second argument the call is refused with -1; the same rate with 0 gets as far as
  // waiting below.
  EXPECT_EQ(d.set_sampling_frequency(6'000'000, 1), -1);

  d.setsamplingfreqTimeout = 20;
  // The change to 4'000'000 has not been reported by the stream yet, so this one waits, gives up
  // and returns -2. The packet streamed next carries the report, after which the same rate is
  // accepted.
  EXPECT_EQ(d.set_sampling_frequency(6'000'000, 0), -2);
  EXPECT_TRUE(logs.has({"sdrplaydevice set_sampling_frequency() timeout", "", -1}));
  fakesdrplay::stream(8, 0, 0, false, true);
  EXPECT_EQ(d.set_sampling_frequency(6'000'000, 2), 0);
}

TEST_F(Sdrplay, RateChangeLetsTheStreamReportWhileTheLibraryIsCalled) {
  // The library's thread may report the change before the update returns:
  // the driver must not hold the ring while it calls.
  sdrplaydevice& d = connected();
  fakesdrplay::reportDuringUpdate(sdrplay_api_Update_Dev_Fs);
  d.setsamplingfreqTimeout = 20;
  ASSERT_EQ(d.set_sampling_frequency(5'000'000, 0), 0);
  // The report arrived inside the update call. The driver must have noted the change as pending
  // before calling, or it would still be waiting and the next change would time out.
  EXPECT_FALSE(d.ring.rateChangePending());
  EXPECT_EQ(d.set_sampling_frequency(7'000'000, 0), 0);
}

TEST_F(Sdrplay, RefusedUpdatesRestoreWhatTheyWrote) {
  sdrplaydevice& d = connected();
  // At 30 MHz the first gain table applies, which has the row for 39 dB that the gain case needs
  // to get as far as the library.
  ASSERT_EQ(d.setfLORX(30'000'000), 0);
  d.setsamplingfreqTimeout = 20;
  struct Case {
    const char* name;
    int32_t reason;
    int (*act)(sdrplaydevice&);
  } cases[] = {
      {"rate", sdrplay_api_Update_Dev_Fs, [](sdrplaydevice& x) { return x.set_sampling_frequency(9'000'000, 0); }},
      {"gain", sdrplay_api_Update_Tuner_Gr, [](sdrplaydevice& x) { return x.setRXGain(39); }},
      {"agc", sdrplay_api_Update_Ctrl_Agc, [](sdrplaydevice& x) { return x.setRXGainMode("hybrid"); }},
      {"bias", sdrplay_api_Update_Rsp1a_BiasTControl, [](sdrplaydevice& x) { return x.biasAntenna(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceParams devBefore = fakesdrplay::deviceParams();
    const ChannelParams chBefore = fakesdrplay::channelParams();
    fakesdrplay::failUpdate(c.reason, 5);
    EXPECT_EQ(c.act(d), -1);
    const DeviceParams devAfter = fakesdrplay::deviceParams();
    const ChannelParams chAfter = fakesdrplay::channelParams();
    // Compares the whole records byte by byte, so a field left changed is found even if it is not
    // the one the case is about.
    EXPECT_EQ(std::memcmp(&devBefore, &devAfter, sizeof devBefore), 0);
    EXPECT_EQ(std::memcmp(&chBefore, &chAfter, sizeof chBefore), 0);
  }
  EXPECT_EQ(d.getBiasAntenna(), -1);
  // Nothing refused rides along with the next update, and no rate change
  // is left waiting for a report that will not come.
  mark();
  // Succeeds at once because the refused rate change left nothing pending. The update shows the
  // values from the connection, such as gain reduction 40, and not the 20 of the refused gain.
  ASSERT_EQ(d.set_sampling_frequency(3'000'000, 0), 0);
  EXPECT_EQ(sent()[0].channel.gainReduction, 40);
  EXPECT_EQ(sent()[0].channel.agcControl, 0);
  EXPECT_EQ(sent()[0].channel.biasT, 0);
}

// ---------------------------------------------------------------- gains

TEST_F(Sdrplay, GainRowComesFromTheFirstCoveringTableThatHasIt) {
  sdrplaydevice& d = connected();
  // A gain is matched by its whole decibels: 20.7 finds the 20 dB row, with reduction 30 and stage
  // 3. Where tables overlap, the first that covers the frequency and has the row is used.
  struct Case {
    int64_t lo;
    double gain;
    int result;
    int32_t gRdB;
    uint8_t lna;
  } cases[] = {
      {30'000'000, 20.7, 0, 30, 3},
      {150'000'000, 20.0, 0, 33, 2},   // not in the 60 MHz.. table, found in the next
      {70'000'000, 20.0, -1, 0, 0},    // in no table covering 70 MHz
      {70'000'000, 10.0, 0, 45, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lo);
    // Its result is that of the stored gain's row at the new frequency.
    d.setfLORX(c.lo);
    mark();
    EXPECT_EQ(d.setRXGain(c.gain), c.result);
    if (c.result != 0) {
      EXPECT_TRUE(sent().empty());
      continue;
    }
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].reason, sdrplay_api_Update_Tuner_Gr);
    EXPECT_EQ(sent()[0].channel.gainReduction, c.gRdB);
    EXPECT_EQ(sent()[0].channel.lnaState, c.lna);
  }
  // A retune sends the stored gain's row for the new frequency.
  mark();
  // The gain last accepted was 10 dB, whose row is 45 above 60 MHz and 40 here.
  ASSERT_EQ(d.setfLORX(20'000'000), 0);
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[1].channel.gainReduction, 40);
}

TEST_F(Sdrplay, GainRangeRisesAtHighSampleRates) {
  sdrplaydevice& d = connected();
  double min = -1, max = -1;
  ASSERT_TRUE(d.getRXGainRangeFromFreqRange(70'000'000, 80'000'000, min, max));
  EXPECT_EQ(min, 5);
  EXPECT_EQ(max, 30);
  // No single table covers 50 to 80 MHz, as one ends at 60 MHz, so there is no common range.
  EXPECT_FALSE(d.getRXGainRangeFromFreqRange(50'000'000, 80'000'000, min, max));
  // At this rate the lower end is raised to the model's mingainmaxsf, 32 for model 9, although the
  // table starts at 0. The upper end stays at the table's 39.
  ASSERT_EQ(d.set_sampling_frequency(10'000'000, 0), 0);
  ASSERT_TRUE(d.getRXGainRangeFromFreqRange(10'000'000, 20'000'000, min, max));
  EXPECT_EQ(min, 32);
  EXPECT_EQ(max, 39);
}

TEST_F(Sdrplay, GainModesSendTheirAgcParameters) {
  sdrplaydevice& d = connected();
  // Three modes switch the library's gain control on with 4 and their own timings. Both manual and
  // AGC send 0, which leaves it off, and still carry the hybrid timings 50, 20 and 5.
  struct Case {
    const char* mode;
    int32_t control;
    uint16_t attack, decay, delay, threshold;
  } cases[] = {
      {"slow_attack", 4, 100, 50, 10, 0},
      {"fast_attack", 4, 1, 0, 0, 0},
      {"hybrid", 4, 50, 20, 5, 0},
      {"manual", 0, 50, 20, 5, 0},
      {"AGC", 0, 50, 20, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    mark();
    ASSERT_EQ(d.setRXGainMode(c.mode), 0);
    const std::vector<fakesdrplay::UpdateCall> calls = sent();
    ASSERT_EQ(calls.size(), 1u);
    const ChannelParams& ch = calls[0].channel;
    EXPECT_EQ(calls[0].reason, sdrplay_api_Update_Ctrl_Agc);
    EXPECT_EQ(ch.agcControl, c.control);
    EXPECT_EQ(ch.agcAttackMs, c.attack);
    EXPECT_EQ(ch.agcDecayMs, c.decay);
    EXPECT_EQ(ch.agcDecayDelayMs, c.delay);
    EXPECT_EQ(ch.agcDecayThresholdDb, c.threshold);
  }
}

TEST_F(Sdrplay, BiasTOnlyOnTheModelsThatHaveIt) {
  sdrplaydevice& rsp1 = connected(8);
  mark();
  EXPECT_EQ(rsp1.biasAntenna(true), -1);
  EXPECT_TRUE(sent().empty());
  // -1 means that the model has no bias-T, while 0 and 1 are the off and on states of a model that
  // has one.
  EXPECT_EQ(rsp1.getBiasAntenna(), -1);

  fakesdrplay::reset();
  sdrplaydevice& rsp1a = connected(9);
  EXPECT_EQ(rsp1a.getBiasAntenna(), 0);
  ASSERT_EQ(rsp1a.biasAntenna(true), 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].channel.biasT, 1);
  EXPECT_EQ(rsp1a.getBiasAntenna(), 1);
}

// ---------------------------------------------------------------- settings and answers

TEST_F(Sdrplay, DefaultsFollowTheModel) {
  struct Case {
    int model;
    const char* name;
    int32_t freqDrop;
    double minGainFast;
  } cases[] = {{8, "RSP1", 150, 16}, {9, "RSP1A", 380, 32}, {24, "MSi.SDR", 150, 16}, {48, "RSP1B", 380, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    fakesdrplay::reset();
    sdrplaydevice& d = connected(c.model);
    EXPECT_EQ(d.getModelName(), c.name);
    EXPECT_EQ(d.npktsDropAfterChangeRFFreq, c.freqDrop);
    EXPECT_EQ(d.npktsDropAfterChangeRFBand, 1000);
    EXPECT_EQ(d.mingainmaxsf, c.minGainFast);
    EXPECT_EQ(d.RXGainMax, 39);
    EXPECT_EQ(d.standardRXGainTablePath, d.settingsFolder + c.name + "_RX_SGT.xml");
  }
  int64_t lo = 0, hi = 0;
  EXPECT_TRUE(make(9).getfSamplingRange(lo, hi));
  EXPECT_EQ(lo, 2'000'000);
  EXPECT_EQ(hi, 8'000'000);
  // The last argument allows the higher maximum rate, which raises the upper limit from 8'000'000
  // to 10'000'000.
  EXPECT_TRUE(make(9, "", "0", 0, true).getfSamplingRange(lo, hi));
  EXPECT_EQ(hi, 10'000'000);
  EXPECT_FALSE(dev->canTX());
  // A model number without a name of its own gets the family name.
  EXPECT_EQ(make(7).getModelName(), "SDRPLAY");
}

TEST_F(Sdrplay, SettingsComeFromTheModelsSection) {
  DeviceContext c;
  c.model = 9;
  c.configNumber = 31;
  // The key of configuration 31, a number that make() does not hand out. The values are written
  // before the device is built, because it reads its settings during construction.
  cfg st(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_31");
  const std::string s = "settings\\device_9";
  st.writeInteger(s, "npktsDropAfterChangeRFFreq", 7);
  st.writeInteger(s, "hybrid_attack_ms", 77);
  st.writeString(s, "PathNameCustomRXGainTable", "mine.xml");
  sdrplaydevice d(c);
  EXPECT_EQ(d.npktsDropAfterChangeRFFreq, 7);
  EXPECT_EQ(d.hybrid.attackMs, 77);
  // A bare file name is taken relative to the settings folder, while the absolute path stored next
  // is used as it stands. The second device is needed because the first has already read its
  // settings.
  EXPECT_EQ(d.customRXGainTablePath, d.settingsFolder + "mine.xml");
  st.writeString(s, "PathNameCustomRXGainTable", "/elsewhere/mine.xml");
  EXPECT_EQ(sdrplaydevice(c).customRXGainTablePath, "/elsewhere/mine.xml");
}

}  // namespace
