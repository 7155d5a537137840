#include "engine/ee/tick_profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/platform/host.h"

namespace {

using orvo::ee::TickProfile;

// Runs `body` on a fresh thread bound as the game thread, with the profile cleared around it.
template <typename Body>
void OnGameThread(Body body) {
  std::thread t([&] {
    TickProfile::ResetForTesting();
    TickProfile::BindGameThread();
    body();
    TickProfile::ResetForTesting();
  });
  t.join();
}

constexpr const char* kZeroSites =
    "loader=0/0,tex=0/0,mesh=0/0,shadow=0/0,sky=0/0,save=0/0,alloc=0/0,gs=0/0,boundary=0/0,"
    "vu1wait=0/0,gifdrain=0/0";

TEST(TickProfile, Names) {
  EXPECT_STREQ(TickProfile::Name(0), "loader");
  EXPECT_STREQ(TickProfile::Name(8), "boundary");
  EXPECT_STREQ(TickProfile::Name(10), "gifdrain");
  EXPECT_STREQ(TickProfile::Name(11), "?");
}

TEST(TickProfile, UnboundThreadTakesZeros) {
  EXPECT_FALSE(TickProfile::IsGameThread());
  {
    TickProfile::Scope scope(TickProfile::kTex);
    TickProfile::NoteLoad(100);
    TickProfile::Mark();
  }
  const TickProfile::Sample s = TickProfile::Take();
  EXPECT_EQ(s.Sum(), 0u);
  EXPECT_EQ(s.site_count[TickProfile::kTex], 0u);
  EXPECT_EQ(s.loads, 0u);
  EXPECT_EQ(s.marks, 0u);
  EXPECT_EQ(TickProfile::Format(s, 1000), std::string(kZeroSites) + ",other=1000");
}

TEST(TickProfile, NestedScopesCountExclusiveTime) {
  OnGameThread([] {
    const uint64_t begin = orvo::host::MonotonicNowNs();
    {
      TickProfile::Scope outer(TickProfile::kLoader);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      {
        TickProfile::Scope inner(TickProfile::kMesh);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    const uint64_t total_us = (orvo::host::MonotonicNowNs() - begin) / 1000;
    const TickProfile::Sample s = TickProfile::Take();
    EXPECT_GE(s.site_us[TickProfile::kMesh], 1000u);
    EXPECT_GE(s.site_us[TickProfile::kLoader], 2000u);
    EXPECT_LE(s.Sum(), total_us);  // the inner time is not counted twice
    EXPECT_EQ(s.site_count[TickProfile::kLoader], 1u);
    EXPECT_EQ(s.site_count[TickProfile::kMesh], 1u);
    // Take resets.
    EXPECT_EQ(TickProfile::Take().Sum(), 0u);
  });
}

TEST(TickProfile, LoadsChunksAndMarks) {
  OnGameThread([] {
    TickProfile::NoteLoad(100);
    TickProfile::NoteLoad(50);
    TickProfile::NoteChunkEvent(1);
    TickProfile::NoteChunkEvent(8);
    TickProfile::Mark();
    const TickProfile::Sample s = TickProfile::Take();
    EXPECT_EQ(s.load_bytes, 150u);
    EXPECT_EQ(s.loads, 2u);
    EXPECT_EQ(s.chunk_events, 2u);
    EXPECT_EQ(s.chunk_bits, 9u);
    EXPECT_EQ(s.marks, 1u);
    EXPECT_EQ(TickProfile::Format(s, 0), std::string(kZeroSites) + ",other=0,marks=0/1");
  });
}

TEST(TickProfile, FormatOfCensusTables) {
  TickProfile::Sample s;
  s.site_us[TickProfile::kGs] = 300;
  s.site_count[TickProfile::kGs] = 2;
  s.samples = 4;
  s.samples_late = 1;
  s.marks = 3;
  s.marks_late = 2;
  s.triple_count = 2;
  s.triples[0] = TickProfile::Triple{{0xa, 0xb, 0xc}, 1, 0};
  s.triples[1] = TickProfile::Triple{{0x1, 0x2, 0x3}, 3, 1};
  s.self_count = 2;
  s.self[0] = {0xc, 1};
  s.self[1] = {0x3, 3};
  s.inclusive_count = 1;
  s.inclusive[0] = {0xff, 4};
  EXPECT_EQ(TickProfile::Format(s, 1000),
            "loader=0/0,tex=0/0,mesh=0/0,shadow=0/0,sky=0/0,save=0/0,alloc=0/0,gs=300/2,"
            "boundary=0/0,vu1wait=0/0,gifdrain=0/0,other=700,marks=2/3,samples=1/4"
            ":1>2>3:750:3:1:a>b>c:250:1:0,self=3:750:3:c:250:1,incl=ff:1000:4");
}

TEST(TickProfile, CensusSamplesTheGameThreadsStack) {
  OnGameThread([] {
    // Frame records of two u32 words: the id first.
    static uint32_t frames[2 * 8];
    static uint32_t depth = 0;
    TickProfile::SetStackViewProvider([](TickProfile::StackView& view) {
      view.base = frames;
      view.stride = 2;
      view.depth = &depth;
      view.capacity = 8;
      return true;
    });
    TickProfile::BindGameThread();
    TickProfile::EnableCensus(true);
    TickProfile::ArmOverrun(orvo::host::MonotonicNowNs(), 1000000);
    // 70 distinct top triples: the table keeps 64 of them and still counts every sample.
    // The sampler thread reads these while they change, as it reads a running game's stack.
    auto store = [](uint32_t* word, uint32_t value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); };
    store(&depth, 3);
    for (uint32_t i = 0; i < 70; ++i) {
      store(&frames[0], 0x100);
      store(&frames[2], 0x200);
      store(&frames[4], 0x300 + i);
      TickProfile::SampleOnce();
    }
    const TickProfile::Sample s = TickProfile::Take();  // census still on: its tables are taken
    EXPECT_GE(s.samples, 70u);
    EXPECT_EQ(s.triple_count, uint32_t(TickProfile::kMaxTriples));
    EXPECT_EQ(s.triples[0].frames[0], 0x100u);
    EXPECT_EQ(s.triples[0].frames[1], 0x200u);
    EXPECT_EQ(s.samples_late, 0u);
    uint32_t incl_100 = 0;
    for (uint32_t i = 0; i < s.inclusive_count; ++i) {
      if (s.inclusive[i].frame == 0x100) incl_100 = s.inclusive[i].count;
    }
    EXPECT_GE(incl_100, 70u);
    EXPECT_EQ(s.self_count, uint32_t(TickProfile::kMaxSelf));
    // Without an armed tick nothing is sampled (a sample the sampler thread began before the
    // take may still land: let it, and clear it).
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TickProfile::Take();
    TickProfile::SampleOnce();
    EXPECT_EQ(TickProfile::Take().samples, 0u);
    TickProfile::EnableCensus(false);
    // Let the sampler see the census switched off before this thread's view goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

}  // namespace
