#pragma once
// A clock whose time moves only when someone sleeps (or a test advances
// it), so that waits of many seconds run in microseconds.

#include <cstdint>
#include <vector>

#include "platform/Clock.h"

namespace testsupport {

class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(uint32_t start = 0) : now_(start) {}

  uint32_t TickCount() override { return now_; }
  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    now_ += ms;
  }
  void Advance(uint32_t ms) { now_ += ms; }

  std::vector<uint32_t> sleeps;  // every Sleep, in order

 private:
  uint32_t now_;
};

}  // namespace testsupport
