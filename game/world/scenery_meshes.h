// SceneryMeshes: the static models placed in one scenery cell or dynamic-scenery piece (16 bytes):
// M models then L level-of-detail sets, each with a 32-byte bounding box, its model or LOD pointer
// and a placing matrix. Boxes and entry words share one 64-aligned block ((M+L) x 36 bytes), the
// matrices another ((M+L) x 64). Drawn every frame through a ChunkView; entry 0 being 0 (or no
// entry array) means nothing is drawn. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"
#include "game/world/bounding_box.h"

struct BinaryReader;
struct ChunkView;
struct SceneryCell;

struct SceneryMeshes {
  u16 mesh_count;  // M: entries 0..M-1 are models
  u16 lod_count;   // L: entries M..M+L-1 are LODs
  u32 boxes;       // guest address of (M+L) 32-byte boxes (+12 radius, +28 the given value)
  u32 entries;     // guest address of (M+L) model or LOD pointers, behind the boxes
  u32 matrices;    // guest address of (M+L) matrices

  // Copies the box, then +12 = half its diagonal and +28 = value (retail 0x001E9E90).
  static void SetBox(SceneryMeshes* meshes, const BoundingBox* box, u32 index, f32 value);

  // Retail 0x001E9F48.
  static void ReadItems(SceneryMeshes* meshes, BinaryReader* reader);

  // Tests each entry's box and draws the visible ones; returns the number found visible (retail
  // 0x001EE8C0).
  static u32 DrawCulled(SceneryMeshes* meshes, ChunkView* view);

  // Retail 0x001EFCD0.
  static void SetMesh(SceneryMeshes* meshes, u32 pointer, u32 index);

  // Retail 0x001EFCE8.
  static void SetLod(SceneryMeshes* meshes, u32 pointer, u32 index);

  // Releases every entry and clears the entry words; the record and its blocks stay (retail
  // 0x001EFD08).
  static void Release(SceneryMeshes* meshes);

  // Retail 0x001F3320.
  static SceneryMeshes* Construct(SceneryMeshes* meshes, u16 mesh_count, u16 lod_count);

  // The reading constructor: no boxes or entries yet (+4, +8 cleared), then `SceneryMeshes::Read`;
  // answers `meshes` (retail 0x001F33D8).
  static SceneryMeshes* ConstructRead(SceneryMeshes* meshes, BinaryReader* reader);

  // Retail 0x001F3408.
  static void Destroy(SceneryMeshes* meshes, u32 flags);

  // Retail 0x001F3478.
  static void SetMatrix(SceneryMeshes* meshes, const Matrix4x4* matrix, u32 index);

  // Retail 0x001F34A8.
  static void Read(SceneryMeshes* meshes, BinaryReader* reader);
};
static_assert(offsetof(SceneryMeshes, boxes) == 4);
static_assert(offsetof(SceneryMeshes, matrices) == 12);
static_assert(sizeof(SceneryMeshes) == 16);

inline constexpr u32 kMeshBoxBytes = 32;
inline constexpr u32 kMeshMatrixBytes = 64;
inline constexpr u32 kMeshEntryBytes = kMeshBoxBytes + 4;

inline u32 MeshCount(const SceneryMeshes* m) { return u32(m->mesh_count) + m->lod_count; }

// Allocates both blocks for M models and L LODs, entries cleared; a refused block leaves the
// record with no entries (counts 0), so nothing is drawn or released.
// Frees the matrices, releases every entry, frees the box block; the record too on bit 0.
// Draws every entry without tests (the view's answers left at 1); returns M+L. Also
// RenderDynamicScenery_.
u32 SceneryMeshesDraw(SceneryMeshes* meshes, ChunkView* view);
// flag != 0: the cell's meshes released, the record kept; flag 0: the record destroyed, +44 = 0.
void ReleaseCellMeshes(SceneryCell* cell, u32 flag);

// Reads the counts, the boxes and the ids (each acquired from the mesh or LOD table); then, for
// Read, the matrices. Counts whose blocks the reader cannot hold read nothing more: the record
// stays without entries and the reader is left at its end.
