// The kit's world for module tests (game/testkit/fakes/world.cpp): static collision as boxes with
// surface flag words, placed instances whose world box is their hull, with node kinds, and the
// active camera with the renderer's clip matrix. The world's fakes of the segment test, the ray
// cast, the hull overlap, the cube and sphere queries and the two gatherings of placed instances
// answer from it (recorded under their names: qt::Calls counts every query), until the world's own
// queries replace them. A box or instance belongs to one chunk; a test's world starts empty. Game
// fiber only.
#pragma once

#include "game/core/math/vector.h"

struct ChunkData;
struct InstanceContext;

namespace qt {

inline constexpr u32 kKitWorldBoxes = 32;
inline constexpr u32 kKitWorldInstances = 32;

// A static box of `chunk`, taken by the queries whose surface mask shares a bit with
// `surface_flags`; past kKitWorldBoxes boxes nothing is added.
void AddWorldBox(ChunkData* chunk, const Vector4& min, const Vector4& max, u32 surface_flags);
// `instance` placed in `chunk`'s grid with node kinds `kinds`; its world box (instance +64) is its
// hull. Past kKitWorldInstances instances nothing is added.
void PlaceWorldInstance(ChunkData* chunk, InstanceContext* instance, u32 kinds);
// The active game camera (null: none) and, through a renderer and render view of the kit's own, the
// clip matrix a camera view tests points with.
void SetWorldCamera(InstanceContext* camera, const Matrix4x4& clip);

}  // namespace qt
