// The title's follow-camera commands, built by the factory and run on a kit character (slot 1 of a
// kit game controller) with a zeroed follow-camera node of class 22.
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_subtypes.h"
#include "game/camera/follow_camera_rig.h"
#include "game/camera/follow_node.h"
#include "game/instances/instance_node.h"
#include "game/testkit/heap_census.h"
#include "game/flow/game_controller.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/title/commands/follow_camera_commands.h"

namespace {

using qt::FloatToken;
using qt::Keyword;
using qt::Token;

constexpr u32 kLeadSlotOne = 1u << 8;
constexpr u32 kNoLead = 6u << 8;

struct Scene {
  qt::TitleScene title;
  qt::KitCharacter character;
  GameNode* follow;
};
Scene NewScene(u32 mode = kLeadSlotOne) {
  Scene s{qt::NewTitleScene(mode), qt::NewKitCharacter(1), nullptr};
  qt::PutCharacterInSlot(s.title.controller, 1, s.character.instance);
  s.follow = qt::AddKitNode(s.character.instance, 22, kFollowNodeBytes);
  return s;
}
void Run(Scene& s, ScriptCommand* command) { qt::RunCommand(command, &s.title.agent->prototype.base); }
template <typename T>
T& Follow(Scene& s, u32 offset) {
  return qt::FieldAt<T>(s.follow, offset);
}
ReferenceRecord* RigTarget(Scene& s) { return GuestPointer<ReferenceRecord>(Follow<u32>(s, 420)); }
InstanceContext* ActingInstance(Scene& s) {
  return GuestPointer<InstanceContext>(qt::FieldAt<u32>(s.title.agent, 0));
}
u32 Holders(const ReferenceRecord* r) { return r->count_flags & 0xFFFFFFu; }
FollowCameraPositioner& Positioner(Scene& s) {
  return reinterpret_cast<FollowNode*>(s.follow)->camera.rig.positioner;
}

}  // namespace

// Without a current character, or a character without a follow-camera node, nothing is written.
QT_TEST(TitleFollowCamera, NeedsCharacterAndNode) {
  Scene none = NewScene(kNoLead);
  const ScriptToken count[] = {Keyword(277), Token(214, 9)};
  Run(none, qt::NewCommand(628, count));
  Run(none, qt::NewCommand(606));
  QT_EXPECT_EQ(Follow<u32>(none, 1584), 0u);
  QT_EXPECT_EQ(Follow<u32>(none, 420), 0u);

  Scene bare{qt::NewTitleScene(kLeadSlotOne), qt::NewKitCharacter(1), nullptr};
  qt::PutCharacterInSlot(bare.title.controller, 1, bare.character.instance);
  Run(bare, qt::NewCommand(628, count));
  Run(bare, qt::NewCommand(607));
  QT_EXPECT_EQ(CurrentFollowCameraNode(), nullptr);
}

// 606 points the rig at the acting instance once (a second run drops and adds nothing); 607 points
// it back at the character, dropping the agent's holder.
QT_TEST(TitleFollowCamera, RigTargetSlot) {
  Scene s = NewScene();
  Run(s, qt::NewCommand(606));
  ReferenceRecord* first = RigTarget(s);
  QT_ASSERT_NE(first, nullptr);
  QT_EXPECT_EQ(first->target, static_cast<void*>(ActingInstance(s)));
  QT_EXPECT_EQ(Holders(first), 1u);
  Run(s, qt::NewCommand(606));
  QT_EXPECT_EQ(RigTarget(s), first);
  QT_EXPECT_EQ(Holders(first), 1u);

  Run(s, qt::NewCommand(607));
  QT_EXPECT_EQ(RigTarget(s)->target, static_cast<void*>(s.character.instance));
  ReferenceRecord* character = RigTarget(s);
  Run(s, qt::NewCommand(607));
  QT_EXPECT_EQ(RigTarget(s), character);
  QT_EXPECT_EQ(Holders(character), 1u);
}

// 621: a camera instance becomes an instance focus; without one the focus word is emptied and a
// position focus loses its kind, an instance focus keeps its bit.
QT_TEST(TitleFollowCamera, FocusToCameraTarget) {
  Scene s = NewScene();
  InstanceNodePrototype& agent = s.title.agent->prototype;
  InstanceContext* camera = qt::NewKitCharacter(2).instance;
  Follow<u32>(s, 32) = qt::NewKitReference(camera);
  agent.flags = kAgentFocusPosition | 0x100u;
  Run(s, qt::NewCommand(621));
  QT_EXPECT_EQ(agent.focus.instance, camera);
  QT_EXPECT_EQ(agent.flags, kAgentFocusInstance | 0x100u);

  Follow<u32>(s, 32) = 0;
  agent.flags = kAgentFocusPosition;
  Run(s, qt::NewCommand(621));
  QT_EXPECT_EQ(agent.focus.instance, nullptr);
  QT_EXPECT_EQ(agent.flags, 0u);
  agent.flags = kAgentFocusInstance;
  Run(s, qt::NewCommand(621));
  QT_EXPECT_EQ(agent.flags, kAgentFocusInstance);
}

// 628: mode 0 the count as stored, mode 1 an angle from radians.
QT_TEST(TitleFollowCamera, Rate) {
  Scene s = NewScene();
  const ScriptToken count[] = {Keyword(277), Token(214, 9)};
  Run(s, qt::NewCommand(628, count));
  QT_EXPECT_EQ(Follow<u32>(s, 1688), 9u);
  QT_EXPECT_EQ(Follow<u32>(s, 1584), 0x1000u);
  const ScriptToken angle[] = {Keyword(278), FloatToken(214, 1.0f)};
  Run(s, qt::NewCommand(628, angle));
  QT_EXPECT_EQ(Follow<s32>(s, 1696), 10430);
  QT_EXPECT_EQ(Follow<u32>(s, 1584), 0x9000u);
}

// 629: modes 0 and 2 convert degrees, 3 radians, 1 copies the raw words; modes 4-7 do nothing.
QT_TEST(TitleFollowCamera, LimitPairs) {
  struct Case {
    const char* label;
    u32 mode;
    u32 offset, flag;
    u32 first, second;
  } cases[] = {
      {"pair A, degrees", 0, 1664, 0x04, 182, 364},
      {"pair B, raw", 1, 1680, 0x08, 0x3F800000u, 0x40000000u},
      {"pair C, degrees", 2, 1672, 0x40, 182, 364},
      {"pair D, radians", 3, 1656, 0x80, 10430, 20860},
  };
  for (const Case& c : cases) {
    Scene s = NewScene();
    const ScriptToken tokens[] = {Keyword(279 + c.mode), FloatToken(217, 1.0f), FloatToken(218, 2.0f)};
    Run(s, qt::NewCommand(629, tokens));
    if (Follow<u32>(s, c.offset) != c.first || Follow<u32>(s, c.offset + 4) != c.second) QT_FAIL(c.label);
    if (Follow<u32>(s, 1584) != c.flag) QT_FAIL(c.label);
  }
  Scene s = NewScene();
  const ScriptToken tokens[] = {FloatToken(217, 1.0f), FloatToken(218, 2.0f)};
  ScriptCommand* off = qt::NewCommand(629, tokens);
  Payload<u32>(off, 12) = 4;
  Run(s, off);
  QT_EXPECT_EQ(Follow<u32>(s, 1584), 0u);
  QT_EXPECT_EQ(Follow<u32>(s, 1664), 0u);
}

// Save copies +1872 and option bits 0, 1, 2, 5, 4; restore writes them back in the camera's call
// order, the lens binding last with the camera instance. A restore before any save applies zeros.
QT_TEST(TitleFollowCamera, SaveAndRestoreOptions) {
  Scene fresh = NewScene();
  Follow<u32>(fresh, 48) = 0xFFu;
  Follow<u32>(fresh, 1872) = 77;
  ScriptCommand* restore = qt::NewCommand(593);
  Payload<u32>(restore, 12) = 1;
  Run(fresh, restore);
  QT_EXPECT_EQ(Follow<u32>(fresh, 1872), 0u);
  QT_EXPECT_EQ(Follow<u32>(fresh, 48), 0xC8u);

  Scene s = NewScene();
  ConstructFollowCameraRig(GuestPointer<FollowCameraRig>(GuestAddress(s.follow) + 80));
  InstanceContext* camera = qt::NewKitCharacter(2).instance;
  CameraViewNode* lens = InitCameraViewNode(qt::NewBlock(kCameraViewNodeBytes));
  camera->nodes.nodes[kLensNodeClass] = &lens->base;
  camera->nodes.classes |= 1u << kLensNodeClass;
  Follow<u32>(s, 32) = qt::NewKitReference(camera);
  Follow<u32>(s, 48) = 0x35u;  // bits 0, 2, 4, 5
  Follow<u32>(s, 1872) = 1234;
  Run(s, qt::NewCommand(592));
  QT_EXPECT_EQ(qt::FieldAt<u32>(qr::guest::SavedCameraParams(), 0), 1234u);
  Follow<u32>(s, 48) = 0x182u;
  Follow<u32>(s, 1872) = 0;
  Run(s, restore);
  QT_EXPECT_EQ(Follow<u32>(s, 48), 0x1B5u);
  QT_EXPECT_EQ(Follow<u32>(s, 1872), 1234u);
  // The switches reach the rig: smoothed and ignoring triggers, not steering. The saved options
  // hold the lock (bit 4), so the rig does not take the camera's lens node.
  QT_EXPECT_EQ(Follow<u32>(s, 80) & 3u, 3u);
  QT_EXPECT_EQ(Follow<u64>(s, 896) & (u64{1} << 46), 0ull);
  QT_EXPECT_EQ(lens->active, nullptr);
  Follow<u32>(s, 48) = 0x25u;  // saved unlocked: the restore puts the rig on the lens
  Run(s, qt::NewCommand(592));
  Run(s, restore);
  QT_EXPECT_EQ(GuestAddress(lens->active), GuestAddress(s.follow) + 80);
  lens->active = nullptr;
  ScriptCommand* other = qt::NewCommand(592);
  Payload<u32>(other, 12) = 2;
  Run(s, other);
  QT_EXPECT_EQ(lens->active, nullptr);
}

// 623 re-aims at the acting instance unless the option byte is negative; 662 restarts the rig.
QT_TEST(TitleFollowCamera, RigCalls) {
  Scene s = NewScene();
  ConstructFollowCameraRig(GuestPointer<FollowCameraRig>(GuestAddress(s.follow) + 80));
  Follow<u32>(s, 48) = 0x80u;
  Run(s, qt::NewCommand(623));
  QT_EXPECT_EQ(RigTarget(s), nullptr);
  Follow<u32>(s, 48) = 0x7Fu;
  Run(s, qt::NewCommand(623));
  QT_ASSERT_NE(RigTarget(s), nullptr);
  QT_EXPECT_EQ(RigTarget(s)->target, static_cast<void*>(ActingInstance(s)));
  QT_EXPECT_EQ(Follow<u64>(s, 896) & (u64{1} << 13), u64{1} << 13);  // re-aimed, keeping its height
  Follow<u32>(s, 80 + 8) = 0;
  Run(s, qt::NewCommand(662));
  QT_EXPECT_EQ(Follow<u32>(s, 80 + 8), GuestAddress(s.follow) + 80 + 128);  // the parts relinked
}

// 626 and 627 switch the own-cameras bits of positioner and target; 627 also resets the overrides.
QT_TEST(TitleFollowCamera, OwnAndTriggerCameras) {
  Scene s = NewScene();
  Follow<u32>(s, 1584) = 0x90C4u;
  Run(s, qt::NewCommand(626));
  // The positioner's record defaults (mode bit 47) and the target's cleared trigger values
  // (changed, bits 15 and 16) follow the switch.
  constexpr u64 kOwnCameras = 0x800ull, kSteeringAsked = u64{1} << 47;
  QT_EXPECT_EQ(Follow<u64>(s, 896), kOwnCameras | kSteeringAsked);
  QT_EXPECT_EQ(Follow<u32>(s, 416), 0x100000u | 0x18000u);
  QT_EXPECT_EQ(Follow<u8>(s, 304 + 97), 1u);
  Follow<u8>(s, 304 + 97) = 0;
  Run(s, qt::NewCommand(627));
  QT_EXPECT_EQ(Follow<u64>(s, 896), kSteeringAsked);
  QT_EXPECT_EQ(Follow<u32>(s, 416), 0x18000u);
  QT_EXPECT_EQ(Follow<u32>(s, 1584), 16u);
  QT_EXPECT_EQ(Follow<u32>(s, 688), 16u);
  QT_EXPECT_EQ(Follow<u8>(s, 304 + 97), 1u);
}

// 559 writes the given fields only, each with its in-force bit: the value as stored, the angle
// operand in 16-bit units.
QT_TEST(TitleFollowCamera, SetCameraFields) {
  struct Case {
    const char* label;
    bool value, angle;
  } cases[] = {{"neither", false, false}, {"value", true, false}, {"angle", false, true}, {"both", true, true}};
  for (const Case& c : cases) {
    Scene s = NewScene();
    ScriptToken tokens[2];
    u32 n = 0;
    if (c.value) tokens[n++] = FloatToken(119, 9.5f);
    if (c.angle) tokens[n++] = FloatToken(118, 90.0f);
    Follow<u32>(s, 1156) = 0x10u;
    Follow<u32>(s, 916) = 0x10u;
    Follow<u32>(s, 1168) = 0x3F800000u;
    Follow<s32>(s, 928) = 5;
    Run(s, qt::NewCommand(559, tokens, n));
    const FollowCameraPositioner& p = Positioner(s);
    if (p.distance.flags != (c.value ? 0x11u : 0x10u)) QT_FAIL(c.label);
    if (p.distance.home != (c.value ? 9.5f : 1.0f)) QT_FAIL(c.label);
    if (p.pitch.flags != (c.angle ? 0x11u : 0x10u)) QT_FAIL(c.label);
    const s32 angle = p.pitch.home;
    if (c.angle ? (angle < 16383 || angle > 16384) : angle != 5) QT_FAIL(c.label);
  }
}

// 560 applies the character's defaults: 7.5 as the distance home for a walker, the mecha view's
// fixed distance for character kind 5 (its home untouched).
QT_TEST(TitleFollowCamera, RestoreDefaultsByKind) {
  Scene walker = NewScene();
  Run(walker, qt::NewCommand(560));
  QT_EXPECT_EQ(Follow<f32>(walker, 1168), 7.5f);
  QT_EXPECT_EQ(Positioner(walker).distance.high, 13.0f);

  Scene mecha{qt::NewTitleScene(kLeadSlotOne), qt::NewKitCharacter(5), nullptr};
  qt::PutCharacterInSlot(mecha.title.controller, 1, mecha.character.instance);
  mecha.follow = qt::AddKitNode(mecha.character.instance, 22, kFollowNodeBytes);
  Run(mecha, qt::NewCommand(560));
  QT_EXPECT_EQ(Follow<f32>(mecha, 1168), 0.0f);
  QT_EXPECT_EQ(Positioner(mecha).distance.low, 12.0f);
  QT_EXPECT_EQ(Positioner(mecha).distance.high, 12.0f);
}

// 652 installs the top-down orbit subtype, the 60-degree pair D and the own cameras; a second run
// sets the same record up again. On a full heap nothing changes.
QT_TEST(TitleFollowCamera, TopdownMode) {
  Scene s = NewScene();
  Follow<u32>(s, 1584) = 0x10u;
  Run(s, qt::NewCommand(652));
  const u32 address = Follow<u32>(s, 1596);
  auto* c = GuestPointer<OrbitCamera>(address);
  QT_ASSERT_NE(c, nullptr);
  QT_EXPECT_EQ(c->base.table, qr::guest::kOrbitCameraMethods);
  QT_EXPECT_EQ(c->base.follow_mode, 1u);
  QT_EXPECT_EQ(c->extra_distance, 11.0f);
  QT_EXPECT_EQ(c->near_height, 16.0f);
  QT_EXPECT_EQ(c->far_height, 16.0f);
  QT_EXPECT_EQ(c->far_distance, 20.0f);
  QT_EXPECT_BITS(c->centre.y, 0x3FA0FCF8u);
  QT_EXPECT_EQ(c->made, 1u);
  QT_EXPECT_EQ(Follow<s32>(s, 1656), 10922);
  QT_EXPECT_EQ(Follow<s32>(s, 1660), 10922);
  QT_EXPECT_EQ(Follow<u32>(s, 1584), 0x90u);
  QT_EXPECT_EQ(Follow<u32>(s, 688), 16u);
  QT_EXPECT_EQ(Follow<u32>(s, 416) & 0x100000u, 0x100000u);
  QT_EXPECT_EQ(Follow<u64>(s, 896) & 0x800u, 0x800u);

  c->extra_distance = 3.0f;
  c->made = 0;
  Run(s, qt::NewCommand(652));
  QT_EXPECT_EQ(Follow<u32>(s, 1596), address);
  QT_EXPECT_EQ(c->extra_distance, 11.0f);
  QT_EXPECT_EQ(c->made, 1u);

  Scene full = NewScene();
  ScriptCommand* command = qt::NewCommand(652);
  qt::FillHeap();
  Cmd652_CameraTopdownMode_Execute(command, nullptr, nullptr, nullptr);  // reads no runner
  QT_EXPECT_EQ(Follow<u32>(full, 1596), 0u);
  QT_EXPECT_EQ(Follow<u32>(full, 1584), 0u);
  QT_EXPECT_EQ(Follow<u32>(full, 416), 0u);
}
