#include "engine/platform/sdl/audio_pull_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvo::platform::sdl {
namespace {

// Frames numbered from `first`: frame k is (k, -k).
std::vector<float> Numbered(uint32_t first, uint32_t n) {
  std::vector<float> f(2 * n);
  for (uint32_t i = 0; i < n; ++i) {
    f[2 * i] = float(first + i);
    f[2 * i + 1] = -float(first + i);
  }
  return f;
}

TEST(AudioPullRing, PrimeAndLargePushes) {
  auto ring = std::make_unique<AudioPullRing>();
  ring->SetRelatch(true);
  ring->Prime();
  EXPECT_EQ(ring->Available(), 2400);
  EXPECT_EQ(ring->pushed(), 2400u);
  EXPECT_TRUE(ring->primed());

  auto big = std::make_unique<AudioPullRing>();
  big->SetRelatch(true);
  const auto frames = Numbered(0, 6500);
  big->Push(frames.data(), 6500);
  EXPECT_EQ(big->dropped(), 100u);
  EXPECT_EQ(big->trimmed(), 4000u);
  EXPECT_EQ(big->Available(), 2400);
  float first[2];
  big->Pull(first, 1);
  EXPECT_EQ(first[0], 4100.0f);  // the last 6,400 kept, then trimmed to a lead of 2,400
}

TEST(AudioPullRing, OverrunDropsWholeSteps) {
  auto ring = std::make_unique<AudioPullRing>();
  const auto a = Numbered(0, 6000);
  ring->Push(a.data(), 6000);
  const auto b = Numbered(6000, 1000);
  ring->Push(b.data(), 1000);
  EXPECT_EQ(ring->read_position(), 800u);
  EXPECT_EQ(ring->dropped(), 800u);
  EXPECT_EQ(ring->overruns(), 1u);
  float f[2];
  ring->Pull(f, 1);
  EXPECT_EQ(f[0], 800.0f);
  EXPECT_EQ(ring->trimmed(), 0u);
}

TEST(AudioPullRing, UnderrunsReplayTheNewestFramesAndRelatch) {
  auto ring = std::make_unique<AudioPullRing>();
  ring->SetRelatch(true);
  const auto a = Numbered(0, 900);
  ring->Push(a.data(), 900);
  std::vector<float> out(2 * 800);
  ring->Pull(out.data(), 800);
  std::vector<float> pulled(2 * 512);
  ring->Pull(pulled.data(), 512);
  EXPECT_EQ(pulled[0], 800.0f);
  EXPECT_EQ(pulled[2 * 99], 899.0f);
  EXPECT_EQ(pulled[2 * 100], 100.0f);  // the newest 800 are frames 100..899
  EXPECT_EQ(pulled[2 * 511], 511.0f);
  EXPECT_EQ(ring->padded(), 412u);
  EXPECT_EQ(ring->underruns(), 0u);
  ring->Pull(pulled.data(), 400);  // the cycle goes on where it stopped
  EXPECT_EQ(pulled[0], 512.0f);
  EXPECT_EQ(pulled[2 * 399], 111.0f);

  const uint64_t pushed = ring->pushed();
  const auto b = Numbered(900, 100);
  ring->Push(b.data(), 100);
  EXPECT_EQ(ring->relatches(), 1u);
  EXPECT_EQ(ring->pushed(), pushed + 800 + 100);
  ring->Pull(out.data(), 1);
  EXPECT_EQ(out[0], 100.0f);  // the previous push's last 800 frames come again first
}

TEST(AudioPullRing, EmptyRings) {
  {
    auto ring = std::make_unique<AudioPullRing>();
    ring->SetRelatch(true);
    const auto a = Numbered(1, 100);
    ring->Push(a.data(), 100);
    std::vector<float> out(2 * 300, 7.0f);
    ring->Pull(out.data(), 300);
    EXPECT_EQ(out[2 * 99], 100.0f);
    EXPECT_EQ(out[2 * 100], 0.0f);  // never primed: silence, nothing counted
    EXPECT_EQ(ring->padded() + ring->underruns(), 0u);
  }
  {
    auto ring = std::make_unique<AudioPullRing>();
    std::vector<float> out(2 * 10, 7.0f);
    ring->Pull(out.data(), 10);
    EXPECT_EQ(out[19], 0.0f);
    EXPECT_EQ(ring->underruns(), 1u);
  }
}

// One pusher and one puller, a fixed number of frames each way: every pulled frame is whole.
// Also the ThreadSanitizer's stress case (make test-tsan): the two sides share no plain memory.
TEST(AudioPullRing, ConcurrentPushAndPullTearNoFrame) {
  auto ring = std::make_unique<AudioPullRing>();
  ring->SetRelatch(true);
  constexpr uint32_t kPushes = 20000, kBlock = 800, kPulls = 31250, kPull = 512;
  std::atomic<bool> torn{false};
  std::thread puller([&] {
    std::vector<float> out(2 * kPull);
    for (uint32_t p = 0; p < kPulls; ++p) {
      ring->Pull(out.data(), kPull);
      for (uint32_t i = 0; i < kPull; ++i) {
        if (out[2 * i] != -out[2 * i + 1]) torn = true;
      }
      if (p % 8 == 0) std::this_thread::yield();
    }
  });
  for (uint32_t p = 0; p < kPushes; ++p) {
    const auto block = Numbered(p * kBlock, kBlock);
    ring->Push(block.data(), kBlock);
    if (p % 4 == 0) std::this_thread::yield();
  }
  puller.join();
  EXPECT_FALSE(torn.load());
  EXPECT_EQ(ring->pulled(), uint64_t{kPulls} * kPull);
}

}  // namespace
}  // namespace orvo::platform::sdl
