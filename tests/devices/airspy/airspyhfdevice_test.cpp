// The Airspy HF+ driver against the fake libairspyhf: listing, connection,
// rates with the stream restart, direct and asynchronous tuning with the
// 31-64 MHz gap, gains, AGC, calibration, library DSP, console and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "airspyfixture.h"
#include "support/fakeclock.h"

using namespace mvtest;

namespace {

// Holds every frequency change inside the fake library until opened.
class SetFreqGate {
 public:
  // The hook runs on whichever thread calls into the fake. It reports its arrival and then blocks;
  // waiting gives up the mutex, so waitInside() and open() can take it meanwhile. The hook keeps a
  // pointer to this object, so the gate must outlive the calls it holds.
  explicit SetFreqGate(FakeAirspyHF& f) : f_(f) {
    f.onSetFreq = [this] {
      std::unique_lock<std::mutex> lock(m_);
      inside_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return open_; });
    };
  }
  // Opening first frees a worker that is still held when a failed ASSERT leaves the test early.
  // Without it, the device's later destruction could wait for that worker forever.
  ~SetFreqGate() {
    open();
    f_.onSetFreq = nullptr;
  }
  void waitInside() {
    std::unique_lock<std::mutex> lock(m_);
    // The condition also covers a worker that arrived before this call, whose notification would
    // otherwise be missed.
    cv_.wait(lock, [this] { return inside_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  FakeAirspyHF& f_;
  std::mutex m_;
  std::condition_variable cv_;
  // Neither flag goes back to false: once opened, the gate lets later frequency changes through at
  // once.
  bool inside_ = false, open_ = false;
};

class AirspyHF : public AirspyTest {
 protected:
  // Waits (without limit: the test's own time-out ends a hang) until the
  // worker's job has finished.
  void waitJob() { ASSERT_TRUE(hf->waitAsyncTaskCompletion(60'000)); }
};

TEST_F(AirspyHF, ListsTheUnitsThatOpenAndTellTheirVersion) {
  // The second unit does not open and the third does not tell its version, so just 0x3C01 is
  // listed. The handle count below shows that the opened units were closed again.
  fakeHF().units = {{0x3C01, "R3.0.7-CD"}, {0x3C02, "R3.0.7-CD", false}, {0x3C03, "R3.0.6", true, false}};
  EXPECT_EQ(makeHF().listDevices(), 1);
  EXPECT_EQ(hf->deviceList, std::vector<std::string>{"sn=0x3C01 fw=R3.0.7-CD"});
  EXPECT_EQ(fakeHF().liveHandles.load(), 0);
  fakeHF().listResult = -1;
  EXPECT_EQ(hf->listDevices(), 0);
  EXPECT_TRUE(logs.has({"airspyhf init failed, result=-1", "", 1}));
}

TEST_F(AirspyHF, TheConnectionTextChoosesTheUnit) {
  struct Case {
    const char* desc;
    const char* override;
    const char* open;
    const char* message;
  };
  // The serial field may stand anywhere in the text, and an override replaces the text altogether.
  // A field with a second equals sign is ignored, which leads to the default unit.
  const Case cases[] = {
      {"sn=0x1234 fw=R3.0.7", "", "airspyhf_open_sn 0x1234", "Connecting to Airspy HF + sn=0x1234"},
      {"fw=R3.0.7 sn=0x1234", "", "airspyhf_open_sn 0x1234", "Connecting to Airspy HF + sn=0x1234"},
      {"sn=0x99", "sn=0x1234", "airspyhf_open_sn 0x1234",
       "Connecting to Airspy HF + sn=0x1234 (Connection string override)"},
      {"fw=R3.0.7", "", "airspyhf_open", "Connecting to Airspy HF + default device"},
      {"sn=0x1234=5", "", "airspyhf_open", "Connecting to Airspy HF + default device"},
  };
  fakeHF().units = {{0x1234, "R3.0.7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    fakeHF().clearCalls();
    logs.clear();
    makeHF(context(44, c.desc, c.override));
    ASSERT_EQ(hf->connect(), 0);
    EXPECT_EQ(fakeHF().callsOf("airspyhf_open"), std::vector<std::string>{c.open});
    EXPECT_TRUE(logs.has({c.message, "", 0}));
  }
}

TEST_F(AirspyHF, ConnectionAppliesTheCalibrationOnlyWhenSet) {
  EXPECT_EQ(makeHF().connect(), 0);
  EXPECT_TRUE(fakeHF().callsOf("airspyhf_set_calibration").empty());

  DeviceContext c = context(44);
  c.xoCorrection = -1500;
  fakeHF().clearCalls();
  EXPECT_EQ(makeHF(c).connect(), 0);
  // The correction is handed to the library as it stands, sign included, instead of being worked
  // into each frequency.
  EXPECT_EQ(fakeHF().callsOf("airspyhf_set_calibration"), std::vector<std::string>{"airspyhf_set_calibration -1500"});

  // A refused calibration fails the connection with the unit open.
  fakeHF().force("airspyhf_set_calibration", -1);
  EXPECT_EQ(makeHF(c).connect(), -1);
  EXPECT_TRUE(logs.has({"airspyhf_set_calibration failed: (-1)\n", "", 1}));
  EXPECT_TRUE(hf->isConnected());

  // The calibration is still forced to fail, but the open comes first, so its error is the one
  // reported.
  fakeHF().force("airspyhf_open", -1);
  EXPECT_EQ(makeHF().connect(), -1);
  EXPECT_TRUE(logs.has({"Airspy open failed, result=-1", "", 1}));
  EXPECT_TRUE(logs.has({"Connection to Airspy HF + failed (returns -1)", "", 0}));
}

TEST_F(AirspyHF, RatesTakeTheSmallestListedRateAndRestartAStream) {
  struct Case {
    int64_t request;
    int32_t dir;
    int result;
    const char* call;
    int64_t delivered;
  };
  // The smallest listed rate not below the request is chosen: 500,000 gives 768,000 and 100 gives
  // 192,000. A request above the list, 1,000,000, is passed on unchanged. Direction 1 is refused
  // with -2, while 0 and 2 are accepted. A request of 2^33 does not fit the 32-bit call; cut down,
  // it would become 0.
  const Case cases[] = {
      {500'000, 0, 0, "airspyhf_set_samplerate 768000", 768'000},
      {192'000, 2, 0, "airspyhf_set_samplerate 192000", 192'000},
      {100, 0, 0, "airspyhf_set_samplerate 192000", 192'000},
      {1'000'000, 0, 0, "airspyhf_set_samplerate 1000000", 1'000'000},
      {500'000, 1, -2, "", 0},
      {int64_t{1} << 33, 0, -1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // A new connection for each case, so a refused request leaves no rate and the query answers
    // -1.
    connectedHF();
    EXPECT_EQ(hf->set_sampling_frequency(c.request, c.dir), c.result);
    EXPECT_EQ(fakeHF().callsOf("airspyhf_set_samplerate"),
              *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    int64_t rate = 0;
    EXPECT_EQ(hf->get_sampling_frequency(rate, false), c.result == 0 ? 0 : -1);
    if (c.result == 0) {
      EXPECT_EQ(rate, c.delivered);
      EXPECT_TRUE(logs.has(
          {"airspyhfdevice set_sampling_frequency(), MSPS=" + std::to_string(c.delivered) + ", Low-IF", "", 10}));
    }
  }

  // A stream in progress is stopped around the change and started again.
  connectedHF();
  ASSERT_EQ(hf->startRX(), 0);
  fakeHF().clearCalls();
  EXPECT_EQ(hf->set_sampling_frequency(912'000, 0), 0);
  // The list is read while the stream still runs, and the stream is stopped just around the rate
  // change itself.
  EXPECT_EQ(fakeHF().calls(),
            (std::vector<std::string>{"airspyhf_get_samplerates_count", "airspyhf_get_samplerates", "airspyhf_stop",
                                      "airspyhf_set_samplerate 912000", "airspyhf_start"}));

  // A list that is not the unit's is refused.
  fakeHF().rates = {912'000, 384'000};
  // 384,000 is in the offered list, yet the call fails: the list as a whole is checked, not just
  // the requested rate.
  EXPECT_EQ(hf->set_sampling_frequency(384'000, 0), -1);
  fakeHF().force("airspyhf_get_samplerates_count", -1);
  EXPECT_EQ(hf->set_sampling_frequency(384'000, 0), -3);
  EXPECT_TRUE(logs.has({"get sample rates available failed: (-1)\n", "", 1}));
}

TEST_F(AirspyHF, DirectTuningSettlesAndRecordsTheFrequencyInsideTheGapToo) {
  FakeClock clock;
  DeviceContext c = context(44);
  // The converter adds 1 MHz to the frequency sent to the unit, which shows below whether a limit
  // is tested before or after that addition.
  c.rxConverter = 1'000'000;
  makeHF(c);
  ASSERT_EQ(hf->connect(), 0);
  struct Case {
    int64_t f;
    bool noSettle;
    const char* call;  // "" when the unit is not tuned
    int64_t settleMs;
  };
  // The gap is tested on the requested frequency. 31 MHz is sent as 32 MHz, which would lie inside
  // the gap if the sum were tested. 40 MHz succeeds without a call or a settling time, and is
  // recorded all the same.
  const Case cases[] = {
      {10'000'000, false, "airspyhf_set_freq 11000000", 64},
      {10'000'000, true, "airspyhf_set_freq 11000000", 0},
      // The gap is open at both ends.
      {31'000'000, false, "airspyhf_set_freq 32000000", 64},
      {64'000'000, false, "airspyhf_set_freq 65000000", 64},
      {40'000'000, false, "", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.f);
    fakeHF().clearCalls();
    const int64_t before = clock.monotonicNs();
    EXPECT_EQ(hf->setfLORXSADirect(k.f, k.noSettle), 0);
    EXPECT_EQ((clock.monotonicNs() - before) / 1'000'000, k.settleMs);
    EXPECT_EQ(fakeHF().calls(), *k.call ? std::vector<std::string>{k.call} : std::vector<std::string>{});
    EXPECT_EQ(hf->getfLORX(), k.f);
    EXPECT_EQ(hf->getAsyncFreq(), k.f);
  }
  fakeHF().force("airspyhf_set_freq", -1);
  EXPECT_EQ(hf->setfLORX(20'000'000), -1);
  EXPECT_TRUE(logs.has({"set freq failed: (-1)\n", "", 1}));
  // The 40 MHz recorded by the last case survives the failed tune.
  EXPECT_EQ(hf->getfLORX(), 40'000'000);
  fakeHF().unforce("airspyhf_set_freq");
  fakeHF().clearCalls();
  // Above the 32-bit limit of 4,294,967,295 even before the converter is added, so it is refused
  // without a call.
  EXPECT_EQ(hf->setfLORX(4'300'000'000), -1);
  EXPECT_TRUE(fakeHF().calls().empty());
}

TEST_F(AirspyHF, AsynchronousTuneRunsOnTheWorkerOneJobAtATime) {
  connectedHF();
  SetFreqGate gate(fakeHF());
  // The worker's settling time after a tune is switched off, as this test runs on the real clock.
  hf->SleepAfterSetFreq = 0;
  // Returns 0 at once although the gate holds the frequency change: the result says that the job
  // was accepted, not that it succeeded.
  ASSERT_EQ(hf->setfLORXSAAsync(20'000'000, false), 0);
  gate.waitInside();
  // State 1 means a job is running. Until it ends, both reading and a second tune are refused with
  // -2.
  EXPECT_EQ(hf->getAsyncState(), 1);
  double I[4], Q[4];
  EXPECT_EQ(hf->readRXAsync(I, Q, 4, false), -2);
  EXPECT_EQ(hf->setfLORXSAAsync(30'000'000, false), -2);
  gate.open();
  waitJob();
  EXPECT_EQ(hf->getAsyncState(), 0);
  EXPECT_EQ(hf->getAsyncFreq(), 20'000'000);
  // A single call shows that the refused 30 MHz request was dropped and not queued for later.
  EXPECT_EQ(fakeHF().callsOf("airspyhf_set_freq"), std::vector<std::string>{"airspyhf_set_freq 20000000"});

  // Inside the gap the unit is not tuned; the frequency is recorded.
  fakeHF().clearCalls();
  ASSERT_EQ(hf->setfLORXSAAsync(40'000'000, false), 0);
  waitJob();
  EXPECT_EQ(hf->getAsyncState(), 0);
  EXPECT_EQ(hf->getAsyncFreq(), 40'000'000);
  EXPECT_TRUE(fakeHF().calls().empty());

  fakeHF().force("airspyhf_set_freq", -1);
  // The request is accepted as before, and the failure shows just in the state, -1, once the job
  // has ended. The recorded frequency stays at 40 MHz.
  ASSERT_EQ(hf->setfLORXSAAsync(20'000'000, false), 0);
  waitJob();
  EXPECT_EQ(hf->getAsyncState(), -1);
  EXPECT_EQ(hf->getAsyncFreq(), 40'000'000);
}

TEST_F(AirspyHF, GainIsAttenuatorAndLna) {
  connectedHF();
  struct Case {
    double gain;
    const char* att;  // "" when nothing is sent
    const char* lna;
  };
  // Each attenuator step is worth 6 dB and the LNA another 6, so the gain is (8 - att) x 6 + lna x
  // 6: 36 dB is attenuator 3 with the LNA on, (8 - 3) x 6 + 6. 54.5 is taken as 54, but 29.9 is
  // not rounded up to 30. Values without a setting, 29.9 and 60, send nothing and still return 0.
  const Case cases[] = {
      {0, "8", "0"},  {6, "7", "0"},  {12, "6", "0"}, {18, "5", "0"}, {24, "4", "0"}, {29.9, "", ""},
      {30, "4", "1"}, {36, "3", "1"}, {42, "2", "1"}, {48, "1", "1"}, {54.5, "0", "1"}, {60, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    fakeHF().clearCalls();
    EXPECT_EQ(hf->setRXGain(c.gain), 0);
    std::vector<std::string> want;
    if (*c.att) want = {std::string("airspyhf_set_hf_att ") + c.att, std::string("airspyhf_set_hf_lna ") + c.lna};
    EXPECT_EQ(fakeHF().calls(), want);
  }
  fakeHF().force("airspyhf_set_hf_att", -1);
  fakeHF().clearCalls();
  EXPECT_EQ(hf->setRXGain(12), -1);
  // The attenuator goes first, and its failure keeps the LNA from being changed.
  EXPECT_EQ(fakeHF().calls(), std::vector<std::string>{"airspyhf_set_hf_att 6"});
  EXPECT_TRUE(logs.has({"airspyhf_set_hf_att failed: (-1)\n", "", 1}));
}

TEST_F(AirspyHF, GainModesAreComparedExactly) {
  connectedHF();
  struct Case {
    const char* mode;
    std::vector<std::string> calls;
  };
  // A threshold is sent just when the AGC is switched on, and after it. An unknown name, here the
  // right words in the wrong case, changes nothing and still returns 0.
  const Case cases[] = {
      {"manual", {"airspyhf_set_hf_agc 0"}},
      {"AGC Low", {"airspyhf_set_hf_agc 1", "airspyhf_set_hf_agc_threshold 0"}},
      {"AGC High", {"airspyhf_set_hf_agc 1", "airspyhf_set_hf_agc_threshold 1"}},
      {"agc low", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    fakeHF().clearCalls();
    EXPECT_EQ(hf->setRXGainMode(c.mode), 0);
    EXPECT_EQ(fakeHF().calls(), c.calls);
  }
  fakeHF().force("airspyhf_set_hf_agc_threshold", -1);
  EXPECT_EQ(hf->setRXGainMode("AGC High"), -1);
  EXPECT_TRUE(logs.has({"airspyhf_set_hf_agc_threshold failed: (-1)\n", "", 1}));
}

TEST_F(AirspyHF, ConsoleNamesIgnoreLetterCase) {
  connectedHF();
  struct Case {
    int32_t block;
    const char* name;
    int32_t value;
    int result;
    const char* call;
  };
  // set_att takes tenths, so 125 reaches the library as 12.5; the other values pass unchanged. A
  // block other than 0 or an unknown name gives -1 without a call.
  const Case cases[] = {
      {0, "SET_HF_LNA", 1, 0, "airspyhf_set_hf_lna 1"},
      {0, "set_att", 125, 0, "airspyhf_set_att 12.5"},
      {0, "set_calibration", -300, 0, "airspyhf_set_calibration -300"},
      {0, "Bias_Tee", 1, 0, "airspyhf_set_bias_tee 1"},
      {0, "set_hf_agc_threshold", 1, 0, "airspyhf_set_hf_agc_threshold 1"},
      {1, "set_hf_lna", 1, -1, ""},
      {0, "set_lna", 1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakeHF().clearCalls();
    EXPECT_EQ(hf->modregb(c.block, c.name, c.value), c.result);
    EXPECT_EQ(fakeHF().calls(), *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  fakeHF().force("airspyhf_set_hf_att", -7);
  // The library's own code comes back unchanged, not turned into -1.
  EXPECT_EQ(hf->modregb(0, "set_hf_att", 3), -7);
}

TEST_F(AirspyHF, OffsetsBiasAndLibraryDsp) {
  connectedHF();
  EXPECT_EQ(hf->setRXIQOffset(12.5, -3.0), 0);
  double i = 0, q = 0;
  EXPECT_EQ(hf->getRXIQOffset(i, q), 0);
  EXPECT_DOUBLE_EQ(i, 12.5);
  EXPECT_DOUBLE_EQ(q, -3.0);

  EXPECT_EQ(hf->biasAntenna(true), 0);
  EXPECT_EQ(fakeHF().calls(), std::vector<std::string>{"airspyhf_set_bias_tee 1"});
  // This driver does not report the bias state, even straight after switching it on with success.
  EXPECT_EQ(hf->getBiasAntenna(), -1);

  // The balance panel switches the library's correction off around a restarted stream.
  ASSERT_EQ(hf->startRX(), 0);
  fakeHF().clearCalls();
  hf->onIQPanelOpened();
  EXPECT_EQ(fakeHF().calls(),
            (std::vector<std::string>{"airspyhf_stop", "airspyhf_set_lib_dsp 0", "airspyhf_start"}));
  fakeHF().clearCalls();
  fakeHF().force("airspyhf_set_lib_dsp", -1);
  hf->onIQPanelClosed();
  // When the switch fails, the stream that was stopped for it is not started again, so closing the
  // panel can leave reception off.
  EXPECT_EQ(fakeHF().calls(), (std::vector<std::string>{"airspyhf_stop", "airspyhf_set_lib_dsp 1"}));
  EXPECT_TRUE(logs.has({"airspyhf_set_lib_dsp to ON: (-1)\n", "", 1}));
  EXPECT_FALSE(fakeHF().streaming.load());
}

TEST_F(AirspyHF, ClosingStopsTheStreamAndWaitsForTheWorker) {
  connectedHF();
  hf->closedevsafems = 0;
  // The short limit makes the wait for the worker run out while the gate still holds it.
  hf->asyncWaitLimitMs = 20;
  ASSERT_EQ(hf->startRX(), 0);
  SetFreqGate gate(fakeHF());
  hf->SleepAfterSetFreq = 0;
  ASSERT_EQ(hf->setfLORXSAAsync(20'000'000, false), 0);
  gate.waitInside();
  // Disconnection blocks until the held worker ends, so it needs a thread of its own; this one has
  // to stay free to open the gate.
  std::thread closer([&] { hf->disconnessione(); });
  // The worker outlives the wait: logged, and the unit stays open under it.
  while (!logs.has({"Airspy HF + disconnessione()", "waitAsyncTaskCompletion error", 1})) std::this_thread::yield();
  EXPECT_EQ(fakeHF().callsOf("airspyhf_close").size(), 0u);
  gate.open();
  // Joined before the ASSERT below: an early return with the thread still joinable would end the
  // whole process.
  closer.join();
  const auto calls = fakeHF().calls();
  // The iterator end() - 3 is valid just when there are at least three calls.
  ASSERT_GE(calls.size(), 3u);
  // The held tune comes before the stop and the close, so the unit is not closed while the worker
  // uses it.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"airspyhf_set_freq 20000000", "airspyhf_stop", "airspyhf_close"}));
  EXPECT_FALSE(hf->isConnected());
}

}  // namespace
