// The graphics kinds' item readers: the bytes of one resource item (through a Stream) into its
// record, the host told of each record before it is touched; and the texture table's own lookups.
// The bytes come from discs and mods: a count is cut to what the bytes left can hold, and a size
// the heap refuses (or whose byte count overflows 32 bits) ends the item with what was allocated,
// each said once with a "[qr.gfx]" line. Game fiber only.
#pragma once

#include "game/graphics/graphics_records.h"

struct Stream;

namespace Platform::Graphics {
// The size word S (everything after it), the 96-byte texture header, 32 dropped bytes, then the
// S - 128 texel bytes into a disk-data node of their own (a size word below 128 counts as 128), and
// the host's notice (orve_gfx2_texture_loaded), whose answer the header keeps.
void ReadTexture(GameTexture* texture, Stream* stream);
// The whole item through ModelRead.
void ReadModel(RigidModelData* model, Stream* stream);
// One dropped word, then the rigid-model record (ReadRigidModelData). Meshes are read alike; the
// mesh reader is also known as `ReadRigidModel2`.
void ReadRigidModel(RigidModel* model, Stream* stream);
void ReadMesh(RigidModel* mesh, Stream* stream);
// One dropped word, the mesh count n and n mesh ids, each mesh acquired (found or made empty).
void ReadSky(Sky* sky, Stream* stream);
// The skin, blend-skin and level-of-detail readers.
void ReadSkin(Skin* skin, Stream* stream);
void ReadBlendSkin(BlendSkin* skin, Stream* stream);
void ReadLod(Lod* lod, Stream* stream);
}  // namespace Platform::Graphics

// Prepares a model record for reading: the host told, the header's count and flags cleared, the
// id stored and the arrays cleared.
RigidModelData* InitGameModel(RigidModelData* model, u32 id);
// Reads a model item's record (ModelRead).
void ReadGameModel(RigidModelData* model, Stream* stream);

// How many texture, material and sky records were cut short or refused so far (each kind's line is
// said once in a run): a reader that names its file compares the count before and after an item.
u32 GraphicsRecordsCut();
void CountGraphicsRecordCut();

// The texture of *id in the table, or null; whether the table holds *id (0 for an empty table).
GameTexture* GetTexture(const GraphicsTableRecord* table, const u32* id);
u32 TextureExists_(const GraphicsTableRecord* table, const u32* id);
