// The title's approach counter, counted value, areas and global flag, and the perception,
// head-tracking and motion commands, built by the factory and run for spatial kit agents: the
// counter's decay, climb and clamp on script and byte counters, the count of agents holding a
// counted value, the areas of the game controller's mode word, the perception set's kinds and
// room, a motion block followed once, and a head tracker replaced.
#include "game/agents/head_tracking.h"
#include "game/agents/motion_block.h"
#include "game/agents/perception_set.h"
#include "game/agents/trajectory.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/objects/chunk_table.h"
#include "game/script/commands/title_command_frame.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/title/commands/approach_area_commands.h"

namespace {

using qt::Keyword;
using qt::Token;

u32 ModeWord() {
  return qt::FieldAt<u32>(GuestPointer<void>(qr::guest::GameContext()), game_controller::kModeWord);
}

// The agent at the origin; the player, when asked, at `player` moving by `velocity` a step.
struct Scene {
  qt::SpatialScene s;
  ChunkManager* manager;
};
Scene NewScene(bool player, const Vector4& at = Vector4{0, 0, 100, 1},
               const Vector4& velocity = Vector4{}) {
  Scene c{qt::NewSpatialScene(at), qt::NewChunkManager()};
  qr::guest::ChunkManager() = GuestAddress(c.manager);
  InstanceContext* other = qt::Instance(c.s.other);
  qt::FieldAt<Vector4>(qt::AddTitleObjectNode(other, 12).object, 96) = velocity;
  qt::SetActivePlayer(player ? other : nullptr);
  return c;
}

}  // namespace

QT_TEST(TitleApproachCounter, DecaysClimbsAndClamps) {
  struct Case {
    const char* label;
    bool player;
    Vector4 velocity;
    s32 start, expected;
  } cases[] = {
      {"no player at 200: 1.6 truncated", false, {}, 200, 198},
      {"no player at 100", false, {}, 100, 99},
      {"no player at 0 stays", false, {}, 0, 0},
      {"a large approach at 250", true, {0, 0, -50, 0}, 250, 255},
      {"an approach at 100: 0.0125 E", true, {0, 0, -4, 0}, 100, 109},
      {"going away at 100", true, {0, 0, 4, 0}, 100, 89},
  };
  for (const Case& c : cases) {
    Scene scene = NewScene(c.player, Vector4{0, 0, 100, 1}, c.velocity);
    SetGameCounter(&scene.manager->base, 7, c.start);
    qt::RunCommand(qt::NewCommand(579, {Token(110, 7)}), scene.s.agent);
    if (GameCounter(&scene.manager->base, 7) != c.expected) QT_FAIL(c.label);
  }
}

QT_TEST(TitleApproachCounter, ByteCountersAndNumbersThatNameNothing) {
  Scene scene = NewScene(false);
  u8* record = static_cast<u8*>(qt::ZeroedRecord(68));
  scene.s.agent->prototype.linked_record = GuestAddress(record);
  record[24 + 3] = 200;
  qt::RunCommand(qt::NewCommand(579, {Token(178, 3)}), scene.s.agent);
  QT_EXPECT_EQ(record[24 + 3], 198u);
  ScriptCommand* past = qt::NewCommand(579, {Token(178, 40)});
  qt::RunCommand(past, scene.s.agent);  // past the 40 byte counters: nothing read or written
  SetGameCounter(&scene.manager->base, 999, 100);
  qt::RunCommand(qt::NewCommand(579, {Token(110, 999)}), scene.s.agent);
  QT_EXPECT_EQ(GameCounter(&scene.manager->base, 999), 99);
  qt::RunCommand(qt::NewCommand(579, {Token(110, 1000)}),
                 scene.s.agent);  // no counter 1000: nothing happens
}

QT_TEST(TitleCountedValue, CountRaisedAndLowered) {
  Scene scene = NewScene(false);
  Agent* agent = scene.s.agent;
  qr::guest::CountedInstances() = 0;
  const u32 half = __builtin_bit_cast(u32, 0.5f), two = __builtin_bit_cast(u32, 2.0f);
  qt::RunCommand(qt::NewCommand(648, {Token(310, half)}), agent);
  QT_EXPECT_EQ(qr::guest::CountedInstances(), 1);
  qt::RunCommand(qt::NewCommand(648, {Token(310, half)}),
                 agent);  // already held: not counted again
  QT_EXPECT_EQ(qr::guest::CountedInstances(), 1);
  qt::RunCommand(qt::NewCommand(648, {Token(310, two)}), agent);
  QT_EXPECT_BITS(agent->counted_value, 1.0f);
  qt::RunCommand(qt::NewCommand(649), agent);
  QT_EXPECT_EQ(qr::guest::CountedInstances(), 0);
  QT_EXPECT_BITS(agent->counted_value, 0.0f);
  // 0 on a value of 0 is counted each time, and clearing it does not uncount.
  qt::RunCommand(qt::NewCommand(648, {Token(310, 0)}), agent);
  qt::RunCommand(qt::NewCommand(648, {Token(310, 0)}), agent);
  QT_EXPECT_EQ(qr::guest::CountedInstances(), 2);
  qt::RunCommand(qt::NewCommand(649), agent);
  QT_EXPECT_EQ(qr::guest::CountedInstances(), 2);
  // A count of 1 or 0 ends at 0 when a held value is cleared.
  qr::guest::CountedInstances() = 0;
  agent->counted_value = 0.25f;
  qt::RunCommand(qt::NewCommand(649), agent);
  QT_EXPECT_EQ(qr::guest::CountedInstances(), 0);
}

QT_TEST(TitleAreas, PlayStoryAndHighestAreas) {
  Scene scene = NewScene(false);
  Agent* agent = scene.s.agent;
  QT_EXPECT_EQ(TokenArea(626), 3);
  QT_EXPECT_EQ(TokenArea(632), -1);
  QT_EXPECT_EQ(TokenArea(646), 24);
  QT_EXPECT_EQ(TokenArea(700), -1);
  const u32 player_bits = 6u << 8;
  qt::FieldAt<u32>(GuestPointer<void>(qr::guest::GameContext()), game_controller::kModeWord) =
      player_bits;
  qt::RunCommand(qt::NewCommand(534, {Keyword(630)}), agent);  // area 7
  qt::RunCommand(qt::NewCommand(534, {Keyword(626)}), agent);  // area 3
  QT_EXPECT_EQ((ModeWord() >> 16) & 31u, 3u);
  QT_EXPECT_EQ((ModeWord() >> 26) & 31u, 7u);
  QT_EXPECT_EQ(ModeWord() & 0xFFFFu, player_bits);
  ScriptCommand* far = qt::NewCommand(534);
  qt::FieldAt<s32>(far, 12) = 25;  // past the areas: nothing
  qt::RunCommand(far, agent);
  QT_EXPECT_EQ((ModeWord() >> 16) & 31u, 3u);
  qt::RunCommand(qt::NewCommand(647, {Keyword(639)}), agent);  // story area 17
  qt::RunCommand(qt::NewCommand(647, {Keyword(635)}), agent);  // 12, lower: nothing
  QT_EXPECT_EQ((ModeWord() >> 21) & 31u, 17u);
  qr::guest::PerceptionSwitch() = 0;
  qt::RunCommand(qt::NewCommand(624), agent);
  QT_EXPECT_EQ(qr::guest::PerceptionSwitch(), 1);
}

QT_TEST(TitlePerceptionCommands, KindsRoomAndTheNodeFlag) {
  Scene scene = NewScene(false);
  Agent* agent = scene.s.agent;
  const u32 range = __builtin_bit_cast(u32, 3.0f);
  ScriptCommand* first =
      qt::NewCommand(582, {Keyword(174), Token(101, range), Token(16, 9), Token(16, 11)});
  QT_EXPECT_EQ(qt::FieldAt<u32>(first, 12) & 7u, 1u);
  QT_EXPECT_BITS(qt::FieldAt<f32>(first, 48), 9.0f);
  QT_EXPECT_EQ(qt::FieldAt<u8>(first, 40), 2u);
  qt::RunCommand(first, agent);
  auto* set = GuestPointer<PerceptionSet>(agent->perception_set);
  QT_ASSERT_TRUE(set != nullptr);
  QT_EXPECT_EQ(set->entries[0], GuestAddress(first) + 12);
  QT_EXPECT_EQ(set->enabled[7], 1u);
  QT_EXPECT_BITS(set->direction.w, 1.0f);
  QT_EXPECT_EQ(agent->prototype.flags & (1u << 22), 1u << 22);
  agent->prototype.flags = 0;
  qt::RunCommand(qt::NewCommand(582, {Keyword(174)}), agent);  // the same kind: not added
  QT_EXPECT_EQ(PerceptionCount(set), 1u);
  QT_EXPECT_EQ(agent->prototype.flags & (1u << 22), 1u << 22);
  const u32 kinds[] = {173, 175, 179};
  for (u32 k : kinds) qt::RunCommand(qt::NewCommand(582, {Keyword(k)}), agent);
  for (u32 kind = 4; kind < 8; ++kind) {
    ScriptCommand* c = qt::NewCommand(582);
    qt::FieldAt<u32>(c, 12) = kind;  // kinds 4-7 have no keyword
    qt::RunCommand(c, agent);
  }
  QT_EXPECT_EQ(PerceptionCount(set), 8u);
  // A full set takes no ninth, whatever its kind (the set's kinds made alike here).
  for (u32 i = 0; i < 8; ++i) set->entries[i] = GuestAddress(first) + 12;
  agent->prototype.flags = 0;
  ScriptCommand* ninth = qt::NewCommand(582);
  qt::FieldAt<u32>(ninth, 12) = 5;
  qt::RunCommand(ninth, agent);
  QT_EXPECT_EQ(PerceptionCount(set), 8u);
  QT_EXPECT_EQ(set->entries[7], GuestAddress(first) + 12);
  QT_EXPECT_EQ(agent->prototype.flags & (1u << 22), 1u << 22);
}

QT_TEST(TitlePerceptionCommands, MotionFollowedOnceHeadTrackerReplaced) {
  qt::SeedLibraryRandom(7);  // the tracker's set-up draws a random value
  Scene scene = NewScene(false);
  Agent* agent = scene.s.agent;
  ScriptCommand* motion = qt::NewCommand(572, {Keyword(131), Token(166, 7)});
  QT_EXPECT_EQ(qt::FieldAt<u16>(motion, 12) & 31u, 1u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(motion, 16), 7u);
  for (u32 i = 0; i < 2; ++i) {
    agent->prototype.flags = 0x3F000u;
    qt::RunCommand(motion, agent);
    QT_EXPECT_EQ(agent->prototype.flags, 0x07000u);
  }
  QT_ASSERT_TRUE(agent->trajectory != nullptr);
  QT_EXPECT_EQ(GuestAddress(CurrentBlock(agent->trajectory)), GuestAddress(motion) + 12);

  const u32 ninety = __builtin_bit_cast(u32, 90.0f);
  ScriptCommand* head =
      qt::NewCommand(574, {Token(181, ninety), Token(183, ninety),
                           Token(101, __builtin_bit_cast(u32, 2.0f)), Token(155, 3), Keyword(226)});
  QT_EXPECT_EQ(qt::FieldAt<s32>(head, 24), 16384);
  QT_EXPECT_BITS(qt::FieldAt<f32>(head, 40), 1.0f);
  QT_EXPECT_EQ(qt::FieldAt<s32>(head, 32), 16384);
  QT_EXPECT_EQ(qt::FieldAt<u8>(head, 75), 0x0Au);
  QT_EXPECT_BITS(qt::FieldAt<f32>(head, 16), 4.0f);
  QT_EXPECT_EQ(qt::FieldAt<s32>(head, 80), 9);
  qt::RunCommand(head, agent);
  HeadTrackingController* first = agent->hearing;
  QT_ASSERT_TRUE(first != nullptr);
  QT_EXPECT_EQ(GuestAddress(first->settings), GuestAddress(head) + 12);
  QT_EXPECT_EQ(first->state & kHeadActive, kHeadActive);  // set up and started
  // A second one replaces it: the first is freed.
  const u32 in_use = qt::HeapItemsInUse();
  qt::RunCommand(head, agent);
  QT_ASSERT_TRUE(agent->hearing != nullptr);
  QT_EXPECT_EQ(GuestAddress(agent->hearing->settings), GuestAddress(head) + 12);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), in_use + 1);  // the kit's new runner; the first tracker freed
}
