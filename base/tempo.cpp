/*
 * Provides deadlines, waits and local dates on top of one replaceable clock source. Deadlines and
 * waits read the monotonic clock, so calendar changes do not move them. Dates take calendar
 * seconds plus the zone offset, turn them into a day number with a fraction, and split that into a
 * record owned by the tempo object, which the next decode overwrites.
 */
#include "base/tempo.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace {

class RealClock final : public ClockSource {
 public:
  int64_t monotonicNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int64_t calendarSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
  int64_t utcOffsetSeconds(int64_t cal) override {
    std::time_t t = static_cast<std::time_t>(cal);
    std::tm lt{};
    localtime_r(&t, &lt);
    // The offset belongs to the given moment, so daylight saving in force then is included.
    return lt.tm_gmtoff;
  }
  void sleepNs(int64_t ns) override {
    if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  }
};

RealClock realClock;
std::atomic<ClockSource*> current{&realClock};

// Spinning covers only this last stretch of a wait; the rest is slept.
constexpr int64_t kSpinNs = 300'000;

// Converts days since 1970-01-01 to a civil date, counting years from 1 March so that the leap day
// comes last. For z = 0 the shifted day lies in era 4 with doe 135080, yoe 369 and doy 306; mp is
// then 10, which gives day 1, month 1, and the year 1969 moves on to 1970.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // The adjustment makes the division round down for negative days too.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

// 1899-12-30 is day -25569 relative to 1970-01-01.
constexpr int64_t kDateTimeEpochOffsetDays = 25569;

}  // namespace

ClockSource& clockSource() { return *current.load(std::memory_order_acquire); }

void setClockSource(ClockSource* source) {
  // Release here pairs with the acquire in clockSource(), so a thread that sees the new pointer
  // also sees the object behind it set up.
  current.store(source ? source : &realClock, std::memory_order_release);
}

tempo::tempo() = default;

uint64_t tempo::tickCountMs() { return static_cast<uint64_t>(clockSource().monotonicNs() / 1'000'000); }

uint64_t tempo::deadlineMs(uint32_t ms) { return tickCountMs() + ms; }

// Strictly later, because ticks are cut to whole milliseconds: 5 ms asked at 10.9 gives deadline
// 15 and expires at 16.0, after 5.1 ms; accepting 15.0 would end it after 4.1.
bool tempo::expiredMs(uint64_t deadline) { return tickCountMs() > deadline; }

uint32_t tempo::nowSeconds() { return static_cast<uint32_t>(clockSource().calendarSeconds()); }

// Widened before multiplying, since 32 bits would wrap above 4294967 seconds.
uint64_t tempo::deadlineSeconds(uint32_t s) { return tickCountMs() + static_cast<uint64_t>(s) * 1000u; }

bool tempo::expiredSeconds(uint64_t deadline) { return tickCountMs() >= deadline; }

int64_t tempo::deadlineMicroseconds(int32_t us) {
  if (ticksPerMicrosecond < 0) ticksPerMicrosecond = 1000;  // nanosecond counter
  return clockSource().monotonicNs() + static_cast<int64_t>(us) * ticksPerMicrosecond;
}

int tempo::expiredMicroseconds(int64_t deadline) { return clockSource().monotonicNs() > deadline ? 1 : 0; }

int tempo::waitMicroseconds(int32_t us) {
  const int64_t deadline = deadlineMicroseconds(us);
  ClockSource& clk = clockSource();
  for (;;) {
    const int64_t left = deadline - clk.monotonicNs();
    if (left < 0) return 1;
    // Sleeping stops 300 microseconds short because a sleep can overrun. A 1000 microsecond wait
    // sleeps about 700, then reads the clock again and spins through the rest.
    if (left > kSpinNs) clk.sleepNs(left - kSpinNs);
    else if (expiredMicroseconds(deadline)) return 1;
    else clk.relax();
  }
}

void tempo::sleepMs(int64_t ms) { clockSource().sleepNs(ms * 1'000'000); }

tempoTm* tempo::decodeDateTime(double dateTime) {
  // Whole seconds of the value, milliseconds dropped.
  double days = std::floor(dateTime);
  double frac = dateTime - days;
  // The added microsecond absorbs rounding in the day fraction: near day 45000 doubles lie about
  // 0.6 microseconds apart, and a value just under a whole second would otherwise show the second
  // before.
  int64_t secOfDay = static_cast<int64_t>(std::floor(frac * 86400.0 + 1e-6));
  // That microsecond can carry the last instant of a day to 86400, which becomes 00:00:00 of the
  // next day.
  if (secOfDay >= 86400) {
    secOfDay -= 86400;
    days += 1;
  }
  const int64_t unixDays = static_cast<int64_t>(days) - kDateTimeEpochOffsetDays;
  int64_t y;
  unsigned m, d;
  civilFromDays(unixDays, y, m, d);
  localTm.tm_sec = static_cast<int32_t>(secOfDay % 60);
  localTm.tm_min = static_cast<int32_t>((secOfDay / 60) % 60);
  localTm.tm_hour = static_cast<int32_t>(secOfDay / 3600);
  localTm.tm_mday = static_cast<int32_t>(d);
  localTm.tm_mon = static_cast<int32_t>(m) - 1;
  localTm.tm_year = static_cast<int32_t>(y - 1900);
  int64_t wd = (unixDays + 4) % 7;  // 1970-01-01 was a Thursday
  if (wd < 0) wd += 7;
  localTm.tm_wday = static_cast<int32_t>(wd);
  localTm.tm_yday = -1;
  localTm.tm_isdst = -1;
  return &localTm;
}

double tempo::nowDateTime() {
  ClockSource& clk = clockSource();
  const int64_t cal = clk.calendarSeconds();
  const int64_t local = cal + clk.utcOffsetSeconds(cal);
  return static_cast<double>(local) / 86400.0 + static_cast<double>(kDateTimeEpochOffsetDays);
}

tempoTm* tempo::localTime() {
  ClockSource& clk = clockSource();
  const int64_t cal = clk.calendarSeconds();
  const int64_t local = cal + clk.utcOffsetSeconds(cal);
  int64_t days = local / 86400;
  int64_t sod = local % 86400;
  // Before 1970 the remainder is negative: -1 becomes second 86399 of the day before.
  if (sod < 0) {
    sod += 86400;
    days -= 1;
  }
  return decodeDateTime(static_cast<double>(days + kDateTimeEpochOffsetDays) + static_cast<double>(sod) / 86400.0);
}
