// Frame pacing at 60 frames per second and the frame-rate measurement, on the virtual clock.
#include <gtest/gtest.h>

#include "common/scene_control.h"
#include "kit/system.h"
#include "kit/testing.h"

namespace {

class FrameTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKitForTesting();
    ResetSceneControlForTesting();
    UseVirtualClockForTesting(true);
  }
  void TearDown() override { ResetKitForTesting(); }

  // Frames as the loop runs them: measure at the top, work, pace at the end. Returns the
  // clock at the top of each frame.
  std::vector<int64_t> RunFrames(int frames, int64_t workMs) {
    std::vector<int64_t> starts;
    for (int i = 0; i < frames; ++i) {
      starts.push_back(GetMilliseconds());
      MeasureFrameRate();
      AdvanceVirtualClockForTesting(workMs);
      PaceFrame();
    }
    return starts;
  }
};

TEST(FrameWaitTest, DueTimeMinusElapsed) {
  struct Row {
    int32_t frameCount;
    int64_t now;
    int32_t windowStart;
    int64_t wait;
  };
  const Row rows[] = {
      {1, 0, 0, 16},        // 1000/60 truncated
      {2, 16, 0, 17},       // 33 - 16
      {3, 40, 0, 10},       // 50 - 40
      {59, 983, 0, 0},      // exactly due
      {60, 990, 0, 10},     // the window's last frame is due at 1000
      {60, 1600, 500, -100},  // late: no wait
      {1, 5000, 5000, 16},  // a later window counts from its own start
      // The 32-bit clock wraps after about 24.8 days: the elapsed time is still right.
      {2, int64_t{1} << 31, INT32_MAX - 9, 23},                  // 33 - 10
      {2, (int64_t{1} << 32) + 5, -11, 17},                      // 33 - 16
      {60, (int64_t{1} << 31) + 1500, INT32_MAX - 99, -600},     // late across the wrap: no wait
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frameCount);
    EXPECT_EQ(ComputeFrameWait(row.frameCount, row.now, row.windowStart), row.wait);
  }
}

TEST_F(FrameTimingTest, FastFramesAreHeldTo60PerSecond) {
  const auto starts = RunFrames(181, 2);
  // Frame n of a window starts n * 1000 / 60 ms after it (truncated), windows 1000 ms apart.
  for (int i = 0; i < 180; ++i) EXPECT_EQ(starts[i], (i / 60) * 1000 + (i % 60) * 1000 / 60) << i;
  EXPECT_EQ(starts[180], 3000);
  EXPECT_FLOAT_EQ(FrameTiming.framesPerSecond, 60.0f);
  EXPECT_EQ(FrameTiming.frameCount, 1);
  EXPECT_EQ(FrameTiming.windowStart, 3000);
}

TEST_F(FrameTimingTest, SlowFramesAreNotMadeUpAndTheRateFalls) {
  RunFrames(61, 25);  // every frame late
  EXPECT_FLOAT_EQ(FrameTiming.framesPerSecond, 40.0f);  // 60 frames in 1500 ms
  EXPECT_EQ(GetMilliseconds(), 61 * 25);
}

TEST_F(FrameTimingTest, PacingAndRateRunOnAcrossTheClockWrap) {
  AdvanceVirtualClockForTesting((int64_t{1} << 31) - 500);  // the 32-bit clock wraps in 500 ms
  const auto starts = RunFrames(181, 2);
  // The same schedule as from zero, only shifted: no frame waits for days.
  for (int i = 0; i < 180; ++i) EXPECT_EQ(starts[i] - starts[0], (i / 60) * 1000 + (i % 60) * 1000 / 60) << i;
  EXPECT_EQ(starts[180] - starts[0], 3000);
  EXPECT_FLOAT_EQ(FrameTiming.framesPerSecond, 60.0f);
}

TEST_F(FrameTimingTest, MeasurementWindow) {
  AdvanceVirtualClockForTesting(700);
  MeasureFrameRate();  // the program's first frame opens the window
  EXPECT_EQ(FrameTiming.windowStart, 700);
  EXPECT_EQ(FrameTiming.frameCount, 1);
  EXPECT_FLOAT_EQ(FrameTiming.framesPerSecond, 0.0f);
  for (int i = 2; i <= 60; ++i) MeasureFrameRate();
  EXPECT_EQ(FrameTiming.frameCount, 60);
  AdvanceVirtualClockForTesting(1200);
  MeasureFrameRate();  // the 61st closes it: 60 frames in 1200 ms
  EXPECT_FLOAT_EQ(FrameTiming.framesPerSecond, 50.0f);
  EXPECT_EQ(FrameTiming.windowStart, 1900);
  EXPECT_EQ(FrameTiming.frameCount, 1);
}

}  // namespace
