/*
 * Resolves chains of guest addresses for condition checks. Word, Half, Byte and Float make the
 * test for 0, so lookups can be nested and a missing link comes out as 0 or null at the end.
 * KindObject and MainObject step from an instance to a node and on to the object word at +24; the
 * ride functions go from a character to its ride and call through the ride's class table.
 */
#include "game/title/conditions/title_condition_reads.h"

#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/object_contexts.h"
#include "game/platform/ports.h"
#include "game/title/commands/collectible_commands.h"

namespace title_conditions {

namespace {
constexpr u32 kNodeObject = 24;  // a per-type node's title object (its CharacterAgent for kind 12)
constexpr u32 kRideTypeOne = 1;
// A type number answered by RideType; kRiderLinkReference is also 8 but is a byte offset.
constexpr u32 kRiderLink = 8;
}  // namespace

u32 Word(u32 record, u32 offset) { return record != 0 ? *GuestPointer<u32>(record + offset) : 0; }
u32 Half(u32 record, u32 offset) { return record != 0 ? *GuestPointer<u16>(record + offset) : 0; }
u32 Byte(u32 record, u32 offset) { return record != 0 ? *GuestPointer<u8>(record + offset) : 0; }
f32 Float(u32 record, u32 offset) {
  return record != 0 ? *GuestPointer<f32>(record + offset) : 0.0f;
}
InstanceContext* Target(u32 reference) { return GuestPointer<InstanceContext>(Word(reference, 0)); }

u32 Controller() { return qr::guest::GameController(); }
u32 ControllerWord(u32 offset) { return Word(Controller(), offset); }

InstanceContext* PlayerByReference() { return Target(qr::guest::PlayerContextRef()); }
InstanceContext* PlayerBySlot() { return ActivePlayerContext(); }

u32 KindObject(InstanceContext* instance, u32 kind) {
  if (instance == nullptr) return 0;
  GameNode* node = GetGameNode_(&instance->nodes, kind);
  return node != nullptr ? Word(GuestAddress(node), kNodeObject) : 0;
}

InstanceContext* Self(GameNode* agent) {
  return GuestPointer<InstanceContext>(Word(GuestAddress(agent), 0));
}

Vector4 CharacterVelocity(u32 character) {
  if (character == 0) return Vector4{};
  Vector4 v = *GuestPointer<Vector4>(character + kCharacterVelocity);
  if (const u32 ride = Word(character, kCharacterRide)) {
    // The ride gets the address of the on-foot copy and its answer is ignored, so a ride that
    // writes nothing leaves the on-foot velocity as the result.
    CallClassTableAt(GuestPointer<void>(ride), kRideTableWord, kRideVelocitySlot, &v);
  }
  return v;
}

// Makes no test for 0, so callers must do it first.
u32 RideType(u32 ride) {
  return CallClassTableAt(GuestPointer<void>(ride), kRideTableWord, kRideTypeSlot);
}

// A rider link is followed once: the linked character's own ride must be the type-1 ride.
f32 RidesTumblefray(InstanceContext* instance) {
  const u32 ride = Word(CharacterAgentOf(instance), kCharacterRide);
  if (ride == 0) return 0.0f;
  const u32 type = RideType(ride);
  if (type == kRideTypeOne) return 1.0f;
  if (type != kRiderLink) return 0.0f;
  InstanceContext* linked = Target(Word(ride, kRiderLinkReference));
  // A null linked instance gives agent 0, which Word turns into ride 0.
  const u32 linked_ride = Word(CharacterAgentOf(linked), kCharacterRide);
  return Truth(linked_ride != 0 && RideType(linked_ride) == kRideTypeOne);
}
QR_RETAIL_PORT(0x128C58, RidesTumblefray);

u32 MainObject(GameNode* agent) {
  InstanceContext* self = Self(agent);
  GameNode* node = self != nullptr ? AgentNodeOf(self) : nullptr;
  return node != nullptr ? Word(GuestAddress(node), kNodeObject) : 0;
}

f32 PointLineDistanceSquared(const Vector4* line, const Vector4& p) {
  const Vector4& a = line[0];
  const f32 bx = line[1].x - a.x, by = line[1].y - a.y, bz = line[1].z - a.z;
  const f32 px = p.x - a.x, py = p.y - a.y, pz = p.z - a.z;
  const f32 u = (bx * px + by * py) + bz * pz;
  const f32 pp = (px * px + py * py) + pz * pz;
  if (u == 0.0f) return pp;
  const f32 bb = (bx * bx + by * by) + bz * bz;
  // For the line (0,0,0) to (2,0,0) and p = (3,4,0), u is 6, pp 25 and bb 4, so along is 9 and the
  // result 16.
  const f32 along = bb > 1e-10f ? (u * u) / bb : 0.0f;
  // Rounding can bring the difference just below 0 for a point on the line.
  return __builtin_fabsf(pp - along);
}

}  // namespace title_conditions
