#pragma once
// A fixed grid of ticks, one per period counted from the ticker's start,
// for work that runs on the grid one run at a time. A tick that passes while
// a run is still going is taken as soon as the run ends; further ticks that
// pass meanwhile are dropped, never made up.

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace publish {

using Clock = std::chrono::steady_clock;

// Where time is read and how it is waited for; tests pass a fake clock.
struct TimeSource {
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::function<void(Clock::duration)> sleep = [](Clock::duration d) {
    std::this_thread::sleep_for(d);
  };
};

class Ticker {
 public:
  // The grid starts now. period must be positive.
  Ticker(Clock::duration period, TimeSource time);

  // Returns at the next tick not taken yet, or at once when one has passed.
  void Wait();

 private:
  Clock::duration period_;
  TimeSource time_;
  Clock::time_point start_;
  int64_t taken_ = 0;  // ticks taken or dropped so far
};

}  // namespace publish
