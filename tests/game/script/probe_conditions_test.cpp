// The ground, overlap, rest and property probes built by the factory over the world's casts and
// queries, with the kit's static boxes and placed instances: the
// ground ahead (flat, a ledge, a drop past the probe, behind, on a slope), the ground below the
// focus point against the agent's height, the box above the agent (another instance, clear space,
// the agent itself), rest by body, motion record and mover, and the focus object's property 0.
#include "game/agents/focus.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/physics/object_rigid_body.h"
#include "game/world/collision_information.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/world/world_kit.h"

namespace {

const Vector4 kFar{0, 0, 50, 1};  // where the scene's other agent stands out of the way

constexpr u32 kGround = 64;
constexpr u32 kSight = 128;
constexpr f32 kNoGround = 10000.0f;

// Ground whose top is at `top` from z0 to z1.
void Ground(qt::SpatialScene& s, f32 top, f32 z0, f32 z1, u32 flags = kGround) {
  qt::AddWorldBox(s.chunk, Vector4{-20, top - 1.0f, z0, 1}, Vector4{20, top, z1, 1}, flags);
}

// The static casts made (each loads the ray kernel once).
u32 Rays() { return qt::Calls("orve_math_set_ray"); }

}  // namespace

QT_TEST(ProbeConditions, GroundAhead) {
  struct Case {
    const char* label;
    f32 ahead_top;   // the ground's top from z = 2 on
    f32 behind_top;  // behind the agent
    u32 parameter;
    f32 expected;
    u32 step_flags = 0;   // a step 2 up of these surfaces at the probed point
    u32 crate_kinds = 0;  // a crate 2 high of these kinds there
    f32 post_half = 0.0f;  // a post 2 up of this half width in x and z there
  };
  const Case cases[] = {
      {"flat", 0.0f, 0.0f, 0, 0.0f},           {"a ledge 3 down", -3.0f, 0.0f, 0, 3.0f},
      {"a step 2 up", 2.0f, 0.0f, 0, 2.0f},    {"a drop of 10", -10.0f, 0.0f, 0, kNoGround},
      {"behind: flat", -10.0f, 0.0f, 1, 0.0f}, {"behind: a ledge", 0.0f, -3.0f, 1, 3.0f},
      {"a step 2 up of sight surfaces only", 0.0f, 0.0f, 0, 0.0f, kSight},
      {"a crate 2 high on the flat", 0.0f, 0.0f, 0, 2.0f, 0, qt::kGameStartSightKinds},
      {"a crate not of the sight kinds", 0.0f, 0.0f, 0, 0.0f, 0, 0x1},
      {"a thin post 2 up: the probe drops straight down", 0.0f, 0.0f, 0, 2.0f, 0, 0, 0.2f},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(kFar);
    Ground(s, c.ahead_top, 2.0f, 20.0f);
    Ground(s, c.behind_top, -20.0f, -2.0f);
    if (c.step_flags != 0) Ground(s, 2.0f, 4.0f, 6.0f, c.step_flags);
    if (c.post_half != 0.0f) {
      const f32 h = c.post_half;
      qt::AddWorldBox(s.chunk, Vector4{-h, 0.0f, 5.0f - h, 1}, Vector4{h, 2.0f, 5.0f + h, 1},
                      kGround);
    }
    if (c.crate_kinds != 0) {
      InstanceNodeType0* crate = qt::NewSpatialAgent(s.chunk, Vector4{0, 1, 5, 1}, 1.0f);
      qt::PlaceWorldInstance(s.chunk, qt::Instance(crate), c.crate_kinds);
    }
    if (qt::CheckSpatial(s, 168, 0.0f, c.parameter) != c.expected) QT_FAIL(c.label);
    if (Rays() != 1) QT_FAIL(c.label);
  }
  // On a slope the forward axis follows, the probed point rises with it.
  qt::SpatialScene s = qt::NewSpatialScene(kFar);
  const f32 up = 0.6f, along = 0.8f;  // the forward axis (0, 0.6, 0.8)
  ObjectPlace* place = qt::Instance(s.agent)->place;
  const f32 rows[12] = {1, 0, 0, 0, 0, along, -up, 0, 0, up, along, 0};
  for (u32 k = 0; k < 12; ++k) place->matrix.m[k] = rows[k];
  Ground(s, 3.0f, 2.0f, 20.0f);  // 5 along the slope: 3 up
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 168), 0.0f, 1e-5f);
}

QT_TEST(ProbeConditions, GroundBelowTheFocusPoint) {
  qt::SpatialScene s = qt::NewSpatialScene(kFar);
  Ground(s, -1.0f, -20.0f, 20.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 90), kNoGround);  // no focus
  InstanceNodeType0* other = qt::NewSpatialAgent(s.chunk, Vector4{0, 0, 5, 1});
  SetFocusObject(s.agent, qt::Instance(other));
  QT_EXPECT_EQ(qt::CheckSpatial(s, 90), kNoGround);  // a focus object does not count
  QT_EXPECT_EQ(Rays(), 0u);
  SetFocusPoint(s.agent, Vector4{0, 2, 5, 1});
  // The ground 3 below the focus point, the agent at height 1: |(-3) - 1|.
  qt::PlaceInstance(qt::Instance(s.agent), Vector4{0, 1, 0, 1}, 0.0f, 1.0f, 0.5f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 90), 4.0f);
  SetFocusPoint(s.agent, Vector4{0, 12, 5, 1});  // no ground within 8 below it
  QT_EXPECT_EQ(qt::CheckSpatial(s, 90), kNoGround);
}

QT_TEST(ProbeConditions, BoxAbove) {
  struct Case {
    const char* label;
    f32 other_y;  // another instance's centre (half size 0.5)
    u32 kinds;
    f32 expected;
  };
  const Case cases[] = {
      {"resting on top", 1.0f, 0x10, 1.0f},
      {"clear above", 3.0f, 0x10, 0.0f},
      {"not of the visibility kinds", 1.0f, 0x1, 0.0f},
      {"just clear of the box's clearance", 2.01f + 0.5f, 0x10, 0.0f},
      {"inside the raised box only, its centre above it", 1.6f, 0x10, 1.0f},
      {"inside the agent's own box only", -0.2f, 0x10, 0.0f},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(kFar);
    qt::PlaceWorldInstance(s.chunk, qt::Instance(s.agent), qt::kGameStartVisibilityKinds);
    InstanceNodeType0* other = qt::NewSpatialAgent(s.chunk, Vector4{0, c.other_y, 0, 1});
    qt::PlaceWorldInstance(s.chunk, qt::Instance(other), c.kinds);
    if (qt::CheckSpatial(s, 72) != c.expected) QT_FAIL(c.label);
  }
  // The agent's own instance (its world box reaching up into the space) and its skip partner above it
  // never count.
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 1, 0, 1});
  InstanceContext* self = qt::Instance(s.agent);
  WorldBox(&self->collision)->max.y = 3.0f;
  qt::PlaceWorldInstance(s.chunk, self, qt::kGameStartVisibilityKinds);
  self->collision.skip_partner = GuestAddress(qt::Instance(s.other));
  qt::PlaceWorldInstance(s.chunk, qt::Instance(s.other), qt::kGameStartVisibilityKinds);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 72), 0.0f);
  self->collision.skip_partner = 0;
  // The hull's data goes back to the heap and nothing else is freed: the hull itself is the check's.
  const u32 items = qt::HeapItemsInUse(), blocks = qt::HeapBlocksInUse();
  const u32 refused = qr_heap_refused_frees;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 72), 1.0f);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
  QT_EXPECT_EQ(qr_heap_refused_frees, refused);
}

// The box is raised from the place's matrix brought up to date: a position newer than the matrix
// counts, not the matrix's stale translation.
QT_TEST(ProbeConditions, BoxAboveFollowsTheNewerPosition) {
  qt::SpatialScene s = qt::NewSpatialScene(kFar);
  qt::PlaceWorldInstance(s.chunk, qt::Instance(s.agent), qt::kGameStartVisibilityKinds);
  InstanceNodeType0* other = qt::NewSpatialAgent(s.chunk, Vector4{0, 1, 0, 1});
  qt::PlaceWorldInstance(s.chunk, qt::Instance(other), 0x10);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 72), 1.0f);
  ObjectPlace* place = qt::Instance(s.agent)->place;
  place->position = Vector4{0, -3, 0, 1};
  place->flags |= kPlacePositionNewer;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 72), 0.0f);
}

QT_TEST(ProbeConditions, Resting) {
  struct Case {
    const char* label;
    bool body;
    Vector4 linear, spin;
    bool motion_record;
    bool mover;
    Vector4 mover_velocity;
    f32 expected;
    bool bare_record = false;  // a rigid-body record without a dynamic body
  };
  // Squared lengths of exactly 0.05 and 0.001: the squares and their sums are exact.
  const Vector4 at_body_rest{0.01611328125f, 0.00115966796875f, 0.2230224609375f, 1};
  const Vector4 at_mover_rest{0.00528717041015625f, 0.00049591064453125f, 0.0311737060546875f, 1};
  const Case cases[] = {
      {"body at 0.2", true, {0.2f, 0, 0, 1}, {}, false, true, {}, 1.0f},
      {"body at 0.3", true, {0.3f, 0, 0, 1}, {}, false, true, {}, 0.0f},
      {"body spinning", true, {}, {0, 0.3f, 0, 1}, false, true, {}, 0.0f},
      {"motion record, mover moving", false, {}, {}, true, true, {5, 0, 0, 1}, 1.0f},
      {"mover at 0.03", false, {}, {}, false, true, {0.03f, 0, 0, 1}, 1.0f},
      {"mover at 0.04", false, {}, {}, false, true, {0.04f, 0, 0, 1}, 0.0f},
      {"nothing that moves", false, {}, {}, false, false, {}, 1.0f},
      {"body at exactly the limit", true, at_body_rest, {}, false, true, {}, 0.0f},
      {"body spinning at exactly the limit", true, {}, at_body_rest, false, true, {}, 0.0f},
      {"mover at exactly the limit", false, {}, {}, false, true, at_mover_rest, 0.0f},
      {"record without a body, mover at 0.03", false, {}, {}, false, true, {0.03f, 0, 0, 1}, 1.0f,
       true},
      {"record without a body, mover at 0.04", false, {}, {}, false, true, {0.04f, 0, 0, 1}, 0.0f,
       true},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(kFar);
    if (c.body) qt::GiveDynamicBody(s.agent, c.linear, c.spin);
    if (c.bare_record) {
      auto* record = static_cast<ObjectRigidBody*>(MemoryAllocate(sizeof(ObjectRigidBody)));
      memset(record, 0, sizeof(ObjectRigidBody));
      s.agent->rigid_body = record;
    }
    if (c.motion_record) s.agent->queued_motion = GuestAddress(MemoryAllocate(136));
    if (c.mover) {
      s.agent->mover->velocity = c.mover_velocity;
    } else {
      s.agent->mover = nullptr;
    }
    if (qt::CheckSpatial(s, 61) != c.expected) QT_FAIL(c.label);
  }
}

QT_TEST(ProbeConditions, FocusObjectProperty0) {
  qt::SpatialScene s = qt::NewSpatialScene(kFar);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 127, 0.0f, 7), 0.0f);  // no focus object
  InstanceNodeType0* other = qt::NewSpatialAgent(s.chunk, Vector4{0, 0, 5, 1});
  SetFocusObject(s.agent, qt::Instance(other));
  QT_EXPECT_EQ(qt::CheckSpatial(s, 127, 0.0f, 0), 0.0f);  // no object id
  qt::KitAgentRecord(other, 12);
  const s32 ints[] = {7};
  InstancePropsList* list = qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 1});
  other->prototype.property_block = GuestAddress(qt::NewHolder(0, list));
  QT_EXPECT_EQ(qt::CheckSpatial(s, 127, 0.0f, 7), 1.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 127, 0.0f, 8), 0.0f);
  // A record naming no object (id 0xFFFF) fails with the property matching; the id below it counts.
  qt::KitAgentRecord(other, 0xFFFF);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 127, 0.0f, 7), 0.0f);
  qt::KitAgentRecord(other, 0xFFFE);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 127, 0.0f, 7), 1.0f);
}
