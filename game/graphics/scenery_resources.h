// The graphics front's services the world's scenery uses besides the graphics tables: the model of
// a LOD for a detail level, and the chunk's lights (the scenery lights block read into the chunk's
// light set, and the strongest lights gathered for one model). Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct BinaryReader;
struct Lod;
struct RigidModel;

namespace Platform::Graphics {
// The LOD's model for the detail level, or 0.
RigidModel* LodModelAt(Lod* lod, u32 level);
}  // namespace Platform::Graphics

// Reads the chunk's scenery lights block (ambient, directional, point and negative lights) into
// the light set (ChunkData +448).
void ReadSceneryLights(u32 light_set, BinaryReader* reader);
// Fills the light set for the model whose position was stored at light set +1072.
void GatherStrongestLights(u32 light_set, const Matrix4x4* chunk_matrix, u32 light_parameter);
