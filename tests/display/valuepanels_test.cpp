// The balance, -40 dB and harmonic panels: rows offered per device, values
// applied to the devices with the answering colour, TX offsets handed to an
// IQ-file streamer.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "devices/extmodthreadbase.h"
#include "display/valuepanels.h"
#include "peers/fakedevice.h"

using namespace valuepanels;

namespace {

// Each getter answers with its own pair of numbers, so a panel row filled from the wrong call or
// with the pair swapped shows up as a wrong value. The two result fields make the reads or the
// writes fail on demand.
class BalanceDevice : public mvtest::FakeDevice {
 public:
  BalanceDevice() : FakeDevice(20) {}
  int setResult = 0, getResult = 0;
  bool hi = false, streamsItself = false;
  std::vector<double> last;
  int getRXIQOffset(double& i, double& q) override { return read(i, q, 1.5, -2.5); }
  int getRXIQOffsetHi(double& i, double& q) override { return read(i, q, 3, 4); }
  int getTXIQOffset(double& i, double& q) override { return read(i, q, 10, 20); }
  int getTXCalib(double& p, double& g) override { return read(p, g, 30, 40); }
  int setRXIQOffset(double i, double q) override { return set(i, q); }
  int setRXIQOffsetHi(double i, double q) override { return set(i, q); }
  int setTXIQOffset(double i, double q) override { return set(i, q); }
  int setTXCalib(double p, double g) override { return set(p, g); }
  bool hasRXIQOffsetHi() override { return hi; }
  bool hasExtModStream() override { return streamsItself; }

 private:
  int read(double& a, double& b, double va, double vb) {
    // A failing read leaves both outputs untouched, so the caller can learn of the failure only
    // from the return code.
    if (getResult != 0) return getResult;
    a = va;
    b = vb;
    return 0;
  }
  int set(double a, double b) {
    // The values are recorded even when the call is about to be refused, so `last` shows what was
    // asked for and not what was accepted.
    last = {a, b};
    return setResult;
  }
};

// With an empty Execute nothing here consumes a request, so `pending` and the offsets stay as the
// apply call left them until the test reads them.
class IdleStreamer : public extmodthreadbase {
 public:
  using extmodthreadbase::extmodthreadbase;

 protected:
  void Execute() override {}
};

}  // namespace

TEST(ValuePanels, RXBalanceRowsFollowTheDevice) {
  BalanceDevice d;
  // Entry 0 is the range used for the RX rows and entry 1 the one for TX, each as minimum, maximum
  // and decimals.
  d.iqEditRange[0] = {-50, 50, 2};
  struct Case {
    const char* what;
    int category;
    bool hi;
    int getResult;
    bool hooked, row1Enabled, row3Shown;
    bool valueRead;
  } cases[] = {
      {"sweep analyser", 1, true, 0, false, false, false, false},
      {"SDR without high offsets", 0, false, 0, true, true, false, true},
      {"SDR with high offsets", 0, true, 0, true, true, true, true},
      {"SDR that cannot report its offsets", 0, true, -1, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One device serves all the cases, so each of these three fields has to be set again every
    // time or the previous case would leak in.
    d.category = c.category;
    d.hi = c.hi;
    d.getResult = c.getResult;
    const valuepanels::Setup s = rxBalance(&d);
    EXPECT_EQ(s.hooked, c.hooked);
    EXPECT_EQ(s.rows[0].enabled, c.row1Enabled);
    EXPECT_TRUE(s.rows[0].shown);
    EXPECT_EQ(s.rows[2].shown, c.row3Shown);
    EXPECT_EQ(s.rows[3].shown, c.row3Shown);
    // A failed read costs only the value: the last case stays hooked, enabled and fully shown, but
    // its row is empty.
    EXPECT_EQ(s.rows[0].value.has_value(), c.valueRead);
    if (c.hooked) {
      EXPECT_EQ(s.rows[1].min, -50);
      EXPECT_EQ(s.rows[1].decimals, 2);
    }
    // Row 1 holds the second number of the RX pair, and getRXIQOffset gives 1.5 and -2.5.
    if (c.valueRead) EXPECT_EQ(*s.rows[1].value, -2.5);
  }
  const valuepanels::Setup none = rxBalance(nullptr);
  EXPECT_FALSE(none.rows[0].enabled);
  EXPECT_FALSE(none.rows[3].shown);
}

TEST(ValuePanels, TXBalanceAndFixedPanelRanges) {
  BalanceDevice d;
  d.iqEditRange[1] = {0, 255, 0};
  const valuepanels::Setup tx = txBalance(&d);
  EXPECT_TRUE(tx.hooked);
  EXPECT_EQ(tx.rows[0].max, 255);
  EXPECT_EQ(tx.rows[0].decimals, 0);
  // Row 2 is the first number of getTXCalib, 30, whereas rows 0 and 1 belong to the TX offsets.
  EXPECT_EQ(*tx.rows[2].value, 30);
  d.tx = false;
  EXPECT_FALSE(txBalance(&d).rows[3].enabled);

  const valuepanels::Setup m40 = m40dBCal();
  EXPECT_EQ(m40.rows[0].min, -100);
  EXPECT_EQ(m40.rows[0].max, -10);
  EXPECT_EQ(m40.rows[3].max, 100);
  const valuepanels::Setup h = harmonicIQ(&d);
  EXPECT_EQ(h.rows[1].max, 359);
  EXPECT_EQ(h.rows[2].min, -90);
  EXPECT_EQ(h.rows[3].max, 0);
}

TEST(ValuePanels, BalanceColourAnswersEachDeviceCall) {
  BalanceDevice d;
  d.setResult = -1;  // refused: red
  EXPECT_EQ(applyRXIQOffset(&d, 1, 2), Colour::Red);
  EXPECT_EQ(applyTXCalib(&d, 1, 2), Colour::Red);
  d.setResult = 0;  // the next accepted value turns it green again
  EXPECT_EQ(applyRXIQOffset(&d, 1, 2), Colour::Lime);
  EXPECT_EQ(applyRXIQOffsetHi(&d, 3, 4), Colour::Lime);
  // The pair comes from the high-offset call just above, which shows that its arguments reach the
  // device in order.
  EXPECT_EQ(d.last, (std::vector<double>{3, 4}));
  // Without the device the RX values stay as they are, the TX ones turn red.
  EXPECT_EQ(applyRXIQOffset(nullptr, 1, 2), Colour::Unchanged);
  EXPECT_EQ(applyRXIQOffsetHi(nullptr, 1, 2), Colour::Unchanged);
  EXPECT_EQ(applyTXIQOffset(nullptr, 1, 2, nullptr), Colour::Red);
  EXPECT_EQ(applyTXCalib(nullptr, 1, 2), Colour::Red);
}

TEST(ValuePanels, TXOffsetsReachTheFileStreamerTruncated) {
  auto streamer = extmodthreadbase::create<IdleStreamer>(true, "mod.raw", 0, false, 0, 4096, 16, 0, 0, 0, 0);
  BalanceDevice d;
  d.setResult = -1;  // the device refuses, the streamer takes them: lime
  // Truncation goes towards zero: 12.7 becomes 12 and -3.9 becomes -3, where rounding down would
  // give -4.
  EXPECT_EQ(applyTXIQOffset(&d, 12.7, -3.9, streamer.get()), Colour::Lime);
  {
    // The inner block gives the lock back before applyTXIQOffset runs again, since a std::mutex
    // must not be locked twice by one thread.
    std::lock_guard<std::mutex> lk(streamer->lock);
    EXPECT_EQ(streamer->TXIOffsetReq, 12);
    EXPECT_EQ(streamer->TXQOffsetReq, -3);
    EXPECT_TRUE(streamer->pending);
    // Clearing the flag by hand lets the last check tell a new request from this old one.
    streamer->pending = false;
  }
  // A device that streams the file by itself takes them alone.
  d.streamsItself = true;
  // The device still refuses with -1, and without the streamer to accept the values the answer is
  // red.
  EXPECT_EQ(applyTXIQOffset(&d, 5, 5, streamer.get()), Colour::Red);
  std::lock_guard<std::mutex> lk(streamer->lock);
  EXPECT_FALSE(streamer->pending);
}
