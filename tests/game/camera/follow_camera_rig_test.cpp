// The follow camera's rig: construction and destruction, tracking mode and the character-kind
// tuning, the speed turn and the walking turn, the manual-look latch, and the reaction to the
// ride's states, on kit characters and rides of the test's own classes.
#include "game/camera/camera_tuning.h"
#include "game/camera/follow_camera_rig.h"
#include "game/core/virtual_call.h"
#include "game/instances/reference.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/follow_camera_test.h"

namespace {

using follow_test::KitCharacter;
using follow_test::NewCharacter;
using follow_test::Ride;

FollowCameraRig* NewRig() {
  follow_test::SetClock();
  InitCameraTuningGlobals(1, 0xFFFF);
  return ConstructFollowCameraRig(qt::NewRecord<FollowCameraRig>());
}

}  // namespace

QT_TEST(FollowCameraRig, NewRigTracksWithItsPartsInsideIt) {
  FollowCameraRig* rig = NewRig();
  QT_EXPECT_EQ(rig->base.table, qr::guest::kFollowCameraRigMethods);
  QT_EXPECT_EQ(rig->state, 12u);  // distance return, tracking
  QT_EXPECT_EQ(rig->turn_angle, 0);
  QT_EXPECT_EQ(rig->analog[0], 0.0f);
  QT_EXPECT_EQ(GuestAddress(rig->base.look_follower), GuestAddress(rig) + 128);
  QT_EXPECT_EQ(GuestAddress(rig->base.position_follower), GuestAddress(rig) + 176);
  QT_EXPECT_EQ(GuestAddress(rig->base.target), GuestAddress(rig) + 224);
  QT_EXPECT_EQ(GuestAddress(rig->base.positioner), GuestAddress(rig) + 752);
  QT_EXPECT_EQ(rig->binds.analog_count, 5u);
  QT_EXPECT_EQ(rig->binds.digital_count, 3u);
  QT_EXPECT_EQ(rig->binds.digital[0].flags & kBindCount, 4u);  // buttons 19, 20, 16, 17
  QT_EXPECT_EQ(rig->binds.analog[3].axes[1], 5u);
  QT_EXPECT_EQ(rig->positioner.pitch.rate, 9102);  // tracking: 50 degrees
  QT_EXPECT_EQ(rig->positioner.yaw.rate, 1820);    // 10 degrees
  QT_EXPECT_EQ(rig->positioner.pitch.low, -8192);
  QT_EXPECT_EQ(rig->positioner.yaw.return_delay, 1800);  // 0.2 s
  QT_EXPECT_EQ(rig->positioner.mode & follow_mode::kTilts, follow_mode::kTilts);
  FollowCameraRigSetTilts(rig, 0);
  QT_EXPECT_EQ(rig->state, 4u);
  QT_EXPECT_EQ(rig->positioner.yaw.rate, 32768);
  QT_EXPECT_EQ(rig->positioner.pitch.return_delay, 900);
  // Destruction frees the binds' tables and the rig.
  const u32 before = qt::HeapItemsInUse() + qt::HeapBlocksInUse();
  RigDestroy(&rig->base, 3);
  QT_EXPECT_EQ(qt::HeapItemsInUse() + qt::HeapBlocksInUse(), before - 3);
}

// The look controller reads the camera's look input through the rig's class table (+88): the
// right stick's two values, as the rig read them from the pad.
QT_TEST(FollowCameraRig, ItsClassTableGivesTheLookStick) {
  FollowCameraRig* rig = NewRig();
  rig->analog[0] = 0.25f;
  rig->analog[1] = -0.5f;
  f32 yaw = 1.0f, pitch = 1.0f;
  CallClassTableAt(rig, offsetof(CameraRig, table), follow_rig_slot::kLookStick, &yaw, &pitch);
  QT_EXPECT_EQ(yaw, 0.25f);
  QT_EXPECT_EQ(pitch, -0.5f);
}

QT_TEST(FollowCameraRig, CharacterKindFiveGetsTheMechaView) {
  FollowCameraRig* rig = NewRig();
  rig->state |= 7u << follow_rig::kRideStateShift;
  KitCharacter mecha = NewCharacter(5);
  FollowCameraRigRestoreDefaults(rig, mecha.agent);
  const FollowCameraPositioner& p = rig->positioner;
  QT_EXPECT_EQ(p.pitch.low, 7281);  // 40 degrees
  QT_EXPECT_EQ(p.pitch.high, 7281);
  QT_EXPECT_EQ(p.distance.low, 12.0f);
  QT_EXPECT_EQ(p.distance.high, 12.0f);
  QT_EXPECT_EQ(p.view.low, 10922);  // 60 degrees
  QT_EXPECT_EQ(rig->target.offset_a.y, 11.0f);
  QT_EXPECT_EQ(rig->state, 12u | 7u << follow_rig::kRideStateShift);  // untouched
  KitCharacter other = NewCharacter(1);
  FollowCameraRigRestoreDefaults(rig, other.agent);
  QT_EXPECT_EQ(p.distance.home, 7.5f);
  QT_EXPECT_EQ(p.distance.high, 13.0f);
  QT_EXPECT_EQ(p.pitch.high, 13653);
  QT_EXPECT_EQ(rig->state, 12u);  // ride state cleared
  QT_EXPECT_EQ(p.distance.flags & blender_flag::kAutoReturn, blender_flag::kAutoReturn);
}

QT_TEST(FollowCameraRig, SpeedTurnAndWalkingTurn) {
  FollowCameraRig* rig = NewRig();
  struct Speed {
    f32 speed;
    s32 rate;
  };
  const Speed speeds[] = {{0.0f, 4551}, {50.0f, 36408}, {51.0f, 6775}};
  for (const Speed& s : speeds) {
    FollowCameraRigTumblefrayYaw(rig, s.speed);
    QT_EXPECT_EQ(rig->positioner.yaw.rate, s.rate);
  }
  struct Turn {
    s32 a;     // the stick's angle off straight ahead
    s32 rate;  // the wanted turn rate
  };
  // Past 135 degrees the scale is 1,820 x 1.3, which the game's rounding toward zero makes 2,365.
  const Turn turns[] = {{0, 0},        {181, 0},        {182, 0},        {16383, 1819},  {16384, 1820},
                        {24576, 2729}, {24577, 2364},   {32584, 0},      {32585, 0},     {32768, 0}};
  for (const Turn& t : turns) {
    QT_EXPECT_EQ(FollowCameraWalkTurnRate(t.a), t.rate);
  }
}

QT_TEST(FollowCameraRig, WalkingTurnSmoothsAndScalesWithSpeed) {
  FollowCameraRig* rig = NewRig();
  KitCharacter c = NewCharacter(1);
  follow_test::g_walk_velocity = Vector4{2.0f, 0.0f, 0.0f, 0.0f};
  rig->analog[4] = 1.0f;  // the movement stick straight right: a quarter turn
  rig->analog[3] = 0.0f;
  rig->positioner.yaw.flags &= ~blender_flag::kAlternate;
  FollowCameraRigStepWalkYaw(rig, c.agent);
  const s32 first = rig->turn_angle;  // a tenth of the wanted 1,820 (the heading may be a unit short)
  QT_EXPECT_GE(first, 181);
  QT_EXPECT_LE(first, 182);
  QT_EXPECT_EQ(rig->positioner.yaw.rate, first);  // x speed 2 x half rate
  qt::FieldAt<u8>(GuestPointer<u8>(qt::FieldAt<u32>(c.agent, 16)), 20) = 4;  // full-rate turning
  FollowCameraRigStepWalkYaw(rig, c.agent);
  QT_EXPECT_GT(rig->turn_angle, first);
  QT_EXPECT_EQ(rig->positioner.yaw.rate, 2 * rig->turn_angle);
  rig->positioner.yaw.push_weight = 1.0f;  // the camera button: a full turn a second
  FollowCameraRigStepWalkYaw(rig, c.agent);
  QT_EXPECT_EQ(rig->positioner.yaw.rate, 65536);
}

QT_TEST(FollowCameraRig, ManualLookLatchesUntilTheCharacterMoves) {
  FollowCameraRig* rig = NewRig();
  KitCharacter c = NewCharacter(1);
  FollowCameraPositioner& p = rig->positioner;
  p.mode |= follow_mode::kTargetMoving;
  TimeClock event{1, 0, 150};
  rig->analog[0] = 0.5f;  // right stick held
  FollowCameraRigFrame(rig, &event, c.agent);
  QT_EXPECT_EQ(rig->state & (follow_rig::kLookInput | follow_rig::kLookLatched),
               follow_rig::kLookInput | follow_rig::kLookLatched);
  QT_EXPECT_EQ(p.yaw.flags & blender_flag::kAutoReturn, 0u);
  QT_EXPECT_EQ(p.pitch.flags & blender_flag::kAutoReturn, 0u);
  QT_EXPECT_EQ(p.yaw.input, -0.5f);
  QT_EXPECT_EQ(rig->target.flags & (1u << 10), 1u << 10);
  rig->analog[0] = 0.0f;  // released, standing: still latched
  FollowCameraRigFrame(rig, &event, c.agent);
  QT_EXPECT_EQ(rig->state & follow_rig::kLookLatched, follow_rig::kLookLatched);
  QT_EXPECT_EQ(p.pitch.flags & blender_flag::kAutoReturn, 0u);
  follow_test::g_walk_velocity = Vector4{1.0f, 0.0f, 0.0f, 0.0f};  // moves
  FollowCameraRigFrame(rig, &event, c.agent);
  QT_EXPECT_EQ(rig->state & (follow_rig::kLookLatched | follow_rig::kMoving), follow_rig::kMoving);
  QT_EXPECT_EQ(p.pitch.flags & blender_flag::kAutoReturn, blender_flag::kAutoReturn);
  QT_EXPECT_EQ(p.mode & follow_mode::Bit(6), follow_mode::Bit(6));
  // With mode bit 5 the blenders get no input but the latch still follows the stick.
  p.mode |= follow_mode::Bit(5);
  rig->analog[1] = 0.7f;
  FollowCameraRigFrame(rig, &event, c.agent);
  QT_EXPECT_EQ(p.pitch.input, 0.0f);
  QT_EXPECT_EQ(rig->state & follow_rig::kLookInput, follow_rig::kLookInput);
}

QT_TEST(FollowCameraRig, RideStatesTuneTheTurn) {
  struct Case {
    const char* label;
    s32 state;
    bool speed_turn, walk_turn;
  };
  const Case cases[] = {{"state 1: the speed turn", 1, true, false},
                        {"state 3: neither", 3, false, false},
                        {"state 5: the walking turn", 5, false, true}};
  for (const Case& c : cases) {
    FollowCameraRig* rig = NewRig();
    KitCharacter k = NewCharacter(1);
    Ride(k, true, c.state);
    follow_test::g_ride_velocity = Vector4{0.0f, 0.0f, 20.0f, 0.0f};
    rig->analog[4] = 1.0f;  // the movement stick a quarter turn off
    rig->positioner.yaw.rate = 12345;
    FollowCameraRigFollowRide(rig, k.agent);
    const s32 rate = rig->positioner.yaw.rate;
    const bool speed_turn = rate == 4551 + FloatToInt(31857.0f * 0.4f);
    const bool walk_turn = rig->turn_angle != 0;
    if (speed_turn != c.speed_turn || walk_turn != c.walk_turn) QT_FAIL(c.label);
    QT_EXPECT_EQ((rig->state & follow_rig::kRideStateMask) >> follow_rig::kRideStateShift, static_cast<u32>(c.state));
    QT_EXPECT_EQ(rig->target.motion.z, 20.0f);
  }
  // Leaving a ride with a kind-5 character brings back its own view; tracking stays.
  FollowCameraRig* rig = NewRig();
  KitCharacter mecha = NewCharacter(5);
  rig->state |= 1u << follow_rig::kRideStateShift;
  Ride(mecha, false);
  FollowCameraRigFollowRide(rig, mecha.agent);
  QT_EXPECT_EQ(rig->positioner.pitch.high, 7281);
  QT_EXPECT_EQ(rig->state & (follow_rig::kTracking | follow_rig::kRideStateMask), follow_rig::kTracking);
}

QT_TEST(FollowCameraRig, PrepareRetunesAndFollowsTheCharacter) {
  FollowCameraRig* rig = NewRig();
  auto* character = qt::NewRecord<InstanceContext>();
  FollowCameraRigPrepare(rig, character);
  QT_EXPECT_EQ(HolderTarget(&rig->target.subject), static_cast<void*>(character));
  QT_EXPECT_EQ(rig->positioner.probe_tuning[8], 1.0f);
  QT_EXPECT_EQ(rig->positioner.probe_offsets[0].z, -0.5f);
  QT_EXPECT_EQ(rig->positioner.pitch.input_rate, 10922);
  QT_EXPECT_EQ(rig->positioner.yaw.rate, 32768);
  QT_EXPECT_EQ(rig->positioner.distance.return_delay, 900);
  QT_EXPECT_EQ((rig->look_follower.flags >> 4) & 0xFu, kFollowSquareRoot);
  QT_EXPECT_EQ(rig->position_follower.default_rate, 6.0f);
  const ReferenceRecord* held = rig->target.subject;
  FollowCameraRig::SetTarget(rig, character);  // the same object: the reference is kept
  QT_EXPECT_EQ(rig->target.subject, held);
  QT_EXPECT_EQ(rig->target.flags & 0x2020u, 0x2020u);
  QT_EXPECT_EQ(rig->positioner.state & (3u << 6), 1u << 6);
  FollowCameraRig::SetTarget(rig, nullptr);
  QT_EXPECT_EQ(rig->target.subject, nullptr);
}
