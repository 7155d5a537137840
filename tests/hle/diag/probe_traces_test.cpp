/*
 * Checks the text that the trace hooks print for guest memory whose fields are written by hand. A
 * test builds its world through the fixture, pokes values at raw offsets into the image, then
 * calls a hook with rising boundary numbers and compares the captured output. Hooks remember what
 * they printed or sampled last, so the order of writes and runs within a test is part of what it
 * checks. The last test goes through the install functions instead, where environment switches and
 * intervals decide which hooks the clock gets.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/env.h"
#include "game/guest_map.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/diag/probe.h"
#include "tests/hle/diag/guest_world_fixture.h"

namespace qr::probe {
namespace {

using testkit::GuestWorld;

class ProbeTraces : public diagtest::WorldTest {
 protected:
  // Must run before a test uses the addresses below. The health and slide records are found
  // through pointers in the player record, at +16 and +152, so health_ and slide_ are guest
  // addresses and stay 0 in tests that skip this call.
  void BuildPlayer() {
    hall_ = w().AddChunk("Hall", 1);
    hero_ = w().NewContext(hall_.data);
    player_ = w().SetPlayer(hero_);
    health_ = image().ReadU32(player_ + 16);
    slide_ = image().ReadU32(player_ + 152);
  }
  // Both ends are included. The hook object is the caller's, so its memory of earlier boundaries
  // carries over from one Run to the next.
  std::string Run(const Hook& hook, uint64_t from, uint64_t to) {
    std::string printed;
    for (uint64_t b = from; b <= to; ++b) printed += Printed([&] { hook(b); });
    return printed;
  }
  // The hook takes its two lists as callables. The lambdas capture the strings by value, so the
  // returned hook does not depend on these parameters after the call.
  static Hook Bodies(uint32_t interval, bool all, std::string instances = "", std::string dump = "") {
    return BodiesHook(interval, all, [instances] { return instances; }, [dump] { return dump; });
  }
  GuestWorld::Chunk hall_;
  uint32_t hero_ = 0, player_ = 0, health_ = 0, slide_ = 0;
};

TEST_F(ProbeTraces, HealthLinesAtTheFirstBoundaryAndAtChanges) {
  BuildPlayer();
  const Hook hook = MovesHook();
  // Hit points are stored times 64: 100 << 6 prints as hp 100. The word at +112 packs two modes,
  // the current one from bit 4 up and the previous one in the low four bits, so 2 << 4 | 1 prints
  // as mode 2 previous 1.
  image().U32(health_ + 20, 100 << 6).U32(player_ + 112, 2 << 4 | 1).U32(player_ + 48, 0x30).U8(player_ + 52, 4);
  image().U32(player_ + 120, 17);
  EXPECT_EQ(Run(hook, 1, 1),
            "[move] @1 health hp 100 invulnerable 0 mode 2 previous 1 modeTicks 17 contact kinds 0x30 damage 4\n");
  image().U32(player_ + 112, 2 << 4 | 5);  // the previous mode alone: nothing
  EXPECT_EQ(Run(hook, 2, 5), "");
  // Bit 10 is what prints as invulnerable. Its change brings the line at 6, which also shows the
  // previous mode 5 written earlier without a line; at 7 nothing has changed and nothing is added.
  image().U32(health_ + 16, 1 << 10);
  EXPECT_EQ(Run(hook, 6, 7),
            "[move] @6 health hp 100 invulnerable 1 mode 2 previous 5 modeTicks 17 contact kinds 0x30 damage 4\n");
  image().U32(health_ + 20, 99 << 6);
  EXPECT_NE(Run(hook, 8, 8).find("[move] @8 health hp 99 "), std::string::npos);
  image().U32(player_ + 16, 0);  // no health record: nothing at all
  EXPECT_EQ(Run(hook, 9, 9), "");
}

TEST_F(ProbeTraces, ASlideOfTwentyBoundariesGivesTwentyOneLines) {
  BuildPlayer();
  const Hook hook = MovesHook();
  Run(hook, 1, 1);  // the first health line
  // The expected slide line follows from these writes: elapsed 100 is 1000 in the clock less 900
  // in the slide record, advance 16 is the clock's next word, and 1 at +32 with 0 at +40 gives a
  // direction of 90 degrees.
  const uint32_t clocks = w().Alloc(96);
  image().U32(hall_.data + 340, clocks).U32(hero_ + 336, 2u << 24);
  image().U32(clocks + 24 + 4, 1000).U32(clocks + 24 + 8, 16);
  image().U32(slide_ + 8, 900).U32(slide_ + 12, 3).F32(slide_ + 32, 1).F32(slide_ + 40, 0).F32(slide_ + 48, 0.5f);
  image().U32(health_ + 32, uint32_t(-4));
  std::string printed;
  for (uint64_t b = 10; b < 40; ++b) {
    // States 5 and 6 take turns over boundaries 10 to 29, giving twenty lines. The change to 0 at
    // 30 gives the twenty-first, and 31 to 39 stay silent.
    image().U8(slide_, b < 30 ? (b % 2 ? 5 : 6) : 0);
    printed += Printed([&] { hook(b); });
  }
  size_t lines = 0;
  for (size_t at = printed.find("[move] @"); at != std::string::npos; at = printed.find("[move] @", at + 1)) ++lines;
  EXPECT_EQ(lines, 21u);
  EXPECT_NE(printed.find("[move] @10 slide state 6 elapsed 100 ticks 3 mayJump 0 yaw 0.000 direction 90.000 "
                         "wantedTurn -4 fade 0.500 advance 16\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("[move] @30 slide state 0 "), std::string::npos);
  EXPECT_EQ(printed.find("[move] @31 "), std::string::npos);
}

TEST_F(ProbeTraces, BodySamplesAtTheIntervalAndOnlyFloatingBodies) {
  BuildPlayer();
  const uint32_t world = w().SetPhysicsWorld(200);
  image().U32(world + 16, 3);
  const uint32_t crate = w().AddObjectNode(hall_, "Crate");
  const uint32_t owner = image().ReadU32(crate);
  uint32_t bodies[3];
  // The bodies land in slots 10, 60 and 110, so the walk has to pass empty slots to reach them.
  for (uint32_t k = 0; k < 3; ++k) bodies[k] = w().AddBody(10 + 50 * k, guest::kHullBodyMethods, owner);
  const Hook sinking = Bodies(0, false);  // an interval of 0 samples every boundary
  EXPECT_EQ(Run(sinking, 1, 5), "");       // three bodies, none floating: nothing at all
  // Slot 60 alone gets a value at +804, printed as buoy, and so becomes the one body listed. Its
  // 1.0 at +228 is the y printed both as a decimal and as the bits 3F800000.
  image().F32(bodies[1] + 804, 0.5f).F32(bodies[1] + 228, 1.0f).U32(owner + 4, 1);
  const std::string one = Run(sinking, 6, 6);
  char expected[160];
  std::snprintf(expected, sizeof expected, "[bodies] @6 slot 60 0x%08X hull 'Crate' inst 0x%08X asleep pos "
                "(0.00000 1.00000 0.00000) y 3F800000 ", bodies[1], owner);
  EXPECT_EQ(one.rfind(expected, 0), 0u) << one;
  EXPECT_NE(one.find(" buoy 0.5000 "), std::string::npos);
  // A new hook samples at its first call, here 7, and next at 7 + 3 = 10. The phase comes from
  // that first call, as neither number is a multiple of 3.
  const Hook all = Bodies(3, true);
  char summary[128];
  std::snprintf(summary, sizeof summary, "[bodies] @7 world 0x%08X: 3 bodies in 200 slots (used 3)\n", world);
  const std::string printed = Run(all, 7, 12);
  EXPECT_NE(printed.find(summary), std::string::npos);
  EXPECT_NE(printed.find("[bodies] @10 world"), std::string::npos);
  EXPECT_EQ(printed.find("[bodies] @8 "), std::string::npos);
  EXPECT_EQ(printed.find("[bodies] @11 "), std::string::npos);
}

TEST_F(ProbeTraces, MissingWorldsAndBadTables) {
  const Hook hook = Bodies(1, false);
  EXPECT_EQ(Run(hook, 1, 1), "[bodies] @1 no physics world (0x00000000)\n");
  // A capacity of 201 is refused, while the test above has 200 accepted. The refusal prints the
  // table's address and counts instead of walking it.
  const uint32_t world = w().SetPhysicsWorld(201);
  char line[160];
  std::snprintf(line, sizeof line, "[bodies] @2 physics world 0x%08X: bodies 0x%08X capacity 201 used 0\n", world,
                image().ReadU32(world));
  EXPECT_EQ(Run(hook, 2, 2), line);
}

TEST_F(ProbeTraces, InstanceLinesFollowABodySample) {
  BuildPlayer();
  w().SetPhysicsWorld(1);
  const uint32_t crate = w().AddObjectNode(hall_, "BigCrate");
  const uint32_t context = image().ReadU32(crate);
  w().SetPosition(context, 0, 2, 0);
  image().U32(context + 236, 0x1234).U32(context + 4, 0x10);
  w().AddObjectNode(hall_, "Barrel");
  // The filter matches part of a name: "Crate" selects 'BigCrate' and leaves out 'Barrel'. With
  // interval 5 the run from 1 to 5 samples at 1 alone.
  const Hook hook = Bodies(5, false, "Crate");
  char line[256];
  std::snprintf(line, sizeof line,
                "[inst] @1 0x%08X 'BigCrate' pos (0.00000 2.00000 0.00000) y 40000000 up (0.0000 0.0000 0.0000) "
                "box y 0.0000..0.0000 flags 0x00010 rigid 0x00001234 fwd (0.0000 0.0000 0.0000)\n",
                context);
  EXPECT_EQ(Run(hook, 1, 5), line);
  // An agent with perceptions: a second line with their count, the first one's value and the
  // sensed direction.
  const uint32_t set = w().Alloc(144);
  // The perception set hangs off the object node, whereas position, flags and rigid word were
  // written to the context that the node's first word points to.
  image().U32(crate + 272, set).U32(set + 128, 2).F32(set + 32, 0.25f);
  image().F32(set + 112, -1.0f).F32(set + 120, 0.5f);
  char sense[160];
  std::snprintf(sense, sizeof sense,
                "[inst] @1 0x%08X 'BigCrate' sense 2 value 0.2500 dir (-1.0000 0.0000 0.5000)\n", context);
  // A fresh hook is needed to sample at 1 again; the first one is next due at 6, where it is used
  // below.
  const Hook again = Bodies(5, false, "Crate");
  EXPECT_EQ(Run(again, 1, 5), std::string(line) + sense);
  // Without a world no slots are walked, so no instance lines either.
  image().U32(guest::kPhysicsWorld, 0);
  EXPECT_EQ(Run(hook, 6, 6), "[bodies] @6 no physics world (0x00000000)\n");
}

TEST_F(ProbeTraces, WordDumps) {
  image().Words(0x100, {1, 2, 3, 4, 0xDEADBEEF});
  // An entry reads address:words@boundary, with numbers in C notation, so @030 means boundary 24.
  // Entries without a boundary or with a malformed address part print nothing, and others in the
  // same list still do. Output breaks after four words: five words from 0x100 put the last on a
  // line at 0x110.
  const struct {
    const char* list;
    uint64_t boundary;
    const char* printed;
  } cases[] = {
      {"0x100:5@30", 30,
       "[probe.dump] @30 0x00000100: 00000001 00000002 00000003 00000004\n"
       "[probe.dump] @30 0x00000110: DEADBEEF\n"},
      {"0x100:5@30", 29, ""},
      {"0x100:0@30", 30, ""},
      {"256:1@030", 24, "[probe.dump] @24 0x00000100: 00000001\n"},  // decimal address, octal boundary
      {"0x100:1@7,0x104:1", 7, "[probe.dump] @7 0x00000100: 00000001\n"},
      {"0x100:1@7,0x104:1@7", 7, "[probe.dump] @7 0x00000100: 00000001\n[probe.dump] @7 0x00000104: 00000002\n"},
      {"0x100;1@7", 7, ""},
      {"0x1FFFFFC:2@1", 1, "[probe.dump] @1 0x01FFFFFC: 00000000 00000000\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printed([&] { DumpWords(c.list, c.boundary); }), c.printed) << c.list;
  }
  // Through the body hook, at every boundary whatever the interval.
  const Hook hook = Bodies(100, false, "", "0x100:1@3");
  // With interval 100 the body sample falls on boundary 1, so the dump at 3 shows that dumps do
  // not wait for one.
  const std::string printed = Run(hook, 1, 4);
  EXPECT_NE(printed.find("[probe.dump] @3 0x00000100: 00000001\n"), std::string::npos) << printed;
}

TEST_F(ProbeTraces, StartUpInstallsInOrderAndOnlyWhatIsAskedFor) {
  Settings settings;
  settings.deterministic = true;
  setenv("QR_TRACE_MOVES", "1", 1);
  setenv("QR_PROBE_DUMP", "0x100:1@1", 1);
  setenv("QR_TRACE_INSTANCES", "Crate", 1);
  // Environment values are cached, so the switches set above take effect only after this reset.
  orvo::env::ResetCacheForTesting();
  auto names = [](const Clock& clock) {
    std::vector<std::string> out;
    for (const auto& h : clock.hooks()) out.push_back(h.name);
    return out;
  };
  {
    Clock clock(settings);
    EXPECT_EQ(Printed([&] { InstallTraces(0, "", 0, &clock); }),
              "[probe] tracing the played character's knee slide and hit points (QR_TRACE_MOVES)\n");
    EXPECT_EQ(names(clock), std::vector<std::string>{"trace-moves"});  // the dump switches alone: inert
  }
  {
    Clock clock(settings);
    EXPECT_EQ(Printed([&] { InstallTraces(4, "", 1, &clock); }),
              "[probe] tracing the played character every 4 boundaries (and at every chunk change)\n"
              "[probe] tracing the physics world's floating bodies every 1 boundaries\n"
              "[probe] tracing the played character's knee slide and hit points (QR_TRACE_MOVES)\n");
    EXPECT_EQ(names(clock), (std::vector<std::string>{"trace-player", "trace-bodies", "trace-moves"}));
  }
  unsetenv("QR_TRACE_MOVES");
  unsetenv("QR_PROBE_DUMP");
  unsetenv("QR_TRACE_INSTANCES");
  setenv("QR_TRACE_BODIES_ALL", "1", 1);
  orvo::env::ResetCacheForTesting();
  {
    // Called directly, InstallBodies turns an interval of 0 into 1, whereas InstallTraces above
    // took 0 to mean no body trace.
    Clock clock(settings);
    EXPECT_EQ(Printed([&] { InstallBodies(0, &clock); }), "[probe] tracing the physics world's  bodies every 1 boundaries\n");
  }
  unsetenv("QR_TRACE_BODIES_ALL");
  orvo::env::ResetCacheForTesting();
  testing::Reset();
}

}  // namespace
}  // namespace qr::probe
