// The module test kit's builders for the rides: a rider (a CharacterAgent-sized record whose first
// word is a body owner of the physics kit's, standing in a chunk or none), the character node that
// finds the agent from its instance, and the rider's body. Areas that use them name
// game/testkit/vehicles/*.cpp, game/testkit/physics/*.cpp and game/testkit/objects/starter_kit.cpp
// in GAME.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkData;
struct DynamicBody;
struct GameNode;
struct InstanceContext;

namespace qt {

// A zeroed 784-byte agent on the game heap whose first word is a new body owner (in `chunk` when
// given), placed at `position`, with a CharacterPart (+16, the product's constructor) and no
// property holder (character type 0); the agent is found again through the instance's character
// node.
// Its class table (+64) records the surface message (entry +72) as "RiderSurfaceMessage" (agent,
// message record) and the touch (entry +64) as "RiderTouched" (agent, instance, x bits of the
// reversed velocity).
u32 NewRider(ChunkData* chunk = nullptr, const Vector4& position = Vector4{0.0f, 0.0f, 0.0f, 1.0f});
// The agent's instance.
InstanceContext* RiderInstance(u32 agent);
// The rider's stick of the frame: its move across (x) and forward (z).
void SetRiderStick(u32 agent, f32 x, f32 z);
// A zeroed 52-byte controls node (node class 11) in the agent's instance: its ride controls at +44,
// its flags at +48.
GameNode* GiveRiderControls(u32 agent);
// A sized body for the agent's instance from the physics world's adder (a world is made when none
// is set), placed where the instance stands.
DynamicBody* GiveRiderBody(u32 agent);

// The agent's scripts: a game object whose starter of every event slot below 128 is the slot's
// number, so ExecuteEvent queues each event the agent hears on its instance.
void GiveRiderEvents(u32 agent);
// The events queued on the agent's instance since it was made, oldest first (at most `max`);
// answers how many there were.
u32 RiderEvents(u32 agent, u32* events, u32 max);
// Gives the agent a game object whose starter slots 0 to kRiderEventSlots - 1 hold
// kRiderEventStarter + slot, so that every event the rides send it is queued on its instance.
inline constexpr u32 kRiderEventSlots = 128;
inline constexpr u16 kRiderEventStarter = 0x200;
void GiveRiderStarters(u32 agent);
// Gives the agent the character's second class table (at agent +64) with its touch operation
// (entry +64) and surface-contact operation (entry +72), which count their calls; the counts start
// at 0.
struct RiderContacts {
  u32 touches;           // touch operation calls (a touched instance)
  u32 surface_messages;  // surface-contact operation calls (a surface's message)
  u32 last_touched;      // the instance of the last touch
};
void GiveRiderHandlers(u32 agent);
RiderContacts& RiderContactsOf();

// A node of kind 1 whose object-contact operation (class-table entry +224) counts its calls,
// keeps the last contact point and velocity and answers `answer` (nonzero: the object blocks).
struct ObjectContactLog {
  u32 calls;
  u32 toucher;
  Vector4 point;
  Vector4 velocity;
  s32 answer;
};
GameNode* NewTouchableNode(s32 answer);
ObjectContactLog& ObjectContactsOf();
// The events queued on the agent's instance since the last call, oldest first (at most `max`);
// answers how many. The queue is emptied.
u32 TakeRiderEvents(u32 agent, u32* out, u32 max);

}  // namespace qt
