// The title's agent and player state switches, checkpoint, restart and game-over commands and ride
// commands, built by the factory and run on kit characters in a kit game controller's slots, with
// the product's rides (SetPlayerVehicle makes them), the character's, camera's and game flow's
// fakes (the checkpoint records and state requests as the game flow describes them); and the character
// commands' and condition checks' start-up values.
#include "game/core/math/angles.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/sound/character_input.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/title/commands/character_state_commands.h"
#include "game/title/conditions/title_condition_reads.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/collision_hull.h"

namespace {

namespace gc = game_controller;
using qt::Keyword;
using qt::Token;

using Scene = qt::TitleScene;
Scene NewScene(u32 mode = 0x6610u) { return qt::NewTitleScene(mode); }
void Run(Scene& s, u32 id, const ScriptToken* tokens = nullptr, u32 count = 0, InstanceContext* linked = nullptr) {
  qt::RunCommand(qt::NewCommand(id, tokens, count), &s.agent->prototype.base, linked);
}
u32& Mode(Scene& s) { return qt::FieldAt<u32>(s.controller, gc::kModeWord); }
u32& AgentWord(u8* agent, u32 offset) { return qt::FieldAt<u32>(agent, offset); }
u32& RecordWord(u8* agent, u32 offset) {
  return *GuestPointer<u32>(qt::FieldAt<u32>(agent, 16) + offset);
}

s32 ContextActivated(InstanceContext* c) { return static_cast<s32>(qt::NeighbourCall("ContextActivated", 0, c)); }
s32 ContextRemoved(InstanceContext* c) { return static_cast<s32>(qt::NeighbourCall("ContextRemoved", 0, c)); }

}  // namespace

// Switches 1-4 set their instance flag when switched off; 5-9 change the flag records of the
// class-15 and main object nodes (7 sets its bit when on, the others clear theirs); a value other
// than 0 or 1 leaves the payload, a later token of a tag overwrites an earlier one.
QT_TEST(TitleStateCommands, SetAgentSwitches) {
  Scene s = NewScene();
  qt::TitleObject body = qt::AddTitleObjectNode(s.instance, 15);
  s.instance->flags = 0x10u;
  RecordWord(body.object, 16) = 0x1500u;
  RecordWord(body.object, 20) = 0x1u;
  const ScriptToken tokens[] = {Token(520, 0), Token(523, 1), Token(522, 2), Token(521, 1), Token(521, 0),
                                Token(527, 1), Token(534, 1), Token(567, 1), Token(568, 1), Token(580, 1)};
  Run(s, 515, tokens, 10);
  QT_EXPECT_EQ(s.instance->flags, 0x1400u);  // bit 10 and 12 set (off), bit 4 cleared (on), bit 3 left
  QT_EXPECT_EQ(RecordWord(body.object, 16), 0x0400u);
  QT_EXPECT_EQ(RecordWord(body.object, 20), 0u);

  // Switched off, 7 clears and the others set.
  const ScriptToken off[] = {Token(527, 0), Token(534, 0), Token(567, 0), Token(568, 0), Token(580, 0)};
  Run(s, 515, off, 5);
  QT_EXPECT_EQ(RecordWord(body.object, 16), 0x1300u);
  QT_EXPECT_EQ(RecordWord(body.object, 20), 1u);
  // Without the nodes rows 5-9 do nothing.
  Scene bare = NewScene();
  Run(bare, 515, off, 5);
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 0u);
}

// Switch 0 on takes the agent out (its node's entry 11, then the instance's entry 3); off
// activates it (entry 2).
QT_TEST(TitleStateCommands, SetAgentPresence) {
  Scene s = NewScene();
  s.instance->table = qt::ClassTable::New(4).Entry(16, &ContextActivated).Entry(24, &ContextRemoved).address();
  const ScriptToken on = Token(519, 1);
  Run(s, 515, &on, 1);
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 1u);
  QT_EXPECT_EQ(qt::Calls("ContextRemoved"), 1u);
  QT_EXPECT_EQ(qt::Calls("ContextActivated"), 0u);
  QT_EXPECT_EQ(qt::CallArg("ContextRemoved", 0, 0), u64(GuestAddress(s.instance)));
  const ScriptToken off = Token(519, 0);
  Run(s, 515, &off, 1);
  QT_EXPECT_EQ(qt::Calls("ContextActivated"), 1u);
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 1u);
}

// Switches 0-5 set input bits, 6 overrides them (off: 0; on: all, unless option bit 0 keeps them);
// 7 and 8 change the flag record; the options go to the controls node and the state word whether
// or not a switch is named.
QT_TEST(TitleStateCommands, SetPlayerInput) {
  struct Case {
    const char* label;
    ScriptToken tokens[4];
    u32 count;
    u32 inputs, controls, state;
  } cases[] = {
      {"0 on, 2 off", {Token(553, 1), Token(555, 0)}, 2, 0x0Bu, 0, 0},
      {"6 on: all", {Token(553, 0), Token(525, 1)}, 2, 0xFFFFFFFFu, 0, 0},
      {"6 on keeps with 181", {Token(553, 0), Token(525, 1), Keyword(181)}, 3, 0x0Eu, 1, 0},
      {"181 then 180", {Keyword(181), Keyword(180), Token(129, 5)}, 3, 0x0Eu, 0, 0x8000u},
      {"6 off", {Token(525, 0)}, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Scene s = NewScene();
    qt::KitCharacter ch = qt::NewKitCharacter(0);
    qt::SetActiveCharacter(ch.instance);  // the agent has no character: the active one is chosen
    CharacterInputOf(GuestAddress(ch.agent))->mask = 0x0Eu;
    AgentWord(ch.agent, 112) = 0x8000u;
    qt::FieldAt<u32>(ch.controls, 48) = 1u;
    Run(s, 521, c.tokens, c.count);
    const u32 mask = CharacterInputOf(GuestAddress(ch.agent))->mask;
    if (mask != c.inputs || qt::FieldAt<u32>(ch.controls, 48) != c.controls || AgentWord(ch.agent, 112) != c.state)
      QT_FAIL(c.label);
  }
  Scene s = NewScene();
  qt::KitCharacter ch = qt::NewKitCharacter(0);
  qt::SetActiveCharacter(ch.instance);
  RecordWord(ch.agent, 20) = 0x2u;
  const ScriptToken record[] = {Token(560, 1), Token(567, 1)};
  Run(s, 521, record, 2);
  QT_EXPECT_EQ(RecordWord(ch.agent, 20), 0u);
  QT_EXPECT_EQ(RecordWord(ch.agent, 16), 0x400u);
}

// 660 and 599 fall back to the active character when the agent has none; 604 (the fall reset)
// acts only on the agent's own; 615 always takes the active character.
QT_TEST(TitleStateCommands, CharacterChoice) {
  Scene s = NewScene();
  qt::KitCharacter player = qt::NewKitCharacter(0);
  qt::SetActiveCharacter(player.instance);
  AgentWord(player.agent, 112) = 0xC000u;
  Run(s, 660);
  QT_EXPECT_EQ(AgentWord(player.agent, 112), 0x8000u);
  AgentWord(player.agent, 112) |= 0x200u;  // standing on an instance's hull
  Run(s, 599);
  QT_EXPECT_EQ(AgentWord(player.agent, 112), 0x8000u);  // let go of it
  // The fall reset: no fall measured (reference y -100000) and no fall damage (body bit 0x1000000).
  RecordWord(player.agent, 20) = 0x20u;
  Run(s, 604);
  QT_EXPECT_EQ(RecordWord(player.agent, 20), 0x20u);
  qt::TitleObject own = qt::AddTitleObjectNode(s.instance, 12);
  RecordWord(own.object, 20) = 0x20u;
  Run(s, 604);
  QT_EXPECT_EQ(RecordWord(own.object, 20), 0u);
  QT_EXPECT_EQ(RecordWord(own.object, 28), 0x1000000u);
  QT_EXPECT_EQ(qt::FieldAt<f32>(own.object, 132), -100000.0f);
  QT_EXPECT_EQ(qt::FieldAt<f32>(player.agent, 132), 0.0f);
  RecordWord(own.object, 28) = 0;
  AgentWord(own.object, 0) = GuestAddress(s.instance);  // its instance, whose model node it clears
  AgentWord(own.object, 112) = 0x200u;
  Run(s, 599);
  QT_EXPECT_EQ(AgentWord(own.object, 112), 0u);

  const ScriptToken on = Keyword(1);
  Run(s, 615, &on, 1);
  QT_EXPECT_EQ(RecordWord(player.agent, 28), 1u << 25);
  QT_EXPECT_EQ(RecordWord(own.object, 28), 0u);
  const ScriptToken tokens[] = {Keyword(0), Keyword(7)};
  Run(s, 615, tokens, 2);
  QT_EXPECT_EQ(RecordWord(player.agent, 28), 0u);
}

// The start-up values are written only for (1, 0xFFFF); the constructor forms always.
QT_TEST(TitleStateCommands, ModuleStartUp) {
  s32 angle;
  AngleFrom(&angle, 0, 0.7853982f);
  const s32 pairs[][2] = {{0, 0xFFFF}, {1, 0}, {1, 0xFFFF}};
  for (const auto& p : pairs) {
    memset(GuestPointer<u8>(qr::guest::kPyramidHull), 0xFF, 32);
    qr::guest::CharacterCommandTwo() = 0.0f;
    qr::guest::ConditionCheckTwo() = 0.0f;
    InitCharacterCommandsModule(p[0], p[1]);
    InitConditionChecksModule(p[0], p[1]);
    const bool acts = p[0] == 1 && p[1] == 0xFFFF;
    QT_EXPECT_EQ(qr::guest::CharacterCommandTwo(), acts ? 2.0f : 0.0f);
    QT_EXPECT_EQ(qr::guest::ConditionCheckTwo(), acts ? 2.0f : 0.0f);
    QT_EXPECT_EQ(*GuestPointer<u8>(qr::guest::kPyramidHull), acts ? 0u : 0xFFu);
  }
  QT_EXPECT_EQ(qr::guest::CharacterCommandAngle(), angle);
  QT_EXPECT_EQ(qr::guest::ConditionCheckAngle(), angle);
  QT_EXPECT_BITS(qr::guest::CharacterCommandSmallSteps()[1], 0.01f);
  QT_EXPECT_BITS(qr::guest::ConditionCheckSmallSteps()[0], 0.01f);
  const f32* values = GuestPointer<f32>(qr::guest::kCharacterCommandValues);
  const f32* checks = GuestPointer<f32>(qr::guest::kConditionCheckValues);
  for (u32 i = 0; i < 4; ++i) {
    QT_EXPECT_EQ(values[i], (i & 1u) != 0 ? 1.0f : 0.0f);
    QT_EXPECT_EQ(checks[i], (i & 1u) != 0 ? 1.0f : 0.0f);
  }
  QT_EXPECT_EQ(qr::guest::ConditionCheckZero(), 0.0f);
  // The character's tuning reset hands its three floats through; the values do not depend on them.
  qr::guest::ConditionCheckTwo() = 0.0f;
  ConstructConditionChecksModule(5.0f, -1.0f, 0.25f);
  QT_EXPECT_EQ(qr::guest::ConditionCheckTwo(), 2.0f);
  QT_EXPECT_EQ(qr::guest::ConditionCheckAngle(), angle);
  QT_EXPECT_EQ(qt::RetailPortIndex(0x128C58), qt::PortIndex(&title_conditions::RidesTumblefray));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x11BDB8), qt::PortIndex(&InitCharacterCommandsModule));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x1230C8), qt::PortIndex(&ConstructCharacterCommandsModule));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x128D50), qt::PortIndex(&InitConditionChecksModule));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x12D500), qt::PortIndex(&ConstructConditionChecksModule));
}

namespace {
// Checkpoint records at +1432 and +1440.
struct Checkpoints {
  u8* first;
  u8* second;
};
Checkpoints AddCheckpoints(u8* controller) {
  Checkpoints c{qt::NewBlock(128), qt::NewBlock(128)};
  qt::FieldAt<u32>(controller, gc::kCheckpoints) = GuestAddress(c.first);
  qt::FieldAt<u32>(controller, gc::kSecondCheckpoint) = GuestAddress(c.second);
  return c;
}
u64& StateWord(u8* controller) { return qt::FieldAt<u64>(controller, gc::kStateWord); }
u32 Requested(u8* controller) { return static_cast<u32>(StateWord(controller) >> 50) & 0x3Fu; }
}  // namespace

// Byte +13 = 0 fills the first record (mode and the lead's and partner's types) and clears only
// bit 1 of the second; +13 non-zero empties the first, fills the second and saves with it; a mode
// outside 1..6 fills nothing; modes 1 and 6 have no partner.
QT_TEST(TitleCheckpointCommands, RespawnPosition) {
  Scene s = NewScene(0x0130u);  // on foot, lead slot 1, partner slot 0
  Checkpoints c = AddCheckpoints(s.controller);
  qt::KitCharacter lead = qt::NewKitCharacter(1);
  qt::KitCharacter partner = qt::NewKitCharacter(0);
  qt::PutCharacterInSlot(s.controller, 1, lead.instance);
  qt::PutCharacterInSlot(s.controller, 0, partner.instance);
  qt::FieldAt<u32>(c.second, 0) = 0x3u;
  // The save description's checkpoint id tells whether a snapshot was taken (-2: none).
  s16& snapshot_checkpoint = qt::FieldAt<s16>(s.controller, 1444 + 24);
  snapshot_checkpoint = -2;
  Run(s, 516);
  QT_EXPECT_EQ(qt::FieldAt<u32>(c.second, 0), 0x1u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(c.first, 0), 1u + 4u * 3u + (1u << 6) + (0u << 10));
  qt::FieldAt<u32>(c.first, 0) |= 0x8000u;
  Run(s, 516);
  QT_EXPECT_EQ(qt::FieldAt<u32>(c.first, 0) & 0x803Fu, 0x8000u + 13u);
  QT_EXPECT_EQ(snapshot_checkpoint, -2);

  const ScriptToken save = Token(571, 0);
  Mode(s) = 0x0160u;  // hoverboard: no partner
  Run(s, 516, &save, 1);
  QT_EXPECT_EQ(qt::FieldAt<u32>(c.first, 0), 0u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(c.second, 0), 1u + 4u * 6u + (1u << 6) + (6u << 10));
  // The autosave's snapshot at the second checkpoint: its instance id.
  QT_EXPECT_EQ(snapshot_checkpoint, static_cast<s16>(qt::FieldAt<u16>(c.second, 16)));
  snapshot_checkpoint = -2;

  Mode(s) = 0x0170u;
  qt::FieldAt<u32>(c.second, 0) = 0x2u;
  Run(s, 516, &save, 1);
  QT_EXPECT_EQ(qt::FieldAt<u32>(c.second, 0), 0x2u);
  QT_EXPECT_EQ(snapshot_checkpoint, -2);
}

// Restart with lives requests 21 with bits 23-26 = 3; without lives 18; nothing while that state is
// current. Game over requests 18 unless current.
QT_TEST(TitleCheckpointCommands, RestartAndGameOver) {
  struct Case {
    const char* label;
    u32 id, lives, state;
    u32 requested, field;
  } cases[] = {
      {"restart with lives", 517, 3, 12, 21, 3},
      {"restart without lives", 517, 0, 12, 18, 0},
      {"restart in 21", 517, 3, 21, 0, 0},
      {"restart in 18 without lives", 517, 0, 18, 0, 0},
      {"restart in 18 with lives", 517, 1, 18, 21, 3},
      {"game over", 618, 3, 12, 18, 0},
      {"game over in 18", 618, 3, 18, 0, 0},
  };
  for (const Case& c : cases) {
    Scene s = NewScene();
    qt::FieldAt<u16>(s.controller, gc::kProgressWord) = static_cast<u16>(c.lives << 7);
    StateWord(s.controller) = static_cast<u64>(c.state) << 44;
    Run(s, c.id);
    if (Requested(s.controller) != c.requested || ((StateWord(s.controller) >> 23) & 0xFu) != c.field)
      QT_FAIL(c.label);
  }
}

namespace {
// The ride the character holds (+184), null on foot.
VehicleBase* RideOf(const qt::KitCharacter& c) { return GuestPointer<VehicleBase>(qt::FieldAt<u32>(c.agent, 184)); }
u32 KindOf(const VehicleBase* ride) {
  return ride != nullptr ? CallClassTableAt(const_cast<VehicleBase*>(ride), VehicleBase::kTableWord,
                                            ride_slot::kGetRideKind)
                         : 0u;
}
u32 SlidingRideType(void*) { return 3; }
u32 FightingRideType(void*) { return 1; }
u32 PushRide(void* ride, const u32* message, InstanceContext* agent) {
  return static_cast<u32>(qt::NeighbourCall("PushRide", 0, ride, message[0], message[2], agent));
}
void DeleteRideControls(void* handler, u32 flags) { qt::NeighbourCall("DeleteRideControls", 0, handler, flags); }
}  // namespace

// The two-character rides need both characters; the sliding ride gets its two values from the
// presets or the tokens; the mode word records the ride and the characters' types.
QT_TEST(TitleRideCommands, TwoCharacterRides) {
  Scene s = NewScene(0x0000F0u);
  qt::KitCharacter rider = qt::NewKitCharacter(3);
  qt::KitCharacter partner = qt::NewKitCharacter(2);
  qt::PutCharacterInSlot(s.controller, 3, rider.instance);
  qt::PutCharacterInSlot(s.controller, 2, partner.instance);
  const ScriptToken alone[] = {Token(585, 564), Token(584, 999)};
  Run(s, 570, alone, 2);
  Run(s, 555, alone, 2);
  QT_EXPECT_TRUE(RideOf(rider) == nullptr);
  QT_EXPECT_EQ(Mode(s), 0xF0u);

  // The rider drives, the partner sits in the seat beside it.
  const ScriptToken pair[] = {Token(585, 564), Token(584, 565)};
  Run(s, 570, pair, 2);
  QT_EXPECT_EQ(KindOf(RideOf(rider)), 1u);
  QT_EXPECT_EQ(RideOf(rider)->partner, GuestAddress(partner.agent));
  QT_EXPECT_EQ(KindOf(RideOf(partner)), 8u);
  QT_EXPECT_EQ(Mode(s), 0x2330u);

  Run(s, 555, pair, 2);
  VehicleBase* ride = RideOf(rider);
  QT_EXPECT_EQ(KindOf(ride), 3u);
  QT_EXPECT_EQ(ride->rider, GuestAddress(rider.agent));
  QT_EXPECT_EQ(Mode(s), 0x2320u);
  QT_EXPECT_EQ(qt::FieldAt<f32>(ride, 616), 25.0f);
  QT_EXPECT_EQ(qt::FieldAt<f32>(ride, 612), 35.0f);
  const ScriptToken values[] = {Token(585, 564), Token(584, 565), qt::FloatToken(268, 4.0f)};
  Run(s, 555, values, 3);
  ride = RideOf(rider);
  QT_EXPECT_EQ(qt::FieldAt<f32>(ride, 616), 4.0f);
  QT_EXPECT_EQ(qt::FieldAt<f32>(ride, 612), 35.0f);

  // Pushes reach only the lead's sliding ride.
  qt::FieldAt<u32>(ride, 212) =
      qt::ClassTable::New(10).Entry(64, &SlidingRideType).Entry(32, &PushRide).address();
  const ScriptToken push = ScriptToken{0xFFFF, 0, 0, 42};
  Run(s, 631, &push, 1);
  QT_EXPECT_EQ(qt::CallArg("PushRide", 0, 2), 42u);
  QT_EXPECT_EQ(qt::CallArg("PushRide", 0, 3), u64(GuestAddress(s.instance)));
  qt::FieldAt<u32>(ride, 212) = qt::ClassTable::New(10).Entry(64, &FightingRideType).Entry(32, &PushRide).address();
  Run(s, 631, &push, 1);
  QT_EXPECT_EQ(qt::Calls("PushRide"), 1u);
}

// The hoverboard's rider is the runner's receiver; its option records mode 7 and is passed on.
QT_TEST(TitleRideCommands, Hoverboard) {
  Scene s = NewScene(0x6310u);
  qt::TitleObject board = qt::AddTitleObjectNode(s.instance, 13);
  qt::KitCharacter rider = qt::NewKitCharacter(1);
  const ScriptToken tokens[] = {Token(6, 255), Keyword(663)};
  Run(s, 571, tokens, 2);  // no receiver
  QT_EXPECT_TRUE(RideOf(rider) == nullptr);
  Run(s, 571, tokens, 2, rider.instance);
  QT_EXPECT_EQ(KindOf(RideOf(rider)), 5u);
  QT_EXPECT_EQ(RideOf(rider)->partner, GuestAddress(board.object));
  QT_EXPECT_EQ(qt::FieldAt<u8>(RideOf(rider), 233), 1u);  // the board's mode
  QT_EXPECT_EQ(Mode(s), 0x6170u);
  const ScriptToken plain = Token(6, 255);
  Run(s, 571, &plain, 1, rider.instance);
  QT_EXPECT_EQ(qt::FieldAt<u8>(RideOf(rider), 233), 0u);
  QT_EXPECT_EQ(Mode(s), 0x6160u);
}

// Ending a ride drops the controls table; only a ride that was there changes the mode word. Hold
// and release change bit 2 of the ride's flags of a riding character.
QT_TEST(TitleRideCommands, ExitHoldAndRelease) {
  Scene s = NewScene(0x2120u);
  qt::KitCharacter ch = qt::NewKitCharacter(1);
  qt::PutCharacterInSlot(s.controller, 1, ch.instance);
  const ScriptToken who = Token(585, 563);
  u8* ride_controls = qt::NewBlock(20);
  qt::FieldAt<u32>(ride_controls, 12) = qt::ClassTable::New(4).Entry(8, &DeleteRideControls).address();
  qt::FieldAt<u32>(ch.controls, 44) = GuestAddress(ride_controls);
  Run(s, 569, &who, 1);
  QT_EXPECT_EQ(qt::CallArg("DeleteRideControls", 0, 0), u64(GuestAddress(ride_controls)));
  QT_EXPECT_EQ(qt::CallArg("DeleteRideControls", 0, 1), 3u);  // torn down and freed
  QT_EXPECT_EQ(qt::FieldAt<u32>(ch.controls, 44), 0u);
  QT_EXPECT_EQ(Mode(s), 0x2120u);

  u8* ride = qt::NewKitRide(0);
  AgentWord(ch.agent, 184) = GuestAddress(ride);
  auto* hold = qt::NewCommand(650, nullptr, 0);
  Payload<u32>(hold, 12) = 1;
  qt::RunCommand(hold, &s.agent->prototype.base);
  QT_EXPECT_EQ(qt::FieldAt<u32>(ride, 0), 4u);
  auto* release = qt::NewCommand(651, nullptr, 0);
  Payload<u32>(release, 12) = 1;
  qt::FieldAt<u32>(ride, 0) = 0xFu;
  qt::RunCommand(release, &s.agent->prototype.base);
  QT_EXPECT_EQ(qt::FieldAt<u32>(ride, 0), 0xBu);
  Payload<u32>(release, 12) = 6;
  qt::FieldAt<u32>(ride, 0) = 0xFu;
  qt::RunCommand(release, &s.agent->prototype.base);
  QT_EXPECT_EQ(qt::FieldAt<u32>(ride, 0), 0xFu);

  Run(s, 569, &who, 1);
  QT_EXPECT_EQ(qt::Calls("RideDestroyed"), 1u);  // the character stepped off
  QT_EXPECT_EQ(Mode(s), 0x6110u);
  QT_EXPECT_EQ(AgentWord(ch.agent, 184), 0u);
}
