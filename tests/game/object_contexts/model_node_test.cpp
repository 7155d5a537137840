// The model node: its update's distance throttling (allowance, distance, the render state's
// animate bits, the frame counter and the node's address), its draw with and without an animator,
// the collision bounds and solid flag, its destruction and the model kinds' builder, on nodes the
// product's constructor makes with the product's animator over the kit's skeletons.
#include "game/animation/animation_data.h"
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/instances/object_builder.h"
#include "game/render/model_node.h"

#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_records.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_information.h"
#include "game/world/scenery_render.h"

namespace {

constexpr u32 kMargin = 16;
constexpr u32 kRange = 1000;
constexpr u32 kDrawFlags = 0x600u;  // instance flags 9 and 10: near enough and in view

u32 Zeroed(u32 bytes) {
  void* p = MemoryAllocate(bytes);
  memset(p, 0, bytes);
  return GuestAddress(p);
}

struct Fixture {
  ModelNode* node;
  InstanceContext* context;
  OgiAnimator* animator;
};

// The product's animator over the model (a 64-byte heap block and what it builds).
u32 NewAnimator(u32 model) {
  auto* an = GuestPointer<OgiAnimator>(Zeroed(sizeof(OgiAnimator)));
  return GuestAddress(InitOgiAnimatorService(an, model, 0, 0));
}

// A node made by the product's constructor with a one-joint skeleton as its model and (when
// asked) the product's animator over it, owned by a new instance at squared distance `distance`
// with the draw flags; the distance settings as the game's start leaves them.
Fixture NewModelNode(u16 allowance, u32 distance, bool animator = true) {
  qt::InitInstanceFramework();
  qt::AnimationStartUpValues();
  qr::guest::ModelDistanceMargin() = kMargin;
  qr::guest::ModelAnimationRange() = kRange;
  qr::guest::ModelThrottleFactor() = 3.0f / static_cast<f32>(kRange + 1);
  Fixture f;
  f.node = reinterpret_cast<ModelNode*>(InitOgiNode(MemoryAllocate(kOgiNodeBytes)));
  f.node->base.activity_allowance = allowance;
  const u8 root[1] = {255};
  f.node->model = GuestAddress(qt::NewSkeleton(1, root));
  f.node->animator = animator ? NewAnimator(f.node->model) : 0;
  f.animator = GuestPointer<OgiAnimator>(f.node->animator);
  f.context = qt::NewContext(nullptr);
  f.context->flags |= kDrawFlags;
  f.context->distance_clock = (f.context->distance_clock & 0xFF000000u) | distance;
  f.node->base.owner = f.context;
  qt::ClearCalls();
  return f;
}

// The frame count that puts (frame + node address / 256) at `low` in its low bits.
u32 FrameFor(const ModelNode* node, u32 low) { return low - GuestAddress(node) / 256; }

}  // namespace

QT_TEST(ModelNodeUpdate, ExcessDistance) {
  struct Case {
    const char* label;
    u16 allowance;
    u32 distance, excess;
  } cases[] = {
      {"always near", 0xFFFF, 0xFFFFFF, 0},
      {"within the allowance", 100, 100, 0},
      {"within the margin", 100, 100 + kMargin - 1, 0},
      {"past the margin", 100, 100 + kMargin + 7, 7},
      {"far", 0, 0x00ABCDEF, 0x00ABCDEF - kMargin},
  };
  for (const Case& c : cases) {
    Fixture f = NewModelNode(c.allowance, c.distance, false);
    f.node->render_state = 0xF3000000u;
    ModelNode::Update(f.node, nullptr);
    if (f.node->render_state != (0xF3000000u | c.excess)) QT_FAIL(c.label);
  }
}

QT_TEST(ModelNodeUpdate, StepsByDistance) {
  constexpr u32 kThrottled = 100 + kMargin + 500;  // excess 500: shift 2, every fourth frame
  // A full step advances the players by the clock and poses when drawn; a throttled one keeps the
  // pose without advancing; a far one only clears the posed bit.
  struct Case {
    const char* label;
    u16 allowance;
    u32 distance;
    u32 flags;       // the instance's draw flags
    u32 state;       // render state before (the excess bits aside)
    u32 frame_low;   // (frame + address / 256) & 3
    bool advanced, posed, reused, valid, drawn;
  } cases[] = {
      {"always near, animated in full", 0xFFFF, 0xFFFFFF, kDrawFlags, kModelJointsValid, 1, true, true, false, true, true},
      {"near, not in view: advanced, not posed", 0xFFFF, 0, 0x200u, 0, 1, true, false, false, false, false},
      {"replaced, far: in full once", 0, 5000, kDrawFlags, kModelAnimateOnce, 1, true, true, false, true, false},
      {"animate always, far", 0, 5000, kDrawFlags, kModelAnimateAlways, 1, true, true, false, true, false},
      {"far: posed bit cleared", 0, 5000, kDrawFlags, kModelJointsValid, 1, false, false, false, false, false},
      {"throttled, its frame", 100, kThrottled, kDrawFlags, kModelJointsValid, 0, true, true, false, true, true},
      {"throttled, between", 100, kThrottled, kDrawFlags, kModelJointsValid, 2, false, true, true, true, true},
      {"near, matrices not valid", 100, kThrottled, kDrawFlags, 0, 2, true, true, false, true, true},
  };
  for (const Case& c : cases) {
    Fixture f = NewModelNode(c.allowance, c.distance);
    f.context->flags = (f.context->flags & ~kDrawFlags) | c.flags;
    f.node->render_state = c.state;
    qr::guest::FrameCounter() = FrameFor(f.node, c.frame_low);
    // A looping animation started at tick 0 on the root; the update's clock at tick 1,000.
    AnimationRequest r;
    InitAnimationRequest(&r, GuestAddress(qt::NewAnimation(30, 15)), 1.0f);
    r.flags = kAnimationLoop;
    StartAnimation(f.node->animator, &r, kAnimatorBaseSlot);
    ProgressOgiAnimator(f.animator, 0, 0);
    f.animator->pose = {};
    TimeClock clock{kClockRunning, 1000, 1000};
    ModelNode::Update(f.node, &clock);
    const AnimationPlayer* p = qt::SlotPlayer(f.node->animator, kAnimatorBaseSlot);
    bool ok = p != nullptr && (p->elapsed == 1000) == c.advanced;
    ok = ok && (f.animator->pose.matrices != 0) == c.posed && ((f.animator->flags & kAnimatorPosed) != 0) == c.posed;
    if (c.posed) ok = ok && f.animator->pose.frame == static_cast<s32>(qr::guest::FrameCounter());
    ok = ok && (f.node->model_to_draw != 0) == c.drawn && f.node->animator_to_draw == f.node->animator;
    ok = ok && (f.node->render_state & kModelAnimateOnce) == 0;
    ok = ok && ((f.node->base.flags & kModelReusedJoints) != 0) == c.reused;
    ok = ok && ((f.node->render_state & kModelJointsValid) != 0) == c.valid;
    if (!ok) QT_FAIL(c.label);
  }
}

// Two near nodes at one distance step on different frames, by their addresses.
QT_TEST(ModelNodeUpdate, NodesAreStaggeredByAddress) {
  Fixture a = NewModelNode(0, kMargin + 300);  // excess 300: shift 1, every second frame
  // A second node 256 bytes further on: its address / 256 is one more.
  auto* pair = static_cast<u8*>(MemoryAllocate(256 + kOgiNodeBytes));
  auto* b = reinterpret_cast<ModelNode*>(InitOgiNode(pair + 256));
  memcpy(reinterpret_cast<u8*>(b) + 24, reinterpret_cast<u8*>(a.node) + 24, 24);
  a.node = reinterpret_cast<ModelNode*>(InitOgiNode(pair));
  memcpy(reinterpret_cast<u8*>(a.node) + 24, reinterpret_cast<u8*>(b) + 24, 24);
  a.node->base.owner = b->base.owner = a.context;
  a.node->render_state = b->render_state = kModelJointsValid;
  TimeClock clock{kClockRunning, 0, 0};
  u32 animated[2] = {};
  for (u32 frame = 0; frame < 4; ++frame) {
    qr::guest::FrameCounter() = frame;
    ModelNode* nodes[2] = {a.node, b};
    for (u32 i = 0; i < 2; ++i) {
      nodes[i]->base.flags &= ~kModelReusedJoints;
      ModelNode::Update(nodes[i], &clock);
      if ((nodes[i]->base.flags & kModelReusedJoints) == 0) animated[i] |= 1u << frame;
    }
  }
  QT_EXPECT_EQ(animated[0] & animated[1], 0u);  // never on the same frame
  QT_EXPECT_EQ(animated[0] | animated[1], 0xFu);  // one of them on every frame
}

QT_TEST(ModelNodeUpdate, WithoutModelAnimatorOrContext) {
  TimeClock clock{kClockRunning, 0, 0};
  Fixture f = NewModelNode(0xFFFF, 0);
  f.node->model = 0;
  f.node->render_state = kModelJointsValid;
  ModelNode::Update(f.node, &clock);
  QT_EXPECT_EQ(f.node->render_state & kModelJointsValid, 0u);
  QT_EXPECT_EQ(f.animator->pose.matrices, 0u);  // the animator untouched: still posed, no pose
  QT_EXPECT_NE(f.animator->flags & kAnimatorPosed, 0u);
  // Without an animator: drawn when near and flagged, else not.
  struct Case {
    u32 distance, flags;
    bool drawn;
  } cases[] = {{0, kDrawFlags, true}, {5000, kDrawFlags, false}, {0, 0x200u, false}, {0, 0x400u, false}};
  for (const auto& c : cases) {
    Fixture g = NewModelNode(0, c.distance, false);
    g.context->flags = (g.context->flags & ~kDrawFlags) | c.flags;
    ModelNode::Update(g.node, &clock);
    QT_EXPECT_EQ(g.node->model_to_draw != 0, c.drawn);
  }
  // A model but no context: far (the posed bit cleared, nothing posed) and not drawn.
  Fixture h = NewModelNode(0xFFFF, 0);
  h.node->base.owner = nullptr;
  ModelNode::Update(h.node, &clock);
  QT_EXPECT_EQ(h.animator->flags & kAnimatorPosed, 0u);
  QT_EXPECT_EQ(h.animator->pose.matrices, 0u);
  QT_EXPECT_EQ(h.node->model_to_draw, 0u);
}

QT_TEST(ModelNodeDraw, WithAndWithoutAnimator) {
  Matrix4x4 draw{}, placement{};
  const u32 lights = Zeroed(1280);
  TimeClock clock{kClockRunning, 0, 0};
  // With an animator: posed by the update, this frame's pose placing the model's rigid part on its
  // joint.
  Fixture f = NewModelNode(0xFFFF, 0);
  *GuestPointer<u8>(f.node->model + 69) = 1;  // one rigid part, on joint 0
  *GuestPointer<u32>(f.node->model + 92) = Zeroed(4);
  const u32 part = Zeroed(4);
  GuestPointer<u32>(part)[0] = 0x1010;
  *GuestPointer<u32>(f.node->model + 128) = part;
  ModelNode::Update(f.node, &clock);
  QT_ASSERT_NE(f.animator->pose.matrices, 0u);
  qt::ClearCalls();
  ModelNode::Draw(f.node, &draw, &placement, lights, 2, nullptr);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_rigid_model"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 0, 0), 0x1010u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 0, 3), 2u);
  QT_EXPECT_EQ(f.node->model_to_draw | f.node->animator_to_draw, 0u);
  // Drawn once only: the draw consumed the update's words.
  ModelNode::Draw(f.node, &draw, &placement, lights, 2, nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_rigid_model"), 1u);
  qt::ClearCalls();
  // Without one: each rigid part (count at +69, parts at +128) with the light controller's records.
  Fixture g = NewModelNode(0xFFFF, 0, false);
  *GuestPointer<u8>(g.node->model + 69) = 2;
  const u32 parts = Zeroed(8);
  GuestPointer<u32>(parts)[0] = 0x1000;
  GuestPointer<u32>(parts)[1] = 0x1010;
  *GuestPointer<u32>(g.node->model + 128) = parts;
  ModelNode::Update(g.node, &clock);
  ModelNode::Draw(g.node, &draw, &placement, lights, 1, nullptr);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_rigid_model"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 1, 0), 0x1010u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 1, 1), GuestAddress(&draw));
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 1, 3), 1u);
}

QT_TEST(ModelNodeCollision, BoundsSolidAndOwner) {
  Fixture f = NewModelNode(0xFFFF, 0);
  for (u32 i = 0; i < 32; ++i) GuestPointer<u8>(f.node->model + 32)[i] = static_cast<u8>(i + 1);
  ModelNode::AttachCollision(f.node);
  QT_EXPECT_EQ(memcmp(f.context->collision.local_box, GuestPointer<u8>(f.node->model + 32), 32), 0);
  QT_EXPECT_EQ(f.context->collision.model_record, f.node->model);
  ModelNode::SetSolid(f.node, 1);
  QT_EXPECT_NE(f.node->render_state & kModelSolid, 0u);
  ModelNode::SetSolid(f.node, 0);
  QT_EXPECT_EQ(f.node->render_state & kModelSolid, 0u);
  // A node without a context: the owner is set, the animator placed there; no bounds yet.
  auto* n = reinterpret_cast<ModelNode*>(InitOgiNode(MemoryAllocate(kOgiNodeBytes)));
  n->animator = NewAnimator(f.node->model);
  InstanceContext* c = qt::NewContext(nullptr);
  ModelNode::SetOwner(n, c);
  QT_EXPECT_EQ(n->base.owner, c);
  QT_EXPECT_EQ(GuestPointer<OgiAnimator>(n->animator)->place, GuestAddress(c->place));
  QT_EXPECT_EQ(c->collision.model_record, 0u);
}

QT_TEST(ModelNodeLife, StepDestroyAndBuilder) {
  Fixture f = NewModelNode(0xFFFF, 0);
  QT_ASSERT_NE(f.animator->root, 0u);
  ModelNode::Step(f.node);
  QT_EXPECT_EQ(f.animator->root | f.animator->joints, 0u);  // the animator let its joints go
  QT_EXPECT_EQ(f.node->animator, GuestAddress(f.animator));
  QT_EXPECT_EQ(f.node->model | f.node->render_state | f.node->model_to_draw | f.node->animator_to_draw, 0u);
  // Destroy: the animator deleted, the light set destroyed through its entry 1 with flags 3.
  static u32 destroyed_with;
  destroyed_with = 0;
  struct LightSet {
    static void Destroy(void*, u32 flags) { destroyed_with = flags; }
  };
  const u32 light_set = Zeroed(96);
  *GuestPointer<u32>(light_set + 80) = qt::ClassTable::New(2).Entry(8, &LightSet::Destroy).address();
  Fixture g = NewModelNode(0xFFFF, 0, false);
  g.node->light_set = light_set;
  const u32 before_animator = qt::HeapItemsInUse();
  g.node->animator = NewAnimator(g.node->model);
  const u32 items = qt::HeapItemsInUse();
  const u32 animator_items = items - before_animator;  // the animator, its joint tree and tables
  NodeDestroy(&g.node->base, 3);
  QT_EXPECT_EQ(destroyed_with, 3u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1 - animator_items);  // the node and all of its animator
  // The builder: a model node of class 3 with every word after the base 0, two records, nothing
  // else.
  auto* node = GuestPointer<ModelNode>(MakeModelItem(nullptr, 5150));
  QT_ASSERT_TRUE(node != nullptr);
  QT_EXPECT_EQ(node->base.table, qr::guest::kOgiNodeMethods);
  QT_EXPECT_EQ(NodeClass(&node->base), 3u);
  QT_EXPECT_EQ(ModelNode::GetClassId(node), 5150u);
  QT_EXPECT_EQ(node->render_state | node->model | node->animator | node->light_set, 0u);
  const u32 ogi = MakeModelItem(nullptr, 5127);
  QT_ASSERT_NE(ogi, 0u);
  QT_EXPECT_EQ(GuestPointer<Ogi>(ogi)->id, -1);
  QT_EXPECT_EQ(GuestPointer<Ogi>(ogi)->joints, 0u);
  const u32 animation = MakeModelItem(nullptr, 5890);
  QT_ASSERT_NE(animation, 0u);
  QT_EXPECT_EQ(GuestPointer<Animation>(animation)->id, -1);
  QT_EXPECT_EQ(GuestPointer<Animation>(animation)->joints.node, -1);
  QT_EXPECT_EQ(MakeModelItem(nullptr, 5151), 0u);
}

// Through the object builder registry: the type code asked for picks the kind, whatever the
// registry's kind word but the script readers' (a script record naming a model's id is refused);
// the builder's destructor leaves the base table.
QT_TEST(ModelNodeLife, TheBuilderAnswersTheRegistry) {
  ObjectBuilderList list;
  ObjectBuilder_Construct(&list);
  auto* builder = static_cast<ObjectBuilder*>(MemoryAllocate(sizeof(ObjectBuilder)));
  QT_ASSERT_TRUE(RegisterObjectBuilder(&list, InitModelItemBuilder(builder)));
  const struct {
    u32 id;
    s32 kind;
    bool made;
  } cases[] = {{5150, 0, true},           {5127, 0, true},
               {5890, kBuildCameraObject, true}, {7426, 0, false},
               {5150, kBuildCommand, false}, {5127, kBuildCondition, false}};
  for (const auto& c : cases) {
    const u32 made = BuildObject(&list, c.id, c.kind);
    QT_EXPECT_EQ(made != 0, c.made);
    if (c.id == 5150 && made != 0) QT_EXPECT_EQ(GuestPointer<GameNode>(made)->table, qr::guest::kOgiNodeMethods);
  }
  CallClassTable(builder, kDestructorSlot, 0u);
  QT_EXPECT_EQ(builder->table, qr::guest::kBuilderBaseFunctions);
}

// A link object hears of the animator of the context's OGI node: entry 2 when linked, 3 when
// unlinked; a context whose node has no animator tells it nothing.
QT_TEST(ModelNodeLife, ALinkHearsOfTheContextsAnimator) {
  struct Link {
    static void Linked(void*, u32 animator) { qt::NeighbourCall("Linked", 0, animator); }
    static void Unlinked(void*, u32 animator) { qt::NeighbourCall("Unlinked", 0, animator); }
  };
  const u32 link = Zeroed(4);
  *GuestPointer<u32>(link) = qt::ClassTable::New(4).Entry(16, &Link::Linked).Entry(24, &Link::Unlinked).address();
  const struct {
    const char* label;
    bool animator;
  } cases[] = {{"an animator", true}, {"none", false}};
  for (const auto& c : cases) {
    Fixture f = NewModelNode(0xFFFF, 0, c.animator);
    qt::AddNodeToContext(f.context, &f.node->base);
    qt::ClearCalls();
    NotifyAnimatorLinked(link, f.context);
    NotifyAnimatorUnlinked(link, f.context);
    const u32 told = c.animator ? 1u : 0u;
    bool ok = qt::Calls("Linked") == told && qt::Calls("Unlinked") == told;
    if (c.animator) ok = ok && qt::CallArg("Linked", 0, 0) == f.node->animator && qt::CallArg("Unlinked", 0, 0) == f.node->animator;
    if (!ok) QT_FAIL(c.label);
  }
}

// A skinned model node made by the model kinds' builder, with the product's animator over a
// two-joint skeleton, updated as the node step does and drawn from the draw list: the skin once
// with this frame's joint matrices of the animator and the draw flags, at the instance's place in
// the chunk; the draw took the update's words, so a second draw without an update draws nothing.
QT_TEST(ModelNodeDraw, ABuiltSkinnedNodeIsDrawnPosedFromTheDrawList) {
  Fixture f = NewModelNode(0xFFFF, 0, false);
  auto* node = GuestPointer<ModelNode>(MakeModelItem(nullptr, static_cast<s32>(kModelNodeClassId)));
  QT_ASSERT_TRUE(node != nullptr);
  node->base.activity_allowance = 0xFFFF;
  const u8 parents[2] = {255, 0};
  Ogi* ogi = qt::NewSkeleton(2, parents);
  const u32 skin = Zeroed(sizeof(Skin));
  ogi->skin = skin;
  node->model = GuestAddress(ogi);
  node->animator = NewAnimator(node->model);
  qt::AddNodeToContext(f.context, &node->base);
  TimeClock clock{kClockRunning, 0, 0};
  ModelNode::Update(node, &clock);
  const u32 bones = GuestPointer<OgiAnimator>(node->animator)->pose.matrices;
  QT_ASSERT_NE(bones, 0u);
  const Matrix4x4 chunk = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  const u32 lights = Zeroed(1280);
  qt::ClearCalls();
  DrawInstanceModel(f.context, &chunk, lights, 2);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_skin"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_skin", 0, 0), skin);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_skin", 0, 1), bones);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_skin", 0, 2), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_skin", 0, 5), 2u);
  QT_EXPECT_EQ(node->model_to_draw | node->animator_to_draw, 0u);
  DrawInstanceModel(f.context, &chunk, lights, 2);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_skin"), 1u);
}
