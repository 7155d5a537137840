// The targeting cone: its hull's shape, the targeting filter's state test and rules, and the
// marker between the viewer's camera and the target, on instances the kit builds.
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/vehicles/target_lock.h"
#include "game/world/bounding_box.h"

namespace {

// Checks three jobs of a targeting cone on hand-built instances: sizing its hull, deciding whether
// a candidate may be targeted, and placing a marker in front of the held target. The helpers fill
// in node fields and flags at fixed byte offsets, so these offsets must follow any change of
// layout. NewCone sets up the instance framework, so each test calls it before building the
// contexts that go with that cone. Extra cone flags are written before SetRules, which keeps them
// and packs the rule count into the same word.
template <u32 kClass>
u32 NodeKind(void*) {
  return kClass;
}

// A kit node of class `kClass` and `bytes` bytes added to the instance.
template <u32 kClass>
GameNode* GiveNode(InstanceContext* c, u32 bytes = 40) {
  // The default 40 bytes leave room for the u32 fields the tests write at offsets up to 32. A node
  // whose further fields are needed must pass its own size, as the class 22 node does.
  GameNode* node = qt::NewKitNode(MemoryAllocate(bytes), bytes, qt::DefaultNodeClass(20, &NodeKind<kClass>).address());
  qt::AddNodeToContext(c, node);
  return node;
}

// A candidate with a mode node (class 13) whose agent's state says `targetable`, and a node of
// each class in `classes` (bits).
InstanceContext* NewCandidate(bool targetable, u32 classes) {
  InstanceContext* c = qt::NewContext(nullptr);
  GameNode* mode = GiveNode<13>(c);
  u8* agent = qt::NewBlock(32);
  u8* state = qt::NewBlock(32);
  // The state is two hops away, node + 24 to the agent and agent + 16 to the state, so both links
  // are set here.
  qt::FieldAt<u32>(mode, 24) = GuestAddress(agent);
  qt::FieldAt<u32>(agent, 16) = GuestAddress(state);
  // 0xFD has every bit but 0x2, so a filter that read another bit, or took the whole byte as true
  // or false, would accept the untargetable case.
  state[17] = targetable ? 0x2 : 0xFD;
  if ((classes & (1u << 2)) != 0) GiveNode<2>(c);
  if ((classes & (1u << 3)) != 0) GiveNode<3>(c);
  return c;
}

TargetLock* NewCone() {
  qt::InitInstanceFramework();
  return qt::NewRecord<TargetLock>();
}

template <u32 kCount>
void SetRules(TargetLock* cone, const ConeRule (&rules)[kCount]) {
  const u32 n = kCount;
  for (u32 i = 0; i < n; ++i) cone->rules[i] = rules[i];
  // Clears the old count before adding the new one and leaves the other flag bits alone. The count
  // must fit both the mask and the rules array.
  cone->cone_flags = (cone->cone_flags & ~(kConeRuleMask << kConeRuleShift)) | (n << kConeRuleShift);
}

InstanceContext* At(const Vector4& p) {
  InstanceContext* c = qt::NewContext(nullptr);
  c->place->MoveTo(&p);
  RotateAndTranslate(c->place);
  return c;
}

}  // namespace

// In the widening cases x reaches the far half width, 3, while the top reaches 2. The flat bottom
// stays at the near half size, -1, and the mirrored one goes down to -2. All three hulls start at
// z = -0.5, a little behind the cone's origin.
QT_TEST(TargetLock, HullShapes) {
  struct Case {
    const char* label;
    s32 flat;
    f32 length, near, far;
    Vector4 lo, hi;
  } cases[] = {
      {"flat with equal ends: a box", 1, 6.0f, 1.0f, 1.0f, {-1, -1, -0.5f, 1}, {1, 1, 6, 1}},
      {"widening, mirrored bottom", 0, 8.0f, 1.0f, 3.0f, {-3, -2, -0.5f, 1}, {3, 2, 8, 1}},
      {"widening, flat bottom", 1, 8.0f, 1.0f, 3.0f, {-3, -1, -0.5f, 1}, {3, 2, 8, 1}},
  };
  for (const Case& c : cases) {
    TargetLock* cone = NewCone();
    cone->cone_length = c.length;
    cone->near_half_size = c.near;
    cone->far_half_width = c.far;
    TargetLockMakeHull(cone, c.flat);
    TargetLockMakeHull(cone, c.flat);  // sized again: a new hull in place of the first
    Matrix4x4 identity;
    InitIdentityMatrix(&identity);
    BoundingBox box{};
    GetHullBoundingBox(&cone->cone_hull, &identity, &box);
    const bool same = box.min.x == c.lo.x && box.min.y == c.lo.y && box.min.z == c.lo.z && box.max.x == c.hi.x &&
                      box.max.y == c.hi.y && box.max.z == c.hi.z;
    if (!same) QT_FAIL(c.label);
  }
}

QT_TEST(TargetLock, TheFirstMatchingRuleDecides) {
  struct Case {
    const char* label;
    bool targetable;
    u32 flags;    // extra cone flags
    u32 classes;  // of the candidate's further nodes
    s32 expected;
  } cases[] = {
      {"accepted by its node's rule", true, 0, 1u << 3, 1},
      {"rejected by the first matching rule though a later one accepts", true, 0, (1u << 2) | (1u << 3), 0},
      {"no rule matches", true, 0, 0, 0},
      {"not in a targetable state", false, 0, 1u << 3, 0},
      {"the state test skipped", false, kConeAnyState, 1u << 3, 1},
  };
  for (const Case& c : cases) {
    TargetLock* cone = NewCone();
    cone->cone_flags = c.flags;
    // Each rule pairs a node class with its verdict. A candidate with classes 2 and 3 meets {2, 0}
    // first and gets 0, though {3, 1} would give 1.
    const ConeRule rules[] = {{2, 0}, {3, 1}, {23, 1}};
    SetRules(cone, rules);
    if (TargetLockCanTarget(cone, NewCandidate(c.targetable, c.classes)) != c.expected) QT_FAIL(c.label);
  }
  TargetLock* cone = NewCone();
  const ConeRule one[] = {{3, 1}};
  SetRules(cone, one);
  QT_EXPECT_EQ(TargetLockCanTarget(cone, nullptr), 0);
  // This candidate would pass on state and class, so the 0 comes from flag bit 0 alone.
  InstanceContext* gone = NewCandidate(true, 1u << 3);
  gone->flags |= 1u;
  QT_EXPECT_EQ(TargetLockCanTarget(cone, gone), 0);
}

// The marker sits on the line from camera to target: 10 - 2 = 8 for the far target. At 1.5 the
// same step would give -0.5, behind the camera, so the centre is used.
QT_TEST(TargetLock, TheMarkerSitsShortOfTheTarget) {
  struct Case {
    const char* label;
    f32 target_z;   // the target's box centre; the camera at the origin
    f32 marker_z;
  } cases[] = {{"far: 2 short of the centre", 10.0f, 8.0f}, {"nearer than 2: at the centre", 1.5f, 1.5f}};
  for (const Case& c : cases) {
    TargetLock* cone = NewCone();
    InstanceContext* camera = At(Vector4{0.0f, 0.0f, 0.0f, 1.0f});
    InstanceContext* viewer = qt::NewContext(nullptr);
    GameNode* follow = GiveNode<22>(viewer, 1904);
    qt::FieldAt<u32>(follow, 32) = GuestAddress(AddReference(camera));
    InstanceContext* marker = qt::NewContext(nullptr);
    InstanceContext* source = qt::NewContext(nullptr);
    GameNode* shows = GiveNode<6>(source);
    qt::FieldAt<u8>(shows, 24) = 1;
    qt::FieldAt<u32>(shows, 32) = GuestAddress(marker);
    InstanceContext* target = At(Vector4{0.0f, 0.0f, c.target_z, 1.0f});
    // The box's two corners are written straight into the instance, one unit either side of the
    // target, so its centre is at target_z.
    Vector4* box = GuestPointer<Vector4>(GuestAddress(target) + 64);
    box[0] = Vector4{-1.0f, -1.0f, c.target_z - 1.0f, 1.0f};
    box[1] = Vector4{1.0f, 1.0f, c.target_z + 1.0f, 1.0f};
    cone->target = AddReference(target);
    TargetLockPlaceMarker(cone, viewer, source);
    QT_ASSERT_EQ(HolderTarget(&cone->marker), static_cast<void*>(marker));
    if ((marker->flags & kMarkerShown) == 0) QT_FAIL(c.label);
    // The matrix is rebuilt from the place before its z translation, m[14], is read.
    RotateAndTranslate(marker->place);
    if (!(marker->place->matrix.m[14] > c.marker_z - 1e-5f && marker->place->matrix.m[14] < c.marker_z + 1e-5f))
      QT_FAIL(c.label);
    QT_EXPECT_EQ(cone->target_frame.m[14], c.target_z);
    // Losing the target hides the marker and keeps it.
    RemoveReference(&cone->target);
    cone->target = nullptr;
    TargetLockPlaceMarker(cone, viewer, source);
    QT_EXPECT_EQ(marker->flags & kMarkerShown, 0u);
    QT_EXPECT_EQ(HolderTarget(&cone->marker), static_cast<void*>(marker));
  }
}
