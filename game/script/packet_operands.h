// Operands of a control packet by slot index: slot i's selector byte names a value of the packet's
// block, a property of the agent's instance (bit 7: property selector & 0x7F), or nothing (255).
// A getter that finds its slot missing leaves its out-field as it was and answers 0; the vector and
// triple getters write 0 for a missing component and answer 1 when any was missing. Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"
#include "game/instances/props_holder.h"
#include "game/platform/module.h"
#include "game/script/script_records.h"

// Slot i is given: below the slot count, not 255, and (for a value) below the value count.
u32 PacketHasSlot(const ControlPacket* packet, u32 i);
// The value word of slot i, properties not looked at (three copies, for three callers).
u32 PacketRawWord(const ControlPacket* packet, u32 i, u32* out);
u32 PacketRawWordB(const ControlPacket* packet, u32 i, u32* out);
u32 PacketRawWordC(const ControlPacket* packet, u32 i, u32* out);
u32 GetFloatFromByteIndexInScriptControlPacket(const ControlPacket* packet, u32 i,
                                               const InstancePropsHolderBase* holder, f32* out);
u32 GetIntFromByteIndexInScriptSupport1(const ControlPacket* packet, u32 i,
                                        const InstancePropsHolderBase* holder, s32* out);
// In 16-bit units: a value (radians) converted, a flag property as it stands.
u32 GetFlagFromByteIndexInScriptSupport1(const ControlPacket* packet, u32 i,
                                         const InstancePropsHolderBase* holder, s32* out);
// Slots i, i+1, i+2 as x, y, z (w = 1.0); answers 1 when any is missing.
u32 GetVector4FromByteIndexInScriptSupport1(const ControlPacket* packet, u32 i,
                                            const InstancePropsHolderBase* holder, Vector4* out);
// Three angles in units from slots i to i+2; answer 1 when any is missing.
u32 PacketAngleTriple(const ControlPacket* packet, u32 i, s32* out);
u32 PacketAngleTripleWithProperties(const ControlPacket* packet, u32 i,
                                    const InstancePropsHolderBase* holder, s32* out);
