// Where packets aim: motion targets by target mode with and without offsets, turn targets, the
// launch arc with flight time, apex height or bounce, the wander step of tracked packets, and the
// facing helpers.
#include "game/core/heap.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/placement_store.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/script/key_path.h"
#include "game/script/packet_targets.h"
#include "game/script/route_graph.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"
#include "tests/game/camera/camera_test.h"

namespace {

using qt::KitPacket;
using qt::PacketScene;

constexpr u32 B(f32 v) { return __builtin_bit_cast(u32, v); }
// The sine and the cosine of 45 degrees. A rotation stores half its angle, so (0, kHalf, 0, kHalf)
// is a turn of 90 degrees about y.
constexpr f32 kHalf = 0.70710677f;

// A move that starts at (1, 2, 3), the agent's position in these scenes. The delta checks below
// subtract those three numbers, so they must change together with this start.
PacketMoveRecord* NewMove(const PacketScene& s) {
  PacketMoveRecord* m = InitPacketMoveRecord(qt::NewRecord<PacketMoveRecord>());
  m->start = Vector4{1, 2, 3, 1};
  m->mover = s.agent->mover;
  return m;
}

// A quarter turn about y (x goes to -z) on the context's place.
void TurnQuarter(InstanceContext* c) {
  c->place->rotation = Vector4{0, kHalf, 0, kHalf};
  // The stored rotation and the matrix are two copies of one turn. The flag marks the rotation as
  // the current one; without it the code under test could go on using a matrix from before the
  // turn.
  c->place->flags |= kPlaceRotationNewer;
}

// The agent carried by a support at (10, 5, 20), its box from (-2, 0, -4) to (2, 1, 4), turned a
// quarter about y or not.
void CarryOnSupport(PacketScene& s, bool turned) {
  InstanceContext* support = qt::NewPlacedContext(nullptr, 10, 5, 20);
  if (turned) TurnQuarter(support);
  // The box is reached by its byte offset in the context and filled as eight floats, two points
  // with w = 1. The offset must follow the layout of InstanceContext.
  f32* box = GuestPointer<f32>(GuestAddress(support) + 96);  // minimum, then maximum
  const f32 corners[8] = {-2, 0, -4, 1, 2, 1, 4, 1};
  for (u32 i = 0; i < 8; ++i) box[i] = corners[i];
  // Mode 5 finds its support through the carrier of the agent's rigid body, so the agent needs
  // both links.
  s.agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
  s.agent->rigid_body->carrier = support;
}

// x, y and z each within `tolerance` of the wanted point's.
bool NearPoint(const Vector4& v, const Vector4& want, f32 tolerance) {
  // w is not compared. A NaN in x, y or z makes its comparison false, so it counts as not near.
  return __builtin_fabsf(v.x - want.x) <= tolerance && __builtin_fabsf(v.y - want.y) <= tolerance &&
         __builtin_fabsf(v.z - want.z) <= tolerance;
}

// The library random's second draw after seed 5, the seed then set again for the code under test.
f32 SecondDrawOfSeedFive() {
  // The wander step uses one draw for the chance and the next for the size of the offset, so the
  // first draw is dropped here. Nothing between this call and StepPacketWander may draw from the
  // library random, or the expected offset no longer matches.
  qt::SeedLibraryRandom(5);
  GetRandFloat();
  const f32 a = GetRandFloat_(1.0f);
  qt::SeedLibraryRandom(5);
  return a;
}

// x, y and z may differ by rounding, but w has to be exactly 1. Callers preset w to 0 in several
// cases, so this also shows that w was written.
void ExpectPoint(const Vector4& v, f32 x, f32 y, f32 z) {
  QT_EXPECT_NEAR(v.x, x, 1e-5f);
  QT_EXPECT_NEAR(v.y, y, 1e-5f);
  QT_EXPECT_NEAR(v.z, z, 1e-5f);
  QT_EXPECT_BITS(v.w, B(1.0f));
}

}  // namespace

QT_TEST(PacketTargets, MotionTargetsByMode) {
  struct Row {
    const char* label;
    KitPacket packet;
    // `turned` turns the agent's own place, `instance` passes the instance at (20, 0, 0) as the
    // aim, and `support` puts the agent on an unturned carrier.
    bool turned, instance, support;
    Vector4 expect;
  };
  // Slots 4, 5 and 6 are the offset's x, y and z, and a packet that sets all three gets no offset.
  // In mode 2, slot 4 = 1 under the quarter turn becomes (0, 0, -1), so (1, 2, 3) gives (1, 2, 2).
  // In mode 5 the slots are fractions of the box's half size about its centre: 0.5 and 0.5 give x
  // = 10 + 0.5 * 2 = 11 and z = 20 + 0.5 * 4 = 22, while y stays the agent's 2.
  const Row rows[] = {
      {"mode 0 without target, all three offset slots: the origin", KitPacket(0).Float(4, 5).Float(5, 5).Float(6, 5),
       false, false, false, {0, 0, 0, 1}},
      {"mode 0 without target, slot 5 alone: the offset itself", KitPacket(0).Float(5, 2), false, false, false, {0, 2, 0, 1}},
      {"mode 0 at an instance: the offset along the world axes", KitPacket(0).Float(4, 1), true, true, false, {21, 0, 0, 1}},
      {"mode 0 at an instance, slots 5 and 6", KitPacket(0).Float(5, 2).Float(6, 3), true, true, false, {20, 2, 3, 1}},
      {"mode 2, slots 4 and 6 only: turned by the agent's matrix", KitPacket(2).Float(4, 1).Float(6, 0), true, false,
       false, {1, 2, 2, 1}},
      {"mode 2, slot 5 alone: along the agent's row 1", KitPacket(2).Float(5, 1), true, false, false, {1, 3, 3, 1}},
      {"mode 7, slots 4 and 6 only: as mode 2", KitPacket(7).Float(4, 1).Float(6, 0), true, false, false, {1, 2, 2, 1}},
      {"mode 2 with all three: the agent's own position", KitPacket(2).Float(4, 1).Float(5, 1).Float(6, 1), true, false,
       false, {1, 2, 3, 1}},
      {"mode 3 at an instance, turned by its matrix", KitPacket(3).Float(4, 1), false, true, false, {20, 0, -1, 1}},
      // 2 along the unit direction from the agent (1, 2, 3) to the instance: (19, -2, -3) / sqrt(374).
      {"mode 4 at an instance, turned by the facing frame", KitPacket(4).Float(6, 2), false, true, false,
       {21.964931f, -0.2068351f, -0.3102526f, 1}},
      {"mode 4 without instance: as it was", KitPacket(4), false, false, false, {5, 5, 5, 1}},
      {"mode 5: the support box's max-x, min-z corner at the agent's height", KitPacket(5).Float(4, 1).Float(6, -1),
       false, false, true, {12, 2, 16, 1}},
      {"mode 5: halfway from the box's centre to its max-x, max-z side", KitPacket(5).Float(4, 0.5f).Float(6, 0.5f),
       false, false, true, {11, 2, 22, 1}},
      {"mode 5 without rigid body: as it was", KitPacket(5).Float(4, 1), false, false, false, {5, 5, 5, 1}},
  };
  for (const Row& row : rows) {
    // A new scene for each row keeps the turn, the support and the place flags of one row out of
    // the next.
    PacketScene s;
    if (row.turned) TurnQuarter(s.context);
    InstanceContext* other = qt::NewPlacedContext(nullptr, 20, 0, 0);
    // The instance is turned in every row, so mode 0 has to show that it ignores this turn: slot 4
    // = 1 gives (21, 0, 0) there, where mode 3 gives (20, 0, -1).
    TurnQuarter(other);
    if (row.support) {
      CarryOnSupport(s, false);
    }
    s.r->packet = row.packet.Build();
    PacketMoveRecord* m = NewMove(s);
    // A recognisable target for the rows that leave it as it was. Its w is 0, yet those rows also
    // expect 1 afterwards: x, y and z are kept while w is still set.
    m->target = Vector4{5, 5, 5, 0};
    // The aim's first three members are the key point, the route point and the instance.
    ResolveMotionTarget(m, s.r, PacketAim{nullptr, nullptr, row.instance ? other : nullptr, nullptr});
    ExpectPoint(m->target, row.expect.x, row.expect.y, row.expect.z);
    // The delta is target minus start, also where the target was kept: (5, 5, 5) gives (4, 3, 2).
    ExpectPoint(m->delta, m->target.x - 1, m->target.y - 2, m->target.z - 3);
  }

  // Mode 1: the spawn placement's position, the offset turned by its rotation; mode 5 on a turned
  // support: the corner turned by the support's rotation.
  struct Turned {
    const char* label;
    KitPacket packet;
    // Whether the agent has a spawn placement. The carrier is there in every row, so the mode 1
    // rows also show that it does not affect them.
    bool placement;
    Vector4 expect;
  } turned[] = {
      {"mode 1, slot 4 alone: along the spawn's row 0", KitPacket(1).Float(4, 1), true, {4, 5, 5, 1}},
      {"mode 1, slot 6 alone: along the spawn's row 2", KitPacket(1).Float(6, 1), true, {5, 5, 6, 1}},
      {"mode 1 without offset: the spawn's position", KitPacket(1), true, {4, 5, 6, 1}},
      {"mode 1 without spawn placement: as it was", KitPacket(1).Float(4, 1), false, {5, 5, 5, 1}},
      {"mode 5 on a turned support", KitPacket(5).Float(4, 1).Float(6, -1), false, {6, 2, 18, 1}},
  };
  for (const Turned& row : turned) {
    PacketScene s;
    if (row.placement) {
      CharacterPlacement* spawn = qt::NewRecord<CharacterPlacement>();
      spawn->position = Vector4{4, 5, 6, 1};
      // With this quarter turn the spawn's row 0 is (0, 0, -1) and its row 2 is (1, 0, 0). From
      // (4, 5, 6), slot 4 = 1 therefore leads to (4, 5, 5) and slot 6 = 1 to (5, 5, 6).
      spawn->rotation = Vector4{0, kHalf, 0, kHalf};
      s.agent->prototype.current_placement = spawn;
    } else {
      s.agent->prototype.current_placement = nullptr;
    }
    // The corner (2, -4) in the support's x and z is turned to (-4, -2). Added to the support at x
    // = 10, z = 20 that gives x = 6, z = 18, where the unturned support gave 12 and 16.
    CarryOnSupport(s, true);
    s.r->packet = row.packet.Build();
    PacketMoveRecord* m = NewMove(s);
    m->target = Vector4{5, 5, 5, 0};
    ResolveMotionTarget(m, s.r, PacketAim{});
    if (!NearPoint(m->target, row.expect, 1e-5f)) QT_FAIL(row.label);
  }

  // Mode 2 for an instance without a place: mode 0's rule for no target.
  {
    PacketScene s;
    // Without a place there is neither a position nor a matrix to aim by, so slot 5 = 2 is taken
    // as the point (0, 2, 0) itself.
    s.context->place = nullptr;
    s.r->packet = KitPacket(2).Float(5, 2).Build();
    PacketMoveRecord* m = NewMove(s);
    m->target = Vector4{5, 5, 5, 0};
    ResolveMotionTarget(m, s.r, PacketAim{});
    ExpectPoint(m->target, 0, 2, 0);
  }

  // Mode 6: the nearest point of the key path's current sub-path (a line from x = 5 to x = 1), its
  // parameter and direction kept in the key path; the offset along the path's frame. The line runs
  // toward -x, apart from every row of the turns before.
  static const f32 kLineX[] = {6, 5, 4, 3, 2, 1, 0};
  // Running totals along the line: four pieces of length 1 between x = 5 and x = 1.
  static const f32 kLengths[] = {1, 2, 3, 4};
  static const f32 kSteps[] = {0.125f, 0.125f, 0.125f, 0.125f};
  struct Sub {
    const char* label;
    KitPacket packet;
    bool key_path;
    // The index of the current sub-path. One sub-path is added, so 0 is valid and 1 is already
    // past the end.
    u32 sub_path;
    Vector4 expect;
  } subs[] = {
      {"mode 6: the nearest point", KitPacket(6), true, 0, {3, 0, 0, 1}},
      {"mode 6, slot 6 alone: along the path's direction", KitPacket(6).Float(6, 1), true, 0, {2, 0, 0, 1}},
      {"mode 6 past the sub-paths: as it was", KitPacket(6), true, 1, {5, 5, 5, 1}},
      {"mode 6 without key path: as it was", KitPacket(6), false, 0, {5, 5, 5, 1}},
  };
  for (const Sub& row : subs) {
    PacketScene s;
    // The agent is moved to x = 3 while the record still starts at x = 1. The expected nearest
    // point (3, 0, 0) thus shows that the search goes from the agent's place; from the start it
    // would be (1, 0, 0).
    s.context->place->position = Vector4{3, 2, 3, 1};
    KeyPath* keys = nullptr;
    if (row.key_path) {
      keys = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
      InitKeyPath(keys);
      auto* line = InitLayoutPath(static_cast<LayoutPath*>(MemoryAllocate(sizeof(LayoutPath))));
      camera_test::FillPath(line, 7, kLineX, nullptr, kLengths, kSteps);
      AddSubPath(keys, GuestAddress(line));
      // Set after the sub-path is added, so that the row's index is the one in force when the
      // target is resolved.
      keys->sub_path = row.sub_path;
    }
    s.agent->key_path = keys;
    s.r->packet = row.packet.Build();
    PacketMoveRecord* m = NewMove(s);
    m->target = Vector4{5, 5, 5, 0};
    ResolveMotionTarget(m, s.r, PacketAim{});
    if (!NearPoint(m->target, row.expect, 1e-4f)) QT_FAIL(row.label);
    // Only the rows that reach the sub-path write results back to the key path, so only these are
    // checked.
    if (row.key_path && row.sub_path != 1) {
      // x = 3 is halfway between 5 and 1, hence the parameter 0.5.
      if (__builtin_fabsf(keys->parameter - 0.5f) > 1e-3f) QT_FAIL(row.label);
      // The direction has to point toward -x. Written as a negated comparison, the check also
      // fails on NaN.
      if (!(keys->direction.x < -0.9f)) QT_FAIL(row.label);
    }
  }

  // Keys and route points come before the instance; mode 3 leaves a key's target as it was.
  PacketScene s;
  // The key's w is 0, but the resolved target must still come out with w = 1.
  const Vector4 key = {7, 8, 9, 0};
  InstanceContext* other = qt::NewPlacedContext(nullptr, 20, 0, 0);
  s.r->packet = KitPacket(0).Build();
  PacketMoveRecord* m = NewMove(s);
  // Both a key and an instance are given: (7, 8, 9) shows that the key wins, since the instance
  // would give (20, 0, 0).
  ResolveMotionTarget(m, s.r, PacketAim{&key, nullptr, other, nullptr});
  ExpectPoint(m->target, 7, 8, 9);
  s.r->packet = KitPacket(3).Build();
  m->target = Vector4{5, 5, 5, 1};
  // Mode 3 does not fall back to the instance when a key is present, so neither (7, 8, 9) nor (20,
  // 0, 0) may appear.
  ResolveMotionTarget(m, s.r, PacketAim{&key, nullptr, other, nullptr});
  ExpectPoint(m->target, 5, 5, 5);
}

// An instance's rotation: from its matrix when the matrix is newer (and then up to date), else
// the stored rotation.
QT_TEST(PacketTargets, TheInstanceRotation) {
  InstanceContext* c = qt::NewPlacedContext(nullptr, 0, 0, 0);
  TurnQuarter(c);
  RotateAndTranslate(c->place);  // the matrix holds the quarter turn
  // The stored rotation becomes the identity while the matrix keeps the quarter turn. As the two
  // now disagree, the result tells which one was read.
  c->place->rotation = Vector4{0, 0, 0, 1};
  // With both flags set the matrix has to win over the stored rotation.
  c->place->flags |= kPlaceMatrixNewer | kPlaceRotationNewer;
  const Vector4 q = InstanceRotation(c);
  // Compared by size, because q and -q are the same turn and a rotation taken from a matrix may
  // have either sign.
  QT_EXPECT_NEAR(__builtin_fabsf(q.y), kHalf, 1e-5f);
  QT_EXPECT_NEAR(__builtin_fabsf(q.w), kHalf, 1e-5f);
  // Reading the rotation has a side effect: it brings the place up to date and clears both flags.
  // The next check depends on this, as the matrix would otherwise be read again.
  QT_EXPECT_EQ(c->place->flags & (kPlaceMatrixNewer | kPlaceRotationNewer), 0u);
  // Up to date: the stored rotation, whatever the matrix holds.
  c->place->rotation = Vector4{0, 0, 0, 1};
  QT_EXPECT_EQ(InstanceRotation(c).w, 1.0f);
}

QT_TEST(PacketTargets, TurnTargetsByMode) {
  struct Row {
    const char* label;
    KitPacket packet;
    bool key;
    // Only the sizes of y and w are compared, so the sign of the turn is not covered by these
    // rows.
    f32 y, w;  // of the target rotation
  };
  // Slots 7, 8 and 9 are the Euler angles about x, y and z in radians. At a key they come on top
  // of the wanted facing: a quarter turn plus slot 8's quarter turn is a half turn, y = 1 and w =
  // 0. Mode 5 without a support gives the agent's unturned rotation and leaves slot 8 out.
  const Row rows[] = {
      {"mode 0 at a key: the wanted facing", KitPacket(0).Float(7, 0).Float(8, 0).Float(9, 0), true, kHalf, kHalf},
      {"mode 0 at a key with a quarter turn about y after it", KitPacket(0).Raw(8, 0x3FC90FDBu), true, 1, 0},
      {"mode 0 with nothing, all Euler slots: the identity", KitPacket(0).Float(7, 0).Float(8, 0).Float(9, 0), false, 0, 1},
      {"mode 0 with nothing, slot 8 alone: the Euler rotation", KitPacket(0).Raw(8, 0x3FC90FDBu), false, kHalf, kHalf},
      {"mode 0 with nothing, slot 9 alone: a quarter turn about z", KitPacket(0).Raw(9, 0x3FC90FDBu), false, 0, kHalf},
      {"mode 4: as it was", KitPacket(4), false, 0.5f, 0.5f},
      {"mode 5 without support: the agent's rotation, not combined", KitPacket(5).Raw(8, 0x3FC90FDBu), false, 0, 1},
  };
  for (const Row& row : rows) {
    PacketScene s;
    s.agent->wanted_facing = Vector4{0, kHalf, 0, kHalf};
    const Vector4 key = {7, 8, 9, 1};
    s.r->packet = row.packet.Build();
    PacketTurnRecord* t = InitPacketTurnRecord(qt::NewRecord<PacketTurnRecord>());
    // A unit rotation that none of the other rows expects, so a target left alone can be told from
    // one that was written.
    t->target = Vector4{0.5f, 0.5f, 0.5f, 0.5f};
    ResolveTurnTarget(t, s.r, PacketAim{row.key ? &key : nullptr, nullptr, nullptr, nullptr});
    QT_EXPECT_NEAR(__builtin_fabsf(t->target.y), row.y, 1e-4f);
    QT_EXPECT_NEAR(__builtin_fabsf(t->target.w), row.w, 1e-4f);
  }

  // Slot 17 snaps the yaw to its multiples: 0.7 of a quarter turn to a quarter turn.
  PacketScene s;
  // The angle is 0.7 steps of slot 17, which rounds to 1 step. Unsnapped, the half angle would be
  // 31.5 degrees and y about 0.52 instead of 0.707.
  s.r->packet = KitPacket(0).Raw(8, 0x3F8CBF0Au).Raw(17, 0x3FC90FDBu).Build();  // 1.0996 rad; π/2
  PacketTurnRecord* t = InitPacketTurnRecord(qt::NewRecord<PacketTurnRecord>());
  ResolveTurnTarget(t, s.r, PacketAim{});
  QT_EXPECT_NEAR(t->target.y, kHalf, 1e-4f);
  QT_EXPECT_NEAR(t->target.w, kHalf, 1e-4f);
}

// The other modes' turn targets: each base a different turn about y, so a wrong base or a missing
// combine shows; the Euler slot 8 adds a quarter turn.
QT_TEST(PacketTargets, TurnTargetsByBase) {
  // A turn of `deg` degrees about y.
  auto about_y = [](f32 deg) {
    // The sine and cosine are those of half the angle, as a rotation stores them: 60 degrees has
    // sin 30 = 0.5 and cos 30 = 0.866.
    struct Half {
      f32 deg, sin, cos;
    };
    constexpr Half halves[] = {{-120, -0.8660254f, 0.5f}, {-60, -0.5f, 0.8660254f}, {-30, -0.25881905f, 0.9659258f},
                               {30, 0.25881905f, 0.9659258f}, {60, 0.5f, 0.8660254f},   {90, kHalf, kHalf},
                               {120, 0.8660254f, 0.5f},       {150, 0.9659258f, 0.25881905f}, {180, 1, 0},
                               {270, kHalf, -kHalf}};
    for (const Half& h : halves)
      if (h.deg == deg) return Vector4{0, h.sin, 0, h.cos};
    // An angle missing from the table gives a zero rotation. As an expected value its dot product
    // with the target is 0, so the row fails instead of passing unnoticed.
    return Vector4{0, 0, 0, 0};
  };
  // The order matters: the aim below takes a route point for values from kRoute upward, so kinds
  // without one must come before it.
  enum Aim { kNone, kKey, kRoute, kRouteAndInstance };
  struct Row {
    const char* label;
    KitPacket packet;
    Aim aim;
    // Which of the spawn placement, the carrier and the saved place the agent has. Each holds a
    // rotation of its own.
    bool spawn, carrier, saved;
    f32 expect;  // degrees about y; 1000: as it was
  };
  // The expected angle is the base plus slot 8's 90 degrees: 60 gives 150, -60 gives 30, 180 gives
  // 270, -120 gives -30 and 30 gives 120. Where the base is missing, mode 1 keeps the target,
  // while modes 3 and 7 use the Euler turn alone.
  const Row rows[] = {
      {"mode 1: the spawn's rotation (60) turned", KitPacket(1).Raw(8, 0x3FC90FDBu), kNone, true, false, false, 150},
      {"mode 1 without Euler turn: the spawn's rotation", KitPacket(1).Float(7, 0).Float(8, 0).Float(9, 0), kNone, true,
       false, false, 60},
      {"mode 1 without spawn placement: as it was", KitPacket(1).Raw(8, 0x3FC90FDBu), kNone, false, false, false, 1000},
      {"mode 2: the agent's rotation (-60) turned", KitPacket(2).Raw(8, 0x3FC90FDBu), kNone, false, false, false, 30},
      {"mode 2 without Euler turn: the agent's rotation", KitPacket(2).Float(7, 0).Float(8, 0).Float(9, 0), kNone, false,
       false, false, -60},
      {"mode 3 at a key: the wanted facing (90) turned", KitPacket(3).Raw(8, 0x3FC90FDBu), kKey, false, false, false, 180},
      {"mode 3 at a route point and an instance: the instance's (180) turned", KitPacket(3).Raw(8, 0x3FC90FDBu),
       kRouteAndInstance, false, false, false, 270},
      {"mode 3 at a route point alone: the Euler turn", KitPacket(3).Raw(8, 0x3FC90FDBu), kRoute, false, false, false, 90},
      {"mode 5 on a carrier: the carrier's rotation (-120) turned", KitPacket(5).Raw(8, 0x3FC90FDBu), kNone, false, true,
       false, -30},
      {"mode 6: as it was", KitPacket(6).Raw(8, 0x3FC90FDBu), kKey, true, true, true, 1000},
      {"mode 7: the saved place's rotation (30) turned", KitPacket(7).Raw(8, 0x3FC90FDBu), kKey, false, false, true, 120},
      {"mode 7 without saved place, at a key: the Euler turn alone", KitPacket(7).Raw(8, 0x3FC90FDBu), kKey, false, false,
       false, 90},
  };
  for (const Row& row : rows) {
    PacketScene s;
    s.agent->wanted_facing = about_y(90);
    s.context->place->rotation = about_y(-60);
    s.context->place->flags |= kPlaceRotationNewer;
    CharacterPlacement* spawn = qt::NewRecord<CharacterPlacement>();
    spawn->rotation = about_y(60);
    s.agent->prototype.current_placement = row.spawn ? spawn : nullptr;
    InstanceContext* carrier = qt::NewPlacedContext(nullptr, 10, 5, 20);
    carrier->place->rotation = about_y(-120);
    carrier->place->flags |= kPlaceRotationNewer;
    // Cleared first, so that only the carrier row has a body to be carried by.
    s.agent->rigid_body = nullptr;
    if (row.carrier) {
      s.agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
      s.agent->rigid_body->carrier = carrier;
    }
    ObjectPlace* saved = qt::NewRecord<ObjectPlace>();
    saved->rotation = about_y(30);
    s.agent->saved_place = row.saved ? saved : nullptr;
    InstanceContext* other = qt::NewPlacedContext(nullptr, 20, 0, 0);
    other->place->rotation = about_y(180);
    other->place->flags |= kPlaceRotationNewer;
    const Vector4 key = {7, 8, 9, 1};
    RoutePoint* route = qt::NewRecord<RoutePoint>();
    PacketAim aim{row.aim == kKey ? &key : nullptr, row.aim >= kRoute ? route : nullptr,
                  row.aim == kRouteAndInstance ? other : nullptr, nullptr};
    s.r->packet = row.packet.Build();
    PacketTurnRecord* t = InitPacketTurnRecord(qt::NewRecord<PacketTurnRecord>());
    t->target = Vector4{0.5f, 0.5f, 0.5f, 0.5f};
    ResolveTurnTarget(t, s.r, aim);
    // 1000 stands for the preset target, which is no turn about y and so has no entry in the
    // table.
    const Vector4 e = row.expect == 1000 ? Vector4{0.5f, 0.5f, 0.5f, 0.5f} : about_y(row.expect);
    // q and -q are the same turn.
    const f32 dot = t->target.x * e.x + t->target.y * e.y + t->target.z * e.z + t->target.w * e.w;
    // The size of the dot product is the cosine of half the angle between the two turns. The
    // tolerance lets about 1.6 degrees pass, far less than the 30 degrees or more between the
    // bases.
    if (__builtin_fabsf(__builtin_fabsf(dot) - 1.0f) > 1e-4f)
      QT_FAIL(row.label);
  }
}

QT_TEST(PacketTargets, LaunchArcs) {
  struct Row {
    const char* label;
    KitPacket packet;
    // `dy` is the target's height above the start, negative when it lies below.
    f32 gravity, dy, falling;  // the Mover's vertical velocity before
    u32 duration, rate, vertical;
  };
  // A given flight time t needs the vertical speed (dy + t * t * g / 2) / t: rising 10 in 2 under
  // gravity 40 is (10 + 80) / 2 = 45. Apex height 5 needs sqrt(2 * 40 * 5) = 20 and 0.5 to climb;
  // landing 40 below adds sqrt(2 * 45 / 40) = 1.5, in total 2. A bounce turns -10 into 5 and lasts
  // 2 * 5 / 40 = 0.25. The rate is 1 / duration, except at duration 0, where one fixed finite
  // value replaces the division.
  const Row rows[] = {
      {"flight time 1, level, gravity 40: vertical speed 20", KitPacket().Float(11, 1), 40, 0, 0, B(1.0f), B(1.0f),
       B(20.0f)},
      {"no slots 11, 20 and 2: the fall time to the target's height", KitPacket(), 40, -5, 0, B(0.5f), B(2.0f), B(0.0f)},
      {"apex height 5 on the level: up and down", KitPacket().Float(2, 5), 40, 0, 0, B(1.0f), B(1.0f), B(20.0f)},
      {"bounce 0.5 while falling at -10: up at 5", KitPacket().Float(20, 0.5f), 40, 0, -10, B(0.25f), B(4.0f), B(5.0f)},
      {"gravity 0 without flight time: no arc, no infinities", KitPacket(), 0, -5, -10, B(0.0f), 0x7149F2CAu, B(0.0f)},
      {"flight time 2, rising 10: (10 + t * t * g / 2) / t", KitPacket().Float(11, 2), 40, 10, 0, B(2.0f), B(0.5f),
       B(45.0f)},
      {"apex height 5, landing 40 below: the fall from the apex", KitPacket().Float(2, 5), 40, -40, 0, B(2.0f), B(0.5f),
       B(20.0f)},
      {"no slots, gravity 1, the target 2 below: sqrt(2 * 2) / 1", KitPacket(), 1, -2, 0, B(2.0f), B(0.5f), B(0.0f)},
      {"flight time 5e-5, the least that stands still", KitPacket().Raw(11, 0x3851B717u), 40, 0, -10, B(0.0f),
       0x7149F2CAu, B(0.0f)},
      {"no slots, the target 5 above: the size of the climb", KitPacket(), 40, 5, 0, B(0.5f), B(2.0f), B(0.0f)},
      {"apex height -5: its size", KitPacket().Float(2, -5), 40, 0, 0, B(1.0f), B(1.0f), B(20.0f)},
      {"bounce slot 0 while falling: the apex height's rule", KitPacket().Float(20, 0).Float(2, 5), 40, 0, -10, B(1.0f),
       B(1.0f), B(20.0f)},
  };
  for (const Row& row : rows) {
    PacketScene s;
    Mover* mover = s.agent->mover;
    mover->velocity = Vector4{7, row.falling, 7, 1};  // x and z are overwritten
    // A leftover duration, so the rows that expect 0 show that a launch standing still writes it
    // too.
    mover->duration = 3;
    PacketFlightRecord* f = InitPacketFlightRecord(qt::NewRecord<PacketFlightRecord>());
    f->mover = mover;
    f->flags = 0;
    f->tuning[0] = f->tuning[1] = 9;  // overwritten, also when the launch stands still
    const Vector4 delta = {0, row.dy, 0, 1};
    SetUpLaunch(f, row.packet.Build(), nullptr, &delta, row.gravity);
    // The flight mode is set to 1 in every row, also when there is no arc.
    QT_EXPECT_EQ(f->flags & kFlightModeMask, 1u << kFlightModeShift);
    QT_EXPECT_BITS(mover->duration, row.duration);
    QT_EXPECT_BITS(mover->rate, row.rate);
    QT_EXPECT_BITS(mover->velocity.y, row.vertical);
    // The record keeps what the launch was worked out from: tuning[0] the horizontal speed,
    // tuning[1] the vertical speed and tuning[2] the gravity.
    QT_EXPECT_BITS(f->tuning[1], row.vertical);
    QT_EXPECT_BITS(f->tuning[2], B(row.gravity));
    // The delta has no horizontal part here, so its direction has length 0. The speeds must still
    // be exactly 0 and not NaN from a division by that length.
    QT_EXPECT_BITS(mover->velocity.x, B(0.0f));
    QT_EXPECT_BITS(mover->velocity.z, B(0.0f));
    QT_EXPECT_BITS(mover->velocity.w, B(1.0f));
    QT_EXPECT_BITS(f->tuning[0], B(0.0f));
  }

  // Across 3 along x and 4 along z in a second: 5 a second along the unit direction.
  PacketScene s;
  PacketFlightRecord* f = InitPacketFlightRecord(qt::NewRecord<PacketFlightRecord>());
  f->mover = s.agent->mover;
  // The horizontal distance is sqrt(9 + 16) = 5, covered in a flight time of 1. The unit direction
  // (0.6, 0.8) times 5 gives 3 along x and 4 along z.
  const Vector4 delta = {3, 0, 4, 1};
  SetUpLaunch(f, KitPacket().Float(11, 1).Build(), nullptr, &delta, 40);
  QT_EXPECT_BITS(f->tuning[0], B(5.0f));
  QT_EXPECT_NEAR(s.agent->mover->velocity.x, 3.0f, 1e-5f);
  QT_EXPECT_NEAR(s.agent->mover->velocity.z, 4.0f, 1e-5f);
  QT_EXPECT_BITS(s.agent->mover->velocity.w, B(1.0f));  // not written
}

QT_TEST(PacketTargets, WanderFollowsTheTrackedTarget) {
  struct Row {
    const char* label;
    KitPacket packet;
    bool tracked;
    bool drawn;  // a new offset was drawn
    bool added;  // the offset was added to the target
  };
  // Slot 18 is the chance of drawing a new offset and slot 19 its largest size. Without a draw the
  // stored offset (1, 0, 2) still applies, so the target (11, 2, 3) becomes (12, 2, 5).
  const Row rows[] = {
      {"chance 0: no new offset, the stored one still added", KitPacket(kPacketTracks).Float(18, 0).Float(19, 1), true,
       false, true},
      {"chance 1: a sideways offset of up to slot 19", KitPacket(kPacketTracks).Float(18, 1).Float(19, 1), true, true,
       true},
      {"no wander chance: the target alone", KitPacket(kPacketTracks), true, false, false},
      {"no tracked target: nothing this frame", KitPacket(kPacketTracks).Float(18, 1).Float(19, 1), false, false, false},
  };
  for (const Row& row : rows) {
    PacketScene s;
    // Taken before the step, since the helper also sets the seed that the step then draws from.
    const f32 a = SecondDrawOfSeedFive();
    if (row.tracked) s.agent->tracked_target = qt::NewPlacedContext(nullptr, 11, 2, 3);  // along +x of the agent
    s.r->packet = row.packet.Build();
    PacketMoveRecord* m = NewMove(s);
    m->target = Vector4{5, 5, 5, 1};
    m->wander = Vector4{1, 0, 2, 1};
    StepPacketWander(m, s.r, s.agent);
    // Without a tracked target the move keeps its earlier target, and there is no offset to
    // compare.
    if (!row.tracked) {
      ExpectPoint(m->target, 5, 5, 5);
      continue;
    }
    // The tracked target lies along +x, so sideways is the z axis, and a positive draw a goes
    // toward -z.
    const Vector4 wander = row.drawn ? Vector4{0, 0, -a, 1} : Vector4{1, 0, 2, 1};
    QT_EXPECT_NEAR(m->wander.x, wander.x, 1e-6f);
    QT_EXPECT_NEAR(m->wander.z, wander.z, 1e-6f);
    ExpectPoint(m->target, row.added ? 11 + wander.x : 11, 2, row.added ? 3 + wander.z : 3);
    // 11 - 1 = 10. With the stored offset added it would be 11 in the chance 0 row.
    QT_EXPECT_BITS(m->delta.x, B(10.0f));  // the delta of the target without the wander
  }
}

// Mode 6 wanders about the key path: its direction is the reference the sideways offset is drawn
// against; without a key path nothing moves.
QT_TEST(PacketTargets, WanderAboutTheKeyPath) {
  struct Row {
    const char* label;
    // The mode is combined with kPacketTracks below. The rows for modes 5 and 7 have a key path
    // but no tracked target, so they show that mode 6 alone uses the key path here.
    u32 mode;
    bool key_path;
    bool moved;
  } rows[] = {
      {"mode 6 with a key path", 6, true, true},
      {"mode 6 without key path", 6, false, false},
      {"mode 5 with a key path: the tracked target, none", 5, true, false},
      {"mode 7 with a key path: the tracked target, none", 7, true, false},
  };
  for (const Row& row : rows) {
    PacketScene s;
    const f32 a = SecondDrawOfSeedFive();
    if (row.key_path) {
      KeyPath* keys = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
      InitKeyPath(keys);
      // The wander step reads this as a point to look toward, not as a vector. From the agent it
      // lies along +z, so sideways is exactly +x; read as a vector, (1, 2, 13) would also give the
      // offset a z part.
      keys->direction = Vector4{1, 2, 13, 1};  // 10 along +z from the agent at (1, 2, 3)
      s.agent->key_path = keys;
    }
    s.r->packet = KitPacket(row.mode | kPacketTracks).Float(18, 1).Float(19, 1).Build();
    PacketMoveRecord* m = NewMove(s);
    m->target = Vector4{5, 5, 5, 1};
    m->wander = Vector4{0, 0, 0, 1};
    StepPacketWander(m, s.r, s.agent);
    if (row.moved) {
      QT_EXPECT_NEAR(m->wander.x, a, 1e-6f);
      QT_EXPECT_NEAR(m->wander.z, 0.0f, 1e-6f);
      // The offset is added to the target the move already had: 5 + a, with y and z unchanged.
      ExpectPoint(m->target, 5 + a, 5, 5);
    } else if (m->target.x != 5.0f || m->wander.x != 0.0f) {
      QT_FAIL(row.label);
    }
  }
}

QT_TEST(PacketTargets, FacingHelpers) {
  Vector4 q;
  const Vector4 from = {1, 5, 1, 1}, above = {1, 9, 1, 1}, ahead = {1, 0, 4, 1};
  // The two points differ only in height, so there is no heading to take and the result is exactly
  // the identity.
  YawFromPointToPoint(&from, &above, &q);
  QT_EXPECT_BITS(q.y, B(0.0f));
  QT_EXPECT_BITS(q.w, B(1.0f));
  // `ahead` is also 5 lower than `from`; the height must not tilt the result.
  YawFromPointToPoint(&from, &ahead, &q);  // along +z: no turn
  QT_EXPECT_NEAR(q.w, 1.0f, 1e-6f);
  const Vector4 aside = {2, 5, 1, 1};  // one along +x: a quarter turn (in 16-bit angle units)
  YawFromPointToPoint(&from, &aside, &q);
  // The tolerance is wider because of the angle units: one unit is 2π / 65536, about 0.0001
  // radians.
  QT_EXPECT_NEAR(__builtin_fabsf(q.y), kHalf, 1e-4f);
  QT_EXPECT_NEAR(__builtin_fabsf(q.w), kHalf, 1e-4f);
  const Vector4 behind = {1, 5, -2, 1};  // along -z: a half turn
  YawFromPointToPoint(&from, &behind, &q);
  QT_EXPECT_NEAR(__builtin_fabsf(q.y), 1.0f, 1e-4f);
  // The face-the-move heading: the yaw of the horizontal delta, the identity for a vertical move.
  const Vector4 slant = {0.5f, 0, 2, 1};
  // The heading is atan(0.5 / 2), about 14 degrees, so y is about 0.12 and w about 0.993. The two
  // bounds only tell this from the identity.
  const Vector4 yaw = YawOfMove(&slant);
  QT_EXPECT_LT(__builtin_fabsf(yaw.w), 0.999f);
  QT_EXPECT_GT(__builtin_fabsf(yaw.y), 0.1f);
  const Vector4 up = {0, 5, 0, 1};
  QT_EXPECT_BITS(YawOfMove(&up).w, B(1.0f));

  InstanceContext* a = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* b = qt::NewPlacedContext(nullptr, 3, 0, 4);
  Matrix4x4 m;
  FacingFrameBetween(a, b, &m);
  // The frame's row 2 is the unit direction from the first instance to the second: (3, 0, 4) / 5 =
  // (0.6, 0, 0.8).
  QT_EXPECT_NEAR(m.m[8], 0.6f, 1e-6f);
  QT_EXPECT_NEAR(m.m[10], 0.8f, 1e-6f);
  QT_EXPECT_BITS(m.m[15], B(1.0f));
}
