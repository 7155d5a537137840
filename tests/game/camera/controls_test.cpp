// The controls node and the pad controls over a pad report the test writes, with the game's default
// bindings: a ride's move in the follow camera's flat frame, the ride byte, the one-frame digital
// masks, the character's own move and turn in the chunk's frame, the hand-over of the ride's
// controls and the input of a character the game flow drives.
#include "game/camera/controls.h"
#include "game/camera/follow_node.h"
#include "game/character/controls_node.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/sound/button_bindings.h"
#include "game/sound/game_pads.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/follow_camera_test.h"

namespace {

// Pressure bytes of the default digital actions' buttons: 0 (button 5), 1 (7), 2 (6), 3 (16), 4 (19).
constexpr u32 kActionByte[5] = {14, 15, 13, 16, 17};

struct Scene {
  InstanceContext* character;
  u8* agent;
  PlayableCharacterContext* x;  // the agent record as the character's context
  FollowNode* follow;
  GamePad pad;
  GamePadInfo* info;
};

constexpr u32 kActions = kInputAction0 | kInputAction1 | kInputAction2;

CharacterInput& In(const Scene& s) { return s.x->input; }
// Actions 0 to 2 and (a = 3) the side input.
f32& Pressure(const Scene& s, u32 a) { return a < 3 ? s.x->input.action[a] : s.x->input.side; }

// The stick at (x, y), each -1, 0 or 1 (y up); nothing pressed.
void Stick(Scene& s, s32 x, s32 y) {
  s.info->report[6] = x > 0 ? 255 : x < 0 ? 0 : 128;
  s.info->report[7] = y > 0 ? 0 : y < 0 ? 255 : 128;
}
void Press(Scene& s, u32 action, u8 level) { s.info->report[kActionByte[action]] = level; }

// A character at the origin facing +z in a test chunk, with its agent (node class 12), a follow node
// whose camera anchor the chunk's restart made (facing +z), and a pad with centred sticks.
Scene NewScene() {
  follow_test::SetClock();
  InitCameraTuningGlobals(1, 0xFFFF);
  qr::guest::GameContext() = 0;
  Scene s{};
  ChunkData* chunk = qt::NewTestChunk();
  InitIdentityMatrix(&chunk->matrix);
  // The placement is a kit context's; the character's nodes are the test's own.
  s.character = qt::NewRecord<InstanceContext>();
  s.character->chunk = chunk;
  s.character->place = qt::NewPlacedContext(chunk, 0.0f, 0.0f, 0.0f)->place;
  s.agent = follow_test::NewCharacter(1).agent;
  s.x = reinterpret_cast<PlayableCharacterContext*>(s.agent);
  u8* agent_node = qt::NewBlock(32);
  qt::FieldAt<u32>(agent_node, 24) = GuestAddress(s.agent);
  s.character->nodes.nodes[12] = reinterpret_cast<GameNode*>(agent_node);
  s.character->nodes.classes |= 1u << 12;
  s.follow = ConstructFollowNode(qt::NewBlock(kFollowNodeBytes), 0);
  s.follow->base.owner = s.character;
  RestartCamera(s.follow, chunk);
  s.character->nodes.nodes[kFollowNodeClass] = &s.follow->base;
  s.character->nodes.classes |= 1u << kFollowNodeClass;
  s.info = static_cast<GamePadInfo*>(MemoryAllocate(sizeof(GamePadInfo)));
  QT_EXPECT_TRUE(s.info != nullptr);
  for (u8& b : s.info->report) b = 0;
  s.info->held = 0;
  s.pad = GamePad{};
  s.pad.info = s.info;
  Stick(s, 0, 0);
  return s;
}

// Default bindings on the heap with the class table given.
template <typename T>
T* NewHandler(u32 table) {
  auto* h = static_cast<T*>(MemoryAllocate(sizeof(T)));
  QT_EXPECT_TRUE(h != nullptr);
  auto* base = reinterpret_cast<ControlsHandler*>(h);
  ButtonBindings::Construct(&base->bindings, kControlsAnalogActions, kControlsDigitalActions);
  BindDefaultButtons(&base->bindings);
  BindSteeringAxes(&base->bindings);
  base->table = table;
  return h;
}
VehicleControls* NewRideControls(u8 ride) {
  auto* v = NewHandler<VehicleControls>(qr::guest::kVehicleControlsMethods);
  v->ride = ride;
  return v;
}

f32 Length(f32 x, f32 z) { return gm::Sqrt(x * x + z * z); }

}  // namespace

QT_TEST(Controls, RideMovesInTheCameraFrame) {
  struct Case {
    const char* label;
    s32 x, y;
    u8 ride;
    f32 move_x, move_z, digital0;
  };
  constexpr f32 kHalf = 0.70710677f;
  const Case cases[] = {
      {"full diagonal: length 1", 1, 1, 0, kHalf, kHalf, 0.2f},
      {"forward", 0, 1, 0, 0.0f, 1.0f, 0.2f},
      {"ride byte: vertical stick to digital 0", 1, 1, 1, 1.0f, 0.0f, 1.0f},
      {"ride byte, vertical only: the move kept", 0, -1, 1, 9.0f, 9.0f, -1.0f},
      {"released: the move kept", 0, 0, 0, 9.0f, 9.0f, 0.2f},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    VehicleControls* v = NewRideControls(k.ride);
    In(s).move_x = In(s).move_z = 9.0f;
    Stick(s, k.x, k.y);
    Press(s, 0, 51);
    VehicleControlsFrame(v, nullptr, &s.pad, s.character);
    QT_EXPECT_NEAR(In(s).move_x, k.move_x, 1e-5f);
    QT_EXPECT_NEAR(In(s).move_z, k.move_z, 1e-5f);
    QT_EXPECT_NEAR(In(s).action[0], k.digital0, 1e-5f);
  }
}

QT_TEST(Controls, RideDigitalMasksLastOneFrame) {
  Scene s = NewScene();
  VehicleControls* v = NewRideControls(0);
  for (u32 a = 0; a < 3; ++a) Press(s, a, 255);
  In(s).mask = kActions | kInputTurn | kInputSide;
  for (u32 a = 0; a < 3; ++a) Pressure(s, a) = 0.25f;
  VehicleControlsFrame(v, nullptr, &s.pad, s.character);
  QT_EXPECT_EQ(In(s).mask, kInputTurn | kInputSide);
  for (u32 a = 0; a < 3; ++a) QT_EXPECT_EQ(Pressure(s, a), 0.25f);
  VehicleControlsFrame(v, nullptr, &s.pad, s.character);
  for (u32 a = 0; a < 3; ++a) QT_EXPECT_EQ(Pressure(s, a), 1.0f);
  // Masked moves keep their values; the stored mask without 3-5 decides them.
  In(s).mask = kInputMoveZ | kInputMoveX;
  In(s).move_x = In(s).move_z = 9.0f;
  Stick(s, 1, 1);
  VehicleControlsFrame(v, nullptr, &s.pad, s.character);
  QT_EXPECT_EQ(In(s).move_x, 9.0f);
  QT_EXPECT_EQ(In(s).move_z, 9.0f);
}

QT_TEST(Controls, ReadButtonsHonoursTheMasksAndTheLock) {
  Scene s = NewScene();
  auto* c = NewHandler<ControlsHandler>(qr::guest::kCharacterControlsMethods);
  Press(s, 0, 255);
  Press(s, 2, 51);
  Press(s, 3, 51);   // digital 3 = action 4 - action 3
  Press(s, 4, 255);
  ControlsReadButtons(c, &s.pad, s.character, &In(s));
  QT_EXPECT_EQ(In(s).action[0], 1.0f);
  QT_EXPECT_EQ(In(s).action[1], 0.0f);
  QT_EXPECT_NEAR(In(s).action[2], 0.2f, 1e-6f);
  QT_EXPECT_NEAR(In(s).side, 0.8f, 1e-6f);
  for (u32 a = 0; a < 4; ++a) Pressure(s, a) = 0.5f;
  In(s).mask = kActions | kInputSide;
  ControlsReadButtons(c, &s.pad, s.character, &In(s));
  QT_EXPECT_EQ(In(s).mask, kActions | kInputSide);  // honoured, not cleared
  for (u32 a = 0; a < 4; ++a) QT_EXPECT_EQ(Pressure(s, a), 0.5f);
  In(s).mask = 0;
  s.follow->camera.options |= follow_option::kLocked;
  ControlsReadButtons(c, &s.pad, s.character, &In(s));
  for (u32 a = 0; a < 4; ++a) QT_EXPECT_EQ(Pressure(s, a), 0.5f);
}

QT_TEST(Controls, CharacterTurnsTowardTheStick) {
  struct Case {
    const char* label;
    s32 x, y;
    bool chunk_turned;  // the chunk's frame a quarter turn about y
    f32 turn;           // magnitude
    f32 kept_length;    // the move at +224: the stick's length
  };
  const Case cases[] = {
      {"straight ahead", 0, 1, false, 0.0f, 1.0f},
      {"straight behind", 0, -1, false, 1.0f, 1.0f},
      {"right", 1, 0, false, 0.5f, 1.0f},
      {"diagonal", 1, 1, false, 0.25f, 1.4142135f},
      {"ahead in a turned chunk", 0, 1, true, 0.5f, 1.0f},
      {"right in a turned chunk: behind", 1, 0, true, 1.0f, 1.0f},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    if (k.chunk_turned) {
      f32* m = s.character->chunk->matrix.m;
      m[0] = 0.0f, m[2] = -1.0f, m[8] = 1.0f, m[10] = 0.0f;
    }
    auto* c = NewHandler<ControlsHandler>(qr::guest::kCharacterControlsMethods);
    Stick(s, k.x, k.y);
    CharacterControlsFrame(c, nullptr, &s.pad, s.character);
    QT_EXPECT_NEAR(gm::Abs(In(s).turn), k.turn, 1e-3f);
    QT_EXPECT_NEAR(Length(In(s).move_x, In(s).move_z), 1.0f, 1e-4f);  // input no longer than 1
    const Vector4 kept = s.x->move;
    QT_EXPECT_NEAR(Length(kept.x, kept.z), k.kept_length, 1e-4f);
  }
  // Left and right turn opposite ways.
  Scene s = NewScene();
  auto* c = NewHandler<ControlsHandler>(qr::guest::kCharacterControlsMethods);
  Stick(s, 1, 0);
  CharacterControlsFrame(c, nullptr, &s.pad, s.character);
  const f32 right = In(s).turn;
  Stick(s, -1, 0);
  CharacterControlsFrame(c, nullptr, &s.pad, s.character);
  QT_EXPECT_NEAR(In(s).turn, -right, 1e-4f);
  // Released, the kept move is the rest vector; locked, nothing is written.
  Stick(s, 0, 0);
  CharacterControlsFrame(c, nullptr, &s.pad, s.character);
  const Vector4 rest = s.x->move;
  QT_EXPECT_EQ(rest.x, 0.0f);
  QT_EXPECT_EQ(rest.z, 0.0f);
  QT_EXPECT_EQ(rest.w, 1.0f);
  s.follow->camera.options |= follow_option::kLocked;
  In(s).turn = 7.0f;
  Stick(s, 0, -1);
  CharacterControlsFrame(c, nullptr, &s.pad, s.character);
  QT_EXPECT_EQ(In(s).turn, 7.0f);
}

QT_TEST(Controls, NodeHandsTheRideBackToTheCharacter) {
  Scene s = NewScene();
  ControlsNode node{};
  node.base.table = qr::guest::kControlsNodeMethods;
  node.base.owner = s.character;
  node.pad = GuestAddress(&s.pad);
  node.controls.table = qr::guest::kCharacterControlsMethods;
  ButtonBindings::Construct(&node.controls.bindings, kControlsAnalogActions, kControlsDigitalActions);
  BindDefaultButtons(&node.controls.bindings);
  BindSteeringAxes(&node.controls.bindings);
  node.handler = GuestAddress(NewRideControls(0));
  TimeClock frame{kClockRunning, 0, 300};
  Stick(s, 0, 1);
  s.x->move = Vector4{5.0f, 5.0f, 5.0f, 5.0f};
  ControlsNodeUpdate(&node, &frame);
  QT_EXPECT_NEAR(In(s).move_z, 1.0f, 1e-5f);
  QT_EXPECT_EQ(s.x->move.x, 5.0f);  // the ride's frame keeps it
  ReplaceControlsHandler(&node.base, 0);
  QT_EXPECT_EQ(node.handler, 0u);
  ControlsNodeUpdate(&node, &frame);
  QT_EXPECT_NEAR(s.x->move.z, 1.0f, 1e-5f);  // the character's own
  // Not a drawing frame: nothing read.
  In(s).move_z = 3.0f;
  TimeClock paused{0, 0, 300};
  ControlsNodeUpdate(&node, &paused);
  QT_EXPECT_EQ(In(s).move_z, 3.0f);
  // The restart drops a ride and the game flow's hold.
  node.handler = GuestAddress(NewRideControls(1));
  node.flags = kControlsNodeHeld;
  ControlsNodeStep(&node, &frame, 0);
  QT_EXPECT_EQ(node.handler, 0u);
  QT_EXPECT_EQ(node.flags, 0u);
}

QT_TEST(Controls, HeldCharacterMovesByItsLastStep) {
  Scene s = NewScene();
  ControlsNode node{};
  node.base.table = qr::guest::kControlsNodeMethods;
  node.base.owner = s.character;
  node.flags = kControlsNodeHeld;  // no pad: the game flow drives it
  u8* instance_node = qt::NewBlock(208);
  s.character->nodes.nodes[1] = reinterpret_cast<GameNode*>(instance_node);
  s.character->nodes.classes |= 1u << 1;
  // 0.5 units in 1/30 s (300 ticks): 15 units a second along -x.
  qt::FieldAt<Vector4>(instance_node, 192) = Vector4{-0.5f, 0.0f, 0.0f, 1.0f};
  TimeClock frame{kClockRunning, 0, 300};
  ControlsNodeUpdate(&node, &frame);
  const Vector4 move = s.x->move;
  QT_EXPECT_NEAR(move.x, -15.0f, 1e-3f);
  QT_EXPECT_NEAR(move.z, 0.0f, 1e-4f);
  QT_EXPECT_NEAR(gm::Abs(In(s).turn), 0.5f, 1e-3f);  // a quarter turn toward it
  // Standing still: the rest vector.
  qt::FieldAt<Vector4>(instance_node, 192) = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ControlsNodeUpdate(&node, &frame);
  QT_EXPECT_EQ(s.x->move.x, 0.0f);
}
