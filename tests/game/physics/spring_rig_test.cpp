// The spring rig: registering with the owner's holder, activation with and without a fade, the
// per-frame weight, and posing joints from the body's points.
#include "game/physics/spring_rig.h"

#include "game/animation/joint_nodes.h"
#include "game/animation/ogi.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kHolder = 0x1234560;

void Attach(SpringRig* rig, u32 holder) { qt::NeighbourCall("RigAttach", 0, rig, holder); }
void Detach(SpringRig* rig, u32 holder) { qt::NeighbourCall("RigDetach", 0, rig, holder); }
u32 HolderNodeKind(GameNode*) { return 3; }

// A rig of a derived class of the test's own over an owner whose node of kind 3 holds kHolder
// (none when `holder` is false).
SpringRig* NewRig(bool holder = true, InstanceContext** owner_out = nullptr) {
  qt::InitInstanceFramework();
  InstanceContext* owner = qt::NewContext(nullptr);
  if (owner_out != nullptr) *owner_out = owner;
  if (holder) {
    const u32 table = qt::DefaultNodeClass(10, &HolderNodeKind).address();
    GameNode* node = qt::NewKitNode(MemoryAllocate(40), 40, table);
    *GuestPointer<u32>(GuestAddress(node) + 36) = kHolder;
    qt::AddNodeToContext(owner, node);
  }
  auto* rig = static_cast<SpringRig*>(MemoryAllocate(sizeof(SpringRig)));
  FUN_00190a18(rig, 10, owner);
  rig->table = qt::ClassTable::New(4).Entry(16, &Attach).Entry(24, &Detach).address();
  qt::ClearCalls();
  return rig;
}

void UpdateAt(SpringRig* rig, s32 time) {
  qt::SetGameClock(150, true, time);
  FollowSpringOwner(rig, qt::GameClock());
}

u32 StateOf(const SpringRig* rig) { return (rig->flags >> 3) & 0xFu; }
u32 RequestOf(const SpringRig* rig) { return (rig->flags >> 7) & 0xFu; }

// The owner's place moved to `at`, turned by the quaternion `q`, the matrix left stale.
void PlaceOwner(InstanceContext* owner, Vector4 at, Vector4 q) {
  owner->place->MoveTo(&at);
  owner->place->TurnTo(&q);
}

// A root joint node at `bind` with a child of id 1 at `child` from it (one unit up in y); the
// animator of the root answered (its address), `parent` its node's parent matrix (none when null).
u32 NewJointPair(const Matrix4x4* parent = nullptr, Vector4 bind = Vector4{0.0f, 0.0f, 0.0f, 1.0f},
                 Vector4 child = Vector4{0.0f, 1.0f, 0.0f, 1.0f}) {
  auto* joints = static_cast<OgiJoint*>(MemoryAllocate(2 * sizeof(OgiJoint)));
  auto* nodes = static_cast<JointNode*>(MemoryAllocate(3 * sizeof(JointNode)));
  memset(joints, 0, 2 * sizeof(OgiJoint));
  memset(nodes, 0, 3 * sizeof(JointNode));
  joints[1].rotation = joints[0].rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  joints[0].translation = bind;
  joints[1].translation = child;
  joints[1].id = 1;
  nodes[0].joint = GuestAddress(&joints[0]);
  nodes[1].joint = GuestAddress(&joints[1]);
  nodes[0].children[0] = GuestAddress(&nodes[1]);
  nodes[0].flags = 1u << 1;  // one child
  nodes[1].parent = GuestAddress(&nodes[0]);
  if (parent != nullptr) {
    nodes[2].matrix = *parent;
    nodes[0].parent = GuestAddress(&nodes[2]);
  }
  auto* ja = static_cast<JointAnimator*>(MemoryAllocate(sizeof(JointAnimator)));
  memset(ja, 0, sizeof *ja);
  ja->joint = nodes[0].joint;
  ja->node = GuestAddress(&nodes[0]);
  if (bind.x != 0.0f || bind.y != 0.0f || bind.z != 0.0f) {  // already moved there this frame
    ja->translation = bind;
    ja->flags = kJointTranslation;
  }
  return GuestAddress(ja);
}

}  // namespace

QT_TEST(SpringRig, RegistersOnlyWithAHolder) {
  SpringRig* rig = NewRig();
  QT_EXPECT_EQ(FUN_00190280(rig), 1);
  QT_EXPECT_EQ(FUN_00190280(rig), 0);
  QT_EXPECT_EQ(qt::Calls("RigAttach"), 1u);
  QT_EXPECT_EQ(qt::CallArg("RigAttach", 0, 1), kHolder);
  QT_EXPECT_EQ(FUN_00190328(rig), 1);
  QT_EXPECT_EQ(FUN_00190328(rig), 0);
  QT_EXPECT_EQ(qt::Calls("RigDetach"), 1u);
  SpringRig* lone = NewRig(false);
  ReleaseSpringOwner(lone, 0);
  UpdateAt(lone, 100);
  QT_EXPECT_EQ(lone->flags & kRigRegistered, 0u);
  QT_EXPECT_EQ(lone->weight, 0.0f);
  QT_EXPECT_EQ(qt::Calls("RigAttach"), 0u);
}

QT_TEST(SpringRig, ActivationFadesIn) {
  struct Step {
    s32 time;
    f32 weight;
  };
  struct Case {
    const char* label;
    s32 duration;
    Step steps[4];
  };
  const Case cases[] = {
      {"at once", 0, {{500, 1.0f}, {650, 1.0f}, {800, 1.0f}, {950, 1.0f}}},
      {"over 30 ticks", 30, {{500, 0.0f}, {515, 0.5f}, {530, 1.0f}, {545, 1.0f}}},
  };
  for (const Case& c : cases) {
    SpringRig* rig = NewRig();
    rig->fade_start = 77;
    rig->fade_duration = 88;
    ReleaseSpringOwner(rig, c.duration);
    QT_EXPECT_EQ(rig->weight, 0.0f);
    // A fade starts at 0 over its duration; at once, the fade's words are left.
    QT_EXPECT_EQ(rig->fade_start, c.duration != 0 ? 0 : 77);
    QT_EXPECT_EQ(rig->fade_duration, c.duration != 0 ? c.duration : 88);
    for (const Step& s : c.steps) {
      UpdateAt(rig, s.time);
      QT_EXPECT_NEAR(rig->weight, s.weight, 1e-6f);
    }
    QT_EXPECT_EQ((rig->flags >> 3) & 0xFu, 2u);  // on
    // Activating a registered rig changes nothing, not even a running fade.
    const u32 flags = rig->flags;
    ReleaseSpringOwner(rig, 90);
    QT_EXPECT_EQ(rig->flags, flags);
    QT_EXPECT_EQ(qt::Calls("RigAttach"), 1u);
  }
}

QT_TEST(SpringRig, PosesJointsByItsWeight) {
  SpringRig* rig = NewRig();
  SpringBody* body = SpringPointList(rig);
  const Vector4 a{0.0f, 0.0f, 0.0f, 1.0f}, b{1.0f, 0.0f, 0.0f, 1.0f};
  AddPoint(body, &a);
  AddPoint(body, &b);
  // The joint being posed: a root node (no parent matrix) at its bind pose, with a child of id 1
  // one unit up in y.
  const u32 joint = NewJointPair();
  auto* ja = GuestPointer<JointAnimator>(joint);
  // Off: the joint is left alone.
  FUN_00191900(rig, 0, 1, joint, 0.0f, 0.0f, 0.0f);
  FUN_00191900(rig, 1, 255, joint, 0.0f, 0.0f, 0.0f);
  QT_EXPECT_EQ(ja->flags, 0u);
  ReleaseSpringOwner(rig, 30);
  UpdateAt(rig, 500);
  UpdateAt(rig, 515);
  QT_ASSERT_NEAR(rig->weight, 0.5f, 1e-6f);
  // A joint id the tree does not hold: nothing to turn toward.
  FUN_00191900(rig, 0, 7, joint, 0.0f, 0.0f, 0.0f);
  QT_EXPECT_EQ(ja->flags, 0u);
  // Two points: a quarter turn from the child's direction (y) to the points' (x), by half; the
  // joint's translation half way from its bind place (the origin) to point 0 (the origin).
  FUN_00191900(rig, 0, 1, joint, 0.0f, 0.0f, 0.0f);
  QT_ASSERT_EQ(ja->flags & (kJointRotation | kJointTranslation), kJointRotation | kJointTranslation);
  QT_EXPECT_NEAR(gm::Abs(ja->rotation.z), 0.38268343f, 1e-4f);  // an eighth of a turn about z
  QT_EXPECT_NEAR(ja->rotation.w, 0.9238795f, 1e-4f);
  QT_EXPECT_NEAR(ja->translation.x, 0.0f, 1e-6f);
  // One point: the joint moved toward point 1 (1, 0, 0) by the weight.
  FUN_00191900(rig, 1, 255, joint, 0.0f, 0.0f, 0.0f);
  QT_EXPECT_NEAR(ja->translation.x, 0.5f, 1e-6f);
  QT_EXPECT_NEAR(ja->translation.y, 0.0f, 1e-6f);
  QT_EXPECT_EQ(ja->translation.w, 1.0f);
}

QT_TEST(SpringRig, ConstructionAndDestruction) {
  const u32 items = qt::HeapItemsInUse();
  auto* rig = static_cast<SpringRig*>(MemoryAllocate(sizeof(SpringRig)));
  memset(rig, 0x5A, sizeof *rig);
  FUN_00190a18(rig, 7, nullptr);
  QT_EXPECT_EQ(rig->table, qr::guest::kSpringRigMethods);
  QT_EXPECT_EQ(rig->flags, 0x200u);  // off, no request, unregistered
  QT_EXPECT_EQ(rig->weight, 0.0f);
  QT_EXPECT_EQ(rig->owner, nullptr);
  const SpringBody& body = rig->body;
  QT_EXPECT_EQ(body.iterations, 7u);
  const u32 arrays[2][3] = {{body.point_count, body.point_capacity, body.point_growth},
                            {body.chain_count, body.chain_capacity, body.chain_growth}};
  for (const auto& a : arrays) {
    QT_EXPECT_EQ(a[0], 0u);
    QT_EXPECT_EQ(a[1], 10u);
    QT_EXPECT_EQ(a[2], 10u);
  }
  QT_EXPECT_EQ(qt::HeapItemBytes(body.points), 40u);  // ten entries each
  QT_EXPECT_EQ(qt::HeapItemBytes(body.chains), 40u);
  const f32 normal[4] = {body.normal.x, body.normal.y, body.normal.z, body.normal.w};
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(normal[i], i == 3 ? 1.0f : 0.0f);
  // Kept (flag 0): the base class table back, its arrays freed; freed with flag 1. The body lies
  // inside the rig's item and is destroyed without freeing itself: the heap is asked to free
  // nothing it refuses.
  const u32 refused = qr_heap_refused_frees;
  FUN_001919d0(rig, 0);
  QT_EXPECT_EQ(rig->table, qr::guest::kSpringRigBaseMethods);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);
  FUN_001919d0(rig, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qr_heap_refused_frees, refused);
  // An owner's reference is counted and given back.
  qt::InitInstanceFramework();
  InstanceContext* owner = qt::NewContext(nullptr);
  auto* held = static_cast<SpringRig*>(MemoryAllocate(sizeof(SpringRig)));
  FUN_00190a18(held, 1, owner);
  QT_ASSERT_NE(held->owner, nullptr);
  QT_EXPECT_EQ(HolderTarget(&held->owner), static_cast<void*>(owner));
  FUN_001919d0(held, 0);
  QT_EXPECT_EQ(held->owner, nullptr);
  // Arrays the heap refuses are none, of no room: the first append allocates again.
  auto* starved = static_cast<SpringRig*>(MemoryAllocate(sizeof(SpringRig)));
  qt::FillHeap();
  FUN_00190a18(starved, 1, nullptr);
  QT_EXPECT_EQ(starved->body.points, nullptr);
  QT_EXPECT_EQ(starved->body.chains, nullptr);
  QT_EXPECT_EQ(starved->body.point_capacity, 0u);
  QT_EXPECT_EQ(starved->body.chain_capacity, 0u);
}

QT_TEST(SpringRig, UnregistersOnlyWithAHolder) {
  // A rig marked registered whose owner keeps no holder stays registered and calls nothing.
  SpringRig* lone = NewRig(false);
  lone->flags |= kRigRegistered;
  QT_EXPECT_EQ(FUN_00190328(lone), 0);
  QT_EXPECT_EQ(lone->flags & kRigRegistered, kRigRegistered);
  QT_EXPECT_EQ(qt::Calls("RigDetach"), 0u);
  // Nor does a rig without an owner.
  SpringRig* ownerless = NewRig();
  RemoveReference(&ownerless->owner);
  QT_EXPECT_EQ(FUN_00190280(ownerless), 0);
  QT_EXPECT_EQ(ownerless->flags & kRigRegistered, 0u);
  ownerless->flags |= kRigRegistered;
  QT_EXPECT_EQ(FUN_00190328(ownerless), 0);
  QT_EXPECT_EQ(qt::Calls("RigAttach") + qt::Calls("RigDetach"), 0u);
}

QT_TEST(SpringRig, ARequestedFadeOutEndsOff) {
  // A fade-out is entered by its request (3) alone: the weight falls over the duration, then
  // state off is requested; once off, the update leaves the weight and the owner frame alone.
  InstanceContext* owner = nullptr;
  SpringRig* rig = NewRig(true, &owner);
  ReleaseSpringOwner(rig, 0);
  UpdateAt(rig, 500);
  QT_ASSERT_EQ(StateOf(rig), 2u);
  rig->flags = (rig->flags & ~(0xFu << 7)) | (3u << 7);
  rig->fade_duration = 30;
  const struct {
    s32 time;
    f32 weight;
    u32 state, request;
  } steps[] = {{600, 1.0f, 3, 4}, {615, 0.5f, 3, 4}, {629, 1.0f / 30.0f, 3, 4}, {630, 0.0f, 3, 0},
               {645, 0.0f, 0, 4}};
  for (const auto& s : steps) {
    UpdateAt(rig, s.time);
    QT_EXPECT_NEAR(rig->weight, s.weight, 1e-6f);
    QT_EXPECT_EQ(StateOf(rig), s.state);
    QT_EXPECT_EQ(RequestOf(rig), s.request);
  }
  QT_EXPECT_EQ(rig->fade_start, 645);
  PlaceOwner(owner, Vector4{4.0f, 0.0f, 0.0f, 1.0f}, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
  rig->weight = 0.25f;
  UpdateAt(rig, 660);
  QT_EXPECT_EQ(rig->weight, 0.25f);
  QT_EXPECT_EQ(rig->owner_matrix.m[12], 0.0f);  // not followed
}

QT_TEST(SpringRig, FollowsTheOwnersFrame) {
  // Each update while not off: the owner's matrix brought up to date and copied, its rigid
  // inverse beside it, and the reference vector, when in use, turned into the owner's frame.
  const f32 h = 0.70710677f;
  struct Case {
    const char* label;
    bool reference;
  };
  const Case cases[] = {{"a reference in use", true}, {"no reference", false}};
  for (const Case& c : cases) {
    InstanceContext* owner = nullptr;
    SpringRig* rig = NewRig(true, &owner);
    PlaceOwner(owner, Vector4{5.0f, 6.0f, 7.0f, 1.0f}, Vector4{0.0f, h, 0.0f, h});  // y, a quarter
    rig->reference = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    rig->reference_local = Vector4{9.0f, 9.0f, 9.0f, 9.0f};
    if (c.reference) rig->flags |= kRigReferenceInUse;
    ReleaseSpringOwner(rig, 0);
    UpdateAt(rig, 300);
    const Matrix4x4& m = rig->owner_matrix;
    if (m.m[12] != 5.0f || m.m[13] != 6.0f || m.m[14] != 7.0f) QT_FAIL(c.label);
    if (gm::Abs(m.m[0]) > 1e-6f || gm::Abs(gm::Abs(m.m[2]) - 1.0f) > 1e-6f) QT_FAIL(c.label);
    // The inverse takes the owner's place back to the origin.
    const Vector4 at{5.0f, 6.0f, 7.0f, 1.0f};
    Vector4 back;
    MultiplyMatrixByVector(&rig->owner_inverse, &at, &back);
    if (gm::Abs(back.x) > 1e-5f || gm::Abs(back.y) > 1e-5f || gm::Abs(back.z) > 1e-5f) QT_FAIL(c.label);
    const bool local = (rig->flags & kRigReferenceLocal) != 0;
    if (local != c.reference) QT_FAIL(c.label);
    if (c.reference) {
      // The world's x is the owner's z (or -z), whatever the translation: the first column of
      // the rotation rows.
      const Vector4& r = rig->reference_local;
      if (gm::Abs(r.x - m.m[0]) > 1e-6f || gm::Abs(r.y - m.m[4]) > 1e-6f || gm::Abs(r.z - m.m[8]) > 1e-6f ||
          gm::Abs(gm::Abs(r.z) - 1.0f) > 1e-6f) {
        QT_FAIL(c.label);
      }
    } else if (rig->reference_local.x != 9.0f) {
      QT_FAIL(c.label);
    }
  }
}

QT_TEST(SpringRig, PosesFromPointsInTheOwnersFrame) {
  // One point (or two): the joint translated to the (first) point in the owner's frame, then in
  // its parent's, by the weight. The indices are bytes; a point past the body's is the origin.
  const Vector4 points[2] = {{0.0f, 0.0f, 0.0f, 1.0f}, {3.0f, 1.0f, 0.0f, 1.0f}};
  Matrix4x4 raised;
  InitIdentityMatrix(&raised);
  raised.m[13] = 2.0f;
  struct Case {
    const char* label;
    u32 a, b;
    bool parent;
    Vector4 translation;
  };
  const Case cases[] = {
      {"point 1", 1, 255, false, {1.0f, 1.0f, 0.0f, 1.0f}},
      {"point 1 by its low byte, 255 by its", 0x301, 0x4FF, false, {1.0f, 1.0f, 0.0f, 1.0f}},
      {"a point past the body's: the origin", 2, 255, false, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"under a parent two up", 1, 255, true, {1.0f, -1.0f, 0.0f, 1.0f}},
      {"two points, under a parent two up", 0, 1, true, {-2.0f, -2.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    InstanceContext* owner = nullptr;
    SpringRig* rig = NewRig(true, &owner);
    for (const Vector4& p : points) AddPoint(SpringPointList(rig), &p);
    PlaceOwner(owner, Vector4{2.0f, 0.0f, 0.0f, 1.0f}, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
    ReleaseSpringOwner(rig, 0);
    UpdateAt(rig, 100);
    const u32 joint = NewJointPair(c.parent ? &raised : nullptr);
    FUN_00191900(rig, c.a, c.b, joint, 0.0f, 0.0f, 0.0f);
    const JointAnimator* ja = GuestPointer<const JointAnimator>(joint);
    if (((ja->flags & kJointRotation) != 0) != ((c.b & 0xFF) != 255)) QT_FAIL(c.label);  // one point turns nothing
    const Vector4& t = ja->translation;
    if (gm::Abs(t.x - c.translation.x) > 1e-6f || gm::Abs(t.y - c.translation.y) > 1e-6f ||
        gm::Abs(t.z - c.translation.z) > 1e-6f) {
      QT_FAIL(c.label);
    }
  }
}

QT_TEST(SpringRig, TurnsAJointTowardItsPoints) {
  // Two points: the turn from the child's direction (y) toward point b from point a, by the
  // weight and truncated to whole units; with the owner-frame reference in use both directions
  // lose their part along it and the turn is about it (here the other way about from c x d, which
  // is -z). The joint moves to point a (in its
  // parent's frame).
  struct Case {
    const char* label;
    Vector4 b;  // point a at the origin
    f32 reference;  // the reference's length along z, 0: none in use
    f32 weight;
    Vector4 rotation;
    Vector4 bind, child;  // the joint's bind translation, its child's offset
  };
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f, 1.0f};
  const f32 s8 = 0.38268343f, c8 = 0.9238795f, h = 0.70710677f, t = 0.28867513f;  // t: sin 30 / root 3
  const Case cases[] = {
      {"a quarter toward x, whole", {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, {0.0f, 0.0f, h, h}, origin, up},
      {"a quarter toward x, by half", {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.5f, {0.0f, 0.0f, s8, c8}, origin, up},
      {"toward x and z, z removed, about z", {1.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 1.0f, {0.0f, 0.0f, -h, h}, origin, up},
      {"already along the child: no turn", {0.0f, 2.0f, 0.0f, 1.0f}, 0.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, origin, up},
      // The child's direction is its place through the joint's matrix less the joint's own.
      {"an eighth, the joint away from the origin", {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, {0.0f, 0.0f, s8, c8},
       {3.0f, 4.0f, 5.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}},
      {"an eighth about y, the joint away", {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, {0.0f, s8, 0.0f, c8},
       {3.0f, 4.0f, 5.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}},
      {"an eighth toward x and z", {1.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 1.0f, {0.0f, s8, 0.0f, c8}, origin,
       {1.0f, 0.0f, 0.0f, 1.0f}},
      {"toward x, the child up, aside and ahead, the joint away", {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f,
       {0.0f, 0.32505f, -0.32505f, 0.8880806f}, {3.0f, 4.0f, 5.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
      {"a sixth toward a point above and aside", {1.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 1.0f, {-t, t, t, 0.8660254f}, origin,
       {1.0f, 1.0f, 0.0f, 1.0f}},
      // A reference of length 2 is as good as a unit one: both directions lose their z.
      {"an eighth about a long reference", {1.0f, 0.0f, 1.0f, 1.0f}, 2.0f, 1.0f, {0.0f, 0.0f, -s8, c8}, origin,
       {1.0f, 1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SpringRig* rig = NewRig();
    const Vector4 a{0.0f, 0.0f, 0.0f, 1.0f};
    AddPoint(SpringPointList(rig), &a);
    AddPoint(SpringPointList(rig), &c.b);
    ReleaseSpringOwner(rig, 0);
    if (c.reference != 0.0f) {
      rig->flags |= kRigReferenceInUse;
      rig->reference = Vector4{0.0f, 0.0f, c.reference, 0.0f};
    }
    UpdateAt(rig, 100);
    rig->weight = c.weight;
    const u32 joint = NewJointPair(nullptr, c.bind, c.child);
    FUN_00191900(rig, 0, 1, joint, 0.0f, 0.0f, 0.0f);
    const JointAnimator* ja = GuestPointer<const JointAnimator>(joint);
    const Vector4& q = ja->rotation;
    if ((ja->flags & kJointRotation) == 0 || gm::Abs(q.x - c.rotation.x) > 1e-4f ||
        gm::Abs(q.y - c.rotation.y) > 1e-4f || gm::Abs(q.z - c.rotation.z) > 1e-4f ||
        gm::Abs(q.w - c.rotation.w) > 1e-4f) {
      QT_FAIL(c.label);
    }
  }
}
