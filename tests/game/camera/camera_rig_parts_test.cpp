// The parts a camera rig moves its aim with: the value blenders (limits, windows across the half
// turn, pushes and steps) and the follow camera's target (height rule, record transitions and
// blends, group pull, relocation), on kit instances and subtypes the builder makes.
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_subtypes.h"
#include "game/camera/camera_target.h"
#include "game/camera/value_blenders.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_link.h"

namespace {

// The frame clock's conversions as its set-up writes them.
void SetClockRates() {
  // Going by the values and not the names, 9000 clock ticks make a second: the first word holds
  // the reciprocal and the second the count. The 150 in the clocks below is therefore 1/60 s.
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
}

// Memory is zeroed before construction, so a field the constructor leaves alone reads as 0 in the
// tests. The clock rates are written here too, so a test that steps a blender needs no set-up of
// its own.
AngleBlender* NewAngleBlender(s32 value) {
  SetClockRates();
  auto* b = static_cast<AngleBlender*>(MemoryAllocate(sizeof(AngleBlender)));
  memset(b, 0, sizeof *b);
  AngleBlenderConstruct(b, &value);
  return b;
}

}  // namespace

QT_TEST(CameraValueBlenders, EqualLimitsGiveHalf) {
  AngleBlender* a = NewAngleBlender(100);
  a->flags = 0xFFFFFFFFu;  // construction does not keep what the storage held
  const s32 home = 100;
  AngleBlenderConstruct(a, &home);
  QT_EXPECT_EQ(a->flags, 0u);
  // Limits that meet leave no range to divide by, so the fraction is fixed at one half, here and
  // after both calls that follow.
  QT_EXPECT_BITS(AngleBlenderReset(a), 0.5f);
  a->offset = 50;
  // The limits are addresses of the blender's own fields, so the function has to work when its
  // arguments lie inside the object it changes.
  AngleBlenderKeepWithin(a, &a->low, &a->high);
  QT_EXPECT_BITS(a->fraction, 0.5f);
  QT_EXPECT_EQ(a->offset, 0);
  a->target = 0;
  QT_EXPECT_TRUE(AngleBlenderMoveToward(a, &a->low, &a->high, false, 0.1f));
  QT_EXPECT_BITS(a->fraction, 0.5f);
  auto* d = static_cast<DistanceBlender*>(MemoryAllocate(sizeof(DistanceBlender)));
  memset(d, 0, sizeof *d);
  // No constructor runs here, so home and both limits are set by hand. With equal limits the
  // distance version gives 1e30, not the 0.5 of the angle version.
  d->home = d->low = d->high = 4.0f;
  DistanceBlenderReset(d);
  QT_EXPECT_BITS(d->fraction, 1e30f);
}

QT_TEST(CameraValueBlenders, KeepWithinCutsOnlyOffsetsCarriedPastALimit) {
  struct Case {
    const char* label;
    s32 target, offset, expected_offset;
    u32 bits;  // 5 and 6
  };
  // With limits 0 and 100, the sum of target and offset is what counts: 10 - 30 = -20 is cut to a
  // sum of 0, offset -10, and 90 + 30 = 120 is cut to 90 + 10. A target already outside keeps its
  // offset of 5, though its sum of -15 still raises bit 5.
  const Case cases[] = {{"inside", 10, 5, 5, 0},
                        {"carried below", 10, -30, -10, 0x20},
                        {"carried above", 90, 30, 10, 0x40},
                        {"target already below", -20, 5, 5, 0x20}};
  for (const Case& c : cases) {
    AngleBlender* b = NewAngleBlender(0);
    b->high = 100;
    b->target = c.target;
    b->offset = c.offset;
    const s32 low = 0, high = 100;
    AngleBlenderKeepWithin(b, &low, &high);
    if (b->offset != c.expected_offset || (b->flags & 0x60u) != c.bits) QT_FAIL(c.label);
    QT_EXPECT_EQ(b->target, c.target);
  }
}

QT_TEST(CameraValueBlenders, WindowAcrossTheHalfTurnWraps) {
  AngleBlender* b = NewAngleBlender(0);
  b->target = 32000;
  const s32 window = -32000;
  QT_EXPECT_TRUE(AngleBlenderMoveToward(b, &window, &window, true, 0.0f));
  // A full turn is 65536 units, so -32000 is also 33536, and the short way from 32000 is 1536 up.
  // A plain subtraction would give -64000.
  QT_EXPECT_EQ(b->offset, 1536);
  // Not at once: 90 degrees a second over 1/60 s is 273 units.
  QT_EXPECT_TRUE(AngleBlenderMoveToward(b, &window, &window, false, 1.0f / 60.0f));
  // 16384 / 60 = 273.07, kept as 273. The 1536 left by the call before is neither kept nor added
  // to.
  QT_EXPECT_EQ(b->offset, 273);
}

QT_TEST(CameraValueBlenders, StepAfterPushOnlyClearsItsBits) {
  AngleBlender* b = NewAngleBlender(0);
  b->flags |= blender_flag::kActive;
  const s32 speed = 600;
  QT_EXPECT_TRUE(AngleBlenderPush(b, &speed, false, 0.5f));
  QT_EXPECT_EQ(b->offset, 300);
  // The bits are raised by hand so that the result does not depend on which ones the push set.
  // kAtHigh is among them to show that the step leaves it alone.
  b->flags |= blender_flag::kMoving | blender_flag::kPushed | blender_flag::kAtHigh;
  const u32 before = b->flags;
  const TimeClock clock{1, 9000, 150};
  const s32 desired = 5000;
  // The step right after a push must not follow the desired 5000: it answers 0, and the offset
  // stays at the pushed 600 * 0.5 = 300.
  QT_EXPECT_EQ(AngleBlenderStep(b, &clock, &desired, false, false), 0);
  QT_EXPECT_EQ(b->flags, before & ~(blender_flag::kMoving | blender_flag::kPushed));
  QT_EXPECT_EQ(b->offset, 300);
}

QT_TEST(CameraValueBlenders, AutoReturnStartsAfterTheDelay) {
  struct Case {
    s32 time;
    s32 step;
  };
  // The delay of 900 is inclusive: at 899 nothing moves, at 900 the return begins. One frame of
  // 150 ticks then covers 273 units, so the desired 1000 is approached and not jumped to.
  const Case cases[] = {{899, 0}, {900, 1}};
  for (const Case& c : cases) {
    AngleBlender* b = NewAngleBlender(0);
    b->flags |= blender_flag::kActive | blender_flag::kAutoReturn;
    b->return_delay = 900;
    const TimeClock clock{1, c.time, 150};
    const s32 desired = 1000;
    QT_EXPECT_EQ(AngleBlenderStep(b, &clock, &desired, false, false), c.step);
    QT_EXPECT_EQ(b->offset, (c.step == 0 ? 0 : 273));
  }
}

namespace {

// A target following a kit instance at `p` (no subject when `none`).
FollowCameraTarget* NewTarget(const Vector4& p, bool none = false) {
  SetClockRates();
  auto* t = static_cast<FollowCameraTarget*>(MemoryAllocate(sizeof(FollowCameraTarget)));
  memset(t, 0, sizeof *t);
  FollowCameraTarget::Construct(t);
  if (none) return t;
  InstanceContext* subject = qt::NewContext(nullptr);
  InitIdentityMatrix(&subject->place->matrix);
  // The place holds its position twice, in the matrix's translation and in a vector. Both get `p`,
  // so code that reads either one sees the same point.
  subject->place->matrix.m[12] = p.x;
  subject->place->matrix.m[13] = p.y;
  subject->place->matrix.m[14] = p.z;
  subject->place->position = p;
  subject->place->flags = 0;
  t->subject = AddReference(subject);
  ResetFollowCameraTarget(t);
  return t;
}

// A camera record whose look subtype is a point at `p`, blend time `seconds`.
MainCamera* PointRecord(const Vector4& p, f32 seconds, u32 flags) {
  auto* r = ConstructMainCamera(static_cast<MainCamera*>(MemoryAllocate(sizeof(MainCamera))));
  r->camera_flags = flags;
  r->blend_seconds = seconds;
  r->offset_a = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  r->offset_b = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  auto* point = GuestPointer<CameraPoint>(MakeCameraSubtype(nullptr, kCameraPointId, -1));
  point->point = p;
  // The record refers to its subtype by guest address, not by host pointer, so the pointer made
  // above is converted back before it is stored.
  r->look_subtype = GuestAddress(point);
  return r;
}

}  // namespace

QT_TEST(FollowCameraTarget, NoSubjectKeepsOriginAndIdentity) {
  FollowCameraTarget* t = NewTarget(Vector4{}, true);
  // These values make a function that does nothing fail: the look-at point has to be overwritten,
  // while the flags have to survive.
  t->flags = 0x1234u;
  t->look_at = Vector4{5, 5, 5, 1};
  const TimeClock clock{1, 100, 150};
  UpdateFollowCameraTarget(t, &clock);
  QT_EXPECT_BITS(t->look_at.x, 0.0f);
  QT_EXPECT_BITS(t->look_at.w, 1.0f);
  QT_EXPECT_BITS(t->orientation.w, 1.0f);
  QT_EXPECT_BITS(t->subject_aim.z, 0.0f);
  QT_EXPECT_EQ(t->flags, 0x1234u);
}

QT_TEST(FollowCameraTarget, HeightRule) {
  struct Case {
    const char* label;
    f32 h, ys, y, floor, rise, expected;
  };
  // The floor rows climb by `rise` and stop at the floor: 1.0 + 0.25 = 1.25, but 2.9 + 0.25 = 3.15
  // gives 3.0. Otherwise the height is held in a band from ys - y to ys + 0.1: 5.0 lies between
  // 4.2 and 5.3 and stays, 9.0 drops to 5.1. In the third row 5.0 - 2.0 happens to equal the
  // floor.
  const Case cases[] = {
      {"rises toward the floor", 1.0f, 0.0f, 0.0f, 3.0f, 0.25f, 1.25f},
      {"rises no higher than the floor", 2.9f, 0.0f, 0.0f, 3.0f, 0.25f, 3.0f},
      {"below the floor with an offset takes the subject", 1.0f, 5.0f, 2.0f, 3.0f, 0.25f, 3.0f},
      {"snaps up to the floor above the subject", 4.0f, 1.0f, 0.0f, 4.0f, 0.0f, 4.0f},
      {"stays inside the band", 5.0f, 5.2f, 1.0f, 0.0f, 0.0f, 5.0f},
      {"held to the top", 9.0f, 5.0f, 1.0f, 0.0f, 0.0f, 5.1f},
      {"below the band without offset takes the subject", 1.0f, 5.0f, 0.0f, 0.0f, 0.0f, 5.0f},
  };
  for (const Case& c : cases) {
    const f32 h = CameraTargetHeight(c.h, c.ys, c.y, c.floor, c.rise);
    if (__builtin_fabsf(h - c.expected) > 1e-5f) QT_FAIL(c.label);
  }
  // Update's rise is 5 units a second: 150 ticks raise the height by 1/12.
  FollowCameraTarget* t = NewTarget(Vector4{0, 0, 0, 1});
  t->floor_height = 2.0f;
  t->smooth_height = 1.0f;
  const TimeClock clock{1, 0, 150};
  UpdateFollowCameraTarget(t, &clock);
  QT_EXPECT_NEAR(t->smooth_height, (1.0f + 5.0f / 60.0f), 1e-5f);
}

QT_TEST(FollowCameraTarget, CloseRecordPointJumpsWithoutBlending) {
  FollowCameraTarget* t = NewTarget(Vector4{0, 0, 0, 1});
  // The point is 3 units from the subject, and the look-at arrives in one update despite the blend
  // time of a second. The next test uses 50 units and does get a point blend; no row fixes the
  // limit between them.
  FollowCameraTargetTakeCamera(t, PointRecord(Vector4{0, 0, 3, 1}, 1.0f, 16));
  QT_EXPECT_EQ(t->flags & target_flag::kTransition, target_flag::kTransition);
  const TimeClock clock{1, 500, 150};
  UpdateFollowCameraTarget(t, &clock);
  QT_EXPECT_EQ(t->flags & target_flag::kPointBlend, 0u);
  QT_EXPECT_BITS(t->look_at.z, 3.0f);
}

QT_TEST(FollowCameraTarget, BlendTimeZeroEndsBothBlendsAtOnce) {
  FollowCameraTarget* t = NewTarget(Vector4{0, 0, 0, 1});
  // Bit 8: the record's override offsets, which differ from the defaults.
  FollowCameraTargetTakeCamera(t, PointRecord(Vector4{0, 0, 50, 1}, 0.0f, 16 | 1u << 8));
  QT_EXPECT_EQ(t->blend_ticks, 0);
  const TimeClock clock{1, 500, 150};
  UpdateFollowCameraTarget(t, &clock);
  // The two blends end differently: the point blend's bit is still set with the look-at already on
  // the point, while the offset blend's bit gives way to kOffsetsReached.
  QT_EXPECT_EQ(t->flags & target_flag::kPointBlend, target_flag::kPointBlend);
  QT_EXPECT_EQ(t->flags & (target_flag::kOffsetBlend | target_flag::kOffsetsReached), target_flag::kOffsetsReached);
  QT_EXPECT_BITS(t->look_at.z, 50.0f);
  QT_EXPECT_BITS(t->mix_a.x, 1.0f);
  // While the transition is still requested a record saves nothing again; a NaN blend time then
  // gives -2^31 ticks, which ends the blends as well.
  MainCamera* nan = PointRecord(Vector4{0, 0, 50, 1}, __builtin_nanf(""), 16);
  FollowCameraTargetTakeCamera(t, nan);
  QT_EXPECT_EQ(t->blend_ticks, 0);
  // With this bit still set, the take above left blend_ticks at 0. Clearing it by hand lets the
  // same record be taken afresh.
  t->flags &= ~target_flag::kTransition;
  FollowCameraTargetTakeCamera(t, nan);
  // Casting a NaN to an integer is undefined in C++, so the conversion has to produce this value
  // deliberately.
  QT_EXPECT_EQ(t->blend_ticks, INT32_MIN);
}

QT_TEST(FollowCameraTarget, GroupPullIsCutToTheReach) {
  struct Case {
    f32 reach;
    f32 weight;
    f32 pull, x;
  };
  // The objects at x 2 and 6 have their middle at 4. A reach of 2 gives 4 / 2 = 2, cut to a pull
  // of 1, and the point stops at 2; a reach of 8 gives 4 / 8 = 0.5 and the full 4. A reach of 0
  // must not lead to a division by zero.
  const Case cases[] = {{2.0f, 1.0f, 1.0f, 2.0f}, {8.0f, 1.0f, 0.5f, 4.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    qt::InitInstanceFramework();
    FollowCameraTarget* t = NewTarget(Vector4{0, 0, 0, 1});
    auto* camera = InitTrigger(static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger))));
    auto* node = reinterpret_cast<CameraNode*>(InitCameraNode(MemoryAllocate(kCameraNodeBytes), nullptr, camera));
    const f32 xs[] = {2.0f, 6.0f};
    for (f32 x : xs) {
      InstanceContext* inside = qt::NewContext(nullptr);
      inside->place->position = Vector4{x, 0, 0, 1};
      inside->place->flags = 0;
      // Both objects have to be in the node before the point is computed: with one missing, the
      // middle would no longer be 4.
      QT_ASSERT_EQ(AppendNodeTarget(&node->trigger, GuestAddress(inside)), 1);
    }
    t->camera_node = node;
    t->flags |= target_flag::kGroupPull;
    t->group_reach = c.reach;
    t->group_weight = c.weight;
    Vector4 out;
    FollowCameraTargetObjectPoint(t, static_cast<InstanceContext*>(HolderTarget(&t->subject))->place, &out);
    QT_EXPECT_NEAR(t->group_pull, c.pull, 1e-6f);
    QT_EXPECT_NEAR(out.x, c.x, 1e-5f);
  }
}

QT_TEST(FollowCameraTarget, RelocateNeedsALinkThatCarries) {
  FollowCameraTarget* t = NewTarget(Vector4{0, 0, 0, 1});
  auto* link = static_cast<LinkView*>(MemoryAllocate(sizeof(LinkView)));
  memset(link, 0, sizeof *link);
  // A floor other than 0 makes an unwanted change visible. The zeroed link has no flag set, so the
  // call must refuse and leave the target as it was.
  t->floor_height = 2.0f;
  const Vector4 look = t->look_at;
  QT_EXPECT_FALSE(FollowCameraTargetRelocate(t, 0, link));
  QT_EXPECT_BITS(t->floor_height, 2.0f);
  QT_EXPECT_BITS(t->look_at.x, look.x);
}
