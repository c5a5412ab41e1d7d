#include "publish/ticker.h"

#include <gtest/gtest.h>

namespace publish {
namespace {

using std::chrono::minutes;

// A clock that only moves when the ticker sleeps or a run "takes" time.
struct FakeTime {
  Clock::time_point t{};
  TimeSource Source() {
    return {[this] { return t; }, [this](Clock::duration d) { t += d; }};
  }
  long Minute() const { return std::chrono::duration_cast<minutes>(t.time_since_epoch()).count(); }
};

TEST(TickerTest, RunsFollowTheGridAndMissedTicksAreDropped) {
  struct Case {
    const char* name;
    std::vector<int> run_minutes;  // how long each run takes
    std::vector<long> want_starts;
  };
  const Case cases[] = {
      {"short runs wait for each tick", {1, 0, 4}, {0, 5, 10, 15}},
      // The tick of minute 5 passes during the first run: the next run
      // starts when it ends, the one after on the grid again.
      {"a run past one tick", {7, 1, 1}, {0, 7, 10, 15}},
      {"a run past several ticks is followed by one run only", {12, 2, 1}, {0, 12, 15, 20}},
      {"a run ending on a tick", {5, 5, 1}, {0, 5, 10, 15}},
      {"the late run itself overruns", {7, 9, 1}, {0, 7, 16, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTime clock;
    clock.t += minutes(1000);  // the grid starts wherever the clock stands
    const long origin = clock.Minute();
    Ticker ticker(minutes(5), clock.Source());
    std::vector<long> starts = {clock.Minute() - origin};
    for (int run : c.run_minutes) {
      clock.t += minutes(run);
      ticker.Wait();
      starts.push_back(clock.Minute() - origin);
    }
    EXPECT_EQ(starts, c.want_starts);
  }
}

TEST(TickerTest, RealClockInMilliseconds) {
  using namespace std::chrono_literals;
  const Clock::time_point start = Clock::now();
  Ticker ticker(30ms, TimeSource{});
  ticker.Wait();
  EXPECT_GE(Clock::now() - start, 30ms);
  std::this_thread::sleep_for(70ms);  // past the ticks of 60 and 90 ms
  ticker.Wait();                       // one of them, taken at once
  ticker.Wait();                       // the other was dropped: 120 ms
  EXPECT_GE(Clock::now() - start, 120ms);
}

}  // namespace
}  // namespace publish
