#pragma once
// The real clock, with a record of every sleep: for tests against a real
// service manager, which takes real time, to see how the waits went without
// timing them.

#include <cstdint>
#include <vector>

#include "platform/Clock.h"

namespace testsupport {

class RecordingClock : public platform::Clock {
 public:
  uint32_t TickCount() override { return platform::SystemClock().TickCount(); }
  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    platform::SystemClock().Sleep(ms);
  }

  std::vector<uint32_t> sleeps;  // every Sleep, in order
};

}  // namespace testsupport
