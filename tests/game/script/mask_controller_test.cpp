// The mask controller on a kit title agent serving a kit character: binding, the states driven by
// the player's hit points and invincibility, the suspension in Title and Watching, and the id and
// reset commands, with the agents' trail fakes and the character's squash fake.
#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/slot_table.h"
#include "game/libc/string.h"
#include "game/script/commands/title_command_frame.h"
#include "game/testkit/builders.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/title/commands/character_slots.h"
#include "game/title/controllers/controller_commands.h"
#include "game/title/controllers/node_controller.h"
#include "game/title/controllers/title_controllers.h"

namespace {

constexpr u32 kVisible = 0x400u;
constexpr u32 kSlot = 5;

void SetFlowState(u8* controller, u32 state) {
  u64& word = *reinterpret_cast<u64*>(controller + game_controller::kStateWord);
  word = (word & ~(u64{0x3F} << 44)) | (u64{state} << 44);
}
void BoundTrails(GameNode* node) { qt::NeighbourCall("BoundTrails", 0, node); }

struct MaskScene {
  qt::TitleScene scene;
  MaskController* mask;
  qt::KitCharacter player;
  u8* state;  // the player's object state record
};

void Place(InstanceContext* instance, const Vector4& p) {
  instance->place->MoveTo(&p);
  RotateAndTranslate(instance->place);
}

// A started mask on the scene's agent, bound through the slot table to a kit character of type
// `type` that is the current player; frames of `seconds`, play running.
MaskScene NewMaskScene(u32 type = 1, f32 seconds = 0.125f) {
  MaskScene s{qt::NewTitleScene(0x6610u), nullptr, qt::NewKitCharacter(type), nullptr};
  SetFlowState(s.scene.controller, game_controller::kPlaying);
  qr::guest::TimeToTicks() = 1.0f / 64.0f;
  GetContextClock(s.scene.instance)->delta = static_cast<s32>(seconds * 64.0f);
  auto* table = static_cast<ContextSlotTable*>(qt::ZeroedRecord(sizeof(ContextSlotTable)));
  table->entries[kSlot].word = GuestAddress(s.player.instance);
  qr::guest::ContextSlotTable() = GuestAddress(table);
  s.scene.instance->slot = kSlot;
  qt::SetActiveCharacter(s.player.instance);
  s.state = GuestPointer<u8>(qr::guest::ActiveCharacterState());
  GetGameNode_(&s.player.instance->nodes, 1)->table = qt::ClassTable::New(48)
                                                          .Entry(agent_slot::kRemoveEffectTriggers, &BoundTrails)
                                                          .address();
  Place(s.player.instance, Vector4{1.0f, 2.0f, 3.0f, 1.0f});
  Place(s.scene.instance, Vector4{50.0f, 0.0f, 0.0f, 1.0f});
  // The mask's node has its object, as every placed instance has (its sounds are looked up in
  // it); the object names no sounds.
  s.scene.agent->prototype.game_object = GuestAddress(qt::GameObjectSpec(1).Build());
  s.mask = static_cast<MaskController*>(qt::ZeroedRecord(kMaskControllerBytes));  // no exit point: wear 0
  MaskController_Construct(s.mask, GuestAddress(s.scene.agent), 1);
  MaskController_Start(s.mask);
  return s;
}

void SetHitPoints(MaskScene& s, u32 hp, bool invincible = false) {
  u32& word = *reinterpret_cast<u32*>(s.state + 20);
  word = (word & ~(0xFFu << 6)) | (hp << 6);
  s.state[17] = invincible ? 4 : 0;
}
void Frame(MaskScene& s) { CallClassTableAt(s.mask, 8, kNodeControllerFrameSlot, nullptr); }
bool Visible(MaskScene& s) { return (s.scene.instance->flags & kVisible) != 0; }
Vector4 OwnerPosition(MaskScene& s) { return s.scene.instance->place->position; }

}  // namespace

// Start binds the slot's instance and sets the character flag by its type; slot -1 binds nothing
// and stays Inactive.
QT_TEST(MaskController, StartBindsTheCharacter) {
  struct Case {
    u32 type;
    u8 flag_before;
    u8 flag_after;
  };
  const Case cases[] = {{1, 0, 1}, {3, 0, 1}, {5, 0, 1}, {4, 1, 1}, {4, 0, 0}, {0, 1, 0}, {2, 1, 0}};
  for (const Case& c : cases) {
    MaskScene s = NewMaskScene(c.type);
    s.mask->flags = c.flag_before;
    MaskController_Start(s.mask);
    QT_EXPECT_EQ(s.mask->bound, GuestAddress(s.player.instance));
    QT_EXPECT_EQ(s.mask->flags & kMaskCharacterFlag, c.flag_after);
    QT_EXPECT_EQ(s.mask->state, kMaskInactive);
  }
  MaskScene none = NewMaskScene();
  none.scene.instance->slot = -1;
  MaskController_Start(none.mask);
  QT_EXPECT_EQ(none.mask->bound, 0u);
  SetHitPoints(none, 3);
  Frame(none);
  QT_EXPECT_EQ(none.mask->state, kMaskInactive);
}

// An Inactive mask arrives from (0, 20, 3) above the player at 2-4 hit points and is never shown at
// 0, 1 or 5 and above; arriving at 4 a second it has the mask after a quarter second.
QT_TEST(MaskController, ArrivesByHitPoints) {
  struct Case {
    u32 hp;
    bool arrives;
  };
  const Case cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, false}, {9, false}};
  for (const Case& c : cases) {
    MaskScene s = NewMaskScene();
    SetHitPoints(s, c.hp);
    s.scene.instance->flags |= kVisible;
    Frame(s);
    QT_EXPECT_EQ(s.mask->state, c.arrives ? kMaskArriving : kMaskInactive);
    QT_EXPECT_EQ(Visible(s), c.arrives);
    if (!c.arrives) continue;
    QT_EXPECT_BITS(OwnerPosition(s).y, 0x41B00000u);  // 22
    QT_EXPECT_BITS(OwnerPosition(s).z, 0x40C00000u);  // 6
    QT_EXPECT_NEAR(s.mask->start_distance, 20.2237484f, 1e-5f);
    QT_EXPECT_BITS(s.mask->shoulder.x, 0x3F333333u);
    Frame(s);
    QT_EXPECT_EQ(s.mask->state, kMaskArriving);
    Frame(s);
    QT_EXPECT_EQ(s.mask->state, kMaskGotMask);
  }
}

// With the mask: 0-1 leave, 2 follow toward the shoulder, 3 and above boost (trail record 0
// added); boosted: below 3 back to the mask, invincible to Invincible.
QT_TEST(MaskController, StatesByHitPoints) {
  struct Case {
    const char* label;
    MaskState from;
    u32 hp;
    bool invincible;
    MaskState to;
  };
  const Case cases[] = {
      {"leave", kMaskGotMask, 1, false, kMaskLeaving},   {"follow", kMaskGotMask, 2, false, kMaskGotMask},
      {"boost", kMaskGotMask, 3, false, kMaskGotBoostedMask},
      {"unboost", kMaskGotBoostedMask, 2, false, kMaskGotMask},
      {"boosted follow", kMaskGotBoostedMask, 4, false, kMaskGotBoostedMask},
      {"invincible", kMaskGotBoostedMask, 4, true, kMaskInvincible},
      {"invincible leaves", kMaskInvincible, 1, true, kMaskLeaving},
      {"invincibility ends", kMaskInvincible, 4, false, kMaskGotBoostedMask},
  };
  for (const Case& c : cases) {
    MaskScene s = NewMaskScene();
    s.mask->state = c.from;
    SetHitPoints(s, c.hp, c.invincible);
    qt::ClearCalls();
    Frame(s);
    if (s.mask->state != c.to) QT_FAIL(c.label);
  }
  MaskScene boost = NewMaskScene();
  boost.mask->state = kMaskGotMask;
  SetHitPoints(boost, 3);
  qt::ClearCalls();
  Frame(boost);
  QT_EXPECT_EQ(qt::CallArg("AgentAddEffectTrigger", 0, 1), u64(GuestAddress(boost.mask->trails[0])));

  // Following moves 4 x dt of the way to the shoulder point (0.7, 2, 0) from the player.
  MaskScene follow = NewMaskScene();
  follow.mask->state = kMaskGotMask;
  follow.mask->shoulder = Vector4{0.7f, 2.0f, 0.0f, 1.0f};
  SetHitPoints(follow, 2);
  Frame(follow);
  QT_EXPECT_NEAR(OwnerPosition(follow).x, 50.0f + 0.5f * (1.7f - 50.0f), 1e-4f);
  QT_EXPECT_NEAR(OwnerPosition(follow).y, 0.5f * 4.0f, 1e-4f);
}

// Leaving ends after one second, hidden; a bound instance that is no longer the player sends every
// other state to Inactive, hidden.
QT_TEST(MaskController, LeavingAndLostPlayer) {
  MaskScene s = NewMaskScene(1, 0.5f);
  s.mask->state = kMaskGotMask;
  SetHitPoints(s, 1);
  Frame(s);
  QT_EXPECT_EQ(s.mask->state, kMaskLeaving);
  s.scene.instance->flags |= kVisible;
  Frame(s);
  QT_EXPECT_EQ(s.mask->state, kMaskLeaving);
  Frame(s);
  QT_EXPECT_EQ(s.mask->state, kMaskInactive);
  QT_EXPECT_FALSE(Visible(s));

  for (u8 state = kMaskArriving; state <= kMaskInvincible; ++state) {
    MaskScene lost = NewMaskScene();
    lost.mask->state = state;
    SetHitPoints(lost, 4, true);
    lost.scene.instance->flags |= kVisible;
    qt::SetActiveCharacter(qt::NewKitCharacter(1).instance);
    Frame(lost);
    QT_EXPECT_EQ(lost.mask->state, kMaskInactive);
    QT_EXPECT_FALSE(Visible(lost));
  }
}

// Invincible: the mask flies onto the wear anchor in an eighth of a second, is then worn and
// squashes the character's part by 0.5 every frame; the trails of records 2-4 are updated at the
// player's object node; when the invincibility ends they stop and the mask is boosted again.
QT_TEST(MaskController, WornWhileInvincible) {
  MaskScene s = NewMaskScene(1, 0.125f);
  u8* part = static_cast<u8*>(qt::ZeroedRecord(48));
  *reinterpret_cast<u32*>(s.player.agent + 180) = GuestAddress(part);
  s.mask->state = kMaskGotBoostedMask;
  SetHitPoints(s, 4, true);
  Frame(s);
  QT_EXPECT_EQ(s.mask->state, kMaskInvincible);
  QT_EXPECT_EQ(s.mask->flags & kMaskWorn, 0u);
  s.player.instance->flags |= kVisible;
  Frame(s);
  QT_EXPECT_EQ(s.mask->flags & kMaskWorn, kMaskWorn);
  QT_EXPECT_TRUE(Visible(s));
  QT_EXPECT_BITS(OwnerPosition(s).y, 0xBE4CCCCDu);  // the anchor: -0.2 below the wear matrix
  QT_EXPECT_EQ(qt::Calls("UpdateTrail"), 3u);
  QT_EXPECT_EQ(qt::CallArg("UpdateTrail", 0, 0), u64(GuestAddress(s.mask->trails[2])));
  QT_EXPECT_EQ(qt::CallArg("UpdateTrail", 0, 1), u64(GuestAddress(GetGameNode_(&s.player.instance->nodes, 1))));
  QT_EXPECT_EQ(s.mask->trail_handles[0], 9);
  qt::FieldAt<f32>(part, 44) = 3.0f;  // a running scale spring
  QT_EXPECT_EQ(qt::FieldAt<f32>(part, 40), 0.0f);
  Frame(s);
  QT_EXPECT_BITS(qt::FieldAt<f32>(part, 40), 0x3F000000u);
  QT_EXPECT_EQ(qt::FieldAt<f32>(part, 44), 0.0f);  // the spring stopped

  SetHitPoints(s, 4, false);
  qt::ClearCalls();
  Frame(s);
  QT_EXPECT_EQ(s.mask->state, kMaskGotBoostedMask);
  QT_EXPECT_EQ(qt::Calls("StopTrail"), 3u);
  QT_EXPECT_EQ(s.mask->trail_handles[0], -1);
  QT_EXPECT_EQ(qt::Calls("BoundTrails"), 1u);
}

// In Watching or Title the mask is hidden once; after them it is shown again unless Inactive.
QT_TEST(MaskController, SuspendedInTitleAndWatching) {
  const u32 states[] = {game_controller::kTitle, game_controller::kWatching};
  for (u32 flow : states) {
    const u8 masks[] = {kMaskGotMask, kMaskInactive};
    for (u8 state : masks) {
      MaskScene s = NewMaskScene();
      s.mask->state = state;
      SetHitPoints(s, state == kMaskInactive ? 1 : 2);
      s.scene.instance->flags |= kVisible;
      s.player.instance->flags |= kVisible;
      SetFlowState(s.scene.controller, flow);
      qt::ClearCalls();
      Frame(s);
      Frame(s);
      QT_EXPECT_EQ(qt::Calls("AgentRemoveEffectTriggers"), 1u);
      QT_EXPECT_FALSE(Visible(s));
      QT_EXPECT_EQ(s.mask->flags & (kMaskSuspended | kMaskWasVisible), kMaskSuspended | kMaskWasVisible);
      SetFlowState(s.scene.controller, game_controller::kPlaying);
      Frame(s);
      QT_EXPECT_EQ(Visible(s), state != kMaskInactive);
      QT_EXPECT_EQ(s.mask->flags & (kMaskSuspended | kMaskWasVisible), 0u);
    }
  }
}

namespace {

MaskController* HeldMask(qt::TitleScene& s) {
  auto* c = static_cast<MaskController*>(MemoryAllocate(kMaskControllerBytes));
  MaskController_Construct(c, GuestAddress(s.agent), 1);
  s.agent->controller_list = GuestAddress(c);
  return c;
}
void Run(qt::TitleScene& s, ScriptCommand* command, void (*execute)(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                                                    ExecutionState*)) {
  auto* runner = static_cast<BehaviourRunner*>(qt::ZeroedRecord(sizeof(BehaviourRunner)));
  runner->agent = &s.agent->prototype.base;
  execute(command, nullptr, runner, nullptr);
}

}  // namespace

// The ids append twice; records 0-4 take entries 2, 1, 0, 0 + 1, 0 + 2 and records 2-4 mask byte
// 5; the lists end at 12 (command) and 8 (mask); after a reset neither command reaches the mask.
QT_TEST(MaskController, IdsAndReset) {
  const ScriptToken tokens[] = {qt::Token(21, 30), qt::Token(21, 40), qt::Token(21, 50)};
  ScriptCommand* ids = qt::NewCommand(655, tokens);
  QT_EXPECT_EQ(Payload<u32>(ids, 36), 3u);
  qt::TitleScene s = qt::NewTitleScene(0x6610u);
  MaskController* mask = HeldMask(s);
  Run(s, ids, &Cmd655_SetMaskControllerIds_Execute);
  Run(s, ids, &Cmd655_SetMaskControllerIds_Execute);
  QT_EXPECT_EQ((mask->flags & kMaskIdCountMask) >> kMaskIdCountShift, 6u);
  QT_EXPECT_EQ(mask->trail_ids[3], 30u);
  QT_EXPECT_EQ(mask->trail_ids[5], 50u);
  const u32 systems[] = {50, 40, 30, 31, 32};
  for (u32 i = 0; i < 5; ++i) QT_EXPECT_EQ(qt::FieldAt<u16>(mask->trails[i], 12), systems[i]);
  for (u32 i = 0; i < 5; ++i) QT_EXPECT_EQ(mask->trails[i][34], i >= 2 ? 5u : 63u);

  ScriptToken many[14];
  for (u32 i = 0; i < 14; ++i) many[i] = qt::Token(21, 100 + i);
  ScriptCommand* full = qt::NewCommand(655, many, 14);
  QT_EXPECT_EQ(Payload<u32>(full, 36), 12u);
  const u8 state = mask->state;
  Run(s, full, &Cmd655_SetMaskControllerIds_Execute);
  QT_EXPECT_EQ((mask->flags & kMaskIdCountMask) >> kMaskIdCountShift, 8u);
  QT_EXPECT_EQ(mask->trail_ids[7], 101u);
  QT_EXPECT_EQ(mask->state, state);
  QT_EXPECT_EQ(qt::FieldAt<u16>(mask->trails[0], 12), 50u);

  s.instance->flags |= kVisible;
  qt::ClearCalls();
  Run(s, qt::NewCommand(656), &Cmd656_ResetMaskController_Execute);
  QT_EXPECT_EQ(mask->head.kind, 0u);
  QT_EXPECT_FALSE((s.instance->flags & kVisible) != 0);
  QT_EXPECT_EQ(qt::Calls("AgentRemoveEffectTriggers"), 2u);
  qt::ClearCalls();
  Run(s, qt::NewCommand(656), &Cmd656_ResetMaskController_Execute);
  Run(s, ids, &Cmd655_SetMaskControllerIds_Execute);
  QT_EXPECT_EQ(qt::Calls("AgentRemoveEffectTriggers"), 0u);
  QT_EXPECT_EQ(qt::FieldAt<u16>(mask->trails[0], 12), 50u);
}

// Describe: the kind's name, the separator and the player's hit points, through the class table.
QT_TEST(MaskController, DescribeNamesTheKindAndTheHitPoints) {
  struct Case {
    u8 kind;
    u32 hp;
    const char* text;
  };
  const Case cases[] = {
      {1, 3, "mask, hit points 3"},
      {0, 0, "joint aimer, hit points 0"},  // after the reset command
      {9, 255, "unknown kind, hit points 255"},
  };
  for (const Case& c : cases) {
    MaskScene s = NewMaskScene();
    SetHitPoints(s, c.hp);
    s.mask->head.kind = c.kind;
    auto* text = qt::NewRecord<GameString>();
    CallClassTableAt(s.mask, 8, kNodeControllerDescribeSlot, text);
    if (text->text == 0 || strcmp(TextOf(text), c.text) != 0) QT_FAIL(c.text);
    StringDelete(text);
  }
}
