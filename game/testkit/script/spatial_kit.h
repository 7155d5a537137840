// Spatial scenes for the script conditions' module tests: agents standing and facing where a test
// puts them in a test chunk, with world and local boxes around them, the active player, and the
// node-kind masks as the game starts with them. The world's queries are the real ones over the
// kit's static boxes and placed instances (game/testkit/world/world_kit.h). Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/instances/instance_node.h"

struct ChunkData;

namespace qt {

inline constexpr u32 kGameStartSightKinds = 0x252000;
inline constexpr u32 kGameStartVisibilityKinds = 0x5A010;

// A behaviour agent in `chunk` (none for null) at `position` facing +Z, with a box of half size
// `half` about its position; the kind masks get their game-start values.
InstanceNodeType0* NewSpatialAgent(ChunkData* chunk, const Vector4& position, f32 half = 0.5f);
// The instance's place at `position` (w 1), forward axis (fx, 0, fz) (a unit vector), up +Y, the
// matrix and the position in step; its world box the cube of half size `half` about the position,
// its local box the same about the origin.
void PlaceInstance(InstanceContext* instance, const Vector4& position, f32 fx, f32 fz, f32 half);
// The agent's instance.
inline InstanceContext* Instance(InstanceNodeType0* agent) { return agent->prototype.base.owner; }
// A test's scene: calls cleared, a test chunk, the agent at the origin facing +Z and another agent
// at `other`, both with boxes of half size 0.5. The chunk's static collision holds a box of no
// surface far below, so that every static cast loads the ray kernel (counted as
// "orve_math_set_ray") and none hits it.
struct SpatialScene {
  ChunkData* chunk;
  InstanceNodeType0* agent;
  InstanceNodeType0* other;
};
SpatialScene NewSpatialScene(const Vector4& other);
// The factory's condition `id` checked for the scene's agent.
f32 CheckSpatial(SpatialScene& s, u32 id, f32 threshold = 0.0f, u32 parameter = 0);

// The agent gets a rigid-body record with a dynamic body moving at `linear` (its +336) and
// turning at `angular` (its +320).
void GiveDynamicBody(InstanceNodeType0* agent, const Vector4& linear, const Vector4& angular);

// The game controller's active character slot 0 holds `player` (null: no active character).
void SetActivePlayer(InstanceContext* player);

}  // namespace qt
