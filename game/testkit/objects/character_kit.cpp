/*
 * Builds playable characters with the joints, tools and particle spheres they meet in tests, and
 * reads back what was sent to them. The character constructors all end in NewCharacterOf, which
 * joins a new resource set, game object and property list into an instance. Results are read from
 * the context's pending messages, where script events carry queued starters and the rest are taken
 * as object events. Touches and damage can be recorded as neighbour calls instead, once the agent
 * has its own class table.
 */
#include "game/testkit/objects/character_kit.h"

#include <stddef.h>

#include "game/animation/joint_nodes.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/object_instance_context.h"
#include "game/particles/particle_records.h"
#include "game/script/script_events.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/objects/resources_kit.h"

namespace qt {

HandToolList* GiveHandToolList(InstanceContext* character) {
  struct ToolNode {
    GameNode base;
    u8 words[112 - sizeof(GameNode)];
    u32 tool_list;
  };
  // The list's address is read at byte 112 of the node, so the padding shrinks as GameNode grows;
  // this stops the build if the two no longer add up.
  static_assert(offsetof(ToolNode, tool_list) == 112);
  auto* node = NewRecord<ToolNode>();
  auto* list = NewRecord<HandToolList>();
  node->base.owner = character;
  node->tool_list = GuestAddress(list);
  character->nodes.nodes[6] = &node->base;
  // The class bit goes with the slot pointer: node 6 is announced by bit 6, 0x40.
  character->nodes.classes |= 1u << 6;
  return list;
}

HandToolEntry* AddHandTool(HandToolList* list, InstanceContext* tool, u8 hidden) {
  auto* entry = NewRecord<HandToolEntry>();
  if (tool != nullptr) entry->tool = AddReference(tool);
  entry->hidden = hidden;
  // The mask keeps the index within the 16 entries: at count 15 the entry takes the last place and
  // the count becomes 16.
  list->entries[list->count & 0xFu] = GuestAddress(entry);
  list->count += 1;
  return entry;
}

JointAnimator* NewListenedJoint(u8 id) {
  struct Joint {
    JointNode node;
    JointAnimator animator;
  };
  // Node and animator share one block, so the returned pointer lies inside it and cannot be freed
  // on its own.
  auto* j = NewRecord<Joint>();
  u8* description = NewBlock(128);
  description[80] = id;
  j->node.joint = GuestAddress(description);
  j->animator.node = GuestAddress(&j->node);
  j->animator.flags = kJointBuilt;
  return &j->animator;
}

JointAnimator* NewUnbuiltListenedJoint(u8 id, const Vector4& translation,
                                       const Matrix4x4& parent_matrix) {
  struct Joint {
    JointNode parent;
    JointNode node;
    JointAnimator animator;
  };
  auto* j = NewRecord<Joint>();
  u8* description = NewBlock(128);
  description[80] = id;
  j->parent.matrix = parent_matrix;
  j->parent.scale = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
  j->node.joint = GuestAddress(description);
  j->node.parent = GuestAddress(&j->parent);
  j->animator.node = GuestAddress(&j->node);
  j->animator.flags = kJointTranslation;
  j->animator.translation = translation;
  return &j->animator;
}

namespace {
void RecordedTouch(ObjectInstanceContextBase*, u32 instance, const Vector4* v) {
  // Floats are recorded as their bits, so 1.0 appears as 0x3F800000 and comparisons are exact.
  NeighbourCall("CharacterTouch", 0, instance, __builtin_bit_cast(u32, v->y),
                __builtin_bit_cast(u32, v->x), __builtin_bit_cast(u32, v->z),
                __builtin_bit_cast(u32, v->w));
}
void RecordedDamage(ObjectInstanceContextBase*, const DamageRecord* r, InstanceContext* source,
                    u32 notify) {
  NeighbourCall("CharacterDamage", 0, r->kind, static_cast<u32>(r->valid), source, notify,
                __builtin_bit_cast(u32, r->point.x), __builtin_bit_cast(u32, r->point.y),
                __builtin_bit_cast(u32, r->point.z));
}
}  // namespace

void RecordCharacterTouchesAndDamage(ObjectInstanceContextBase* agent) {
  constexpr u32 kTableBytes = 208;  // the product's table, to operation 25
  // At 8 bytes an entry, 208 bytes hold operations 0 to 25; the new table has 27 entries.
  ClassTable table = ClassTable::New(kTableBytes / 8 + 1);
  const u8* product = GuestPointer<const u8>(qr::guest::kPlayableCharacterContextMethods);
  // The copy must come before the two replacements, which it would otherwise overwrite. The
  // product's table itself is not changed, so agents still pointing at it keep their behaviour.
  memcpy(GuestPointer<u8>(table.address()), product, kTableBytes);
  table.Entry(agent_op::kOperation19, &RecordedTouch).Entry(agent_op::kDamage, &RecordedDamage);
  agent->table = table.address();
}

ObjectInstance NewCharacter(s32 type, u32 starters) {
  return NewTunedCharacter(type, {nullptr, 0}, {nullptr, 0}, starters);
}

namespace {
ObjectInstance NewCharacterOf(PropValues flags, PropValues floats, PropValues ints, u32 starters) {
  ObjectInstance o = NewObjectInstance(0, NewObjectWithStarters(NewResourceSet(), 2, 0, starters),
                                       NewPropsList(flags, floats, ints));
  o.agent->flags &= ~kStartersSuppressed;  // as after its start: its events queue its starters
  return o;
}
}  // namespace

ObjectInstance NewTunedCharacter(s32 type, PropValues flags, PropValues floats, u32 starters) {
  // A local array is enough, since NewPropsList copies the values before this returns.
  const s32 ints[1] = {type};
  return NewCharacterOf(flags, floats, {ints, 1}, starters);
}

ObjectInstance NewCharacterWithInts(PropValues ints, PropValues floats, u32 starters) {
  return NewCharacterOf({nullptr, 0}, floats, ints, starters);
}

u32 QueuedSlots(InstanceContext* context, u32* out, u32 max) {
  QueuedStarter queued[16];
  const u32 count = QueuedStarters(context, queued, max < 16 ? max : 16);
  // An id of kFirstTestStarter + 5 becomes slot 5.
  for (u32 i = 0; i < count; ++i) out[i] = queued[i].id - kFirstTestStarter;
  return count;
}

u32 NewestSlot(InstanceContext* context) {
  // The list starts at its newest message, so the first script event met is the answer. Holders
  // without a target and object events are passed over.
  for (MessageLink* m = context->pending_messages; m != nullptr; m = m->next) {
    auto* e = static_cast<ScriptEventCaller*>(HolderTarget(&m->event));
    if (e != nullptr && e->head.class_code == kScriptEventCode)
      return e->starter - kFirstTestStarter;
  }
  return kNoQueuedSlot;
}

u32 PostedObjectEvents(InstanceContext* context, PostedObjectEvent* out, u32 max) {
  // Following next leads to older messages, so the tail is the oldest and the walk back along
  // previous gives oldest first. An empty list leaves null here and answers 0.
  MessageLink* oldest = context->pending_messages;
  while (oldest != nullptr && oldest->next != nullptr) oldest = oldest->next;
  u32 n = 0;
  for (MessageLink* m = oldest; m != nullptr; m = m->previous) {
    auto* e = static_cast<ObjectEventCaller*>(HolderTarget(&m->event));
    if (e == nullptr || e->head.class_code == kScriptEventCode) continue;
    if (n < max) {
      out[n] = PostedObjectEvent{e->kind, e->head.node_classes,
                                 static_cast<InstanceContext*>(HolderTarget(&e->head.sender))};
    }
    ++n;
  }
  return n;
}

u32 ObjectEventKinds(InstanceContext* context, u32* out, u32 max) {
  PostedObjectEvent events[16];
  const u32 n = PostedObjectEvents(context, events, max < 16 ? max : 16);
  // n counts every event found, so it can exceed what was stored: six events with max 4 write four
  // kinds and answer 6.
  for (u32 i = 0; i < n && i < max && i < 16; ++i) out[i] = events[i].kind;
  return n;
}

void PutParticleSphere(const Vector4& at) {
  auto* system = qt::NewRecord<ParticleSystem>();
  system->sphere_count = 1;
  system->lifetime = 2.0f;
  for (u32 k = 0; k < 8; ++k) {
    system->sphere_radii[k][0] = k == 0 ? 0.0f : 1.0f;
    system->sphere_radii[k][1] = 1.0f;
  }
  auto* emitter = qt::NewRecord<EmitterRuntime>();
  emitter->spheres[0][3] = 1.0f;
  emitter->position[0] = at.x;
  emitter->position[1] = at.y;
  emitter->position[2] = at.z;
  qr::guest::ParticleSphereSystems()[0] = GuestAddress(system);
  qr::guest::ParticleSphereEmitters()[0] = GuestAddress(emitter);
  // Both tables are filled at index 0 and the count stays 1, so a second call replaces the first
  // sphere.
  qr::guest::ParticleSphereEmitterCount() = 1;
}

}  // namespace qt
