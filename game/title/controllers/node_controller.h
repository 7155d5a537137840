// The node controllers' common head and base class: the object an agent's object node holds in its
// controller word (+276) and drives through the class-table slots below (the agents' node update
// calls Frame; SetNodeController, the node's restart, reset and destroy call the others). Also the
// other small script base classes the title code derives from: the joint hook's destroy, the
// object events' empty apply and destroys, and the builders' base destroys. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct GameString;
struct TimeClock;

// Controller kinds (head byte +0), as the create-node-controller command names them.
inline constexpr u8 kJointAimControllerKind = 0;
inline constexpr u8 kMaskControllerKind = 1;
inline constexpr u8 kSplineControllerKind = 2;
inline constexpr u8 kSkateControllerKind = 3;

// Byte offsets of the class-table entries (entry n at 8 * n).
// (this, flags): bit 0 frees
inline constexpr ClassSlot<8, void(u32)> kNodeControllerDestroySlot{};
// (this): right after it is stored
inline constexpr ClassSlot<16, void()> kNodeControllerStartSlot{};
// (this, update pass): every node update
inline constexpr ClassSlot<24, void(TimeClock*)> kNodeControllerFrameSlot{};
// (this): with the node's restart
inline constexpr ClassSlot<32, void()> kNodeControllerRestartSlot{};
// (this): before replacement, reset, destroy
inline constexpr ClassSlot<40, void()> kNodeControllerStopSlot{};
// (this, String result)
inline constexpr ClassSlot<48, void(GameString*)> kNodeControllerDescribeSlot{};

struct NodeController {
  static constexpr u32 kTableWord = 8;

  u8 kind;      // +0 kNodeController*Kind
  u8 pad[3];
  u32 owner;    // +4 the ObjectNodeBase that holds it
  u32 table;    // +8 class table
};
static_assert(offsetof(NodeController, owner) == 4);
static_assert(offsetof(NodeController, table) == NodeController::kTableWord);

// Writes the head every constructor writes first: class table, owner, kind.
void InitNodeControllerHead(NodeController* controller, u32 table, u32 owner, u32 kind);

// The base class (its table at 0x002F03B0). Destroy stores the base table and frees the object
// when bit 0 of `flags` is set; every derived Destroy ends in it. The others do nothing.
void NodeController_Destroy(NodeController* controller, u32 flags);  // FUN_00122ef0
void NodeController_Start(NodeController* controller);               // FUN_00122f20
void NodeController_Frame(NodeController* controller, u32 pass);     // FUN_00122f28
void NodeController_Restart(NodeController* controller);             // FUN_00122f30
void NodeController_Stop(NodeController* controller);                // FUN_00122f38

// The joint hooks' base destroy (JointHook::Destroy, FUN_00122f40): stores the base table
// 0x002F0380 at +0 and frees on bit 0 of `flags`.
void JointHook_Destroy(u32* hook, u32 flags);
// An object event's apply operation that does nothing (GameEvent::ApplyNothing, FUN_00123000).
void GameEvent_ApplyNothing(void* event);

struct EventCaller;
struct ObjectBuilder;
// The object events' three destroys have the event callers' destructor's body
// (`DestroyEventCaller`): each is that call at its own address (retail 0x00123068, 0x00123008,
// 0x00122FA0).
void GameEvent_Destroy(EventCaller* event, u32 flags);
void GameEvent_ArgumentEventDestroy(EventCaller* event, u32 flags);
void GameEvent_EventCallerDestroy(EventCaller* event, u32 flags);
// The builders' two base destroys have the script builders' destructor's body
// (`DestroyScriptBuilderObject`): each is that call at its own address (retail 0x00122EC0,
// 0x0011C220).
void DestroyItemBuilderBase(ObjectBuilder* builder, u32 flags);
void DestroyScriptBuilder(ObjectBuilder* builder, u32 flags);
