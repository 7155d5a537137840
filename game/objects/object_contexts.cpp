/*
 * Builds, starts and destroys the common object context, and turns damage and object events into
 * queued starter slots and damage replies. The start spreads the holder's instance flags over the
 * owner's flags and the helper's event bits; the event handler later decides by those bits, so it
 * relies on the start having run. A reply travels as a damage record to the main object context of
 * the instance that caused the event.
 */
#include "game/objects/object_contexts.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/props_holder.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/segment_cast.h"

namespace {

// Owner flag bits the common start writes from the holder's instance flags, and read elsewhere.
constexpr u32 kOwnerTakesEvents = 1u << 3;
// CommonObjectStart leaves this bit as it finds it.
constexpr u32 kOwnerNotifiesDamage = 1u << 15;
// Helper event-enable bits the common object event reads.
constexpr u32 kEventsReplyDamage = 1u << 8;
constexpr u32 kEventsNoStarters = 1u << 10;
constexpr u32 kBodyNodeClass = 5;

inline u32 Bit(u32 word, u32 n) { return (word >> n) & 1u; }
// The value must be 0 or 1, as Bit returns: it is shifted unmasked, so 2 at bit 3 would set bit 4
// instead.
inline u32 WithBit(u32 word, u32 n, u32 value) { return (word & ~(1u << n)) | (value << n); }

InstanceContext* Owner(ObjectInstanceContext* x) { return x->base.owner; }

// The value is either the guest address of a damage source or a plain number from
// NotifyObjectNode. An owner without an object node is passed over silently.
void NotifyNode(InstanceContext* owner, u32 value, f32 strength) {
  GameNode* node = GetGameNode_(&owner->nodes, kObjectNodeClassOfContext);
  if (node != nullptr)
    CallClassTableAt(node, GameNode::kTableWord, agent_slot::kNotifyDamage, value, strength);
}

}  // namespace

ObjectInstanceContext* InitObjectInstanceContext(ObjectInstanceContext* x,
                                                 const InstanceConstructor* c,
                                                 InstancePropsHolderBase* holder,
                                                 InstanceCreationHelperBase* helper) {
  ConstructObjectInstanceContext(&x->base, c, holder, helper);
  for (u32& w : x->unused_44) w = 0;
  x->base.table = qr::guest::kObjectInstanceContextMethods;
  return x;
}

// The type's table replaces the common one just written. A type not listed, such as 3, keeps the
// common table and gets no error.
ObjectInstanceContext* InitPlainObjectContext(ObjectInstanceContext* x, u32 type,
                                              const InstanceConstructor* c,
                                              InstancePropsHolderBase* holder,
                                              InstanceCreationHelperBase* helper) {
  InitObjectInstanceContext(x, c, holder, helper);
  switch (type) {
    case 1: x->base.table = qr::guest::kObjectInstanceContextType1Methods; break;
    case 4: x->base.table = qr::guest::kObjectInstanceContextType4Methods; break;
    case 5: x->base.table = qr::guest::kObjectInstanceContextType5Methods; break;
    case 6: x->base.table = qr::guest::kObjectInstanceContextType6Methods; break;
    case 8: x->base.table = qr::guest::kObjectInstanceContextType8Methods; break;
    default: break;
  }
  return x;
}

void DestroyObjectContext(ObjectInstanceContext* x, u32 flags) {
  // The class's own part is already gone, so operations reached from here on must be the common
  // ones.
  x->base.table = qr::guest::kObjectInstanceContextMethods;
  if (InstancePropsHolderBase* h = x->base.holder)
    CallClassTableAt(h, InstancePropsHolderBase::kTableWord, holder_slot::kDestroy, 3u);
  if (InstanceCreationHelperBase* h = x->base.helper)
    CallClassTableAt(h, InstanceCreationHelperBase::kTableWord, kHelperDestroySlot, 3u);
  DestroyObjectInstanceContext(&x->base, flags);
}

void CommonObjectStart(ObjectInstanceContext* x, u32 restart) {
  InstanceContext* c = Owner(x);
  const u32 f = x->base.holder->instance_flags;
  if ((f & 1u) != 0) {
    CallDeactivate(c);  // instance flag bit 0: the instance starts dormant
  } else {
    CallActivate(c);
  }
  // Instance bits 1, 2 and 3 go to owner bits 4, 10 and 12, set or cleared alike. Flags of 0x6 set
  // bits 4 and 10 and clear bit 12.
  c->flags = WithBit(WithBit(WithBit(c->flags, 4, Bit(f, 1)), 10, Bit(f, 2)), 12, Bit(f, 3));
  ResetCreationHelper(x->base.helper, restart);
  c->flags = WithBit(c->flags, 3, Bit(f, 8));
  u32& e = x->base.helper->events;
  // Written after the helper's reset so that the reset can't undo it. Instance bits 9, 15, 16 and
  // 17 go to event bits 8, 9, 10 and 12: flags of 0x10200 set bits 8 and 10. The low byte is kept.
  e = WithBit(WithBit(WithBit(WithBit(e, 8, Bit(f, 9)), 9, Bit(f, 15)), 10, Bit(f, 16)), 12,
              Bit(f, 17));
}

void CommonObjectDamage(ObjectInstanceContext* x, const DamageRecord* d, InstanceContext* source,
                        u32 notify) {
  if (notify != 0 && (Owner(x)->flags & kOwnerNotifiesDamage) != 0) {
    NotifyNode(Owner(x), GuestAddress(source), d->point.w);
  }
  // A record that isn't valid leaves the previous one in place, yet slot 2 is still queued.
  if (d->valid != 0) x->base.damage = *d;
  QueueStarterSlot(&x->base, 2, source);
}

// Kinds 4 and 5 cross over to slots 5 and 4. Kinds not listed, 3 among them, share slot 3.
u32 EventKindStarterSlot(u32 kind) {
  switch (kind) {
    case 4: return 5;
    case 5: return 4;
    case 6: case 10: return 6;
    case 7: case 9: case 11: return 7;
    case 8: case 12: return 8;
    case 13: case 14: return 10;
    default: return 3;
  }
}

void ContactDamageRecord(InstanceContext* owner, DamageRecord* out) {
  const Vector4& at = FUN_0019ab68(owner->place)->position;
  // CommonObjectDamage passes w on as the strength, so contact damage notifies with 0.
  out->point = Vector4{at.x, at.y, at.z, 0.0f};
  out->kind = kObjectEventDamage;
  out->valid = 1;
  out->unused[0] = out->unused[1] = out->unused[2] = 0;
}

void CommonObjectEvent(ObjectInstanceContext* x, EventCaller* event, InstanceContext* source) {
  InstanceContext* c = Owner(x);
  InstanceCreationHelperBase* h = x->base.helper;
  const u32 kind = reinterpret_cast<ObjectEventCaller*>(event)->kind;
  const u32* now = reinterpret_cast<const u32*>(&GetContextClock(c)->time);
  if ((c->flags & kOwnerTakesEvents) != 0 && (h->events & kEventsNoStarters) == 0 &&
      IsEventEnabled(h, kind) != 0) {
    RecordAgentEvent(h, kind, now);
    QueueStarterSlot(&x->base, EventKindStarterSlot(kind), source);
  }
  if ((h->events & kEventsReplyDamage) == 0 || source == nullptr) return;
  // With starters on, only a kind 3 event from a character whose helper has 3 in its low event
  // byte gets the reply, and the event may be recorded a second time with the same clock. With
  // starters off, these tests are skipped and any source with a main object context is answered.
  if ((h->events & kEventsNoStarters) == 0) {
    RecordAgentEvent(h, kind, now);
    GameNode* character = GetGameNode_(&source->nodes, kCharacterNodeClass);
    if (character == nullptr) return;
    const auto* agent =
        *GuestPointer<ObjectInstanceContextBase*>(GuestAddress(character) + sizeof(GameNode));
    if (agent == nullptr || agent->helper == nullptr || (agent->helper->events & 0xFFu) != 3 ||
        kind != 3)
      return;
  }
  ObjectInstanceContextBase* target = MainObjectContext(source);
  if (target == nullptr) return;
  DamageRecord d;
  ContactDamageRecord(c, &d);
  CallAgentOp(target, agent_op::kDamage, &d, c, 1u);
}

// The same reply as in CommonObjectEvent, without its event tests.
void SendContactDamage(ObjectInstanceContext* x, InstanceContext* instance) {
  ObjectInstanceContextBase* target = MainObjectContext(instance);
  if (target == nullptr) return;
  DamageRecord d;
  ContactDamageRecord(Owner(x), &d);
  CallAgentOp(target, agent_op::kDamage, &d, Owner(x), 1u);
}

void SetBodyVelocity(ObjectInstanceContext* x, const Vector4* velocity) {
  if (GameNode* body = GetGameNode_(&Owner(x)->nodes, kBodyNodeClass)) {
    SetLinearVelocity(reinterpret_cast<RigidBody*>(body), velocity);
  }
}

// A negative value reaches the node as its unsigned bits, -1 as 0xFFFFFFFF.
void NotifyObjectNode(ObjectInstanceContext* x, s32 value) {
  NotifyNode(Owner(x), static_cast<u32>(value), 0.0f);
}

// The query must point to a PlacementQuery, since the cast is unchecked.
s32 RayCastFromContext(ObjectInstanceContext* x, const Vector4* origin, Vector4* direction,
                       u32 option, void* query, u32 mask) {
  return LineOfSight(Owner(x)->chunk, origin, direction, option,
                     static_cast<PlacementQuery*>(query), mask);
}
