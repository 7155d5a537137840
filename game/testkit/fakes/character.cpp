// Recording fakes of the playable character's code that is not built yet (the parts themselves are
// the product's).
#include "game/character/character_aim.h"
#include "game/character/character_parts.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

#include "game/character/barrel_search.h"
// The barrel marker upkeep recorded with its arguments.
void FUN_0015c9d0(BarrelBlock* block, InstanceContext* character, InstanceContext* tool) {
  qt::NeighbourCall("FUN_0015c9d0", 0, block, character, tool);
}

// Controls handlers: recorded with their counts; the record is a handler with its class table and
// no binding entries.
#include "game/character/controls_handler.h"
#include "game/guest_map.h"
ControlsHandler* ControlsHandler::Construct(ControlsHandler* c, u32 analog_count, u32 digital_count) {
  qt::NeighbourCall("ControlsHandler::Construct", 0, c, analog_count, digital_count);
  c->bindings = ButtonBindings{};
  c->table = qr::guest::kControlsHandlerMethods;
  return c;
}

#include "game/character/character_damage.h"
#include "game/testkit/fakes/character.h"
#include "game/world/placement_query.h"
// The damage hulls add the instances a test queued for the call (qt::QueueDamageHullHits, at most
// the query's room) and answer how many; the push back is recorded with the direction's x, y, z
// and w and the amount as float bits.
namespace {
constexpr u32 kHullHitRoom = 8;
InstanceContext* g_hull_hits[kHullHitRoom];
u32 g_hull_hit_count;
}  // namespace
void qt::QueueDamageHullHits(InstanceContext* const* instances, u32 count) {
  g_hull_hit_count = count < kHullHitRoom ? count : kHullHitRoom;
  for (u32 i = 0; i < g_hull_hit_count; ++i) g_hull_hits[i] = instances[i];
}
u32 FUN_001415c8(InstanceContext* instance, u32 hull, u32 kind_mask, PlacementQuery* query) {
  qt::NeighbourCall("FUN_001415c8", 0, instance, hull, kind_mask, query);
  u32 added = 0;
  for (u32 i = 0; i < g_hull_hit_count && query->count < query->capacity; ++i, ++added)
    GuestPointer<u32>(query->results)[query->count++] = GuestAddress(g_hull_hits[i]);
  g_hull_hit_count = 0;
  return added;
}
void PushBack(void* agent, const Vector4* direction, u32 kind, u32 word, f32 amount) {
  const u32* v = reinterpret_cast<const u32*>(direction);
  qt::NeighbourCall("PushBack", 0, agent, kind, word, __builtin_bit_cast(u32, amount), v[0], v[1], v[2], v[3]);
}

#include "game/character/character_agent.h"
// The CharacterAgent's operations recorded with their arguments; the mount holds the ride at +184,
// stepping off places the character at the matrix and deletes its ride (class-table entry +24 with
// 3), and leaving a ride clears it.
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
namespace {
constexpr u32 kAgentRide = 184;
}  // namespace
void ResetFall(u32 agent) { qt::NeighbourCall("ResetFall", 0, agent); }
void LetGoOfStanding(u32 agent) { qt::NeighbourCall("LetGoOfStanding", 0, agent); }
s32 FUN_0013b668(u32 agent, u32 ride) {
  qt::NeighbourCall("FUN_0013b668", 0, agent, ride);
  *GuestPointer<u32>(agent + kAgentRide) = ride;
  return 0;
}
void StepOff(u32 agent, const Matrix4x4* at, u32 quiet, bool partner_side) {
  qt::NeighbourCall("StepOff", 0, agent, quiet, partner_side ? 1u : 0u);
  if (const u32 instance = *GuestPointer<u32>(agent)) FUN_0018b6d0(GuestPointer<InstanceContext>(instance)->place, at);
  u32* ride = GuestPointer<u32>(agent + kAgentRide);
  if (*ride != 0) CallClassTableAt<void>(GuestPointer<void>(*ride), 212, 24, 3u);
  *ride = 0;
}
void FUN_0013bc60(u32 agent, u32 flags) {
  qt::NeighbourCall("FUN_0013bc60", 0, agent, flags);
  *GuestPointer<u32>(agent + kAgentRide) = 0;
}
void FUN_0013fe28(u32 agent) { qt::NeighbourCall("FUN_0013fe28", 0, agent); }
void FUN_001317f8(u32 agent) { qt::NeighbourCall("FUN_001317f8", 0, agent); }

// The squash, recorded with the part and the value; the part's floats written as the part does.
void SetPartSquash(u32 part, f32 value) {
  qt::NeighbourCall("SetPartSquash", 0, part, __builtin_bit_cast(u32, value));
  *GuestPointer<f32>(part + 40) = value;
  *GuestPointer<f32>(part + 44) = 0.0f;
}

#include "game/character/wh166c_pending.h"
#include "game/instances/creation_helper.h"
#include "game/objects/playable_character_context.h"
// The ground contact, limb push-out and body interaction routines the steppers call, recorded with
// their arguments. The ground record sets the grounded bit for a contact under a move that does not
// point up (and clears it otherwise), as its contract gives it; the limb push-out keeps the move;
// the squeeze events answer 1 (no object took the squeeze) unless a test says otherwise; the
// ground surface is what a test sets (0 none).
void FUN_00138700(PlayableCharacterContext* agent, s32 contact, const Vector4* point, const Vector4* move,
                  const Vector4* normal, ContactSet* set) {
  qt::NeighbourCall("FUN_00138700", 0, agent, contact, __builtin_bit_cast(u32, point->y), set);
  auto* body = reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(agent->common.base.helper);
  const bool grounded = contact >= 0 && move->y < gm::Bits(0x3A83126Fu);  // 0.001
  body->state = grounded ? body->state | 0x4u : body->state & ~0x4u;
  if (grounded) agent->ground_normal = *normal;
}
bool FUN_00135730(PlayableCharacterContext* agent, Vector4*, f32*) {
  return qt::NeighbourCall("FUN_00135730", 0, agent) != 0;
}
CollisionSurface* FUN_00135650(PlayableCharacterContext* agent) {
  return GuestPointer<CollisionSurface>(static_cast<u32>(qt::NeighbourCall("FUN_00135650", 0, agent)));
}
void FUN_00135a68(PlayableCharacterContext* agent, ContactSet* set) { qt::NeighbourCall("FUN_00135a68", 0, agent, set); }
void FUN_001358d0(PlayableCharacterContext* agent, ContactSet* set) { qt::NeighbourCall("FUN_001358d0", 0, agent, set); }
void FUN_00135bc8(PlayableCharacterContext* agent, ContactSet* set) { qt::NeighbourCall("FUN_00135bc8", 0, agent, set); }
void FUN_00135d90(PlayableCharacterContext* agent, ContactSet* set) { qt::NeighbourCall("FUN_00135d90", 0, agent, set); }
bool FUN_001363e8(PlayableCharacterContext* agent, ContactSet* set) {
  return qt::NeighbourCall("FUN_001363e8", 1, agent, set) != 0;
}
void FUN_001365e8_n32(PlayableCharacterContext* agent, ContactSet* set, const Vector4*, f32 push_length) {
  qt::NeighbourCall("FUN_001365e8_n32", 0, agent, set, __builtin_bit_cast(u32, push_length));
}
void FUN_00136740(PlayableCharacterContext* agent) { qt::NeighbourCall("FUN_00136740", 0, agent); }
void FUN_001604b8_n32(void* record, const Vector4* normal, f32 restitution) {
  qt::NeighbourCall("FUN_001604b8_n32", 0, record, __builtin_bit_cast(u32, normal->x),
                    __builtin_bit_cast(u32, normal->y), __builtin_bit_cast(u32, normal->z),
                    __builtin_bit_cast(u32, restitution));
}
void FUN_00138b00_n32(PlayableCharacterContext* agent, const Vector4* move, Vector4* out, f32 dt) {
  qt::NeighbourCall("FUN_00138b00_n32", 0, agent, __builtin_bit_cast(u32, dt));
  *out = *move;
}
void FUN_00134780_n32(PlayableCharacterContext* agent, ContactSet* set, f32 dt) {
  qt::NeighbourCall("FUN_00134780_n32", 0, agent, set, __builtin_bit_cast(u32, dt));
}
