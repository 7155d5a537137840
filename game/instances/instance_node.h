// The object node (node class 1 of an object instance, 384 bytes): the agent that runs an
// instance's behaviours and moves it. One record, `InstanceNodeType0`, over its
// `InstanceNodePrototype` part (every instance node's placement, linked object record, flags, user
// message and parent link) and the object node base (the two behaviour runners); the agents' code
// reads it as `Agent`, the physics and motion code as `ObjectNode`. The agents' code adds the
// constructors and operations here. Also what character placement uses of it. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/linked_record.h"
#include "game/instances/placement_store.h"
#include "game/platform/module.h"

struct BehaviourRunner;
struct HeadTrackingController;
struct HeaderScript;
struct InstanceContext;
struct KeyPath;
struct Mover;
struct ObjectPlace;
struct ObjectRigidBody;
struct PacketFlightRecord;
struct PacketMoveRecord;
struct PacketTurnRecord;
struct Trajectory;

// Node flags (+136) that more than one subsystem reads.
inline constexpr u32 kAgentFocusInstance = 1u << 0;   // `focus` holds an InstanceContext*
inline constexpr u32 kAgentFocusPosition = 1u << 1;   // `focus` holds a position
inline constexpr u32 kAgentEventDelivered = 1u << 5;
inline constexpr u32 kAgentPlayerPositionValid = 1u << 13;  // `player_position` is set
inline constexpr u32 kAgentKeepRemovedRef2 = 1u << 20;
inline constexpr u32 kAgentInterpolated = 1u << 24;
inline constexpr u32 kAgentRamped = 1u << 25;

// Bits of `sense_word` (+340): bits 0-7 the activity countdown, bit 8 a noise trigger, bits 10-25
// the trigger message that a heard noise sends to the agent's own context.
inline constexpr u32 kAgentNoiseTrigger = 1u << 8;
inline u16 AgentNoiseMessage(u32 sense_word) { return static_cast<u16>(sense_word >> 10); }

struct InstanceNodePrototype {
  GameNode base;                    // +0 the owner context, +8 the last update's tick, +20 table
  u32 words_18[2];
  Vector4 box_centre;               // +32 the world box's centre (x, y, z), w the maximum's
  union {                           // +48 by the flags' focus bits
    InstanceContext* instance;
    Vector4 position;
  } focus;
  CharacterPlacement placement;     // +64 where it was placed, named after its chunk
  CharacterPlacement* second_placement;   // +112 owned, or null
  CharacterPlacement* current_placement;  // +116 `placement` or the second one
  u32 game_object;  // +120 the linked record's word +8 (the agents read the game object)
  u16 resource_index;               // +124 0xFFFF none; the low 15 bits index the resources
  u16 unused_7e;
  u32 property_block;               // +128 the linked record's word +12
  u32 linked_record;                // +132 its class table at its own +64
  u32 flags;                        // +136 kAgent*; the physics and motion bits beside them
  u8 byte_8c;                       // +140 255 at construction
  u8 unused_8d;
  s16 user_message;                 // +142 the last user message, -1 none
  u32 user_message_data;            // +144 its sender
  s32 user_message_tick;            // +148 the clock tick of its arrival
  InstanceNodePrototype* parent;    // +152 the node it hangs from, or null
  u32 unused_9c;
};
static_assert(offsetof(InstanceNodePrototype, box_centre) == 32);
static_assert(offsetof(InstanceNodePrototype, focus) == 48);
static_assert(offsetof(InstanceNodePrototype, placement) == 64);
static_assert(offsetof(InstanceNodePrototype, second_placement) == 112);
static_assert(offsetof(InstanceNodePrototype, current_placement) == 116);
static_assert(offsetof(InstanceNodePrototype, game_object) == 120);
static_assert(offsetof(InstanceNodePrototype, resource_index) == 124);
static_assert(offsetof(InstanceNodePrototype, property_block) == 128);
static_assert(offsetof(InstanceNodePrototype, linked_record) == 132);
static_assert(offsetof(InstanceNodePrototype, flags) == 136);
static_assert(offsetof(InstanceNodePrototype, byte_8c) == 140);
static_assert(offsetof(InstanceNodePrototype, user_message) == 142);
static_assert(offsetof(InstanceNodePrototype, user_message_data) == 144);
static_assert(offsetof(InstanceNodePrototype, user_message_tick) == 148);
static_assert(offsetof(InstanceNodePrototype, parent) == 152);
static_assert(sizeof(InstanceNodePrototype) == 160);

struct InstanceNodeType0 {
  InstanceNodePrototype prototype;
  BehaviourRunner* runners[2];      // +160 slot 0, +164 slot 1; owned
  u32 reserved_a8;
  InstanceContext* tracked_target;  // +172 cleared with the runners
  Vector4 position_copy;            // +176 written by the placement operations
  Vector4 vector_c0;                // +192
  Vector4 wanted_facing;            // +208 a quaternion
  Vector4 player_position;          // +224 valid while kAgentPlayerPositionValid
  ObjectPlace* saved_place;         // +240 owned copy of the context's place; the turn reference
  f32 radius;                       // +244 collision radius (2.0 at set-up)
  PacketMoveRecord* move_record;    // +248 owned, made on first use
  PacketTurnRecord* turn_record;    // +252
  PacketFlightRecord* flight_record;  // +256 made by MakePhysics
  u32 particle_set;                 // +260
  Trajectory* trajectory;           // +264
  HeadTrackingController* hearing;  // +268 head tracking and hearing
  u32 perception_set;               // +272
  u32 controller_list;              // +276
  InstanceContext* agent_ref1;      // +280 designator 248's instance (no reference held)
  InstanceContext* agent_ref2;      // +284 designator 247's
  u32 queued_motion;                // +288
  KeyPath* key_path;                // +292 owned, 80 bytes, or null
  Mover* mover;                     // +296 owned, 96 bytes
  ObjectRigidBody* rigid_body;      // +300 made on first use
  s32 surface_id;                   // +304 -1
  s32 water_state;                  // +308 12 in water, -1 not
  u32 words_138[2];
  Vector4 water_point;              // +320
  u32 motion_word;                  // +336 the low half of the 64-bit field at +336
  u32 sense_word;                   // +340 the high half: kAgentNoiseTrigger and its message
  u8 contact_voice;                 // +344 255 none
  u8 bytes_159[7];
  u8 sound_voice;                   // +352 the last attached sound's voice handle, 255 none
  u8 bytes_161[3];
  s32 reserved_164;                 // +356 -1, not read
  s16 sound_range;                  // +360 low byte 255 none
  u16 unused_16a;
  f32 float_16c;                    // +364 -1.0
  s32 landing_tick;                 // +368
  f32 counted_value;                // +372 the counted value (0 to 1), counted while above 0
  u32 words_178[2];
};
static_assert(offsetof(InstanceNodeType0, runners) == 160);
static_assert(offsetof(InstanceNodeType0, tracked_target) == 172);
static_assert(offsetof(InstanceNodeType0, position_copy) == 176);
static_assert(offsetof(InstanceNodeType0, wanted_facing) == 208);
static_assert(offsetof(InstanceNodeType0, player_position) == 224);
static_assert(offsetof(InstanceNodeType0, saved_place) == 240);
static_assert(offsetof(InstanceNodeType0, radius) == 244);
static_assert(offsetof(InstanceNodeType0, move_record) == 248);
static_assert(offsetof(InstanceNodeType0, flight_record) == 256);
static_assert(offsetof(InstanceNodeType0, trajectory) == 264);
static_assert(offsetof(InstanceNodeType0, hearing) == 268);
static_assert(offsetof(InstanceNodeType0, agent_ref1) == 280);
static_assert(offsetof(InstanceNodeType0, agent_ref2) == 284);
static_assert(offsetof(InstanceNodeType0, key_path) == 292);
static_assert(offsetof(InstanceNodeType0, mover) == 296);
static_assert(offsetof(InstanceNodeType0, rigid_body) == 300);
static_assert(offsetof(InstanceNodeType0, water_point) == 320);
static_assert(offsetof(InstanceNodeType0, motion_word) == 336);
static_assert(offsetof(InstanceNodeType0, sense_word) == 340);
static_assert(offsetof(InstanceNodeType0, contact_voice) == 344);
static_assert(offsetof(InstanceNodeType0, sound_voice) == 352);
static_assert(offsetof(InstanceNodeType0, sound_range) == 360);
static_assert(offsetof(InstanceNodeType0, landing_tick) == 368);
static_assert(sizeof(InstanceNodeType0) == 384);

using Agent = InstanceNodeType0;
using ObjectNode = InstanceNodeType0;

// Byte offsets of the agent operations in its class table that other subsystems call.
namespace agent_slot {
// 15: () -> non-zero yes (packet stops, noise delivery)
inline constexpr ClassSlot<120, s32()> kMayAct{};
// 18: (header, argument, force, slot)
inline constexpr ClassSlot<144, s32(const HeaderScript*, InstanceContext*, u32, u32)>
    kQueueBehaviour{};
// 19: (message id): a new user message arrived; the event handler (ObjectNodeHandleEvent) answers
// whether it started a behaviour, which the notice does not read
inline constexpr ClassSlot<152, s32(s32)> kUserMessage{};
inline constexpr ClassSlot<176, void()> kBehaviourEnded{};  // 22: ()
// 26: (Vector4* velocity, f32 gravity)
inline constexpr ClassSlot<208, void(Vector4*, f32)> kLaunch{};
// 27: (source instance or value, strength) -> the answer the notification of the instances around
// a node hands on; callers without a value or strength pass 0 (as the console's trampoline did).
inline constexpr ClassSlot<216, s32(u32, f32)> kNotifyDamage{};
// 23: (112-byte effect trigger) kept and run
inline constexpr ClassSlot<184, void(u32)> kAddEffectTrigger{};
inline constexpr ClassSlot<192, void()> kRemoveEffectTriggers{};  // 24: ()
// 34: (destination code 0-3): find a focus
inline constexpr ClassSlot<272, void(u32)> kRequestFocus{};
// 36: (designator code) -> InstanceContext, 0 none
inline constexpr ClassSlot<288, InstanceContext*(u32)> kDesignatedInstance{};
// 37: (code, Vector4* out) -> non-zero written
inline constexpr ClassSlot<296, s32(u32, Vector4*)> kDesignatedPoint{};
// 38: (code, const Vector4*)
inline constexpr ClassSlot<304, void(u32, const Vector4*)> kStorePoint{};
// 39: (code, InstanceContext*) -> non-zero stored
inline constexpr ClassSlot<312, s32(u32, InstanceContext*)> kStoreInstance{};
// 40: () -> non-zero: a sound may follow the instance
inline constexpr ClassSlot<320, s32()> kMayAttachSound{};
// 42: (runner, 0 from the motion shutdown) -> the answer the shutdown returns
inline constexpr ClassSlot<336, s32(BehaviourRunner*)> kStateWithoutPacket{};
inline constexpr ClassSlot<344, void(BehaviourRunner*)> kNewPacket{};           // 43: (runner)
}  // namespace agent_slot

inline InstanceContext* AgentContext(const Agent* agent) { return agent->prototype.base.owner; }

// The object node's embedded target placement (+64); `node` is an instance node prototype.
CharacterPlacement* NodeTargetPlacement(GameNode* node);
// Makes the embedded placement the one in force and frees the optional separate one (its name
// first). Also known as `ClearComebackPlacement` (game/agents/second_placement.h).
void UseOwnPlacement(GameNode* node);

// The InstanceNodePrototype class (class table at 0x3011C0), the base of every object node and of
// the title's pickup and projectile nodes. The agents' code gives these their behaviour.
struct ChunkEntry;
struct ObjectInstanceContextBase;
inline constexpr u32 kPrototypeHasBody = 1u << 2;    // node flags: a physics body
inline constexpr u32 kPrototypeHandOn = 1u << 8;     // node flags: hand a pickup on
// The default constructor (placement record empty, no chunk name) and the one named after the
// entry's chunk; the destructor (bit 0 of `flags` frees the node).
InstanceNodePrototype* InitInstanceNodePrototype(InstanceNodePrototype* node);
InstanceNodePrototype* InitInstanceNodePrototypeInChunk(InstanceNodePrototype* node,
                                                        ChunkEntry* entry);
void DestroyInstanceNodePrototype(InstanceNodePrototype* node, u32 flags);
// The constructors' last step: flags 0, no object context (through operation 12's setter), no
// message, no parent, byte +140 255, no resource.
void FUN_0023d238(InstanceNodePrototype* node);
// The object node base's constructor: the prototype named after the entry's chunk, no runners and
// no tracked target, the object node base's class table (0x301058). Answers the node.
InstanceNodeType0* InitObjectNodeBase(InstanceNodeType0* node, ChunkEntry* entry);
// Operations 11 to 17 that the derived nodes keep: the removal hook (before the context is
// deactivated), the object context store (0 clears it), operation 13 (context) before a restart's
// placement is applied, the motion-start hook, and operation 17 whose answer a reset returns.
void PrototypeRemovalHook(InstanceNodePrototype* node);
void PrototypeSetObjectContext(InstanceNodePrototype* node, ObjectInstanceContextBase* context);
void PrototypeRestartContext(InstanceNodePrototype* node, InstanceContext* context);
void PrototypeStartMotion(InstanceNodePrototype* node);
s32 PrototypeResetAnswer(InstanceNodePrototype* node);
// Operation 15: non-zero when the node may not be bound or act (the projectile answers it before a
// shooter binds it).
s32 PrototypeMayAct(InstanceNodePrototype* node);
// The current target of a node of class 1 (a character's), null when none.
InstanceContext* PrototypeCurrentTarget(InstanceNodePrototype* node);
void ClearPrototypeCurrentTarget(InstanceNodePrototype* node);
