#pragma once
// Tick count and sleep, behind an interface so that every wait of the
// system (service waits, busy retries) can run on a fake clock in tests.

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, 32 bits wide: it wraps, and
  // callers measure with unsigned subtraction.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The real clock: CLOCK_MONOTONIC and nanosleep.
Clock& SystemClock();

}  // namespace platform
