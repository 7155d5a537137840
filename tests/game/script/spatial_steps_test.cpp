// The spatial conditions' shared routines over the world's casts, with the kit's static boxes and
// placed instances: peeking at the player from beside
// cover (range, peek bit, cover distance, either side, the player straight above, the player as
// the first hit), the way along the agent's turned axes, being seen from a point (the expected
// instance and the static world), the cheap tests before any query, and a removed focus dropped
// by the axis measures.
#include "game/script/conditions/spatial_steps.h"

#include "game/agents/focus.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/script/script_objects.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr u32 kPeekBit = 1u << 9;
constexpr u32 kSight = 128;
constexpr u32 kGround = 64;
constexpr u32 kOutsideKinds = 0x1;  // of neither the sight nor the visibility kinds

// The scene's agent (largest extent 1.0) with the peek bit, its other agent at `player` the active
// character.
qt::SpatialScene Make(const Vector4& player, bool peek = true) {
  qt::SpatialScene s = qt::NewSpatialScene(player);
  if (peek) qt::Instance(s.agent)->flags |= kPeekBit;
  qt::SetActivePlayer(qt::Instance(s.other));
  return s;
}

void Wall(qt::SpatialScene& s, f32 x0, f32 x1, f32 y0, f32 y1, f32 z0, f32 z1, u32 flags = kSight) {
  qt::AddWorldBox(s.chunk, Vector4{x0, y0, z0, 1.0f}, Vector4{x1, y1, z1, 1.0f}, flags);
}

// The static casts made (each loads the ray kernel once).
u32 Rays() { return qt::Calls("orve_math_set_ray"); }

}  // namespace

QT_TEST(SpatialSteps, SightFromBesideCover) {
  struct Case {
    const char* label;
    Vector4 player;
    f32 wall_z;      // a narrow wall in front from this z (0: none)
    bool left_wall;  // a wall that hides only the +side's view
    u32 wall_flags;
    bool peek;
    bool side;
    f32 expected;
    u32 rays;
  };
  const Case cases[] = {
      {"wall at 1.0, side clear", {0, 0, 24.9f, 1}, 1.0f, false, kSight, true, true, 1.0f, 2},
      {"wall at 1.0, other side", {0, 0, 24.9f, 1}, 1.0f, false, kSight, true, false, 1.0f, 2},
      {"wall at 2.0: not close cover", {0, 0, 24.9f, 1}, 2.0f, false, kSight, true, true, 0.0f, 1},
      {"no wall", {0, 0, 24.9f, 1}, 0.0f, false, kSight, true, true, 0.0f, 1},
      {"a ground-only wall: no cover", {0, 0, 24.9f, 1}, 1.0f, false, kGround, true, true, 0.0f, 1},
      {"player at 25: out of range", {0, 0, 25.0f, 1}, 1.0f, false, kSight, true, true, 0.0f, 0},
      {"player at 24.99: in range", {0, 0, 24.99f, 1}, 1.0f, false, kSight, true, true, 1.0f, 2},
      {"no peek bit", {0, 0, 10.0f, 1}, 1.0f, false, kSight, false, true, 0.0f, 0},
      {"+side hidden", {0, 0, 24.9f, 1}, 1.0f, true, kSight, true, true, 0.0f, 2},
      {"-side clear", {0, 0, 24.9f, 1}, 1.0f, true, kSight, true, false, 1.0f, 2},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = Make(c.player, c.peek);
    if (c.wall_z != 0.0f) Wall(s, -0.6f, 0.6f, -0.6f, 0.6f, c.wall_z, c.wall_z + 0.2f, c.wall_flags);
    if (c.left_wall) Wall(s, 0.8f, 1.2f, -0.6f, 0.6f, 3.0f, 3.2f);
    if (SightFromBeside(&s.agent->prototype.base, c.side) != c.expected) QT_FAIL(c.label);
    if (Rays() != c.rays) QT_FAIL(c.label);
  }
  qt::SpatialScene s = Make(Vector4{0, 0, 10, 1});
  qt::SetActivePlayer(nullptr);
  QT_EXPECT_EQ(SightFromBeside(&s.agent->prototype.base, true), 0.0f);
  QT_EXPECT_EQ(Rays(), 0u);
}

QT_TEST(SpatialSteps, SightFromBesideRays) {
  // The second ray's first hit is the player's own instance: seen.
  qt::SpatialScene s = Make(Vector4{0, 0, 24.9f, 1});
  Wall(s, -0.6f, 0.6f, -0.6f, 0.6f, 1.0f, 1.2f);
  qt::PlaceWorldInstance(s.chunk, qt::Instance(s.other), qt::kGameStartSightKinds);
  QT_EXPECT_EQ(SightFromBeside(&s.agent->prototype.base, true), 1.0f);
  // Another instance first: hidden.
  InstanceNodeType0* other = qt::NewSpatialAgent(s.chunk, Vector4{1.0f, 0.0f, 12.0f, 1.0f});
  qt::PlaceWorldInstance(s.chunk, qt::Instance(other), kOutsideKinds);
  QT_EXPECT_EQ(SightFromBeside(&s.agent->prototype.base, true), 1.0f);  // not of the sight kinds
  other->prototype.base.owner->nodes.classes = 0x2000;
  QT_EXPECT_EQ(SightFromBeside(&s.agent->prototype.base, true), 0.0f);

  // The player straight above: the side point is the centre and the second ray meets the cover.
  s = Make(Vector4{0, 20.0f, 0, 1});
  Wall(s, -0.6f, 0.6f, 1.0f, 1.2f, -0.6f, 0.6f);
  QT_EXPECT_EQ(SightFromBeside(&s.agent->prototype.base, true), 0.0f);
  QT_EXPECT_EQ(Rays(), 2u);
}

// Close cover is nearer than 1.8 times the largest extent (1.0): a hit at exactly 1.8 is not.
QT_TEST(SpatialSteps, SightFromBesideCoverAtItsLimit) {
  struct Case {
    const char* label;
    f32 wall_z;
    f32 expected;
    u32 rays;
  };
  const Case cases[] = {
      {"cover at 1.8: not close", 1.8f, 0.0f, 1},
      {"cover at 1.75: close", 1.75f, 1.0f, 2},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = Make(Vector4{0, 0, 3.6f, 1});
    Wall(s, -0.3f, 0.3f, -0.6f, 0.6f, c.wall_z, c.wall_z + 0.2f);
    if (SightFromBeside(&s.agent->prototype.base, true) != c.expected) QT_FAIL(c.label);
    if (Rays() != c.rays) QT_FAIL(c.label);
  }
}

// The side point is the box centre moved aside: away from the origin a point mirrored through it
// (below, behind) would look from elsewhere. Walls where those mirrors stand hide only them.
QT_TEST(SpatialSteps, SightFromBesideAwayFromTheOrigin) {
  qt::SpatialScene s = Make(Vector4{0, 3, 28.9f, 1});
  qt::PlaceInstance(qt::Instance(s.agent), Vector4{0, 3, 4, 1}, 0.0f, 1.0f, 0.5f);
  Wall(s, -0.6f, 0.6f, 2.4f, 3.6f, 5.0f, 5.2f);     // the cover, 1.0 in front
  Wall(s, -1.5f, -0.5f, -3.5f, -2.5f, 4.2f, 4.4f);  // where (-1, -3, 4) looks from
  Wall(s, -1.5f, -0.5f, 2.5f, 3.5f, -3.5f, -3.3f);  // where (-1, 3, -4) looks from
  QT_EXPECT_EQ(SightFromBeside(&s.agent->prototype.base, false), 1.0f);
  QT_EXPECT_EQ(SightFromBeside(&s.agent->prototype.base, true), 1.0f);
  QT_EXPECT_EQ(Rays(), 4u);
}

// Cover that is a placed instance: the instance the agent's queries skip with it (its holder) is
// none, another instance is, and the peek ray starts afresh (the cover's hit does not stay the
// nearest).
QT_TEST(SpatialSteps, SightFromBesideInstanceCover) {
  struct Case {
    const char* label;
    bool skipped;  // the cover is the instance skipped with the agent
    f32 expected;
    u32 rays;
  };
  const Case cases[] = {
      {"the skipped instance: no cover", true, 0.0f, 1},
      {"another instance, side clear", false, 1.0f, 2},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = Make(Vector4{0, 0, 24.9f, 1});
    InstanceContext* cover = qt::NewKindsBox(s.chunk, Vector4{-0.2f, -0.2f, 1.0f, 1},
                                             Vector4{0.2f, 0.2f, 1.2f, 1},
                                             qt::kGameStartSightKinds);
    if (c.skipped) qt::Instance(s.agent)->collision.skip_partner = GuestAddress(cover);
    if (SightFromBeside(&s.agent->prototype.base, true) != c.expected) QT_FAIL(c.label);
    if (Rays() != c.rays) QT_FAIL(c.label);
  }
}

QT_TEST(SpatialSteps, WayAlongTurnedAxes) {
  struct Case {
    const char* label;
    f32 fx, fz;      // the agent's forward axis
    bool wall_on_z;  // else on +X
    u32 flags;
    u32 blocked;
  };
  const Case cases[] = {
      {"facing +Z, wall ahead", 0.0f, 1.0f, true, kGround, 1},
      {"turned to +X, wall on Z", 1.0f, 0.0f, true, kGround, 0},
      {"turned to +X, wall on X", 1.0f, 0.0f, false, kGround, 1},
      {"a sight-only wall", 0.0f, 1.0f, true, kSight, 0},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = Make(Vector4{0, 0, 50, 1});
    qt::PlaceInstance(qt::Instance(s.agent), Vector4{0, 0, 0, 1}, c.fx, c.fz, 0.5f);
    if (c.wall_on_z) {
      Wall(s, -1.0f, 1.0f, 0.0f, 1.0f, 2.5f, 2.8f, c.flags);
    } else {
      Wall(s, 2.5f, 2.8f, 0.0f, 1.0f, -1.0f, 1.0f, c.flags);
    }
    const Vector4 ahead{0.0f, 0.0f, 3.0f, 1.0f};
    if (WayAlongAxesBlocked(&s.agent->prototype.base, &ahead) != c.blocked) QT_FAIL(c.label);
    if (Rays() != 1) QT_FAIL(c.label);
  }
  // 0.5 above the position: a wall below that height (clear of the ray kernel's 0.1 edge
  // tolerance) is passed over.
  qt::SpatialScene s = Make(Vector4{0, 0, 50, 1});
  Wall(s, -1.0f, 1.0f, 0.0f, 0.35f, 2.5f, 2.8f, kGround);
  const Vector4 ahead{0.0f, 0.0f, 3.0f, 1.0f};
  QT_EXPECT_EQ(WayAlongAxesBlocked(&s.agent->prototype.base, &ahead), 0u);
}

QT_TEST(SpatialSteps, SeenFromAPoint) {
  struct Case {
    const char* label;
    f32 threshold;
    bool wall;          // static collision between
    bool blocker;       // an instance of the visibility kinds between
    bool watcher_hull;  // the watcher stands in the world at the point
    bool expect_own;    // the watcher is the expected instance (else none)
    f32 expected;
    u32 blocker_kinds = 0x10;
    u32 blocker_flags = 0;  // context flags set on the blocker
  };
  const Case cases[] = {
      {"clear", 0.5f, false, false, false, true, 1.0f},
      {"clear, T -1", -1.0f, false, false, false, true, -2.0f},
      {"a wall", 0.5f, true, false, false, true, 0.0f},
      {"another instance", 0.5f, false, true, false, true, 0.0f},
      {"only the watcher's own hull", 0.5f, false, false, true, true, 1.0f},
      {"the watcher's hull, not expected", 0.5f, false, false, true, false, 0.0f},
      {"no expected instance: seen through the static world", 0.5f, true, false, false, false,
       1.0f},
      {"no expected instance: an instance hides", 0.5f, false, true, false, false, 0.0f},
      {"an instance not of the visibility kinds", 0.5f, false, true, false, true, 1.0f, kOutsideKinds},
      {"an instance of context flag 0: rejected", 0.5f, false, true, false, true, 1.0f, 0x10, 0x1},
      {"an instance of context flag 1 hides", 0.5f, false, true, false, true, 0.0f, 0x10, 0x2},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = Make(Vector4{0, 0, 50, 1});
    InstanceNodeType0* watcher = qt::NewSpatialAgent(s.chunk, Vector4{0, 0, 10, 1});
    if (c.watcher_hull) {
      qt::PlaceWorldInstance(s.chunk, qt::Instance(watcher), qt::kGameStartVisibilityKinds);
    }
    qt::PlaceWorldInstance(s.chunk, qt::Instance(s.agent), qt::kGameStartVisibilityKinds);
    if (c.wall) Wall(s, -1, 1, -1, 1, 5.0f, 5.2f);
    if (c.blocker) {
      InstanceNodeType0* b = qt::NewSpatialAgent(s.chunk, Vector4{0, 0, 5, 1});
      qt::PlaceWorldInstance(s.chunk, qt::Instance(b), c.blocker_kinds);
      qt::Instance(b)->flags |= c.blocker_flags;
    }
    ScriptCondition condition{};
    condition.threshold = c.threshold;
    // Seen from just behind the watcher: the line crosses its hull.
    const Vector4 at = spatial::Position(qt::Instance(watcher));
    const Vector4 from{at.x, at.y, at.z + 0.6f, at.w};
    const f32 seen = SeenFrom(&condition, &s.agent->prototype.base, &from,
                              c.expect_own ? qt::Instance(watcher) : nullptr);
    if (seen != c.expected) QT_FAIL(c.label);
    if (Rays() != 1) QT_FAIL(c.label);
  }
}

QT_TEST(SpatialSteps, AxisMeasuresDropARemovedFocus) {
  qt::SpatialScene s = Make(Vector4{0, 0, 50, 1});
  InstanceNodeType0* focus = qt::NewSpatialAgent(s.chunk, Vector4{3, 0, 4, 1});
  SetFocusObject(s.agent, qt::Instance(focus));
  QT_EXPECT_EQ(FocusAlongAxis(&s.agent->prototype.base, 2), 16.0f);
  QT_EXPECT_EQ(FocusAlongAxis(&s.agent->prototype.base, 0), 9.0f);
  qt::Instance(focus)->flags |= kContextDormant;
  QT_EXPECT_EQ(FocusAlongAxis(&s.agent->prototype.base, 2), 0.0f);
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentFocusBits, 0u);
  QT_EXPECT_TRUE(s.agent->prototype.focus.instance == nullptr);
  s.agent->agent_ref1 = qt::Instance(focus);
  QT_EXPECT_EQ(AgentRef1AlongAxis(&s.agent->prototype.base, 0), 0.0f);
  QT_EXPECT_TRUE(s.agent->agent_ref1 == nullptr);
}

// The offset is taken along each of the agent's axes: x along its X row, y along its Y row.
QT_TEST(SpatialSteps, WayAlongEachAxis) {
  struct Case {
    const char* label;
    f32 fx, fz;  // the agent's forward axis
    Vector4 offset;
    Vector4 lo, hi;  // a ground wall
    u32 blocked;
  };
  const Case cases[] = {
      {"x along X, facing +Z", 0.0f, 1.0f, {3, 0, 0, 1}, {2.5f, 0, -1, 1}, {2.8f, 1, 1, 1}, 1},
      {"x along X, turned to +X", 1.0f, 0.0f, {3, 0, 0, 1}, {-1, 0, -2.8f, 1}, {1, 1, -2.5f, 1}, 1},
      {"x along X, not ahead", 0.0f, 1.0f, {3, 0, 0, 1}, {-1, 0, 2.5f, 1}, {1, 1, 2.8f, 1}, 0},
      {"y along Y: a ceiling", 0.0f, 1.0f, {0, 3, 0, 1}, {-1, 2.5f, -1, 1}, {1, 2.8f, 1, 1}, 1},
      {"y along Y, turned", 1.0f, 0.0f, {0, 3, 0, 1}, {-1, 2.5f, -1, 1}, {1, 2.8f, 1, 1}, 1},
      {"y along Y, not aside", 0.0f, 1.0f, {0, 3, 0, 1}, {2.5f, 0, -1, 1}, {2.8f, 1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = Make(Vector4{0, 0, 50, 1});
    qt::PlaceInstance(qt::Instance(s.agent), Vector4{0, 0, 0, 1}, c.fx, c.fz, 0.5f);
    Wall(s, c.lo.x, c.hi.x, c.lo.y, c.hi.y, c.lo.z, c.hi.z, kGround);
    if (WayAlongAxesBlocked(&s.agent->prototype.base, &c.offset) != c.blocked) QT_FAIL(c.label);
  }
}

// The axes are the matrix's rows brought up to date: a quaternion newer than the matrix counts.
QT_TEST(SpatialSteps, AxesFollowANewerRotation) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 5, 1});
  InstanceContext* self = qt::Instance(s.agent);
  QT_EXPECT_EQ(spatial::Axis(self, 2).z, 1.0f);
  self->place->rotation = Vector4{0.0f, 1.0f, 0.0f, 0.0f};  // half a turn about y
  self->place->flags |= kPlaceRotationNewer;
  struct Row {
    u32 row;
    Vector4 axis;
  };
  static const Row kRows[] = {{2, {0, 0, -1, 0}}, {0, {-1, 0, 0, 0}}, {1, {0, 1, 0, 0}}};
  for (const Row& r : kRows) {
    const Vector4 a = spatial::Axis(self, r.row);
    QT_EXPECT_NEAR(a.x, r.axis.x, 1e-6f);
    QT_EXPECT_NEAR(a.y, r.axis.y, 1e-6f);
    QT_EXPECT_NEAR(a.z, r.axis.z, 1e-6f);
  }
}
