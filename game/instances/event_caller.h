// Event callers: the small counted objects instances talk through (trigger events, object events,
// script events and noises), all with this common head. A sender posts a counted reference to the
// event to a context; the context's pending messages hold it until the upkeep delivers it to the
// nodes of the classes in its mask. The event lives while a holder refers to it (its record is
// owning). Also the trigger node's sending and the queuing of starters. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct BaseTriggerNode;
struct ChunkData;
struct ChunkEntry;
struct GameNode;
struct InstanceContext;
struct LayoutTrigger;
struct ReferenceRecord;
struct TriggerNode;

inline constexpr u16 kScriptEventCode = 0x0100;
inline constexpr u16 kNoiseEventCode = 0x0101;
inline constexpr u16 kTriggerEventCode = 0x0103;
inline constexpr u16 kObjectEventCode = 0x1801;
inline constexpr u32 kInstanceNodeClasses = 2;  // class 1, the instance node, always receives
// Byte offset of the entry of a script or noise event's class table through which an object node
// has the event delivered to it: (event, node, game resources).
inline constexpr u32 kEventDeliverSlot = 2 * 8;

struct EventCaller {
  static constexpr u32 kTableWord = 16;

  ReferenceRecord* reference;  // its own record, owning, made when first posted
  u16 class_code;              // k*EventCode
  u16 message_id;              // trigger events' message, else 0
  u32 node_classes;            // bit k: delivered to the target's node of class k
  ReferenceRecord* sender;     // holder of the sending context, or null
  u32 table;                   // slot 1 the deleting destructor
};
static_assert(offsetof(EventCaller, node_classes) == 8);
static_assert(offsetof(EventCaller, table) == EventCaller::kTableWord);
static_assert(sizeof(EventCaller) == 20);

struct TriggerEventCaller {
  EventCaller head;
};
static_assert(sizeof(TriggerEventCaller) == 20);

struct ObjectEventCaller {
  EventCaller head;
  u32 kind;  // the object event
};
static_assert(sizeof(ObjectEventCaller) == 24);

// The head of every caller: no record, the class code, message 0, the mask, the sender moved in
// from `sender` (which ends null), the base table then `middle` then `final`.
EventCaller* InitEventCaller(EventCaller* caller, u16 class_code, ReferenceRecord** sender,
                             u32 node_classes, u32 middle, u32 final);
TriggerEventCaller* InitTriggerEvent(TriggerEventCaller* caller, u16 message,
                                     ReferenceRecord** sender, u32 node_classes);
ObjectEventCaller* InitObjectEventCaller(ObjectEventCaller* caller, u32 kind,
                                         ReferenceRecord** sender, u32 node_classes);
// The one destructor of every caller: the base table, the sender released, its own record's target
// cut; freed when bit 0 of `flags` is set.
void DestroyEventCaller(EventCaller* caller, u32 flags);
// The destructor of a builder-family object kept with the events: its table 0x2F0250; freed when
// bit 0 of `flags` is set.
void DestroyBuilderFamilyObject(u32* object, u32 flags);

// Posts the event to the context (its owning record made on first posting). A null event does
// nothing; when the heap has no room for the record, the event is not posted (and destroyed if
// nothing holds it yet).
void PostEvent(EventCaller* event, InstanceContext* target);
// A new trigger event on the game heap: message `message`, sender `sender` (null: none), the mask;
// null when the heap is full.
TriggerEventCaller* NewTriggerEvent(u16 message, InstanceContext* sender, u32 node_classes);

// Sends message slot+1 to `target` (the node's cached event of the message, made on first use this
// frame) and to the node's targets.
void TellInto(TriggerNode* node, u32 slot, InstanceContext* target);
// The same with an explicit message and an event to reuse (null: a new one); answers the event
// used.
TriggerEventCaller* CreateTriggerEvent(TriggerNode* node, u16 message, InstanceContext* target,
                                       TriggerEventCaller* event);
// One new event, shared by every target of the node, each told once (none made without targets).
void TellInstances(BaseTriggerNode* node, const u16* message, InstanceContext* sender,
                   u32 node_classes);

// The trigger value's instance types as the node classes of their instance nodes.
u32 TriggerValueClasses(u32 value);
// The trigger node of a trigger record, without and with the game factory's value rules.
TriggerNode* InitTriggerNode(TriggerNode* node, ChunkData* chunk, const LayoutTrigger* layout);
TriggerNode* MakeBaseTriggerNode(void* factory, ChunkEntry* entry, const LayoutTrigger* layout,
                                 InstanceContext* context);
TriggerNode* GetTriggerNode(void* factory, ChunkEntry* entry, const LayoutTrigger* layout,
                            InstanceContext* context);

// The instance nodes' message operation: an object event goes to the node's object context
// (operation 20); every event is released.
void HandleEvent(GameNode* node, ReferenceRecord** holder);

// Starters of an object instance context (`context` its object context: owner +0, game object,
// flag bit 0 suppressing starters). ExecuteEvent: 1 when the slot exists (queued unless empty).
struct ObjectInstanceContextBase;
s32 ExecuteEvent(ObjectInstanceContextBase* context, u32 slot, InstanceContext* other, u32 flag,
                 u8 byte);
void QueueStarter(ObjectInstanceContextBase* context, const u16* starter, InstanceContext* other,
                  u32 flag, u8 byte);
// Whether the helper's last event lies at most `seconds` back from `*tick`.
struct InstanceCreationHelperBase;
bool EventWithinSeconds(InstanceCreationHelperBase* helper, const s32* tick, f32 seconds);
