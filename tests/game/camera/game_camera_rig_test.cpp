// The game controller's camera rigs: the scripted rig's aim frame, its target's and positioner's
// timed moves (lines, paths, ramps, keep-distance), and the cutscene rig, on records the tests make.
#include "game/camera/game_camera_rig.h"
#include "game/camera/paths.h"
#include "game/camera/rig_parts.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/camera_test.h"

namespace {

// Sets both directions of the clock conversion, 9,000 ticks to the second. They must stay inverses
// of each other, or durations in ticks and times in seconds would drift apart.
void SetClockRates() {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
}

GameCameraRig* NewGameRig() {
  SetClockRates();
  return GameCameraRig::Construct(qt::NewRecord<GameCameraRig>());
}

// A clock reading at the given tick with a frame of 300 ticks, 1/30 s. The moves below are timed
// by the difference between two such readings, not by the frame length.
TimeClock At(s32 time) { return TimeClock{1u, time, 300}; }

// Seven points one unit apart on x, with four entries in each of the two tables that go with them.
const f32 kLineX[] = {0, 1, 2, 3, 4, 5, 6};
const f32 kLineLengths[] = {1, 2, 3, 4};
const f32 kEighths[] = {0.125f, 0.125f, 0.125f, 0.125f};
LayoutPath* Line() {
  auto* path = InitLayoutPath(static_cast<LayoutPath*>(MemoryAllocate(sizeof(LayoutPath))));
  return camera_test::FillPath(path, 7, kLineX, nullptr, kLineLengths, kEighths);
}

}  // namespace

QT_TEST(GameCameraRig, ConstructionLinksItsPartsAndAimsFromZeroPoints) {
  GameCameraRig* g = qt::NewRecord<GameCameraRig>();
  // Filled with ones before construction to show which bits the constructor owns: it rewrites the
  // low nine to 0x134 and leaves the upper 23 alone. This is why the record is not made by
  // NewGameRig, which constructs at once.
  g->aim_flags = 0xFFFFFFFFu;
  SetClockRates();
  GameCameraRig::Construct(g);
  QT_EXPECT_EQ(g->aim_flags, 0xFFFFFE00u | 0x134u);
  QT_EXPECT_EQ(g->rig.flags, 0u);
  QT_EXPECT_EQ(g->rig.table, qr::guest::kGameCameraRigMethods);
  QT_EXPECT_EQ(g->rig.target, &g->target.base);
  QT_EXPECT_EQ(g->rig.positioner, &g->positioner.base);
  QT_EXPECT_EQ(g->rig.position_follower, &g->position_follower);
  QT_EXPECT_EQ(g->positioner.base.field_of_view, 8192);
  QT_EXPECT_EQ(g->positioner.base.follower_allowed, 1u);
  QT_EXPECT_EQ(g->target.base.changed, 1u);
  QT_EXPECT_EQ(g->target.base.table, qr::guest::kScriptedCameraTargetMethods);
  GameCameraRigMakeFrame(g);
  // With both points at zero there is no direction, so the right and direction columns stay zero.
  // The 1 in the second row is the y of the up column, and the last one is the matrix corner.
  const f32 expected[16] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (u32 k = 0; k < 16; ++k) QT_EXPECT_EQ(g->aim_frame.m[k], expected[k]);
  QT_EXPECT_EQ(g->aim_flags & aim_flag::kAimOnce, 0u);
  GameCameraRigPrepare(g);
  QT_EXPECT_BITS(g->look_follower.default_rate, 6.0f);
  // Bits 4 to 7 of a follower's flags hold a small number. Prepare gives the look follower 3 and
  // the position follower 1.
  QT_EXPECT_EQ((g->look_follower.flags >> 4) & 0xFu, 3u);
  QT_EXPECT_EQ((g->position_follower.flags >> 4) & 0xFu, 1u);
  // The record is read after its destruction: each table word checked must have stepped back to
  // that of the base class.
  DestroyGameCameraRig(g, 0);
  QT_EXPECT_EQ(g->target.base.table, qr::guest::kCameraTargetMethods);
  QT_EXPECT_EQ(g->look_follower.table, qr::guest::kPointFollowerBaseMethods);
  QT_EXPECT_EQ(g->rig.table, qr::guest::kCameraRigMethods);
}

QT_TEST(GameCameraRig, MakeFrameAimsFromTheFirstPointToTheSecond) {
  struct Case {
    const char* label;
    u32 flags;
    Vector4 first, second;
    Vector4 right, up, direction;  // the frame's columns
  };
  using namespace aim_flag;
  const Vector4 z{0, 0, 0, 0};
  // The direction is the second point minus the first, scaled to length one, and right is the
  // direction crossed with up. Straight up the two are parallel, so the product vanishes and just
  // the direction is left. In the last row (0, 3, 3) becomes (0, 0.7071, 0.7071), and the up
  // column stays (0, 1, 0) although that is not at right angles to it.
  const Case cases[] = {
      {"equal points", kAimAlways, {1, 1, 1, 1}, {1, 1, 1, 1}, z, z, z},
      {"straight up", kAimAlways, {0, 0, 0, 1}, {0, 4, 0, 1}, z, z, {0, 1, 0, 0}},
      {"along z", kAimAlways, {0, 0, 0, 1}, {0, 0, 3, 1}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
      {"world up", kAimOnce | kWorldUp, {0, 0, 0, 1}, {0, 3, 3, 1}, {-1, 0, 0, 0}, {0, 1, 0, 0},
       {0, 0.70710677f, 0.70710677f, 0}},
  };
  for (const Case& c : cases) {
    GameCameraRig* g = NewGameRig();
    g->aim_flags = c.flags;
    g->first_point = c.first;
    g->second_point = c.second;
    GameCameraRigMakeFrame(g);
    const Vector4* columns[3] = {&c.right, &c.up, &c.direction};
    for (u32 col = 0; col < 3; ++col) {
      const f32* v = &columns[col]->x;
      for (u32 row = 0; row < 3; ++row) {
        // The axes are columns, so one axis is read by stepping four floats per row. The fourth
        // row and column are left out.
        if (gm::Abs(g->aim_frame.m[4 * row + col] - v[row]) > 1e-6f) QT_FAIL(c.label);
      }
    }
    // A single aim request is spent by the call. The rows that aim always did not carry the bit,
    // so for them this shows that it is not raised either.
    QT_EXPECT_EQ(g->aim_flags & kAimOnce, 0u);
  }
  // Neither aim bit: nothing changes.
  GameCameraRig* g = NewGameRig();
  g->aim_flags = kWorldUp;
  // A marker that a rebuilt frame would overwrite. The first point is moved as well, so there is
  // something new to aim from.
  g->aim_frame.m[0] = 7.0f;
  g->first_point.x = 3.0f;
  GameCameraRigMakeFrame(g);
  QT_EXPECT_BITS(g->aim_frame.m[0], 7.0f);
}

QT_TEST(GameCameraRig, AimObjectsGiveThePoints) {
  GameCameraRig* g = NewGameRig();
  InstanceContext* a = qt::NewPlacedContext(nullptr, 1.0f, 2.0f, 3.0f);
  InstanceContext* b = qt::NewPlacedContext(nullptr, 1.0f, 2.0f, 9.0f);
  // The object stands at z = 3 and its forward row points along z, so the made-up second point
  // lands at z = 4.
  g->first_object = a;
  GameCameraRigMakeFrame(g);  // no second object: one unit along the first object's forward row
  QT_EXPECT_BITS(g->second_point.z, 4.0f);
  QT_EXPECT_BITS(g->first_point.y, 2.0f);
  g->aim_flags |= aim_flag::kAimOnce | aim_flag::kSecondFixed;
  // Differs from the point the object would give, (1, 2, 4), so a recomputed second point would
  // show in x.
  g->second_point = Vector4{5.0f, 2.0f, 3.0f, 1.0f};
  GameCameraRigMakeFrame(g);  // a fixed second point stays
  QT_EXPECT_BITS(g->second_point.x, 5.0f);
  g->first_object = nullptr;
  g->second_object = b;
  // The fixed flag for the second point is still raised from the step before, yet the second
  // object supplies that point and z becomes 9. An object therefore wins over the flag, which
  // matters when there is no object.
  g->aim_flags |= aim_flag::kFirstFixed;
  GameCameraRigMakeFrame(g);
  QT_EXPECT_BITS(g->second_point.z, 9.0f);
  GameCameraRigResetScript(g);
  // These are the same nine bits the constructor writes, so a script reset returns to the
  // constructed aim state.
  QT_EXPECT_EQ(g->aim_flags & 0x1FFu, 0x134u);
  QT_EXPECT_EQ(g->second_object, nullptr);
  QT_EXPECT_BITS(g->second_point.z, 0.0f);
}

QT_TEST(ScriptedCameraTarget, MoveFollowsTheCurve) {
  struct Case {
    const char* label;
    s32 duration;
    u32 curve;
    s32 elapsed;
    f32 x;  // from 0 to 8
  };
  // Smoothstep is 3s^2 - 2s^3. At a quarter that is 0.1875 - 0.03125 = 0.15625, and 8 times it
  // gives 1.25, where a linear move gives 2. At one half both give 4, so the quarter rows are the
  // ones that tell the curves apart.
  const Case cases[] = {{"no duration pins the end", 0, 0, 0, 8.0f},
                        {"first frame", 9000, 0, 0, 0.0f},
                        {"linear half", 9000, 0, 4500, 4.0f},
                        {"smoothstep half", 9000, 2, 4500, 4.0f},
                        {"smoothstep quarter", 9000, 2, 2250, 1.25f},
                        {"linear quarter", 9000, 3, 2250, 2.0f},
                        {"at the end", 9000, 0, 9000, 8.0f}};
  for (const Case& c : cases) {
    GameCameraRig* g = NewGameRig();
    ScriptedCameraTarget* t = &g->target;
    t->end = Vector4{8.0f, 0.0f, 0.0f, 1.0f};
    t->duration = c.duration;
    t->move_flags = c.curve << scripted_flag::kTargetCurveShift;
    // The first update stamps the start time and later ones measure from it. Rows with no elapsed
    // time are judged after this call alone, so a zero duration has to reach the end at once.
    TimeClock clock = At(18000);
    UpdateScriptedCameraTarget(t, &clock);
    if (c.elapsed != 0) {
      clock = At(18000 + c.elapsed);
      UpdateScriptedCameraTarget(t, &clock);
    }
    if (gm::Abs(t->base.look_at.x - c.x) > 1e-5f) QT_FAIL(c.label);
  }
}

QT_TEST(ScriptedCameraTarget, PathTargetLeadsByOneUnitAndStopHoldsThePoint) {
  GameCameraRig* g = NewGameRig();
  ScriptedCameraTarget* t = &g->target;
  t->path = Line();
  t->duration = 9000;
  TimeClock clock = At(100);
  UpdateScriptedCameraTarget(t, &clock);
  Vector4 start;
  PathPointAt(t->path, &start, 0.0f);
  // The look-at point is one unit of x ahead of the path's own start, while y is taken over
  // unchanged.
  QT_EXPECT_NEAR(t->base.look_at.x, start.x + 1.0f, 1e-5f);
  QT_EXPECT_BITS(t->base.look_at.y, start.y);
  QT_EXPECT_EQ(ScriptedCameraTargetMoveShare(t, &clock), 0.0f);
  // Stop turns the current point into the end and zeroes the duration. A zero duration counts as a
  // finished move, share 1, so later updates keep returning to this point.
  ScriptedCameraTarget::Stop(t);
  QT_EXPECT_EQ(t->duration, 0);
  QT_EXPECT_EQ(t->move_flags, 0u);
  QT_EXPECT_BITS(t->end.x, t->base.look_at.x);
  QT_EXPECT_EQ(ScriptedCameraTargetMoveShare(t, &clock), 1.0f);
}

namespace {
// A move of 8 units along x at z = 10, with the view opening from 8192 to 16384, 45 to 90 degrees.
// The base position is the start. The ramp length of 4,500 ticks is set even for rows whose flags
// ask for no ramp.
ScriptedCameraPositioner* MovingPositioner(GameCameraRig* g, s32 duration, u32 flags) {
  ScriptedCameraPositioner* p = &g->positioner;
  p->base.position = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
  p->end = Vector4{8.0f, 0.0f, 10.0f, 1.0f};
  p->base.field_of_view = 8192;
  p->end_view = 16384;
  p->duration = duration;
  p->ramp_ticks = 4500;
  p->move_flags = flags;
  return p;
}
}  // namespace

QT_TEST(ScriptedCameraPositioner, MoveShareOverTime) {
  using namespace scripted_flag;
  struct Case {
    const char* label;
    u32 flags;
    s32 elapsed;  // of the second call, the first at 18,000
    f32 share;
    bool restarts;  // the start time cleared
  };
  // The ramps change the share from the very first call: ramp B already stands at 0.5 with a
  // linear curve, and at 1 with smoothstep, which also ends the move.
  const Case cases[] = {{"first call", 0, 0, 0.0f, false},
                        {"halfway", 0, 4500, 0.5f, false},
                        {"one tick past the end", 0, 9001, 1.0f, true},
                        {"ramp B linear jumps", kRampB, 0, 0.5f, false},
                        {"ramp B smoothstep ends at once", kRampB | kSmoothstep << kPositionerCurveShift, 0, 1.0f,
                         true},
                        {"ramp A linear at the ramp's end", kRampA, 4500, 0.5f, false}};
  for (const Case& c : cases) {
    GameCameraRig* g = NewGameRig();
    ScriptedCameraPositioner* p = MovingPositioner(g, 9000, c.flags);
    // The clock starts well away from 0, because a start time of 0 is what a finished move leaves
    // behind.
    TimeClock clock = At(18000);
    f32 share = ScriptedCameraPositionerMoveShare(p, &clock);
    if (c.elapsed != 0) {
      clock = At(18000 + c.elapsed);
      share = ScriptedCameraPositionerMoveShare(p, &clock);
    }
    // The share alone cannot tell a finished move from one that just reached 1. The cleared start
    // time can, and it lets the next call begin a new move.
    if (gm::Abs(share - c.share) > 1e-6f || (p->start_time == 0) != c.restarts) QT_FAIL(c.label);
  }
}

QT_TEST(ScriptedCameraPositioner, UpdateMovesTurnsAndKeepsTheDistance) {
  GameCameraRig* g = NewGameRig();
  ScriptedCameraPositioner* p = MovingPositioner(g, 9000, 0);
  CameraTarget* target = &g->target.base;
  target->look_at = Vector4{4.0f, 0.0f, 0.0f, 1.0f};
  TimeClock clock = At(18000);
  UpdateScriptedCameraPositioner(p, &clock, target);
  // 4,500 of 9,000 ticks after the first call, so x is half of 8. The view midpoint would be 12288
  // without rounding.
  clock = At(22500);
  UpdateScriptedCameraPositioner(p, &clock, target);
  QT_EXPECT_NEAR(p->base.position.x, 4.0f, 1e-5f);
  QT_EXPECT_EQ(p->base.field_of_view, 12287);  // the radian round trip, as the lens blend
  // Looking from (4, 0, 10) at (4, 0, 0): half a turn about y.
  QT_EXPECT_NEAR(gm::Abs(p->base.orientation.y), 1.0f, 1e-5f);
  // 9,001 ticks after the start, one past the duration, which ends the move and clears the start
  // time.
  clock = At(27001);
  UpdateScriptedCameraPositioner(p, &clock, target);
  QT_EXPECT_EQ(p->start_time, 0);
  // At the end (exact equality): only the turn, the start time stays.
  p->base.position = p->end;
  // A marker: an update that ran the move again would replace or clear it.
  p->start_time = 5;
  UpdateScriptedCameraPositioner(p, &clock, target);
  QT_EXPECT_EQ(p->start_time, 5);
  // Keep-distance: start and end 10 from the target; halfway the camera is still 10 away.
  GameCameraRig* k = NewGameRig();
  ScriptedCameraPositioner* q = MovingPositioner(k, 9000, scripted_flag::kKeepDistance);
  // Both ends lie 10 from the origin, since 6-8-10 is a right triangle. The middle of the straight
  // line between them is (2, 0, 4), just 4.47 away, so a plain blend would fail the distance
  // check.
  q->base.position = Vector4{-6.0f, 0.0f, 8.0f, 1.0f};
  q->end = Vector4{10.0f, 0.0f, 0.0f, 1.0f};
  const CameraTarget* origin = &k->target.base;
  clock = At(18000);
  UpdateScriptedCameraPositioner(q, &clock, const_cast<CameraTarget*>(origin));
  clock = At(22500);
  UpdateScriptedCameraPositioner(q, &clock, const_cast<CameraTarget*>(origin));
  const Vector4& v = q->base.position;
  QT_EXPECT_NEAR(gm::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 10.0f, 1e-4f);
  // No duration: straight to the end.
  q->duration = 0;
  q->end_view = 5000;
  UpdateScriptedCameraPositioner(q, &clock, const_cast<CameraTarget*>(origin));
  QT_EXPECT_BITS(q->base.position.x, 10.0f);
  // The end view is copied as it is, so 5000 comes back exact, without the unit lost halfway
  // through a blend.
  QT_EXPECT_EQ(q->base.field_of_view, 5000);
  ScriptedCameraPositioner::Stop(q);
  QT_EXPECT_EQ(q->move_flags & 0x3Fu, 0u);
  ResetScriptedCameraPositioner(q);
  QT_EXPECT_EQ(q->base.field_of_view, 8192);
  // A reset leaves w at 0, so the orientation is not the identity until an update turns the
  // camera.
  QT_EXPECT_BITS(q->base.orientation.w, 0.0f);
}

QT_TEST(CutsceneCameraRig, OnlyAPositionerThatItsHolderPlaces) {
  SetClockRates();
  CutsceneCameraRig* c = CutsceneCameraRig::Construct(qt::NewRecord<CutsceneCameraRig>());
  QT_EXPECT_EQ(c->rig.positioner, &c->positioner);
  QT_EXPECT_EQ(c->rig.target, nullptr);
  QT_EXPECT_EQ(c->positioner.table, qr::guest::kCutscenePositionerMethods);
  QT_EXPECT_EQ(c->positioner.field_of_view, 8192);
  // The test plays the holder and writes the position straight into the positioner. With no target
  // linked, the update has to leave it alone and the view must hand back the same point.
  c->positioner.position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  c->rig.flags = rig_flag::kNoHints;
  const TimeClock clock = At(100);
  RigUpdate(&c->rig, &clock);
  Matrix4x4 m{};
  Vector4 q, p;
  QT_EXPECT_EQ(RigGetView(&c->rig, &m, &q, &p), 8192);
  QT_EXPECT_BITS(p.y, 2.0f);
  // Cleared so that the link checked afterwards can come from Prepare alone and not from
  // construction.
  c->rig.positioner = nullptr;
  CallClassTableAt(&c->rig, kRigTableWord, game_rig_slot::kPrepare);  // relinks through +56
  QT_EXPECT_EQ(c->rig.positioner, &c->positioner);
  DestroyCutsceneCameraRig(c, 0);
  QT_EXPECT_EQ(c->positioner.table, qr::guest::kCameraPositionerMethods);
}
