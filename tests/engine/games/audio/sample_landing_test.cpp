#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_landing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_voice.h"
#include "tests/fixtures/adpcm_writer.h"

namespace title {
namespace {

using namespace std::chrono_literals;
using Bytes = SampleLanding::Bytes;

// Ends every slot it began and puts the wait limit back, so a failing test leaves no slot taken.
class Slots {
 public:
  explicit Slots(std::chrono::nanoseconds limit) : saved_(SampleLanding::WaitLimit()) {
    SampleLanding::SetWaitLimit(limit);
  }
  ~Slots() {
    for (int slot : taken_) SampleLanding::End(slot);
    SampleLanding::SetWaitLimit(saved_);
  }
  int Begin(const Bytes* data, uint32_t landed) {
    const int slot = SampleLanding::Begin(data, landed);
    if (slot >= 0) taken_.push_back(slot);
    return slot;
  }

 private:
  std::chrono::nanoseconds saved_;
  std::vector<int> taken_;
};

// Runs `body` on its own thread and joins it when the object goes, whatever the test did.
class Producer {
 public:
  template <typename F>
  explicit Producer(F body) : thread_(body) {}
  ~Producer() { thread_.join(); }

 private:
  std::thread thread_;
};

TEST(SampleLanding, EightSlots) {
  Slots slots(1s);
  std::vector<Bytes> vectors(9);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(slots.Begin(&vectors[i], 0), i);
  EXPECT_EQ(slots.Begin(&vectors[8], 0), -1);
  EXPECT_TRUE(SampleLanding::Active());
  SampleLanding::End(3);
  EXPECT_EQ(slots.Begin(&vectors[8], 0), 3);
  EXPECT_EQ(SampleLanding::Begin(nullptr, 0), -1);
  SampleLanding::Advance(-1, 100);  // a failed Begin's -1 is harmless
  SampleLanding::End(-1);
  SampleLanding::End(8);
}

TEST(SampleLanding, AwaitReturnsAtOnceWithoutASlotOrWhenLanded) {
  Slots slots(1s);
  Bytes none, some(64);
  const uint64_t waits = SampleLanding::Waits();
  EXPECT_TRUE(SampleLanding::Await(&none, 16));
  ASSERT_GE(slots.Begin(&some, 32), 0);
  EXPECT_TRUE(SampleLanding::Await(&some, 32));
  EXPECT_EQ(SampleLanding::Waits(), waits);
}

TEST(SampleLanding, AwaitReturnsWhenTheSlotIsEnded) {
  Slots slots(10s);
  Bytes track(64);
  const int slot = slots.Begin(&track, 16);
  ASSERT_GE(slot, 0);
  const uint64_t waits = SampleLanding::Waits();
  const uint64_t timeouts = SampleLanding::Timeouts();
  // The slot ends only once the wait has begun: ended before, `Await` answers at once and counts
  // no wait, however loaded the machine.
  Producer ender([slot] {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (SampleLanding::Waiting() == 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(1ms);
    SampleLanding::End(slot);
  });
  EXPECT_TRUE(SampleLanding::Await(&track, 32));
  EXPECT_EQ(SampleLanding::Waits(), waits + 1);
  EXPECT_EQ(SampleLanding::Timeouts(), timeouts);
  EXPECT_GT(SampleLanding::WaitedMs(), 0.0);
  EXPECT_EQ(SampleLanding::Waiting(), 0u);
}

TEST(SampleLanding, AStalledLandingStopsTheVoiceAfterTheWaitLimit) {
  Slots slots(10ms);
  auto track = std::make_shared<Bytes>(qr::fixtures::PlainAdpcm({0, 0}));
  ASSERT_GE(slots.Begin(track.get(), 16), 0);
  const uint64_t timeouts = SampleLanding::Timeouts();
  EXPECT_FALSE(SampleLanding::Await(track.get(), 32));
  EXPECT_EQ(SampleLanding::Timeouts(), timeouts + 1);

  SampleVoice voice;
  ASSERT_TRUE(voice.Start(track, SampleVoice::Parameters{}));
  std::vector<float> left(64, 1.0f), right(64, 1.0f);
  voice.StepRun(64, 0, left.data(), right.data());
  EXPECT_FALSE(voice.Playing());
  EXPECT_EQ(SampleLanding::Timeouts(), timeouts + 2);
  EXPECT_NE(left[26], 0.0f);  // block 0 was heard
  for (int f = 27; f < 64; ++f) EXPECT_EQ(left[f], 0.0f) << f;
}

// A producer lands a track block by block while a voice plays it; every frame must equal what a
// voice on the finished track gives.
TEST(SampleLanding, AVoicePlaysATrackWhileItLands) {
  Slots slots(5s);
  constexpr uint32_t kBlocks = 40;
  const std::vector<uint8_t> finished = qr::fixtures::RandomAdpcm(kBlocks, 99);
  auto landing = std::make_shared<Bytes>(finished.size(), 0);
  std::copy(finished.begin(), finished.begin() + 16, landing->begin());
  const int slot = slots.Begin(landing.get(), 16);
  ASSERT_GE(slot, 0);

  SampleVoice::Parameters params;
  params.pitch = 8192;
  SampleVoice reference, voice;
  ASSERT_TRUE(reference.Start(std::make_shared<const Bytes>(finished), params));
  ASSERT_TRUE(voice.Start(landing, params));

  const uint64_t waits = SampleLanding::Waits();
  std::atomic<bool> stop{false};
  Producer producer([&] {
    for (uint32_t b = 1; b < kBlocks && !stop.load(); ++b) {
      std::this_thread::sleep_for(200us);
      std::copy(finished.begin() + b * 16, finished.begin() + (b + 1) * 16,
                landing->begin() + b * 16);
      SampleLanding::Advance(slot, (b + 1) * 16);
    }
  });
  const uint32_t frames = kBlocks * 28 / 2;
  std::vector<float> rl(frames), rr(frames), vl(frames), vr(frames);
  reference.StepRun(frames, 0, rl.data(), rr.data());
  for (uint32_t f = 0; f < frames; f += 7) voice.StepRun(7, 0, vl.data() + f, vr.data() + f);
  stop = true;
  EXPECT_EQ(rl, vl);
  EXPECT_EQ(rr, vr);
  EXPECT_FALSE(voice.Playing());
  EXPECT_GT(SampleLanding::Waits(), waits);
}

}  // namespace
}  // namespace title
