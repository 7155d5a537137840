// The pad instance mover: pad axes and pressures move the instance along its place's axes from the
// newer of its position forms, the turning axes turn it, and inputs at rest leave it alone.
#include "game/core/object_place.h"
#include "game/hud/pad_instance_mover.h"
#include "game/instances/instance_context.h"
#include "game/sound/button_bindings.h"
#include "game/sound/game_pads.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {
// Direction-pad bytes of the report (pressure 0..255): right, left, up, down; the cross and square
// pressures.
inline constexpr u32 kRight = 8, kLeft = 9, kUp = 10, kCross = 14, kSquare = 15;

struct Rig {
  PadInstanceMover* mover;
  GamePad* pad;
  InstanceContext* instance;
  ObjectPlace* place;
};

// Forward on cross, back on square; sideways on the pad's right and left, up on its up and down,
// pitch on the right and left too, yaw on up and down (dead zones 0), each switched on by the test.
Rig NewRig(bool turns) {
  qt::InitInstanceFramework();
  ButtonBindings* b = ButtonBindings::Construct(qt::NewRecord<ButtonBindings>(), 11, 2);
  ButtonBindings::AddButton(b, mover_binding::kForward, 5);
  ButtonBindings::AddButton(b, mover_binding::kBackward, 7);
  ButtonBindings::AddAxis(b, turns ? mover_binding::kPitch : mover_binding::kSideways, 4, 0.0f);
  ButtonBindings::AddAxis(b, turns ? mover_binding::kYaw : mover_binding::kUp, 5, 0.0f);
  Rig r;
  r.pad = qt::NewRecord<GamePad>();
  r.pad->info = qt::NewRecord<GamePadInfo>();
  r.instance = qt::NewContext(nullptr);
  r.place = r.instance->place;
  r.mover = qt::NewRecord<PadInstanceMover>();
  r.mover->bindings = GuestAddress(b);
  r.mover->instance = GuestAddress(r.instance);
  r.mover->table = qr::guest::kPadInstanceMoverMethods;
  return r;
}
u8* Report(Rig& r) { return r.pad->info->report; }
void Frame(Rig& r, f32 dt) { PadInstanceMover::Frame(r.mover, static_cast<s32>(GuestAddress(r.pad)), dt); }
bool Queued(const Rig& r) { return (r.instance->flags & kContextOnMovedList) != 0; }
}  // namespace

QT_TEST(PadInstanceMover, InputsAtRestMoveNothing) {
  Rig r = NewRig(false);
  Report(r)[kCross] = 128;
  Report(r)[kSquare] = 128;  // equal pressures cancel
  const u64 flags = r.place->flags;
  Frame(r, 0.5f);
  QT_EXPECT_FALSE(Queued(r));
  QT_EXPECT_EQ(r.place->flags, flags);
  Rig turns = NewRig(true);
  Frame(turns, 0.5f);
  QT_EXPECT_FALSE(Queued(turns));
}

QT_TEST(PadInstanceMover, AxesAndPressuresMoveAlongThePlacesRows) {
  struct Case {
    const char* label;
    u32 byte;
    f32 x, y, z;
  };
  // The identity place: rows are the world axes; axes give 1.0, dt 0.5.
  const Case cases[] = {
      {"sideways", kRight, 10.0f, 0.0f, 0.0f},
      {"sideways back", kLeft, -10.0f, 0.0f, 0.0f},
      {"up", kUp, 0.0f, 10.0f, 0.0f},
      {"forward", kCross, 0.0f, 0.0f, 20.0f},
      {"back", kSquare, 0.0f, 0.0f, -20.0f},
  };
  for (const Case& c : cases) {
    Rig r = NewRig(false);
    r.place->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    r.place->flags = 0;
    Report(r)[c.byte] = 255;
    Frame(r, 0.5f);
    QT_EXPECT_TRUE(Queued(r));
    QT_EXPECT_EQ(r.place->flags & kPlacePositionNewer, kPlacePositionNewer);
    const bool same = r.place->position.x == 1.0f + c.x && r.place->position.y == 2.0f + c.y &&
                      r.place->position.z == 3.0f + c.z;
    QT_EXPECT_TRUE(same);
    if (!same) QT_FAIL(c.label);
  }
}

QT_TEST(PadInstanceMover, ANewerTranslationIsMovedFrom) {
  Rig r = NewRig(false);
  r.place->position = Vector4{100.0f, 100.0f, 100.0f, 1.0f};
  r.place->matrix.m[12] = 1.0f;
  r.place->matrix.m[13] = 2.0f;
  r.place->matrix.m[14] = 3.0f;
  r.place->flags = kPlaceTranslationNewer;
  const f32 axis[3] = {0.0f, 0.0f, 1.0f};
  PadInstanceMover::MoveAlong(r.mover, axis, 4.0f, 0.5f);
  QT_EXPECT_EQ(r.place->position.x, 1.0f);
  QT_EXPECT_EQ(r.place->position.z, 5.0f);
  QT_EXPECT_EQ(r.place->flags, kPlacePositionNewer);
  QT_EXPECT_TRUE(Queued(r));
}

QT_TEST(PadInstanceMover, TurningAxesTurnTheQuaternion) {
  Rig r = NewRig(true);
  Report(r)[kRight] = 255;  // pitch 1 radian a second
  r.place->flags = kPlaceMatrixNewer;
  Frame(r, 0.5f);
  QT_EXPECT_TRUE(Queued(r));
  QT_EXPECT_EQ(r.place->flags & (kPlaceMatrixNewer | kPlaceRotationNewer), kPlaceRotationNewer);
  // Half a radian about x: (sin 0.25, 0, 0, cos 0.25).
  const f32 x = r.place->rotation.x;
  QT_EXPECT_NEAR(x < 0.0f ? -x : x, 0.2474f, 1e-3f);
  QT_EXPECT_NEAR(r.place->rotation.y, 0.0f, 1e-6f);
  QT_EXPECT_NEAR(r.place->rotation.w, 0.9689f, 1e-3f);
}
