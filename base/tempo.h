#pragma once
#include <cstdint>

// Time source behind every tempo: a 64-bit monotonic clock, the calendar and
// the local time zone. Tests install a fake to step time instead of sleeping.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  // Monotonic nanoseconds since an arbitrary origin; never goes back, never wraps.
  virtual int64_t monotonicNs() = 0;
  // Calendar time, seconds since 1970-01-01 UTC.
  virtual int64_t calendarSeconds() = 0;
  // Seconds east of UTC of the local time zone at the given calendar time.
  virtual int64_t utcOffsetSeconds(int64_t calendarSeconds) = 0;
  // Blocks the caller for about ns nanoseconds (a fake advances its clock).
  virtual void sleepNs(int64_t ns) = 0;
  // One pass of a short spin (a fake moves its clock a little).
  virtual void relax() {}
};

// The process-wide source (the real clock unless a test installed another).
ClockSource& clockSource();
// Installs a source (nullptr restores the real clock). Not thread-safe against
// running users: tests install it before starting anything that times.
void setClockSource(ClockSource* source);

// The broken-down time record (C library meanings; yday and isdst always -1).
struct tempoTm {
  int32_t tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

// Deadlines and waits. Every deadline is a point on the 64-bit monotonic
// clock, so none stalls at midnight or wraps after 49.7 days.
class tempo {
 public:
  tempo();
  ~tempo() = default;

  // Millisecond deadline: now + ms; expired when now is strictly later.
  uint64_t deadlineMs(uint32_t ms);
  bool expiredMs(uint64_t deadline);
  // Milliseconds on the monotonic clock (the "tick count", 64-bit).
  static uint64_t tickCountMs();

  // Calendar time in seconds.
  uint32_t nowSeconds();
  // Second deadline: now + s on the monotonic clock; expired when now >= it.
  uint64_t deadlineSeconds(uint32_t s);
  bool expiredSeconds(uint64_t deadline);

  // Microsecond deadline on the monotonic counter (ticksPerMicrosecond ticks/us).
  int64_t deadlineMicroseconds(int32_t us);
  // 1 when the counter is past the deadline, 0 when not.
  int expiredMicroseconds(int64_t deadline);
  // Waits us microseconds: sleeps, then spins only for the last few hundred
  // microseconds. Returns 1.
  int waitMicroseconds(int32_t us);
  // Sleeps about ms milliseconds (through the clock source).
  static void sleepMs(int64_t ms);

  // Fills the record from a date-time value (days since 1899-12-30, the
  // fraction being the time of day) and returns it.
  tempoTm* decodeDateTime(double dateTime);
  // The record for the present local date and time (same record each call).
  tempoTm* localTime();
  // The present local date and time as a date-time value.
  static double nowDateTime();

  int64_t ticksPerMicrosecond = -1;

 private:
  tempoTm localTm{};
};
