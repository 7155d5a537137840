// The entries of an instance's linked record (the object context the instance node links at +132)
// that the lower layers call, with the word its class table sits at. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct InstanceContext;
struct ObjectEventCaller;

// The linked record's class table (its word at +64; the record is the object context, whose table
// game/objects/object_instance_context.h gives whole as agent_op): the entries the nodes, the
// events and the physics call.
namespace linked_record_slot {
inline constexpr u32 kTableWord = 64;
// (other instance, point, velocity) -> s32, as the physics and the objects call it (the contexts'
// methods take an s32 for the point)
inline constexpr ClassSlot<56, s32(InstanceContext*, const Vector4*, const Vector4*)> kImpact{};
inline constexpr ClassSlot<64, s32(u32, u32, u32)> kHandle{};  // entry 8: (a, b, c)
// (const DamageRecord*, source instance, notify flag)
inline constexpr ClassSlot<72, void(const void*, InstanceContext*, u32)> kDamage{};
inline constexpr ClassSlot<88, s32(Vector4*)> kGetPoint{};  // (out) -> non-zero: a point given
// (the excess speed of a strong hit), as the contact events call it; the contexts fill it with a
// method of no argument (AgentDoesNothing)
inline constexpr ClassSlot<136, void(f32)> kOperation17{};
// (EventCaller*, source instance)
inline constexpr ClassSlot<160, void(ObjectEventCaller*, InstanceContext*)> kOnObjectEvent{};
}  // namespace linked_record_slot
