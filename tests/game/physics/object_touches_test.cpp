// The touch exchanges of an object with a physics-world body and with another object, both sides
// told by TellTouched, the force volumes found by the placement grid and the soft separation.
#include "game/agents/agent_body.h"
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/motion_records.h"
#include "game/instances/props_holder.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/physics_world.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/placement_query.h"
#include "tests/game/physics/object_rig.h"
#include "tests/game/world/grid_fixture.h"

namespace {

// The reports of slot 7 of the linked records: whose record, the other side and the reaction.
struct Report {
  u32 record;
  u32 other;
  Vector4 p, k;
};
Report g_reports[4];
u32 g_report_count;
Vector4 g_own_velocity;
s32 g_gives_velocity;

s32 TouchReport(void* self, InstanceContext* other, const Vector4* p, const Vector4* k) {
  if (g_report_count < 4)
    g_reports[g_report_count++] = Report{GuestAddress(self), GuestAddress(other), *p, *k};
  return 5;
}
s32 OwnVelocity(void*, Vector4* out) {
  if (g_gives_velocity != 0) *out = g_own_velocity;
  return g_gives_velocity;
}

struct Rig : ort::Rig {
  u8* linked;
};

// An object node of mass `mass` in the current world with a linked record answering slots 7 and 11.
Rig NewObject(f32 mass) {
  Rig r{};
  static_cast<ort::Rig&>(r) = ort::AddRig(GamePhysicsWorld());
  const f32 floats[] = {mass};
  r.node->prototype.property_block =
      GuestAddress(qt::NewHolder(0, qt::NewPropsList({nullptr, 0}, {floats, 1}, {nullptr, 0})));
  r.linked = qt::NewBlock(96);
  qt::FieldAt<u32>(r.linked, 12) = r.node->prototype.property_block;  // its property list
  qt::FieldAt<u32>(r.linked, 64) =
      qt::ClassTable::New(12).Entry(7 * 8, &TouchReport).Entry(11 * 8, &OwnVelocity).address();
  r.node->prototype.linked_record = GuestAddress(r.linked);
  return r;
}

void Start() {
  ort::Start();
  g_report_count = 0;
  g_gives_velocity = 0;
}

f32& Float(void* r, u32 offset) { return ort::FloatAt(r, offset); }
using ort::Near;

u32 ForceVolumeClass(GameNode*) { return 7; }

}  // namespace

QT_TEST(ObjectTouches, ObjectAgainstBody) {
  // An object of mass 1 moving at v touches a body of mass 3 at rest: a quarter of v strikes the
  // body and the mover keeps a quarter, whatever is told; the shaped reaction, negated, is told to
  // the object's record when its square is above 0.001 (0.02 and 0.0244948994 make it exactly).
  const f32 y = 0.0244948994f;
  const struct {
    const char* label;
    u32 shaping;
    f32 limit;
    Vector4 v;
    bool reported;
  } cases[] = {
      {"scaled by the limit", 0, 1.0f, {4.0f, 0.0f, 0.0f, 1.0f}, true},
      {"clamped to 0", 0x200000u, 0.0f, {4.0f, 0.0f, 0.0f, 1.0f}, false},
      {"across y and z", 0, 1.0f, {0.0f, 4.0f, -8.0f, 1.0f}, true},
      {"the report bound itself", 0x200000u, 10.0f, {0.08f, 4.0f * y, 0.0f, 1.0f}, false},
      {"just over it", 0x200000u, 10.0f, {0.1f, 0.1f, 0.0f, 1.0f}, true},
  };
  for (const auto& c : cases) {
    Start();
    Rig o = NewObject(1.0f);
    o.record->flags_g = (o.record->flags_g & ~0x600000u) | c.shaping;
    Float(o.record, 188) = c.limit;
    InstanceContext* owner = qt::NewBodyOwner();
    DynamicBody* body = FUN_00290880(GamePhysicsWorld(), owner, 1);
    QT_ASSERT_NE(body, nullptr);
    FUN_00289e88_n32(&body->rigid, 3.0f, 1.0f, 1.0f, 1.0f);
    o.mover->previous_velocity = c.v;
    o.mover->velocity = c.v;
    o.context->flags &= ~0x8000u;  // neither side asks for touch notices
    owner->flags &= ~0x8000u;
    TellTouched(o.record, o.context, owner);
    const Vector4 quarter{c.v.x * 0.25f, c.v.y * 0.25f, c.v.z * 0.25f, 1.0f};
    const Vector4& m = body->rigid.momentum;
    if (!Near(m.x, quarter.x) || !Near(m.y, quarter.y) || !Near(m.z, quarter.z)) QT_FAIL(c.label);
    const Vector4& kept = o.mover->velocity;
    if (!Near(kept.x, quarter.x) || !Near(kept.y, quarter.y) || !Near(kept.z, quarter.z))
      QT_FAIL(c.label);
    if ((g_report_count == 1) != c.reported) QT_FAIL(c.label);
    if (c.reported) {
      // Scaled by 1 or within the clamp's limit: the quarter itself.
      const Vector4& k = g_reports[0].k;
      if (!Near(k.x, -quarter.x) || !Near(k.y, -quarter.y) || !Near(k.z, -quarter.z) ||
          g_reports[0].record != GuestAddress(o.linked) || g_reports[0].other != GuestAddress(owner))
        QT_FAIL(c.label);
    }
  }
}

QT_TEST(ObjectTouches, ObjectAgainstObject) {
  // An object of mass 2 touches another whose velocity is its record's own (slot 11, 1 along x)
  // when it gives one, else its mover's, else none: 2 x the difference is told to the other's
  // record and its negation to this object's, whose answer is the exchange's.
  const struct {
    const char* label;
    Vector4 own, other;
    s32 gives;  // the other's record hands out its own velocity
    bool other_mover, other_linked;
    Vector4 told;  // to the other's record
    u32 reports;
  } cases[] = {
      {"equal velocities", {1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, 0, true, true,
       {0.0f, 0.0f, 0.0f, 1.0f}, 0},
      {"the other's mover", {3.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, 0, true, true,
       {4.0f, 0.0f, 0.0f, 1.0f}, 2},
      {"slot 11 velocity", {3.0f, 0.0f, 0.0f, 1.0f}, {3.0f, 0.0f, 0.0f, 1.0f}, 1, true, true,
       {4.0f, 0.0f, 0.0f, 1.0f}, 2},
      {"across y and z", {0.0f, 3.0f, -3.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, 0, true, true,
       {-2.0f, 6.0f, -6.0f, 1.0f}, 2},
      {"the other without a mover: at rest", {3.0f, 0.0f, 0.0f, 1.0f}, {}, 0, false, true,
       {6.0f, 0.0f, 0.0f, 1.0f}, 2},
      {"the other without a record: its mover", {3.0f, 0.0f, 0.0f, 1.0f},
       {1.0f, 0.0f, 0.0f, 1.0f}, 1, true, false, {4.0f, 0.0f, 0.0f, 1.0f}, 1},
  };
  for (const auto& c : cases) {
    Start();
    Rig a = NewObject(2.0f);
    Rig b = NewObject(1.0f);
    Float(a.record, 188) = 1.0f;
    a.mover->previous_velocity = c.own;
    b.mover->velocity = c.other;
    if (!c.other_mover) b.node->mover = nullptr;
    if (!c.other_linked) b.node->prototype.linked_record = 0;
    g_gives_velocity = c.gives;
    g_own_velocity = Vector4{1.0f, 0.0f, 0.0f, 1.0f};  // slot 11: the other moves at 1
    const s32 answer = FUN_002485a0(a.record, b.context);
    if (g_report_count != c.reports) QT_FAIL(c.label);
    if (answer != (c.reports != 0 ? 5 : 0)) QT_FAIL(c.label);
    if (c.reports == 0) continue;
    const Report& to_other = g_reports[0];
    const Report& to_own = g_reports[c.reports - 1];
    if (c.reports == 2 && (to_other.record != GuestAddress(b.linked) ||
                           to_other.other != GuestAddress(a.context) ||
                           !Near(to_other.k.x, c.told.x) || !Near(to_other.k.y, c.told.y) ||
                           !Near(to_other.k.z, c.told.z)))
      QT_FAIL(c.label);
    if (to_own.record != GuestAddress(a.linked) || to_own.other != GuestAddress(b.context) ||
        !Near(to_own.k.x, -c.told.x) || !Near(to_own.k.y, -c.told.y) || !Near(to_own.k.z, -c.told.z))
      QT_FAIL(c.label);
  }
  // Told through TellTouched: the exchange runs unless the object rides or stands on something.
  for (u32 riding = 0; riding < 2; ++riding) {
    Start();
    Rig a = NewObject(2.0f);
    Rig b = NewObject(1.0f);
    a.context->flags &= ~0x8000u;
    b.context->flags &= ~0x8000u;
    Float(a.record, 188) = 1.0f;
    a.mover->previous_velocity = Vector4{3.0f, 0.0f, 0.0f, 1.0f};
    b.mover->velocity = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
    if (riding != 0) a.record->support = 1;
    TellTouched(a.record, a.context, b.context);
    QT_EXPECT_EQ(g_report_count, riding != 0 ? 0u : 2u);
  }
  // No object node on the other side: 0.
  Start();
  Rig a = NewObject(1.0f);
  QT_EXPECT_EQ(FUN_002485a0(a.record, qt::NewContext(nullptr)), 0);
}

QT_TEST(ObjectTouches, TouchNotices) {
  // Each side whose instance asks for touch notices (flag 0x8000) has its object node's damage
  // notice (slot 27) told of the other instance, with strength 0.
  const struct {
    const char* label;
    bool own_asks, other_asks;
  } cases[] = {
      {"neither asks", false, false},
      {"this side asks", true, false},
      {"the other asks", false, true},
      {"both ask", true, true},
  };
  for (const auto& c : cases) {
    Start();
    Rig a = NewObject(2.0f);
    Rig b = NewObject(1.0f);
    a.context->flags = (a.context->flags & ~0x8000u) | (c.own_asks ? 0x8000u : 0u);
    b.context->flags = (b.context->flags & ~0x8000u) | (c.other_asks ? 0x8000u : 0u);
    qt::ClearCalls();
    TellTouched(a.record, a.context, b.context);
    const u32 told = qt::Calls("ObjectNodeNotified");
    if (told != u32{c.own_asks} + u32{c.other_asks}) QT_FAIL(c.label);
    bool own_told = false, other_told = false;
    for (u32 k = 0; k < told; ++k) {
      const u64 node = qt::CallArg("ObjectNodeNotified", k, 0);
      const u64 source = qt::CallArg("ObjectNodeNotified", k, 1);
      if (qt::CallArg("ObjectNodeNotified", k, 2) != 0) QT_FAIL(c.label);
      own_told |= node == GuestAddress(a.node) && source == GuestAddress(b.context);
      other_told |= node == GuestAddress(b.node) && source == GuestAddress(a.context);
    }
    if (own_told != c.own_asks || other_told != c.other_asks) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectTouches, ReactionShaping) {
  // An object of mass 2 touches another: the reaction before shaping is 2 x the difference of their
  // velocities along x, 4 for the most rows. The control word's 0x200000 clamps it to the limit,
  // 0x400000 alone gives it the limit's length (none for a square not above 2.4999998e-9, the
  // square of 5e-5), neither scales it by the limit; a shaped reaction whose square is not above
  // 0.001 is not told.
  const struct {
    const char* label;
    u32 shaping;
    f32 limit;
    f32 own, other;  // the two velocities x
    f32 told;  // the reaction x told to the other's record; 0: nothing told
  } cases[] = {
      {"clamped to a shorter limit", 0x200000u, 2.0f, 3.0f, 1.0f, 2.0f},
      {"clamp: a longer limit keeps it", 0x200000u, 5.0f, 3.0f, 1.0f, 4.0f},
      {"clamp: the limit itself", 0x200000u, 4.0f, 3.0f, 1.0f, 4.0f},
      {"both bits: the clamp", 0x600000u, 5.0f, 3.0f, 1.0f, 4.0f},
      {"scaled by the limit", 0, 0.5f, 3.0f, 1.0f, 2.0f},
      {"the limit's length", 0x400000u, 0.5f, 3.0f, 1.0f, 0.5f},
      {"the limit's length of a longer limit", 0x400000u, 5.0f, 3.0f, 1.0f, 5.0f},
      {"the limit's length of nothing", 0x400000u, 5.0f, 1.0f, 1.0f, 0.0f},
      {"the length's bound itself: none", 0x400000u, 5.0f, 2.5e-5f, 0.0f, 0.0f},
      {"just over the length's bound", 0x400000u, 5.0f, 2.5001e-5f, 0.0f, 5.0f},
      {"just under the report bound", 0x400000u, 0.0316f, 3.0f, 1.0f, 0.0f},
      {"just over it", 0x400000u, 0.0317f, 3.0f, 1.0f, 0.0317f},
  };
  Start();
  Rig a = NewObject(2.0f);
  Rig b = NewObject(1.0f);
  a.node->prototype.box_centre = Vector4{1.0f, 2.0f, 3.0f, 9.0f};
  for (const auto& c : cases) {
    g_report_count = 0;
    a.record->flags_g = (a.record->flags_g & ~0x600000u) | c.shaping;
    Float(a.record, 188) = c.limit;
    a.mover->previous_velocity = Vector4{c.own, 0.0f, 0.0f, 1.0f};
    b.mover->velocity = Vector4{c.other, 0.0f, 0.0f, 1.0f};
    FUN_002485a0(a.record, b.context);
    if (g_report_count != (c.told != 0.0f ? 2u : 0u)) QT_FAIL(c.label);
    if (c.told != 0.0f && (!Near(g_reports[0].k.x, c.told) || !Near(g_reports[1].k.x, -c.told)))
      QT_FAIL(c.label);
    // Both told the touch point: the object's box centre with w 1.
    for (u32 i = 0; i < g_report_count; ++i) {
      const Vector4& p = g_reports[i].p;
      if (p.x != 1.0f || p.y != 2.0f || p.z != 3.0f || p.w != 1.0f) QT_FAIL(c.label);
    }
  }
  // The report bound itself: scaled by 1, a reaction (0.02, 0.0244948994, 0) squares to 0.001.
  g_report_count = 0;
  a.record->flags_g &= ~0x600000u;
  Float(a.record, 188) = 1.0f;
  a.mover->previous_velocity = Vector4{0.01f, 0.0244948994f / 2.0f, 0.0f, 1.0f};
  b.mover->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(FUN_002485a0(a.record, b.context), 0);
  QT_EXPECT_EQ(g_report_count, 0u);
}

QT_TEST(ObjectTouches, ForceVolumes) {
  const struct {
    const char* label;
    u32 volumes;
    u16 active;
    f32 pushed;  // the mover's velocity x after one second
    bool starts;  // the queued motion (the record has a body)
    bool body = true;
    bool turned = false;  // the volume a quarter round y, its matrix left stale
    f32 pushed_z = 0.0f;
    u32 others = 0;  // placements of kind bit 0 around, half sorted in before the volumes
  } cases[] = {
      {"an inactive volume", 1, 0, 0.0f, false},
      {"one active volume", 1, 1, 2.0f, true},
      {"only 32 of 40 act", 40, 1, 64.0f, true},
      {"one active volume, the record without a body", 1, 1, 2.0f, false, false},
      {"a turned volume turns its force", 1, 1, 0.0f, true, true, true, -2.0f},
      {"one active volume among 64 placements of another kind", 1, 1, 2.0f, true, true, false,
       0.0f, 64},
  };
  for (const auto& c : cases) {
    Start();
    wt::WriteLevels();
    ChunkData* chunk = qt::NewRecord<ChunkData>();
    qt::GiveChunkGrid(chunk);
    Rig o = NewObject(1.0f);
    o.record->flags_f |= 1u;  // contact mode 1: into the mover
    if (c.body) o.record->dynamic_body = GuestAddress(FUN_00290880(GamePhysicsWorld(), o.context, 1));
    const Vector4 lo{-0.5f, -0.5f, -0.5f, 1.0f}, hi{0.5f, 0.5f, 0.5f, 1.0f};
    SetCollisionBox(&o.context->collision, &lo, &hi, 0, 1);
    wt::Move(o.context, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
    qt::SortIntoChunk(chunk, o.context);
    const u32 table = qt::DefaultNodeClass(10, &ForceVolumeClass).address();
    auto others = [&](u32 n) {
      for (u32 i = 0; i < n; ++i) {
        InstanceContext* p = wt::NewPlaced(Vector4{0, 0, 0, 1}, Vector4{2, 2, 2, 1}, 1);
        wt::Move(p, Vector4{0, 0, 0, 1});
        qt::SortIntoChunk(chunk, p);
      }
    };
    others(c.others / 2);
    for (u32 i = 0; i < c.volumes; ++i) {
      InstanceContext* v = wt::NewPlaced(Vector4{0, 0, 0, 1}, Vector4{2, 2, 2, 1}, 128);
      GameNode* node = qt::NewKitNode(MemoryAllocate(400), 400, table);
      qt::FieldAt<Vector4>(node, 368) = Vector4{2.0f, 0.0f, 0.0f, 1.0f};
      qt::FieldAt<u16>(node, 384) = c.active;
      qt::AddNodeToContext(v, node);
      wt::Move(v, Vector4{0, 0, 0, 1});
      qt::SortIntoChunk(chunk, v);
      if (c.turned) {
        const Vector4 quarter{0, 0.70710678f, 0, 0.70710678f};
        v->place->TurnTo(&quarter);
      }
    }
    others(c.others - c.others / 2);
    qr::guest::TimeToTicks() = 1.0f;
    GetContextClock(o.context)->time = 2;
    o.node->prototype.base.stamp = 1;
    auto* queued = qt::NewRecord<MotionBlock>();
    o.node->queued_motion = GuestAddress(queued);
    qt::ClearCalls();
    FUN_002480c0(o.record);
    if (!Near(o.mover->velocity.x, c.pushed) || !Near(o.mover->velocity.z, c.pushed_z))
      QT_FAIL(c.label);
    const bool started = o.node->trajectory != nullptr && CurrentBlock(o.node->trajectory) == queued;
    if (started != c.starts) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectTouches, SoftSeparation) {
  const struct {
    const char* label;
    Vector4 centre;
    f32 strength;
    f32 moved;  // along the placement's axis, away from it
  } cases[] = {
      {"coincident centres", {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0.0f},
      {"never past the radius", {1.0f, 0.0f, 0.0f, 1.0f}, 100.0f, -0.5f},
      {"strength 0", {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
      {"far: r^2 M / (d^2 - e^2)", {10.0f, 0.0f, 0.0f, 1.0f}, 1.0f, -0.25f / 96.0f},
      {"far along y", {0.0f, 10.0f, 0.0f, 1.0f}, 1.0f, -0.25f / 96.0f},
      {"far along z", {0.0f, 0.0f, 10.0f, 1.0f}, 1.0f, -0.25f / 96.0f},
  };
  for (const auto& c : cases) {
    Start();
    Rig o = NewObject(1.0f);
    Float(o.record, 176) = c.strength;
    InstanceContext* p = wt::NewPlaced(c.centre, Vector4{1, 1, 1, 1});
    wt::Move(p, c.centre);
    u32 found[1] = {GuestAddress(p)};
    PlacementQuery query;
    InitGatherQuery(&query, found, 1);
    query.count = 1;
    Vector4 probe{0.0f, 0.0f, 0.0f, 0.5f};
    FUN_00248a68(o.record, &probe, &query);
    const Vector4 at = FUN_0019ab68(o.context->place)->position;
    // Along the placement's axis, away from it.
    const f32 want[3] = {c.centre.x != 0.0f ? c.moved : 0.0f, c.centre.y != 0.0f ? c.moved : 0.0f,
                         c.centre.z != 0.0f ? c.moved : 0.0f};
    if (!Near(at.x, want[0], 1e-6f) || !Near(at.y, want[1], 1e-6f) || !Near(at.z, want[2], 1e-6f))
      QT_FAIL(c.label);
  }
}
