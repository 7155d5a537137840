/*
 * Gives every instance type its own node class, a game node that owns an object instance context
 * and passes life-cycle events on to it. One array indexed by type supplies the class table, node
 * class and type code to the constructors and the templated queries. Control arrives through the
 * class tables built at the end, whose slots lead to shared start, restart, update, chunk-change
 * and destroy functions; type 6 adds a step after start and restart. Linked instances are also
 * ranked here by direction.
 */
#include "game/objects/instance_nodes.h"

#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/loading/chunk_data.h"
#include "game/loading/resource_set.h"
#include "game/objects/attachment_node.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/ports.h"

namespace {

// The row's position is the instance type, so rows must stay in type order; type 6 finds node
// class 18 and code 0x900A.
struct InstanceNodeClass {
  u32 table;
  u32 node_class;
  u32 type_code;
};
// By instance type.
const InstanceNodeClass kClasses[kInstanceTypeCount] = {
    {qr::guest::kPlayableCharacterNodeMethods, 12, 0x9002},
    {qr::guest::kType1InstanceNodeMethods, 14, 0x9005},
    {qr::guest::kType2InstanceNodeMethods, 13, 0x9003},
    {qr::guest::kType3InstanceNodeMethods, 15, 0x9004},
    {qr::guest::kType4InstanceNodeMethods, 16, 0x9009},
    {qr::guest::kType5InstanceNodeMethods, 17, 0x9008},
    {qr::guest::kType6InstanceNodeMethods, 18, 0x900A},
    {qr::guest::kType7InstanceNodeMethods, 19, 0x900B},
    {qr::guest::kType8InstanceNodeMethods, 20, 0x900C},
};

constexpr u32 kType6StateMask = 0xFFFu;

// Type 6 keeps int property 2's low 12 bits in its creation helper's state word.
void CopyType6State(InstanceNode* node) {
  ObjectInstanceContextBase* x = node->context;
  if (x == nullptr || x->helper == nullptr) return;
  auto* helper = reinterpret_cast<InstanceCreationHelper*>(x->helper);
  const u32 value = static_cast<u32>(GetInstanceIntProp(x->holder, 2));
  // Only the low 12 bits are replaced and the rest of the state word survives: state 0xABCDE123
  // with property value 0x1456 becomes 0xABCDE456.
  helper->state = (helper->state & ~kType6StateMask) | (value & kType6StateMask);
}

// The copy follows the shared start, so whatever that start does to the helper, the low 12 bits
// end up holding the property.
void StartType6Node(InstanceNode* node, InstanceContext* context) {
  StartInstanceNode(node, context);
  CopyType6State(node);
}
void RestartType6Node(InstanceNode* node, TimeClock* clock, s32 argument) {
  RestartInstanceNode(node, clock, argument);
  CopyType6State(node);
}

// The type is fixed at compile time, so each class table gets its own function and the node
// argument is never read; type 3 answers 15.
template <u32 kType>
u32 NodeClassOf(InstanceNode*) {
  return kClasses[kType].node_class;
}
template <u32 kType>
u32 TypeCodeOf(InstanceNode*) {
  return kClasses[kType].type_code;
}
u32 RootTypeCode(GameNode*) { return kInstanceNodeRootCode; }
u32 BaseQuery(InstanceNode*) { return kInstanceNodeBaseQuery; }
s32 Type8AnswersZero(InstanceNode*, s32) { return 0; }

}  // namespace

u32 InstanceNodeClassOfType(u32 type) {
  return type < kInstanceTypeCount ? kClasses[type].node_class : 0;
}
u32 InstanceNodeTypeCodeOfType(u32 type) {
  return type < kInstanceTypeCount ? kClasses[type].type_code : 0;
}

InstanceNode* InitInstanceNodeBase(InstanceNode* node, ObjectInstanceContextBase* context) {
  InitGameNode_(&node->base);
  node->base.table = qr::guest::kInstanceNodeBaseMethods;
  node->context = context;
  return node;
}

InstanceNode* InitInstanceNodeOfType(InstanceNode* node, u32 type,
                                     ObjectInstanceContextBase* context) {
  // The range is tested before the row is read or the node touched. The base constructor leaves
  // the base table in place, and the type's own table then replaces it.
  if (type >= kInstanceTypeCount) return nullptr;
  InitInstanceNodeBase(node, context);
  node->base.table = kClasses[type].table;
  return node;
}

InstanceNode* ConstructPlayableCharacterNode(InstanceNode* node, ObjectInstanceContextBase* agent) {
  return InitInstanceNodeOfType(node, 0, agent);
}

void DestroyInstanceNode(InstanceNode* node, u32 flags) {
  // The tables step back as the parts go: the node answers as the base class while its object
  // context is destroyed, and as the root class afterwards. DestroyNode_ comes last because it may
  // free the node.
  node->base.table = qr::guest::kInstanceNodeBaseMethods;
  if (node->context != nullptr) CallAgentOp(node->context, agent_op::kDestroy, 3u);
  node->base.table = qr::guest::kInstanceNodeRootMethods;
  DestroyNode_(&node->base, flags);
}

void StartInstanceNode(InstanceNode* node, InstanceContext* context) {
  // The owner is settled before the object context starts, so code reached from that start can
  // already find it through the node. An owner set earlier is kept, yet the object context is
  // started again.
  SetContextIfNone(&node->base, context);
  if (node->context != nullptr) ReinitObjectContext(node->context, GameResourceSet());
}

void RestartInstanceNode(InstanceNode* node, TimeClock* clock, s32 argument) {
  if (node->context != nullptr) {
    ReinitObjectContext(node->context, GameResourceSet(), GuestAddress(clock),
                        static_cast<u32>(argument));
  }
  // The stamp is taken even without an object context, so the clock must not be null in either
  // case.
  node->base.stamp = static_cast<u32>(clock->time);
}

s32 UpdateInstanceNode(InstanceNode* node, TimeClock* clock) {
  InstanceContext* owner = node->base.owner;
  // This function only clears the flag, and leaves it alone when the node has no owner or the
  // owner no chunk.
  if (owner != nullptr && owner->chunk != nullptr && (owner->chunk->flags & kChunkDrawn) == 0) {
    owner->flags &= ~kContextInDrawnChunk;
  }
  // A stopped clock holds back the object context alone; UpdateNode still runs, and its result is
  // what the caller gets.
  if ((clock->flags & kClockRunning) != 0 && node->context != nullptr) {
    CallAgentOp(node->context, agent_op::kUpdate, clock);
  }
  return UpdateNode(&node->base, clock);
}

s32 InstanceNodeCanChangeChunk(InstanceNode* node, ChunkData* from, LinkView* to) {
  if (node->context == nullptr) return 1;
  return CallAgentOp(node->context, agent_op::kCanChangeChunk, GuestAddress(from),
                     GuestAddress(to));
}

bool IsInstanceNodePropertyOne(const InstanceNode* node) {
  const ObjectInstanceContextBase* x = node->context;
  return x != nullptr && x->holder != nullptr && GetInstanceIntProp(x->holder, 0) == 1;
}

InstanceContext* PickBestAlignedLink(const InstanceNode* node, const Matrix4x4* matrix) {
  const ObjectInstanceContextBase* x = node->context;
  const s32 n = x != nullptr && x->holder != nullptr ? GetInstanceIntProp(x->holder, 0) : 0;
  if (n == 1 || node->base.owner == nullptr) return nullptr;
  auto* links = reinterpret_cast<AttachmentNode*>(
      GetGameNode_(&node->base.owner->nodes, kAttachmentNodeClass));
  // The signed test comes before the cast, so a negative value cannot become a huge unsigned
  // count: -3 and 0 give 1, 4 gives 4.
  const u32 wanted = n > 1 ? static_cast<u32>(n) : 1;
  // The kMaxLinked test keeps the loop inside the linked array whatever the property holds.
  if (links == nullptr || LinkedCount(links) < wanted || wanted > kMaxLinked) return nullptr;
  const f32* m = matrix->m;
  InstanceContext* best = nullptr;
  f32 best_score = -gm::kLargeFloat;
  for (u32 i = 0; i < wanted; ++i) {
    InstanceContext* candidate = links->linked[i];
    if (candidate == nullptr) continue;
    const Vector4& p = FUN_0019ab68(candidate->place)->position;
    Vector4 d{p.x - m[12], p.y - m[13], p.z - m[14], 0.0f};
    const f32 k = RSQRT_n32(&d, gm::kNormaliseEps);
    d.x = d.x * k;
    d.y = d.y * k;
    d.z = d.z * k;
    // With row 2 of unit length this is the cosine between that row and the direction to the link,
    // so distance does not count. For a matrix at the origin with row 2 at (0, 0, 1), a link at
    // (0, 0, 5) scores about 1 and beats one at (3, 0, 4) with about 0.8.
    const f32 score = (d.x * m[8] + d.y * m[9]) + d.z * m[10];
    if (score > best_score) {
      best_score = score;
      best = candidate;
    }
  }
  return best;
}

// The class tables. The root keeps the GameNode bodies and its own destructor and type code; the
// base and every per-type class fill slots 1 to 11 alike, with their own class number and type
// code, type 6 its own start and restart, type 8 its operation of one argument.
namespace {
// Start and restart are parameters because type 6 replaces them. The node index slot is left out,
// since the base class shares this list but has no node class.
#define QR_INSTANCE_NODE_COMMON(start, restart)                                         \
  QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &HandleEvent),                            \
      QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyInstanceNode),                      \
      QR_SLOT_METHOD(node_slot::kAttachToContext, 0, start),                             \
      QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &InstanceNodeCanChangeChunk),        \
      QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),                       \
      QR_SLOT_METHOD(node_slot::kRestart, 0, restart),                                   \
      QR_SLOT_METHOD(node_slot::kUpdate, 0, &UpdateInstanceNode),                        \
      QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted)
#define QR_INSTANCE_NODE_SLOTS(type, start, restart, extra_slot, extra)                 \
  const ClassTableSlot kType##type##NodeSlots[] = {                                     \
      QR_INSTANCE_NODE_COMMON(start, restart),                                          \
      QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &NodeClassOf<type>),                   \
      QR_SLOT_METHOD(instance_node_slot::kTypeCode, 0, &TypeCodeOf<type>),               \
      QR_SLOT_METHOD(instance_node_slot::extra_slot, 0, extra),                          \
  }

const ClassTableSlot kRootNodeSlots[] = {
    QR_GAME_NODE_BASE_SLOTS,
    QR_SLOT_METHOD(instance_node_slot::kTypeCode, 0, &RootTypeCode),
};
// The base class has no node class of its own; it answers the root's code and its query.
const ClassTableSlot kBaseNodeSlots[] = {
    QR_INSTANCE_NODE_COMMON(&StartInstanceNode, &RestartInstanceNode),
    QR_SLOT_METHOD(instance_node_slot::kTypeCode, 0, &RootTypeCode),
    QR_SLOT_METHOD(instance_node_slot::kExtra, 0, &BaseQuery),
};
QR_INSTANCE_NODE_SLOTS(0, &StartInstanceNode, &RestartInstanceNode, kExtra, &BaseQuery);
QR_INSTANCE_NODE_SLOTS(1, &StartInstanceNode, &RestartInstanceNode, kExtra, &BaseQuery);
QR_INSTANCE_NODE_SLOTS(2, &StartInstanceNode, &RestartInstanceNode, kExtra, &BaseQuery);
QR_INSTANCE_NODE_SLOTS(3, &StartInstanceNode, &RestartInstanceNode, kExtra, &BaseQuery);
QR_INSTANCE_NODE_SLOTS(4, &StartInstanceNode, &RestartInstanceNode, kExtra, &BaseQuery);
QR_INSTANCE_NODE_SLOTS(5, &StartInstanceNode, &RestartInstanceNode, kExtra, &BaseQuery);
QR_INSTANCE_NODE_SLOTS(6, &StartType6Node, &RestartType6Node, kExtra, &BaseQuery);
QR_INSTANCE_NODE_SLOTS(7, &StartInstanceNode, &RestartInstanceNode, kExtra, &BaseQuery);
// kType8Extra has the same byte offset as kExtra, 88, but takes one argument, so a caller must
// know the node's class before using the slot.
QR_INSTANCE_NODE_SLOTS(8, &StartInstanceNode, &RestartInstanceNode, kType8Extra, &Type8AnswersZero);
#undef QR_INSTANCE_NODE_SLOTS
#undef QR_INSTANCE_NODE_COMMON
}  // namespace
QR_RETAIL_PORT(0x00172358, PickBestAlignedLink);
QR_RETAIL_PORT(0x0017AC08, ConstructPlayableCharacterNode);
QR_CLASS_TABLE(InstanceNodeRoot, qr::guest::kInstanceNodeRootMethods, kRootNodeSlots);
QR_CLASS_TABLE(InstanceNodeBase, qr::guest::kInstanceNodeBaseMethods, kBaseNodeSlots);
// From here on each address must match the kClasses row of the same type, because
// InitInstanceNodeOfType stores that address in the node and calls then go through the slots
// paired with it here.
QR_CLASS_TABLE(PlayableCharacterNode, qr::guest::kPlayableCharacterNodeMethods, kType0NodeSlots);
QR_CLASS_TABLE(Type1InstanceNode, qr::guest::kType1InstanceNodeMethods, kType1NodeSlots);
QR_CLASS_TABLE(Type2InstanceNode, qr::guest::kType2InstanceNodeMethods, kType2NodeSlots);
QR_CLASS_TABLE(Type3InstanceNode, qr::guest::kType3InstanceNodeMethods, kType3NodeSlots);
QR_CLASS_TABLE(Type4InstanceNode, qr::guest::kType4InstanceNodeMethods, kType4NodeSlots);
QR_CLASS_TABLE(Type5InstanceNode, qr::guest::kType5InstanceNodeMethods, kType5NodeSlots);
QR_CLASS_TABLE(Type6InstanceNode, qr::guest::kType6InstanceNodeMethods, kType6NodeSlots);
QR_CLASS_TABLE(Type7InstanceNode, qr::guest::kType7InstanceNodeMethods, kType7NodeSlots);
QR_CLASS_TABLE(Type8InstanceNode, qr::guest::kType8InstanceNodeMethods, kType8NodeSlots);
