// The model node's operations and the model kinds' builder. The distance word and the node's
// allowance come from the world's culling and the object data: every difference is taken in
// unsigned 24-bit units, the throttle shift is at most 3 inside the animation range.
#include "game/render/model_node.h"

#include "game/animation/animation_records.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_render.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/graphics/scenery_resources.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_builder.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/model_instances.h"
#include "game/platform/float.h"
#include "game/world/collision_information.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kNearFlag = 1u << 9;      // instance flags the culling sets when it is near enough
constexpr u32 kInViewFlag = 1u << 10;
constexpr u32 kDistanceMask = 0x00FFFFFFu;
constexpr u32 kForcedByte = 32;         // of the animator
constexpr u32 kPoseRecord = 32;         // of the animator: the pose and the blend weights
constexpr u32 kBlendRecord = 48;
constexpr u32 kLightSetTable = 80;      // the light set's class-table word
constexpr u32 kBoundsFrom = 32;         // of the model: 32 bytes of bounds
constexpr u32 kBoundsBytes = 32;
// An allowance of this value switches the distance test off: the excess is 0 at any distance.
constexpr u32 kAlwaysNear = 0xFFFF;

// The instance's excess over the node's allowance past the margin; 0 when within.
u32 ExcessDistance(const ModelNode* node, const InstanceContext* c) {
  const u32 allowance = node->base.activity_allowance;
  const u32 d = c->distance_clock & kDistanceMask;
  if (allowance == kAlwaysNear || allowance >= d) return 0;
  const u32 over = d - allowance;
  const u32 margin = qr::guest::ModelDistanceMargin();
  return over < margin ? 0 : (over - margin) & kDistanceMask;
}

// Only ever sets the flag. A false result leaves it as it was, so joints that were valid before
// stay marked valid.
void SetJointsValid(ModelNode* node, bool result) {
  if (result) node->render_state |= kModelJointsValid;
}

OgiAnimator* Animator(u32 animator) { return GuestPointer<OgiAnimator>(animator); }
const Ogi* Model(const ModelNode* node) { return GuestPointer<const Ogi>(node->model); }

}  // namespace

// Decides once per update what Draw may show and how much animation work the node gets. It copies
// the animator and model into the to-draw fields, then clears model_to_draw again if the node is
// too far or not in view. An animator is evaluated in full, held at its last pose or merely
// cleared, depending on the distance excess. Each path ends in UpdateNode.
s32 ModelNode::Update(ModelNode* node, TimeClock* event) {
  node->animator_to_draw = node->animator;
  node->model_to_draw = node->model;
  if (node->model == 0) {
    node->render_state &= ~kModelJointsValid;
    return UpdateNode(&node->base, event);
  }
  InstanceContext* c = node->base.owner;
  const u32 range = qr::guest::ModelAnimationRange();
  // Without a context the model counts as far and is not drawn.
  const u32 e = c != nullptr ? ExcessDistance(node, c) : range;
  const u32 flags = c != nullptr ? c->flags : 0;
  // The excess shares render_state with the flags, so the old excess is cut out before the new one
  // is put in.
  const u32 top = node->render_state & ~kModelExcessMask;
  const bool near = e < range;
  if (node->animator == 0) {
    node->render_state = top | e;
    // Without an animator there is no pose to work out: the model is drawn only when it is near,
    // in view and inside the range.
    if (!((flags & kInViewFlag) != 0 && near && (flags & kNearFlag) != 0)) node->model_to_draw = 0;
    return UpdateNode(&node->base, event);
  }
  node->render_state = top | e;
  const bool drawn = (flags & kNearFlag) != 0 && (flags & kInViewFlag) != 0 && near;
  const u32 animator = node->animator;
  // A forced evaluation ignores distance and visibility and passes true where the other paths pass
  // drawn. The once flag is used up here, while the always flag stays.
  if ((node->render_state & (kModelAnimateOnce | kModelAnimateAlways)) != 0 ||
      *GuestPointer<u8>(animator + kForcedByte) != 0) {
    SetJointsValid(node, EvaluateOgiAnimator(Animator(animator), Model(node), event, true, 0));
    node->render_state &= ~kModelAnimateOnce;
  } else if (near) {
    bool reused = false;
    // Holding a pose needs joints from an earlier evaluation, so a node whose joints are not valid
    // is evaluated at once. Nodes with no excess are never throttled.
    if (e > 0 && (node->render_state & kModelJointsValid) != 0) {
      // The farther the node, the rarer the evaluation. A product of 0 gives shift 1, a full
      // evaluation every second frame; a product of 1 gives shift 2, mask 3, every fourth frame.
      const s32 shift = FloatToInt(qr::guest::ModelThrottleFactor() * static_cast<f32>(e)) + 1;
      // The node's address shifts its phase, so that nodes in different 256-byte blocks do not all
      // evaluate on the same frame.
      const u32 frame = qr::guest::FrameCounter() + GuestAddress(node) / 256;
      // Masking the shift with 31 keeps it defined for any value of the factor.
      if ((frame & ((1u << (static_cast<u32>(shift) & 31)) - 1)) != 0) {
        SetJointsValid(node, HoldOgiAnimatorPose(Animator(animator), Model(node), drawn, 0));
        node->base.flags |= kModelReusedJoints;
        reused = true;
      }
    }
    if (!reused)
      SetJointsValid(node, EvaluateOgiAnimator(Animator(animator), Model(node), event, drawn, 0));
  } else {
    // Beyond the range no pose is worked out. Unlike SetJointsValid, this path can also clear the
    // flag, since the result replaces it.
    const u32 r = ClearAnimatorPosed(Animator(animator));
    node->render_state =
        (node->render_state & ~kModelJointsValid) | (r != 0 ? kModelJointsValid : 0);
  }
  if (drawn) {
    // Here c cannot be null: without a context the flags are 0, so drawn is false.
    CreateContextRef(c);
  } else {
    node->model_to_draw = 0;
  }
  return UpdateNode(&node->base, event);
}

// Uses up what Update prepared. Both to-draw fields are zeroed at the end, so a second Draw
// without an Update in between shows nothing. Lights are gathered with the placement matrix, while
// the parts are drawn with the draw matrix.
void ModelNode::Draw(ModelNode* node, const Matrix4x4* draw, const Matrix4x4* placement,
                     u32 light_controller, u32 flags, const Vector4*) {
  if (node->model_to_draw != 0) {
    GatherStrongestLights(light_controller, placement, node->light_set);
    if (node->animator_to_draw != 0) {
      SetupOGIRender(node->model_to_draw, draw, node->animator_to_draw + kPoseRecord,
                     node->animator_to_draw + kBlendRecord, light_controller, flags);
    } else {
      DrawModelRigidParts(node->model_to_draw, draw, light_controller, flags);
    }
    node->model_to_draw = 0;
  }
  node->animator_to_draw = 0;
}

// Empties the node but keeps its animator object, of which only the joints are released. With the
// model gone, Update takes its short path until a model is set again.
void ModelNode::Step(ModelNode* node) {
  if (node->animator != 0) ReleaseOgiAnimatorJoints(Animator(node->animator));
  node->animator_to_draw = 0;
  node->model_to_draw = 0;
  node->render_state = 0;
  node->model = 0;
}

// The context must not be null when the node has an animator, because its place is read. The
// collision bounds go to the owner the node already has; for an owner set by this call,
// AttachCollision is the method that passes them on.
void ModelNode::SetOwner(ModelNode* node, InstanceContext* context) {
  if (node->animator != 0) SetKeyPointPlace(Animator(node->animator), context->place);
  if (InstanceContext* current = node->base.owner)
    SetCollisionOgi(&current->collision, node->model);
  SetContextIfNone(&node->base, context);
}

void ModelNode::AttachCollision(ModelNode* node) {
  if (InstanceContext* c = node->base.owner) SetCollisionOgi(&c->collision, node->model);
}

// The flag is recorded even without a model or an owner; the collision record is told only when
// both are there.
void ModelNode::SetSolid(ModelNode* node, s32 solid) {
  node->render_state = (node->render_state & ~kModelSolid) | (solid != 0 ? kModelSolid : 0);
  if (node->model != 0 && node->base.owner != nullptr)
    SetCollisionSolid(&node->base.owner->collision, solid);
}

void ModelNode::Destroy(ModelNode* node, u32 flags) {
  // The class table is set back to this class's own first, so that virtual calls during the
  // teardown reach these methods.
  node->base.table = qr::guest::kOgiNodeMethods;
  if (node->animator != 0) DeleteOgiAnimator(node->animator);
  if (node->light_set != 0)
    CallClassTableAt(GuestPointer<void>(node->light_set), kLightSetTable, kDestructorSlot, 3u);
  // Comes last because it receives the caller's flags and may free the node, which must not be
  // read afterwards.
  DestroyNode_(&node->base, flags);
}

u32 ModelNode::GetClassId(ModelNode*) { return kModelNodeClassId; }

// Expects a non-null record. Call it whenever the model changes, since the bounds are copied and
// do not follow the model by themselves.
void SetCollisionOgi(CollisionInformation* record, u32 model) {
  u8* bounds = record->local_box;
  if (model != 0) {
    memcpy(bounds, GuestPointer<u8>(model + kBoundsFrom), kBoundsBytes);
  } else {
    memcpy(bounds, qr::guest::DefaultBbox(), 16);
    memcpy(bounds + 16, qr::guest::DefaultBbox(), 16);
  }
  // Set before CopyHullSurfaces, which is given nothing but the record and so has to find the new
  // model there.
  record->model_record = model;
  CopyHullSurfaces(record);
  if (record->owner != nullptr) CreateContextRef(record->owner);
}
QR_RETAIL_PORT(0x001EB400, SetCollisionOgi);

// The kind picks the size and the initialiser: 5127 gives a 144-byte record set up by InitOGI. The
// block belongs to the caller, who gets its address only after it has been initialised.
u32 MakeModelItem(ObjectBuilder*, s32 kind, s32) {
  if (kind == kOgiRecordKind) {
    void* record = QR_ALLOCATE(kOgiRecordBytes, "MakeModelItem");
    if (record == nullptr) return 0;
    InitOGI(record);
    return GuestAddress(record);
  }
  if (kind == kAnimationRecordKind) {
    void* record = QR_ALLOCATE(kAnimationRecordBytes, "MakeModelItem");
    if (record == nullptr) return 0;
    InitAnimation(record);
    return GuestAddress(record);
  }
  if (kind == static_cast<s32>(kModelNodeClassId)) {
    void* memory = QR_ALLOCATE(kOgiNodeBytes, "MakeModelItem");
    return memory != nullptr ? GuestAddress(InitOgiNode(memory)) : 0;
  }
  return 0;
}

void DestroyModelItemBuilder(ObjectBuilder* builder, u32 flags) {
  DestroyScriptBuilderObject(builder, flags);
}

u32 BuildModelItem(ObjectBuilder* builder, u32 id, s32 kind) {
  // A script record naming a model's id would get a model record read as a command or condition
  // (its class table taken from the wrong word): the script readers' kinds are refused.
  if (kind == kBuildCommand || kind == kBuildCondition) return 0;
  // The id is passed on as the kind, so id 5150 yields a model node whatever the other accepted
  // kind says.
  return MakeModelItem(builder, static_cast<s32>(id));
}

namespace {
// Builders store this table's address, so it needs static storage to outlive them.
const OwnClassEntry kModelItemBuilderTable[3] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &DestroyModelItemBuilder),
    QR_OWN_SLOT_METHOD(kBuilderBuildSlot, &BuildModelItem),
};
}  // namespace

ObjectBuilder* InitModelItemBuilder(ObjectBuilder* builder) {
  builder->table = GuestAddress(kModelItemBuilderTable);
  return builder;
}

// On success the list holds the builder. If the registration fails, nothing else points to it, so
// it is freed here.
bool RegisterModelItemBuilder(ObjectBuilderList* list) {
  if (list == nullptr) return false;
  auto* builder =
      static_cast<ObjectBuilder*>(QR_ALLOCATE(sizeof(ObjectBuilder), "InitModelItemBuilder"));
  if (builder == nullptr) return false;
  if (RegisterObjectBuilder(list, InitModelItemBuilder(builder))) return true;
  MemoryDeallocate_(builder);
  return false;
}

namespace {
// The node index, 3, is a different number from the class id 5150 that GetClassId returns.
u32 ModelNodeClass(ModelNode*) { return 3; }
// The model node's own operations fill four slots and shared node defaults fill the rest. Draw,
// Step and GetClassId have no slot here.
const ClassTableSlot kOgiNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &ModelNode::Destroy),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &ModelNode::SetOwner),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &ModelNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &NodeIgnoresRestart),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &ModelNode::Update),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
};
}  // namespace
QR_CLASS_TABLE(OgiNode, qr::guest::kOgiNodeMethods, kOgiNodeSlots);
