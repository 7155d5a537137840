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
// The LOD's mesh for the squared distance d (0 outside its near and far limits or without
// meshes): mesh 0 below threshold 1, then one more mesh for each threshold d reaches, at most the
// last mesh and at most mesh 3.
RigidModel* LodModelAt(Lod* lod, u32 d);
}  // namespace Platform::Graphics

// Reads the chunk's scenery lights block into the light set (a ChunkLightController, ChunkData
// +448): the 128 light references, a word and the four counts, then every ambient, directional,
// point and spot light through its class's read entry. Kinds whose array the heap refuses are left
// out, and a count the bytes left cannot hold is cut (one "[qr.gfx]" line each).
void ReadSceneryLights(u32 light_set, BinaryReader* reader);
// Fills the light set's gathered-lights block for the model whose position the caller stored at
// light set +1072, under the model's matrix: the three strongest of the lights the place's mask
// enables, the run-time lights and the model's own light (a light object, 0 none), the rest added
// into the ambient colour. A reference whose array is absent or whose index is not below its
// count is skipped.
void GatherStrongestLights(u32 light_set, const Matrix4x4* matrix, u32 own_light);
