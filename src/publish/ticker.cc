#include "publish/ticker.h"

namespace publish {

Ticker::Ticker(Clock::duration period, TimeSource time)
    : period_(period), time_(std::move(time)), start_(time_.now()) {}

void Ticker::Wait() {
  const Clock::time_point next = start_ + (taken_ + 1) * period_;
  Clock::time_point now = time_.now();
  while (now < next) {
    time_.sleep(next - now);
    now = time_.now();
  }
  // This tick stands for every tick passed since the last one taken.
  taken_ = (now - start_) / period_;
}

}  // namespace publish
