/*
 * Builds object nodes that log what is done to them, and contexts with joints, key points, a
 * position and a world box. The object and model classes each have a table made on first use by
 * NodeTable, and the object node's operations write to the node itself, so a test reads the
 * outcome from the node and needs no global log. AddJointedModel and SetKeyPointPose both work on
 * a context's model node through its one record pointer. ClearMovedContexts empties a list that is
 * shared by all contexts.
 */
#include "game/testkit/instances/attachment_kit.h"

#include "game/animation/joint_nodes.h"
#include "game/animation/model_joints.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/instances/context_lists.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"

namespace qt {
namespace {

u32 g_object_table;

void Destroy(KitObjectNode* node, u32 flag) { DestroyNode_(&node->base, flag); }
u32 Class(KitObjectNode*) { return kObjectNodeClass; }
void Removed(KitObjectNode* node) { node->removed += 1; }
s32 MotionActive(KitObjectNode* node) { return node->motion_active; }
void Release(KitObjectNode* node, f32 speed, Vector4* vector) {
  node->releases += 1;
  // The bits are kept so that a test can compare the speed exactly. Only the latest speed and
  // vector survive, while `releases` counts every call.
  node->last_release_speed = __builtin_bit_cast(u32, speed);
  node->last_release_vector = *vector;
}

void Step(KitObjectNode* node, u32 digit) {
  // Each step pushes the earlier ones up by one hex digit, so first, second and third in order
  // read 0x123. The word holds eight digits, and a ninth step drops the oldest.
  node->placement_steps = (node->placement_steps << 4) | digit;
}
void PlacementFirst(KitObjectNode* node, u32) { Step(node, 1); }
void PlacementSecond(KitObjectNode* node) { Step(node, 2); }
void PlacementThird(KitObjectNode* node, s32 value) { Step(node, value == 1 ? 3 : 9); }

// A model node as the joint look-up reads it: its record at +36.
struct ModelNode {
  GameNode base;
  u32 words_18[3];
  u32 record;
};
// The 24 bytes of GameNode and three words put `record` at 36. If GameNode changes its size, the
// build stops here instead of the look-up reading another word.
static_assert(offsetof(ModelNode, record) == 36);
u32 g_model_table;
u32 ModelClass(ModelNode*) { return kModelNodeClass; }
void DestroyModel(ModelNode* node, u32 flag) { DestroyNode_(&node->base, flag); }

// A node class of the kit: the base node's neutral operations, its destructor and class query.
template <typename D, typename C>
ClassTable NodeTable(u32 entries, D destroy, C node_class) {
  ClassTable table = DefaultNodeClass(entries, node_class);
  // Set after the defaults, so that it replaces the default destroy operation.
  table.Entry(node_slot::kDestroy, destroy);
  return table;
}

u32 ModelTable() {
  if (g_model_table == 0) g_model_table = NodeTable(10, &DestroyModel, &ModelClass).address();
  return g_model_table;
}

u32 ObjectTable() {
  if (g_object_table == 0) {
    // Slot 35 is the highest one set (kPlacementFirst), so the table needs at least 36 entries.
    g_object_table = NodeTable(36, &Destroy, &Class)
                         .Entry(object_node_slot::kRemoved, &Removed)
                         .Entry(object_node_slot::kMotionActive, &MotionActive)
                         .Entry(object_node_slot::kRelease, &Release)
                         .Entry(object_node_slot::kPlacementFirst, &PlacementFirst)
                         .Entry(object_node_slot::kPlacementSecond, &PlacementSecond)
                         .Entry(object_node_slot::kPlacementThird, &PlacementThird)
                         .address();
  }
  return g_object_table;
}

}  // namespace

KitObjectNode* NewObjectNode(u32 tag, s32 motion_active, bool with_mover) {
  KitObjectNode* node = NewRecord<KitObjectNode>();
  InitGameNode_(&node->base);
  node->base.table = ObjectTable();
  node->motion_active = motion_active;
  node->tag = tag;
  // Without a mover the field stays null from the zeroed record.
  if (with_mover) node->mover = InitMover(NewRecord<Mover>());
  return node;
}

// The way to a joint is node, record, word 4 of the record, holder, array, matrix. The holder
// pairs the array's address with the count.
u32* AddJointedModel(InstanceContext* context, u32 count) {
  ModelNode* model = NewRecord<ModelNode>();
  InitGameNode_(&model->base);
  model->base.table = ModelTable();
  u32* record = static_cast<u32*>(MemoryAllocate(32));
  u32* holder = static_cast<u32*>(MemoryAllocate(8));
  // The extra word keeps the request above 0 bytes when `count` is 0. It is no joint and is not
  // written.
  u32* joints = static_cast<u32*>(MemoryAllocate(4 * (count + 1)));
  for (u32 i = 0; i < count; ++i) {
    Matrix4x4* m = static_cast<Matrix4x4*>(MemoryAllocate(sizeof(Matrix4x4)));
    InitIdentityMatrix(m);
    // Element 12 is the translation's x, so joint 3 stands at x = 3.0 and a test can tell from a
    // position which joint was used.
    m->m[12] = static_cast<f32>(i);
    joints[i] = GuestAddress(m);
  }
  holder[0] = GuestAddress(joints);
  holder[1] = count;
  record[4] = GuestAddress(holder);
  model->record = GuestAddress(record);
  AddNodeToContext(context, &model->base);
  return joints;
}

void SetKeyPointPose(InstanceContext* context, u32 index, const Vector4& position,
                     const Vector4& direction) {
  // An index of 64 or more returns before anything is made, so the context gets no model from it.
  if (index >= kKitKeyPoints) return;
  auto* model = reinterpret_cast<ModelNode*>(GetGameNode_(&context->nodes, kModelNodeClass));
  if (model == nullptr) {
    model = NewRecord<ModelNode>();
    InitGameNode_(&model->base);
    model->base.table = ModelTable();
    AddNodeToContext(context, &model->base);
  }
  // A model that already has a record keeps it; only an empty one gets the animator and its table.
  if (model->record == 0) {
    auto* animator = NewRecord<OgiAnimator>();
    auto* table = NewRecord<AnimatorTable>();
    table->entries = GuestAddress(NewBlock(4 * kKitKeyPoints));
    table->count = kKitKeyPoints;
    animator->key_points = GuestAddress(table);
    model->record = GuestAddress(animator);
  }
  const auto* table =
      GuestPointer<const AnimatorTable>(GuestPointer<const OgiAnimator>(model->record)->key_points);
  // A table that came with the model may be smaller than kKitKeyPoints. With 4 entries, index 5
  // passes the first check and ends here, and the pose is dropped.
  if (table == nullptr || index >= table->count) return;
  auto* k = NewRecord<KeyPointTransform>();
  InitIdentityMatrix(&k->world);
  for (u32 i = 0; i < 4; ++i) {
    // All four components are copied, w included, so for a usual placement matrix the caller
    // passes a direction with w 0 and a position with w 1.
    k->world.m[8 + i] = (&direction.x)[i];
    k->world.m[12 + i] = (&position.x)[i];
  }
  // A new transform replaces the entry, so a pointer read from the table earlier still shows the
  // earlier pose.
  GuestPointer<u32>(table->entries)[index] = GuestAddress(k);
}

InstanceContext* NewPlacedContext(ChunkData* chunk, f32 x, f32 y, f32 z) {
  InstanceContext* c = NewContext(chunk);
  // The position is stored three times, as a vector, as the matrix's translation and as the middle
  // of the world box, and a test that moves the context has to change all three. At (2, 0, 5) the
  // box runs from (1.5, -0.5, 4.5) to (2.5, 0.5, 5.5).
  c->place->position = Vector4{x, y, z, 1.0f};
  c->place->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  InitIdentityMatrix(&c->place->matrix);
  c->place->matrix.m[12] = x;
  c->place->matrix.m[13] = y;
  c->place->matrix.m[14] = z;
  c->place->flags = 0;
  SetWorldBox(c, Vector4{x - 0.5f, y - 0.5f, z - 0.5f, 1.0f},
              Vector4{x + 0.5f, y + 0.5f, z + 0.5f, 1.0f});
  return c;
}

void SetWorldBox(InstanceContext* context, const Vector4& min, const Vector4& max) {
  // The box is two vectors in a row, the minimum first. Their order is not checked.
  Vector4* box = reinterpret_cast<Vector4*>(context->collision.world_box);
  box[0] = min;
  box[1] = max;
}

void ClearMovedContexts() {
  ReferenceArray& moved = MovedContexts();
  for (u32 i = 0; i < moved.count; ++i) {
    // The flag is cleared while the holder still leads to the context; once the reference is
    // removed there is no way to reach it from here. A holder without a target is only released.
    if (auto* c = static_cast<InstanceContext*>(HolderTarget(&moved.elements[i])))
      c->flags &= ~kContextOnMovedList;
    RemoveReference(&moved.elements[i]);
    moved.elements[i] = nullptr;
  }
  moved.count = 0;
}

}  // namespace qt
