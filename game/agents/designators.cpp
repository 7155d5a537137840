/*
 * Resolves designator codes to an instance or a point for an agent node, lets callers read, move,
 * store or clear what a code names, and takes in the events sent to the node. Reading and moving
 * go through Placed, which also drops stored and focus references to removed instances. What is
 * stored lives in the node itself: two instance references, a focus and a player position, with
 * flag bits saying which of the focus and position values count. A trigger event leaves its sender
 * on the node, and ObjectNodeHandleEvent later hands that sender to the behaviour it starts.
 */
#include "game/agents/designators.h"

#include "game/agents/focus.h"
#include "game/agents/target_designator.h"

#include "game/agents/head_tracking.h"
#include "game/agents/place_sync.h"
#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/instances/slot_table.h"
#include "game/libc/string.h"
#include "game/loading/resource_set.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_records.h"

namespace {

namespace code = designator;


// Bit 0 of the context flags marks an instance as removed while pointers to it may still be held,
// so it is tested before a remembered pointer is used.
bool Gone(const InstanceContext* instance) { return (instance->flags & 1u) != 0; }

InstanceNodePrototype& Base(InstanceNodeType0* node) { return node->prototype; }

void ForgetFocus(InstanceNodeType0* node) {
  Base(node).focus.instance = nullptr;
  Base(node).flags &= ~(kAgentFocusInstance | kAgentFocusPosition);
}

// The controller holds its target through a reference record, so both links are checked, and the
// record's own target can still be null.
InstanceContext* HeadTarget(const InstanceNodeType0* node) {
  const HeadTrackingController* c = node->hearing;
  if (c == nullptr || c->target == nullptr) return nullptr;
  return static_cast<InstanceContext*>(c->target->target);
}

// Designator 247 or 248, forgotten when removed (247 kept while kAgentKeepRemovedRef2 is set).
InstanceContext* Stored(InstanceNodeType0* node, u32 which) {
  // A reference to the node's field, not a copy: setting it to null below makes the node itself
  // forget the instance.
  InstanceContext*& slot = which == code::kStored247 ? node->agent_ref2 : node->agent_ref1;
  if (slot == nullptr) return nullptr;
  const bool keep = which == code::kStored247 && (Base(node).flags & kAgentKeepRemovedRef2) != 0;
  if (Gone(slot) && !keep) {
    slot = nullptr;
    return nullptr;
  }
  return slot;
}

// The focus instance while one is set, forgotten (with the focus bits) when it was removed.
InstanceContext* FocusInstance(InstanceNodeType0* node) {
  // The flag decides, not the pointer: ObjectNodeClearDesignator drops the bit and leaves the
  // pointer in place, so a pointer without its bit is stale.
  if ((Base(node).flags & kAgentFocusInstance) == 0) return nullptr;
  InstanceContext* focus = Base(node).focus.instance;
  if (focus != nullptr && Gone(focus)) {
    ForgetFocus(node);
    return nullptr;
  }
  return focus;
}

// The instance codes 245, 247, 248 and 251 name for reading or moving; null none.
InstanceContext* Placed(InstanceNodeType0* node, u32 c) {
  // The self, player and slot codes fall to the default, so through this path they yield no
  // position and cannot be moved.
  switch (c) {
    case code::kHeadTarget: return HeadTarget(node);
    case code::kStored247:
    case code::kStored248: return Stored(node, c);
    case code::kFocusInstance: return FocusInstance(node);
    default: return nullptr;
  }
}

Vector4 PositionOf(InstanceContext* instance) {
  // The place's matrix may hold the newer translation, so position is brought up to date before it
  // is read.
  SyncPlacePosition(instance->place);
  return instance->place->position;
}

// Moves an instance's place to `p`; put on the moved list only when it moved.
void MoveTo(InstanceContext* instance, const Vector4* p) {
  ObjectPlace* place = instance->place;
  // Synced first so that the comparison is against the current position. It is exact and covers x,
  // y and z only; a change in w alone counts as no move.
  SyncPlacePosition(place);
  if (place->position.x == p->x && place->position.y == p->y && place->position.z == p->z) return;
  // Position is now the newer copy. If the translation bit stayed set, a later sync would copy the
  // matrix's old translation back over the new position.
  place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  place->position = *p;
  CreateContextRef(instance);
}

}  // namespace

InstanceContext* ObjectNodeDesignatedInstance(InstanceNodeType0* node, u32 c) {
  switch (c) {
    case code::kSlotWord: {
      const InstanceContext* self = AgentContext(node);
      const auto* table = GuestPointer<const ContextSlotTable>(qr::guest::ContextSlotTable());
      // The slot comes from the context; one outside the table names nothing.
      if (self == nullptr || table == nullptr || self->slot < 0 ||
          self->slot >= static_cast<s32>(kContextSlots))
        return nullptr;
      return GuestPointer<InstanceContext>(table->entries[self->slot].word);
    }
    case code::kSelf: return AgentContext(node);
    case code::kPlayer: {
      const auto* reference = GuestPointer<const ReferenceRecord>(qr::guest::PlayerContextRef());
      return reference != nullptr ? static_cast<InstanceContext*>(reference->target) : nullptr;
    }
    case code::kHeadTarget: return HeadTarget(node);
    // This code and the next return the stored pointer as it is, without the removed test that
    // Stored makes for reading and moving; the focus is still checked.
    case code::kStored247: return node->agent_ref2;
    case code::kStored248: return node->agent_ref1;
    case code::kFocusInstance: return FocusInstance(node);
    default: return nullptr;
  }
}

// Returns 1 with the point written to out, or 0 with out untouched when the code names nothing at
// present.
s32 ObjectNodeDesignatedPosition(InstanceNodeType0* node, u32 c, Vector4* out) {
  switch (c) {
    case code::kFocusPoint:
      if ((Base(node).flags & kAgentPlayerPositionValid) == 0) return 0;
      *out = node->player_position;
      return 1;
    case code::kFocusPosition:
      if ((Base(node).flags & kAgentFocusPosition) == 0) return 0;
      *out = Base(node).focus.position;
      return 1;
    default: {
      InstanceContext* instance = Placed(node, c);
      if (instance == nullptr) return 0;
      *out = PositionOf(instance);
      return 1;
    }
  }
}

s32 ObjectNodeMoveDesignated(InstanceNodeType0* node, u32 c, const Vector4* position) {
  switch (c) {
    case code::kFocusPoint:
      Base(node).flags |= kAgentPlayerPositionValid;
      node->player_position = *position;
      return 1;
    case code::kFocusPosition:
      Base(node).focus.position = *position;
      // Giving the focus a position switches its kind: the instance bit goes off as the position
      // bit comes on, so at most one of them is set afterwards.
      Base(node).flags = (Base(node).flags | kAgentFocusPosition) & ~kAgentFocusInstance;
      return 1;
    default: {
      InstanceContext* instance = Placed(node, c);
      if (instance == nullptr) return 0;
      MoveTo(instance, position);
      return 1;
    }
  }
}

s32 ObjectNodeStoreDesignated(InstanceNodeType0* node, u32 c, InstanceContext* value) {
  switch (c) {
    case code::kHeadTarget:
      // The target is kept by the look controller, so a node without one has nowhere to store it
      // and reports 0.
      if (node->hearing == nullptr) return 0;
      SetHeadTrackerTarget(node->hearing, value, node, 0, 1.0f);
      return 1;
    case code::kStored247: node->agent_ref2 = value; return 1;
    case code::kStored248: node->agent_ref1 = value; return 1;
    case code::kFocusInstance:
      Base(node).focus.instance = value;
      // The position bit is dropped for null too, so storing null leaves the node with no focus of
      // either kind.
      Base(node).flags &= ~kAgentFocusPosition;
      if (value != nullptr) {
        Base(node).flags |= kAgentFocusInstance;
      } else {
        Base(node).flags &= ~kAgentFocusInstance;
      }
      return 1;
    default: return 0;
  }
}

// The kinds have their own numbering, apart from the designator codes, and run crosswise to them:
// kind 1 clears what code 248 names, kind 2 what code 247 names. Kinds 0 and 3 only drop flag bits
// and leave the old values behind, which is enough because readers test the bits first.
void ObjectNodeClearDesignator(InstanceNodeType0* node, u32 kind) {
  switch (kind) {
    case 0: Base(node).flags &= ~(kAgentFocusInstance | kAgentFocusPosition); break;
    case 1: node->agent_ref1 = nullptr; break;
    case 2: node->agent_ref2 = nullptr; break;
    case 3: Base(node).flags &= ~kAgentPlayerPositionValid; break;
    default: break;
  }
}

namespace {

// What the node does with an event: script and noise events run through their own class table
// (slot 2), a trigger event becomes the node's user message (sender, id, the clock's time), telling
// slot 19 when the linked object has an event table.
void TakeEvent(InstanceNodeType0* node, EventCaller* event) {
  // Set before the event is examined, so a null event marks the node as well.
  Base(node).flags |= kAgentEventDelivered;
  const u32 kind = event != nullptr ? event->class_code : 0;
  if (kind == kScriptEventCode || kind == kNoiseEventCode) {
    CallClassTableAt(event, EventCaller::kTableWord, script_event_slot::kDelivered, node,
                     GuestPointer<GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer()));
  } else if (kind == kTriggerEventCode) {  // a user message
    InstanceContext* sender =
        event->sender != nullptr ? static_cast<InstanceContext*>(event->sender->target) : nullptr;
    // Sender, id and time are all written before slot 19 is called, so whatever runs from there
    // finds the complete message on the node.
    Base(node).user_message_data = GuestAddress(sender);
    Base(node).user_message = static_cast<s16>(event->message_id);
    const TimeClock* clock =
        AgentContext(node) != nullptr ? GetContextClock(AgentContext(node)) : nullptr;
    // A node with no context or no clock stamps the message with time 0.
    Base(node).user_message_tick = clock != nullptr ? clock->time : 0;
    const u8* events = GuestPointer<const u8>(Base(node).game_object);
    // Byte 15 is the number of event entries, the same count ObjectNodeHandleEvent searches; with
    // none, there is nothing to tell.
    if (events != nullptr && events[15] != 0)
      CallClassTableAt(node, GameNode::kTableWord, agent_slot::kUserMessage,
                       static_cast<s32>(Base(node).user_message));
  }
}

}  // namespace

void ObjectNodeDeliverEvent(InstanceNodeType0* node, MessageLink* link) {
  // TakeEvent finishes with the event before the link is released, and nothing reads the event
  // afterwards.
  TakeEvent(node,
            link->event != nullptr ? static_cast<EventCaller*>(link->event->target) : nullptr);
  ReleaseMessageLink(link);
}

void ObjectNodeHandleMessage(InstanceNodeType0* node, ReferenceRecord** holder) {
  TakeEvent(node, static_cast<EventCaller*>(HolderTarget(holder)));
  ReleaseEventCaller(holder);
}

// Searches the linked object's event entries for the id c and queues the behaviour of the first
// match. That match ends the search even when its behaviour is missing or does not start, so a
// later entry with the same id is never tried.
s32 ObjectNodeHandleEvent(InstanceNodeType0* node, u32 c) {
  const u8* events = GuestPointer<const u8>(Base(node).game_object);
  if (events == nullptr) return 0;
  const u8 count = events[15];
  u32 array;
  memcpy(&array, events + 48, sizeof array);
  const u32* entries = GuestPointer<const u32>(array);
  // A null entry array ends the loop at once, whatever the count says.
  for (u32 i = 0; entries != nullptr && i < count; ++i) {
    // Bits 0 to 9 hold the event id, bits 10 to 23 the behaviour index and bit 24 a flag passed on
    // to the queue call. For example 0x01000C05 is id 5, behaviour 3, flag 1.
    const u32 e = entries[i];
    if ((e & 0x3FFu) != c) continue;
    const auto* set =
        GuestPointer<const GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer());
    // The index comes from script data: one past the behaviour table names no behaviour.
    const u32 behaviour = set != nullptr && set->tables[kScriptResources] != nullptr
                              ? TableRecord(set->tables[kScriptResources], (e >> 10) & 0x3FFFu)
                              : 0;
    // Only a starter starts a behaviour: a main script read as one would take its script data
    // for entries.
    const auto* header = GuestPointer<const HeaderScript>(behaviour);
    if (header == nullptr || header->base.table != qr::guest::kHeaderScriptMethods) return 0;
    const s32 started = CallClassTableAt(
        node, GameNode::kTableWord, agent_slot::kQueueBehaviour, header,
        GuestPointer<InstanceContext>(Base(node).user_message_data), 0u, (e >> 24) & 1u);
    // The agent is noted for the cutscene only once the behaviour was really queued.
    if (started != 0)
      NoteCutsceneAgent(GuestPointer<InstanceContext>(Base(node).user_message_data),
                        AgentContext(node));
    return started;
  }
  return 0;
}

void FUN_0023d958(InstanceNodeType0* node, const Vector4* point) {
  StoreFocusPosition(node, *point);
}

QR_RETAIL_PORT(0x0023D958, FUN_0023d958);
QR_RETAIL_PORT(0x00233E90, ObjectNodeDesignatedInstance);
QR_RETAIL_PORT(0x00233FA0, ObjectNodeDesignatedPosition);
QR_RETAIL_PORT(0x002341A8, ObjectNodeMoveDesignated);
QR_RETAIL_PORT(0x0023E868, ObjectNodeStoreDesignated);
QR_RETAIL_PORT(0x0023E720, ObjectNodeClearDesignator);
QR_RETAIL_PORT(0x0022EF00, ObjectNodeDeliverEvent);
QR_RETAIL_PORT(0x002346B8, ObjectNodeHandleEvent);

// Picks an instance by two codes and returns its own place, not a copy. Point 251 takes the
// agent's focus object and ignores instance; point 255 defers to instance, where 255 again means
// the agent itself and other values go to RunnerReceiver. Thus (255, 255) gives the agent's place,
// and a point such as 10 gives null.
ObjectPlace* FUN_0022e0b8(BehaviourRunner* runner, u32, u32 point, u32 instance) {
  constexpr u32 kFocusObject = 251, kNamesNothing = 255;
  Agent* agent = RunnerAgent(runner);
  InstanceContext* from = nullptr;
  if (point == kFocusObject) from = FocusObject(agent);
  if (point == kNamesNothing)
    from = instance == kNamesNothing ? AgentContext(agent) : RunnerReceiver(runner, instance);
  return from != nullptr ? from->place : nullptr;
}

QR_RETAIL_PORT(0x0022E0B8, FUN_0022e0b8);
