// The instance-context reference table (256 counted references at 0x3B5AD0, by the low byte of an
// instance's 16-bit reference id) and the script system's statics cleared or made at module start.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;
struct ReferenceRecord;

inline constexpr u32 kContextRefSlots = 256;

// Slot `slot` holds a counted reference to `context` (null clears it). A slot that already refers
// to the context, or an empty slot cleared, changes nothing (no count moves).
void SetInstanceContextSlot(u8 slot, InstanceContext* context);
// The context slot `slot` refers to, or null.
InstanceContext* InstanceContextInSlot(u8 slot);

// The module-start clearing of the table and the script words beside it.
void ClearScriptStatics();
// The behaviour statics: the packet-wait word 0 and the module's ObjectPlace constructed. The
// static-initialisation form acts only for (1, 0xFFFF); the global-constructor form always.
void InitBehaviourStatics(s32 initialise, s32 priority);
void ConstructBehaviourStatics();
