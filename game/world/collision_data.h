// A chunk's static collision: a binary tree of boxes over packed triangles, read from the chunk's
// RM2 file (section type 9) straight into four disk-data blocks (nodes, leaves, triangles,
// vertices) and used in place. The section is disc or mod data: its counts are checked against the
// section before anything is queued, and every walk checks each index it follows. The box query
// fills one shared leaf list (guest_map.h: CollisionLeafList), valid until the next query; queries
// must not nest. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/math/vector.h"
#include "game/loading/section_reader.h"
#include "game/world/bounding_box.h"

struct ChunkData;

struct CollisionData {
  u32 header_word;     // the section's first header word (3001 when made); never read
  u32 node_count;      // 32-byte CollisionNode records
  u32 leaf_count;      // 8-byte CollisionLeaf records
  u32 triangle_count;  // 8-byte packed triangles
  u32 vertex_count;    // 16-byte points
  s32 nodes;           // disk-data handles, -1 = none
  s32 leaves;
  s32 triangles;
  s32 vertices;
  u8 loaded;  // 1 once the four reads are queued
  u8 pad[3];
};
static_assert(offsetof(CollisionData, nodes) == 20);
static_assert(offsetof(CollisionData, vertices) == 32);
static_assert(offsetof(CollisionData, loaded) == 36);
static_assert(sizeof(CollisionData) == 40);

// A node's own box is tested by its parent. A negative first child makes the node a leaf: the
// complement is its leaf index.
struct CollisionNode {
  f32 min[3];
  s32 first;
  f32 max[3];
  s32 second;
};
static_assert(sizeof(CollisionNode) == 32);

struct CollisionLeaf {
  s32 count;  // triangles; 0 or less: none
  u32 first;  // index of the first triangle
};
static_assert(sizeof(CollisionLeaf) == 8);

// Bits 0-17, 18-35, 36-53: the vertex indices; bits 54-63: the surface index.
using PackedTriangle = u64;

struct CollisionTriangle {
  Vector4 points[3];
  u16 surface;  // index into G_CollisionSurfaces
  u16 second;   // carried along by every copy; never written by the static queries
  u32 unused[3];
};
static_assert(offsetof(CollisionTriangle, surface) == 48);
static_assert(sizeof(CollisionTriangle) == 64);

// The section's reader: the retail 16 bytes, then what the checks need (the section's size as the
// RM2 file's item table gives it, and the chunk's name for the one line a refused section says).
struct CollisionSectionReader {
  u32 table;
  u8 vertex_mode;  // non-zero: the vertex array is read with flags 5
  u8 pad[3];
  u32 offset;  // of the section in the file
  u32 data;    // the CollisionData to fill
  u32 section_bytes;
  GameString chunk_name;

  // Slot 1: the section-reader base's table back; bit 0 of `flags` frees the reader.
  static void Destroy(CollisionSectionReader* reader, u32 flags);
};
static_assert(offsetof(CollisionSectionReader, data) == 12);
static_assert(sizeof(CollisionSectionReader) == 32);

inline constexpr u32 kCollisionHeaderWords = 5;
inline constexpr u32 kCollisionSectionHeaderBytes = 20;
inline constexpr u32 kMostCollisionLeaves = 256;  // of the shared leaf list

// The chunk's collision data (ChunkData +444), made empty and unloaded on first ask; 0 only when
// the heap refuses it. Also GetChunkCollisionData.
CollisionData* ChunkDataCollision(ChunkData* chunk);
// Word 0 = 3001, counts 0, handles -1, not loaded; answers the record.
CollisionData* ConstructCollisionData(CollisionData* data);
// Releases every handle that is not negative (nodes, leaves, triangles, vertices); bit 0 of `flags`
// frees the record.
void DestroyCollisionData(CollisionData* data, u32 flags);
u32* ConstructCollisionHolder(u32* holder, CollisionData* data);

// Queues on reader storage 0 the read of the 20-byte header of the section at `offset` of the file
// open there (`section_bytes` long, of the chunk named `chunk_name`) for the holder's collision
// data; nothing is queued for a holder without one or when the heap refuses the readers.
// Also QueueCollisionSurfaceReader.
void QueueCollisionSection(u32* holder, u32 offset, u32 section_bytes, const char* chunk_name);
// Slot 2 of the reader: the header has arrived (`size` bytes of it; a short one is refused).
void LoadCollisionData(CollisionSectionReader* reader, u32 header, u32 size, u32* insert_list);
// Copies the header and queues the four array reads, unless the counts do not fit the section or a
// disk-data block: then the record stays empty and unloaded (handles -1) and one line names the
// chunk. Answers whether the reads were queued.
bool ReadCollisionData(CollisionData* data, u32 vertex_mode, u32 offset, const u32* header,
                       u32 section_bytes, const char* chunk_name);

// The four arrays of a loaded tree with nodes, each through the disk-data pool; false when the tree
// was never read or an array is missing.
struct CollisionArrays {
  const CollisionData* data;
  const CollisionNode* nodes;
  const CollisionLeaf* leaves;
  const PackedTriangle* triangles;
  const Vector4* vertices;
};
bool ResolveCollisionArrays(CollisionData* data, CollisionArrays* a);

// Fills the shared leaf list with the leaves whose boxes the query box overlaps (touching counts),
// depth-first, first child first, at most 256. A tree never read, an empty one or a bad index
// adds nothing past what was found.
void QueryCollisionBox(CollisionData* data, const BoundingBox* query);
// One subtree of the query (the node array at `nodes`); `depth` and `budget` bound the walk.
void QueryCollisionNode(CollisionData* data, s32 node, const CollisionNode* nodes,
                        const BoundingBox* query, u32 depth, u32* budget);

// The triangle's three vertices (whole 16-byte records) and surface index; +50 untouched.
CollisionTriangle* GetCollisionTriangleWithCoordinates(CollisionTriangle* out,
                                                       const PackedTriangle* triangle,
                                                       const Vector4* vertices);
// The triangles of leaf `leaf` (the leaf array at `leaves`) as the range [first, first + count) of
// the triangle array; false, nothing written, for a leaf past the leaves or a range past the
// triangles. A count of 0 or less is an empty range.
bool CollisionLeafTriangles(const CollisionData* data, const CollisionLeaf* leaves, u32 leaf,
                            u32* first, u32* count);
// Triangle `index` of the arrays unpacked into `out` (as GetCollisionTriangleWithCoordinates);
// false, `out` untouched, for an index past the triangles or a vertex index past the vertices.
bool UnpackCollisionTriangle(const CollisionData* data, const PackedTriangle* triangles,
                             const Vector4* vertices, u32 index, CollisionTriangle* out);
// Three points copied in, surface 0.
void MakeCollisionHit(CollisionTriangle* out, const Vector4* a, const Vector4* b, const Vector4* c);
// The three points transformed in place.
void TransformCollisionHit(CollisionTriangle* hit, const Matrix4x4* matrix);

// The empty record's pair of the module's function table.
void* ConstructCollisionScratch(void* object);
void DestroyCollisionScratch(void* object, u32 flags);
