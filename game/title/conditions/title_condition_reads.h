// What the title's condition classes read: the active character (its object state record, its
// CharacterAgent, its instance by reference or by the game controller's slot), a character's agent
// and rides, the game controller's words, the agent's main object and its object state record.
// Every link of a chain is a guest word that may be 0; each read here answers 0 (or null) for a
// missing link and never reads through address 0. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/script/conditions/condition_frame.h"

struct InstanceContext;

// One Check and its class table: the Check answers `...` with `condition`, `agent` (the agent's
// GameNode) and `now` (the agent clock's tick) in scope.
#define QR_TITLE_CONDITION_CLASS_TABLE(name, ...)                                            \
  f32 name##_Check(ScriptCondition* condition, GameNode* agent, ExecutionState*, s32* now) { \
    (void)condition;                                                                         \
    (void)agent;                                                                             \
    (void)now;                                                                               \
    return __VA_ARGS__;                                                                      \
  }                                                                                          \
  QR_CONDITION_CLASS_TABLE(name, name##_Check)

namespace title_conditions {

// Fields of a CharacterAgent.
inline constexpr u32 kCharacterState = 16;     // its object state record
inline constexpr u32 kCharacterVelocity = 96;  // Vector4, on foot
inline constexpr u32 kCharacterWord = 112;     // bits 9-11 hold state, bit 14 dead
inline constexpr u32 kCharacterChunk = 144;
inline constexpr u32 kCharacterActionPart = 160;
inline constexpr u32 kCharacterGun = 164;
inline constexpr u32 kCharacterRide = 184;
inline constexpr u32 kCharacterEyes = 192;    // f32 +4 standing, +12 crouching
inline constexpr u32 kCharacterHeld = 512;    // counted reference of the held instance
inline constexpr u32 kCharacterPushed = 656;  // counted reference of the pushed instance
// Fields of a ride and of a rider link.
inline constexpr u32 kRideTableWord = 212;
inline constexpr ClassSlot<64, u32()> kRideTypeSlot{};      // entry 8: () -> type number
// entry 9: (Vector4* out) -> 1 when answered
inline constexpr ClassSlot<72, s32(Vector4*)> kRideVelocitySlot{};
inline constexpr u32 kRideHeight = 208;
inline constexpr u32 kRideCrouch = 412;
inline constexpr u32 kRiderLinkReference = 8;
// Node kinds.
inline constexpr u32 kCharacterNode = 12;

// The u32, u16, u8 or f32 at `record + offset`; 0 when `record` is 0.
u32 Word(u32 record, u32 offset);
u32 Half(u32 record, u32 offset);
u32 Byte(u32 record, u32 offset);
f32 Float(u32 record, u32 offset);
// The target (first word) of the counted-reference record at `reference`, null for none.
InstanceContext* Target(u32 reference);
inline f32 Number(u32 value) { return static_cast<f32>(value); }
inline f32 Bit(u32 value, u32 bit) { return Truth(((value >> bit) & 1u) != 0); }

// The game controller's record, 0 for none.
u32 Controller();
// The game controller's word at `offset` (0 without a controller).
u32 ControllerWord(u32 offset);
// The active character by the counted reference at G_UnkInstanceContextRefCounter, null for none.
InstanceContext* PlayerByReference();
// The active character by the game controller's slot, null for none.
InstanceContext* PlayerBySlot();
// The title object (word +24) of the node of kind `kind` of `instance`, 0 without one.
u32 KindObject(InstanceContext* instance, u32 kind);
// The CharacterAgent of `instance` (the title object of its node of kind 12), 0 without one.
inline u32 CharacterAgentOf(InstanceContext* instance) {
  return KindObject(instance, kCharacterNode);
}
// The agent's own instance.
InstanceContext* Self(GameNode* agent);
// The ride's type number (entry 8 of its class table).
u32 RideType(u32 ride);
// A CharacterAgent's velocity: its ride's (entry 9 of the ride's class table) when it rides, else
// its own (+96); zero for none.
Vector4 CharacterVelocity(u32 character);
// Whether the character of `instance` rides the type-1 ride, directly or through a rider link.
// Also known as `IsRidingTumblefrayRide`.
f32 RidesTumblefray(InstanceContext* instance);
// The title object of the main object node of the agent's instance, 0 without one; and its
// object state record (word +16).
u32 MainObject(GameNode* agent);
inline constexpr u32 kObjectInstance = 12;
inline constexpr u32 kObjectState = 16;
inline u32 MainObjectState(GameNode* agent) { return Word(MainObject(agent), kObjectState); }

// The squared distance from `p` to the infinite line through line[0] and line[1] (x, y, z): the
// squared distance to line[0] less the squared projection, never negative; a line shorter than
// 1e-5 counts as its first point.
f32 PointLineDistanceSquared(const Vector4* line, const Vector4& p);

}  // namespace title_conditions
