// The node controllers' frames: the skate controller's ride flags and contact-sound stop, and the
// spline controller's chase along a straight path (the product's path code) behind a kit player,
// with the physics and body fakes.
#include "game/camera/paths.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/key_path.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/title/conditions/title_condition_reads.h"
#include "game/title/controllers/node_controller.h"
#include "game/title/controllers/title_controllers.h"
#include "tests/game/camera/camera_test.h"

namespace {

void SetFlowState(u8* controller, u32 state) {
  u64& word = *reinterpret_cast<u64*>(controller + game_controller::kStateWord);
  word = (word & ~(u64{0x3F} << 44)) | (u64{state} << 44);
}

void Sound(InstanceNodeType0* node) { qt::NeighbourCall("ContactSoundStop", 0, node); }

// A skate controller on a new scene's agent; the active character rides a ride of `ride_type`
// (none for 0) whose surface byte is `on_surface`.
struct SkateFrameScene {
  qt::TitleScene scene;
  SkateController* skate;
  u8* ride;
};
SkateFrameScene NewSkateFrameScene(u32 ride_type, u8 on_surface) {
  SkateFrameScene s{qt::NewTitleScene(0x6610u), nullptr, nullptr};
  s.skate = static_cast<SkateController*>(MemoryAllocate(kSkateControllerBytes));
  SkateController_Construct(s.skate, GuestAddress(s.scene.agent), 3);
  SkateController_Start(s.skate);
  qt::KitCharacter player = qt::NewKitCharacter(1);
  qt::SetActiveCharacter(player.instance);
  if (ride_type != 0) {
    s.ride = qt::NewKitRide(ride_type);
    s.ride[kRideOnSurface] = on_surface;
    *reinterpret_cast<u32*>(player.agent + title_conditions::kCharacterRide) = GuestAddress(s.ride);
  }
  // The agent's contact-sound stop (slot 44) recorded.
  s.scene.agent->prototype.base.table = qt::ClassTable::New(48)
                                            .Entry(object_node_slot::kMotionStopped, &Sound)
                                            .address();
  return s;
}

}  // namespace

// The ride flag follows a type-3 ride on a surface while a surface is held; its previous copy
// follows it a frame late; while paused (Title, Watching) the ride keeps its flag and the copy
// catches up; other rides and no ride leave it.
QT_TEST(NodeControllerFrames, SkateRideFlags) {
  struct Case {
    const char* label;
    u32 ride_type;
    u8 on_surface;
    u32 state;
    u8 flags_before;
    u8 flags_after;
  };
  const Case cases[] = {
      {"on surface", 3, 1, 12, 0, kSkateRide},
      {"off surface", 3, 0, 12, kSkateRide, kSkatePreviousRide},
      {"other ride", 2, 1, 12, 0, 0},
      {"no ride", 0, 0, 12, kSkateRide, kSkateRide | kSkatePreviousRide},
      {"title", 3, 0, 7, kSkateRide, kSkatePaused | kSkateRide | kSkatePreviousRide},
      {"watching", 3, 1, 13, 0, kSkatePaused},
  };
  for (const Case& c : cases) {
    SkateFrameScene s = NewSkateFrameScene(c.ride_type, c.on_surface);
    SetFlowState(s.scene.controller, c.state);
    s.skate->surface = GuestAddress(qt::ZeroedRecord(112));
    s.skate->flags = c.flags_before;
    CallClassTableAt(s.skate, 8, kNodeControllerFrameSlot, nullptr);
    if (s.skate->flags != c.flags_after) QT_FAIL(c.label);
    if (qt::Calls("ContactSoundStop") != 0) QT_FAIL(c.label);
  }
}

// Without a surface the contact sound is stopped and both ride flags cleared, unless no contact
// sound plays.
QT_TEST(NodeControllerFrames, SkateWithoutSurface) {
  SkateFrameScene s = NewSkateFrameScene(3, 1);
  SetFlowState(s.scene.controller, 12);
  s.scene.agent->contact_voice = 4;
  s.skate->flags = kSkateRide;
  SkateController_Frame(s.skate, 0);
  QT_EXPECT_EQ(qt::Calls("ContactSoundStop"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ContactSoundStop", 0, 0), u64(GuestAddress(s.scene.agent)));
  QT_EXPECT_EQ(s.skate->flags & (kSkateRide | kSkatePreviousRide), 0u);

  SkateFrameScene quiet = NewSkateFrameScene(3, 1);
  SetFlowState(quiet.scene.controller, 12);
  quiet.skate->flags = kSkateRide;
  SkateController_Frame(quiet.skate, 0);
  QT_EXPECT_EQ(qt::Calls("ContactSoundStop"), 0u);
  QT_EXPECT_EQ(quiet.skate->flags, kSkatePreviousRide);
}

namespace {

// Seven points 0..6 on the x axis; the spline controller's node follows it.
const f32 kLineX[] = {0, 1, 2, 3, 4, 5, 6};
const f32 kLineLengths[] = {1, 2, 3, 4};
const f32 kSteps[] = {0.125f, 0.125f, 0.125f, 0.125f};

constexpr f32 kFrame = 1.0f / 60.0f;
constexpr u32 kFreeVertical = 1u << 24;

void Place(InstanceContext* instance, f32 x) {
  const Vector4 p{x, 0.0f, 0.0f, 1.0f};
  instance->place->MoveTo(&p);
  RotateAndTranslate(instance->place);
}

struct SplineScene {
  qt::TitleScene scene;
  SplineController* spline;
  InstanceContext* player;
  KeyPath* follow;
  ObjectRigidBody* body;
};
// The node at `node_x` on the line, the player at `player_x`; base speed 2, gain 1, kept distance
// `kept`; a body whose control word is `body_word` (no body for ~0).
SplineScene NewSplineScene(f32 node_x, f32 player_x, f32 kept, u32 body_word) {
  SplineScene s{qt::NewTitleScene(0x6610u), nullptr, nullptr, nullptr, nullptr};
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  GetContextClock(s.scene.instance)->delta = 150;
  s.spline = static_cast<SplineController*>(MemoryAllocate(kSplineControllerBytes));
  SplineController_Construct(s.spline, GuestAddress(s.scene.agent), 2);
  s.spline->values[2] = kept;
  s.spline->turn_rate = 1000.0f;  // turns fully in one frame
  auto* path = InitLayoutPath(static_cast<LayoutPath*>(MemoryAllocate(sizeof(LayoutPath))));
  camera_test::FillPath(path, 7, kLineX, nullptr, kLineLengths, kSteps);
  u32* holder = static_cast<u32*>(qt::ZeroedRecord(4));
  *holder = GuestAddress(path);
  s.follow = static_cast<KeyPath*>(qt::ZeroedRecord(sizeof(KeyPath)));
  s.follow->sub_paths = GuestAddress(holder);
  s.scene.agent->key_path = s.follow;
  s.scene.agent->mover->speed = 2.0f;
  if (body_word != ~0u) {
    s.body = static_cast<ObjectRigidBody*>(qt::ZeroedRecord(sizeof(ObjectRigidBody)));
    s.body->flags_g = body_word;
    s.scene.agent->rigid_body = s.body;
  }
  s.player = qt::NewBehaviourAgent()->prototype.base.owner;
  qt::SetActiveCharacter(s.player);
  Place(s.scene.instance, node_x);
  Place(s.player, player_x);
  return s;
}

f32 Speed(const SplineScene& s) { return s.scene.agent->mover->velocity.x; }

}  // namespace

// The speed is the base speed at the kept distance, higher with the player farther ahead, below
// zero with the player beside the node and a long kept distance; the node moves along +x and its
// flags get 0x10.
QT_TEST(NodeControllerFrames, SplineSpeedKeepsTheDistance) {
  struct Case {
    const char* label;
    f32 player_x;
    f32 kept;
    f32 speed;
  };
  const Case cases[] = {
      {"kept", 4.0f, 2.0f, 2.0f},
      {"ahead", 4.5f, 1.5f, 2.0f + kFrame},
      {"backs up", 2.0f, 180.0f, 2.0f - kFrame * 180.0f},
  };
  for (const Case& c : cases) {
    SplineScene s = NewSplineScene(2.0f, c.player_x, c.kept, kFreeVertical);
    SplineController_Frame(s.spline, 0);
    QT_EXPECT_NEAR(Speed(s), c.speed, 1e-3f);
    const f32 moved = s.scene.instance->place->position.x - 2.0f;
    if (gm::Abs(moved - kFrame * c.speed) > 1e-4f) QT_FAIL(c.label);
    if ((s.scene.agent->prototype.flags & 0x10u) == 0) QT_FAIL(c.label);
    QT_EXPECT_NEAR(s.follow->direction.x, 1.0f, 1e-4f);
  }
}

// Past either end the parameter stays within the path's ends.
QT_TEST(NodeControllerFrames, SplineClampsTheParameter) {
  const f32 xs[] = {-20.0f, 30.0f};
  const f32 ends[] = {0.0f, 1.0f};
  for (u32 i = 0; i < 2; ++i) {
    SplineScene s = NewSplineScene(xs[i], 3.0f, 0.0f, kFreeVertical);
    SplineController_Frame(s.spline, 0);
    QT_EXPECT_GE(s.follow->parameter, 0.0f);
    QT_EXPECT_LE(s.follow->parameter, 1.0f);
    QT_EXPECT_NEAR(s.follow->parameter, ends[i], 0.05f);
  }
}

// Without the body's free vertical motion the mover's vertical velocity and w stay and the turn is
// 0.3 times the turn with it; without a body it acts as with the flag clear, and the tilt
// relaxation is only asked with a body.
QT_TEST(NodeControllerFrames, SplineVerticalAndTurn) {
  SplineScene level = NewSplineScene(2.0f, 4.0f, 2.0f, 0);
  level.spline->turn_rate = 3.0f;
  level.scene.agent->mover->velocity = Vector4{0.0f, 7.0f, 0.0f, 5.0f};
  // A body airborne for a second with its up vector along x: the relaxation eases 35 % of it.
  level.body->up = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  *reinterpret_cast<f32*>(reinterpret_cast<u8*>(level.body) + 192) = 1.0f;
  SplineController_Frame(level.spline, 0);
  QT_EXPECT_BITS(level.scene.agent->mover->velocity.y, 0x40E00000u);
  QT_EXPECT_BITS(level.scene.agent->mover->velocity.w, 0x40A00000u);
  QT_EXPECT_NEAR(level.body->up.y, 0.35f / gm::Sqrt(0.65f * 0.65f + 0.35f * 0.35f), 1e-5f);

  SplineScene free = NewSplineScene(2.0f, 4.0f, 2.0f, kFreeVertical);
  free.spline->turn_rate = 0.9f;
  free.scene.agent->mover->velocity = Vector4{0.0f, 7.0f, 0.0f, 5.0f};
  SplineController_Frame(free.spline, 0);
  QT_EXPECT_NEAR(free.scene.agent->mover->velocity.y, 0.0f, 1e-4f);
  const Vector4& a = level.scene.instance->place->rotation;
  const Vector4& b = free.scene.instance->place->rotation;
  QT_EXPECT_NEAR(a.x, b.x, 1e-5f);
  QT_EXPECT_NEAR(a.y, b.y, 1e-5f);
  QT_EXPECT_NEAR(a.z, b.z, 1e-5f);
  QT_EXPECT_NEAR(a.w, b.w, 1e-5f);
  QT_EXPECT_GT(gm::Abs(a.y), 1e-3f);

  SplineScene bodiless = NewSplineScene(2.0f, 4.0f, 2.0f, ~0u);
  bodiless.spline->turn_rate = 3.0f;
  bodiless.scene.agent->mover->velocity = Vector4{0.0f, 7.0f, 0.0f, 5.0f};
  SplineController_Frame(bodiless.spline, 0);
  QT_EXPECT_BITS(bodiless.scene.agent->mover->velocity.y, 0x40E00000u);
  QT_EXPECT_NEAR(bodiless.scene.instance->place->rotation.y, a.y, 1e-5f);
}

// A step of no more than 5e-5 a component moves nothing but still sets 0x10; the body's step hold
// clamps the step to the collision radius when its byte +140 is set; no player, path or mover: nothing.
QT_TEST(NodeControllerFrames, SplineStepsAndMissingParts) {
  SplineScene still = NewSplineScene(2.0f, 4.0f, 2.0f, kFreeVertical);
  still.scene.agent->mover->speed = 0.0f;
  SplineController_Frame(still.spline, 0);
  QT_EXPECT_BITS(still.scene.instance->place->position.x, 0x40000000u);
  QT_EXPECT_EQ(still.scene.agent->prototype.flags & 0x10u, 0x10u);

  SplineScene held = NewSplineScene(2.0f, 4.0f, 2.0f, kFreeVertical);
  held.body->flags_f = 1;
  held.body->owner_node = GuestAddress(held.scene.agent);
  held.body->up = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  held.scene.agent->radius = 0.01f;  // the step is clamped to the collision radius
  SplineController_Frame(held.spline, 0);
  QT_EXPECT_NEAR(held.scene.instance->place->position.x, 2.01f, 1e-5f);

  for (u32 missing = 0; missing < 3; ++missing) {
    SplineScene s = NewSplineScene(2.0f, 4.0f, 2.0f, kFreeVertical);
    if (missing == 0) qr::guest::PlayerContextRef() = 0;
    if (missing == 1) s.scene.agent->key_path = nullptr;
    if (missing == 2) s.scene.agent->mover = nullptr;
    SplineController_Frame(s.spline, 0);
    QT_EXPECT_EQ(s.scene.agent->prototype.flags & 0x10u, 0u);
    QT_EXPECT_BITS(s.scene.instance->place->position.x, 0x40000000u);
  }
}
