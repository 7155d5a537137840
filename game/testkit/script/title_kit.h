// Title records for the title conditions' module tests: per-type nodes whose title object (node
// +24) and object state record (object +16) a test fills, characters (a node of kind 12 whose
// object is the CharacterAgent), rides whose class table answers a type and a velocity, and the
// active character's globals. Records are zeroed on the game heap. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

namespace qt {

inline constexpr u32 kKitTitleObjectBytes = 704;  // a CharacterAgent reaches +656
inline constexpr u32 kKitStateBytes = 32;
inline constexpr u32 kKitRideBytes = 416;

// A node of kind `kind` (12 to 20) added to `context`, with its title object and the object's
// state record.
struct TitleObject {
  u8* object;
  u8* state;
};
TitleObject AddTitleObjectNode(InstanceContext* context, u32 kind);
// A ride of `type` whose class table answers it at entry 8 (recorded as "RideType") and writes
// `velocity` at entry 9 (recorded as "RideVelocity"); a rider link (type 8) links to `linked`.
u8* NewKitRide(u32 type, const Vector4& velocity = Vector4{}, InstanceContext* linked = nullptr);
// A counted-reference record whose target is `instance`.
u32 NewKitReference(InstanceContext* instance);
// The active character: G_UnkInstanceContextRefCounter holds a reference to `instance` (null: no
// reference); its CharacterAgent and state record go into the two active-character globals (0
// when it has no kind-12 node).
void SetActiveCharacter(InstanceContext* instance);

}  // namespace qt
