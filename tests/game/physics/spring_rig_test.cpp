// The spring rig: registering with the owner's holder, activation with and without a fade, the
// per-frame weight, and posing joints from the body's points.
#include "game/physics/spring_rig.h"

#include "game/animation/joint_nodes.h"
#include "game/animation/ogi.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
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
SpringRig* NewRig(bool holder = true) {
  qt::InitInstanceFramework();
  InstanceContext* owner = qt::NewContext(nullptr);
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
    ReleaseSpringOwner(rig, c.duration);
    QT_EXPECT_EQ(rig->weight, 0.0f);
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
  auto* joints = static_cast<OgiJoint*>(MemoryAllocate(2 * sizeof(OgiJoint)));
  auto* nodes = static_cast<JointNode*>(MemoryAllocate(2 * sizeof(JointNode)));
  memset(joints, 0, 2 * sizeof(OgiJoint));
  memset(nodes, 0, 2 * sizeof(JointNode));
  joints[0].translation = joints[1].rotation = joints[0].rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  joints[1].translation = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  joints[1].id = 1;
  nodes[0].joint = GuestAddress(&joints[0]);
  nodes[1].joint = GuestAddress(&joints[1]);
  nodes[0].children[0] = GuestAddress(&nodes[1]);
  nodes[0].flags = 1u << 1;  // one child
  nodes[1].parent = GuestAddress(&nodes[0]);
  auto* ja = static_cast<JointAnimator*>(MemoryAllocate(sizeof(JointAnimator)));
  memset(ja, 0, sizeof *ja);
  ja->joint = nodes[0].joint;
  ja->node = GuestAddress(&nodes[0]);
  const u32 joint = GuestAddress(ja);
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
