/*
 * Brings a chunk's collision section in through two rounds of queued reads, then answers box
 * queries on it. QueueCollisionSection asks for the section header; its arrival runs
 * LoadCollisionData, and ReadCollisionData checks the counts and queues one read per non-empty
 * array into the record's handles. Queries turn those handles into addresses, walk the tree and
 * leave leaf indices in the shared list. CollisionLeafTriangles then gives a leaf's triangle range
 * and UnpackCollisionTriangle the points of one triangle.
 */
#include "game/world/collision_data.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/disk_pool.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/reader_storage.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"

namespace {

constexpr u32 kCollisionWord0 = 3001;
constexpr u32 kReadFlags = 1;
constexpr u32 kVertexReadFlags = 5;
constexpr u32 kOpenKeepFlags = 8;
constexpr u32 kMostTreeDepth = 256;  // left-recursion levels: far inside the guest stack

ReaderStorage* Storage0() {
  return GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
}

// The four arrays of a section in file order: bytes per record and the handle they fill.
struct CollisionArray {
  u32 record_bytes;
  u32 count;
  s32* handle;
};

// The order is the file order, which ReadCollisionData relies on to place the reads. The handles
// point into `data`, so filling or releasing through them changes the record itself, while the
// counts are copies taken at the call.
void ArraysOf(CollisionData* data, CollisionArray (&arrays)[4]) {
  arrays[0] = {sizeof(CollisionNode), data->node_count, &data->nodes};
  arrays[1] = {sizeof(CollisionLeaf), data->leaf_count, &data->leaves};
  arrays[2] = {sizeof(PackedTriangle), data->triangle_count, &data->triangles};
  arrays[3] = {sizeof(Vector4), data->vertex_count, &data->vertices};
}

// Whether the counts of the header fit the section and every array a disk-data block.
bool CountsFit(const u32* header, u32 section_bytes) {
  const u64 pool = GetDiskManager_()->pool_size;
  const u64 sizes[4] = {32ull * header[1], 8ull * header[2], 8ull * header[3], 16ull * header[4]};
  u64 total = kCollisionSectionHeaderBytes;
  for (u64 bytes : sizes) {
    if (bytes > pool) return false;
    total += bytes;
  }
  return total <= section_bytes;
}

void SayRefused(const char* chunk_name) {
  SayNamed(
      "[quillrun] world: chunk \"", chunk_name,
      "\": its collision section does not fit its counts; the chunk has no static collision\n");
}

// A node's box against the query box: no axis apart (equal values overlap).
bool Overlaps(const CollisionNode& n, const BoundingBox* q) {
  if (n.max[0] < q->min.x || n.max[1] < q->min.y || n.max[2] < q->min.z) return false;
  return !(q->max.x < n.min[0] || q->max.y < n.min[1] || q->max.z < n.min[2]);
}

void AddLeaf(const CollisionData* data, s32 first) {
  // The complement maps -1 to leaf 0, -2 to leaf 1 and so on, so leaf 0 can be told from node 0.
  const u32 leaf = ~static_cast<u32>(first);
  if (leaf >= data->leaf_count) return;  // a leaf that is not in the array: the branch ends
  s32& count = qr::guest::CollisionLeafCount();
  // Once the list is full, further leaves are dropped without notice. A negative count would write
  // in front of the list.
  if (count < 0 || count >= static_cast<s32>(kMostCollisionLeaves)) return;
  qr::guest::CollisionLeafList()[count] = static_cast<s32>(leaf);
  count += 1;
}

// The child when it is a node of the array whose box the query overlaps, else -1.
s32 ChildToVisit(const CollisionData* data, const CollisionNode* nodes, s32 child,
                 const BoundingBox* q) {
  // A negative index here means no child; it is a node's own `first` that marks a leaf, not the
  // index that leads to it.
  if (child < 0 || static_cast<u32>(child) >= data->node_count) return -1;
  return Overlaps(nodes[child], q) ? child : -1;
}

}  // namespace

CollisionData* ConstructCollisionData(CollisionData* data) {
  data->header_word = kCollisionWord0;
  data->node_count = data->leaf_count = data->triangle_count = data->vertex_count = 0;
  data->nodes = data->leaves = data->triangles = data->vertices = -1;
  data->loaded = 0;
  return data;
}

// The record is made once and its address kept in the chunk, so later calls answer the same one.
// If the heap refuses it, the chunk is unchanged and the next call tries again.
CollisionData* ChunkDataCollision(ChunkData* chunk) {
  if (chunk->collision_data == 0) {
    auto* data = QR_NEW(CollisionData, "ChunkDataCollision");
    if (data == nullptr) return nullptr;
    chunk->collision_data = GuestAddress(ConstructCollisionData(data));
  }
  return GuestPointer<CollisionData>(chunk->collision_data);
}

void DestroyCollisionData(CollisionData* data, u32 flags) {
  CollisionArray arrays[4];
  ArraysOf(data, arrays);
  for (const CollisionArray& a : arrays) {
    if (*a.handle >= 0) DiskRelease(GetDiskManager_(), a.handle);
  }
  // The handles live in the record, so they are released before its memory goes.
  if ((flags & 1u) != 0) MemoryDeallocate2_(data);
}

u32* ConstructCollisionHolder(u32* holder, CollisionData* data) {
  *holder = GuestAddress(data);
  return holder;
}

void QueueCollisionSection(u32* holder, u32 offset, u32 section_bytes, const char* chunk_name) {
  ReaderStorage* storage = Storage0();
  if (holder == nullptr || *holder == 0 || storage == nullptr) return;
  auto* reader = QR_NEW(CollisionSectionReader, "QueueCollisionSection");
  // The item is asked for only when the reader exists, so a null item covers both failures and at
  // most the reader has to be given back.
  auto* item = reader != nullptr ? QR_NEW(SubSectionsReader, "QueueCollisionSection") : nullptr;
  if (item == nullptr) {
    if (reader != nullptr) MemoryDeallocate2_(reader);
    return;
  }
  // Zeroing comes before the fields are set: `vertex_mode` starts at 0 and `chunk_name` empty
  // before CopyToString fills it.
  memset(reader, 0, sizeof(CollisionSectionReader));
  reader->table = qr::guest::kCollisionDataSectionReaderMethods;
  reader->offset = offset;
  // Only the record's address is kept, so the record must outlive the queued read:
  // LoadCollisionData writes through it later.
  reader->data = *holder;
  reader->section_bytes = section_bytes;
  CopyToString(&reader->chunk_name, chunk_name != nullptr ? chunk_name : "");
  auto* source = reinterpret_cast<SectionReaderInterface*>(reader);
  CreateUnnamedSubItemsReader(item, source, kOpenKeepFlags, offset, kCollisionSectionHeaderBytes);
  AddItemReaderToReaderStorage(storage, &item->base, 0);
}

void LoadCollisionData(CollisionSectionReader* reader, u32 header, u32 size, u32*) {
  if (reader->data == 0) return;
  const char* name = reader->chunk_name.text != 0 ? TextOf(&reader->chunk_name) : "";
  if (header == 0 || size < kCollisionSectionHeaderBytes) {
    SayRefused(name);
    return;
  }
  (void)ReadCollisionData(GuestPointer<CollisionData>(reader->data), reader->vertex_mode,
                          reader->offset, GuestPointer<u32>(header), reader->section_bytes, name);
}

// The name is deleted first because it is held inside the memory that bit 0 frees.
void CollisionSectionReader::Destroy(CollisionSectionReader* reader, u32 flags) {
  StringDelete(&reader->chunk_name);
  reader->table = qr::guest::kSectionReaderInterfaceMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(reader);
}

bool ReadCollisionData(CollisionData* data, u32 vertex_mode, u32 offset, const u32* header,
                       u32 section_bytes, const char* chunk_name) {
  ReaderStorage* storage = Storage0();
  // The check comes before the release below, so a refused section leaves the record as it was.
  if (storage == nullptr || !CountsFit(header, section_bytes)) {
    SayRefused(chunk_name);
    return false;
  }
  // A second read of the section replaces the first: the old blocks are released, not lost.
  DestroyCollisionData(data, 0);
  ConstructCollisionData(data);
  // The 20 bytes are the first word and the four counts, ending just before `nodes`; the handles
  // keep the -1 set above.
  memcpy(data, header, kCollisionSectionHeaderBytes);
  CollisionArray arrays[4];
  ArraysOf(data, arrays);
  // The arrays follow the header without gaps. With the counts 3, 2, 10 and 12 and a section at
  // 1000, the nodes are read from 1020, the leaves from 1116, the triangles from 1132 and the
  // vertices from 1212, ending at 1404.
  u32 at = offset + kCollisionSectionHeaderBytes;
  for (u32 i = 0; i < 4; ++i) {
    const u32 bytes = arrays[i].record_bytes * arrays[i].count;
    auto* item = bytes != 0 ? QR_NEW(SubSectionsReader, "ReadCollisionData") : nullptr;
    if (item != nullptr) {
      const u32 flags = i == 3 && vertex_mode != 0 ? kVertexReadFlags : kReadFlags;
      CreateItemDataReader(item, arrays[i].handle, flags, at, bytes);
      AddItemReaderToReaderStorage(storage, &item->base, 0);
    }
    // The position moves on even when no read was queued, so the arrays after it are still read
    // from their own places.
    at += bytes;
  }
  // Set when the reads are queued, not when the data is there, which is why users of the arrays
  // still test the addresses for null.
  data->loaded = 1;
  return true;
}

// On the early false nothing is written to `a`; on a later one the fields are set but at least one
// address is null, so the caller must go by the answer.
bool ResolveCollisionArrays(CollisionData* data, CollisionArrays* a) {
  if (data == nullptr || data->loaded == 0 || data->node_count == 0) return false;
  DiskManager* m = GetDiskManager_();
  a->data = data;
  a->nodes = static_cast<const CollisionNode*>(GetReadDiskDataPosition_(m, &data->nodes));
  a->leaves = static_cast<const CollisionLeaf*>(GetReadDiskDataPosition_(m, &data->leaves));
  a->triangles = static_cast<const PackedTriangle*>(GetReadDiskDataPosition_(m, &data->triangles));
  a->vertices = static_cast<const Vector4*>(GetReadDiskDataPosition_(m, &data->vertices));
  return a->nodes != nullptr && a->leaves != nullptr && a->triangles != nullptr &&
         a->vertices != nullptr;
}

void QueryCollisionBox(CollisionData* data, const BoundingBox* query) {
  // Cleared before any test, so a query on an unloaded tree gives an empty list and not the leaves
  // of the query before.
  qr::guest::CollisionLeafCount() = 0;
  if (data->loaded == 0 || data->node_count == 0) return;
  const auto* nodes =
      static_cast<const CollisionNode*>(GetReadDiskDataPosition_(GetDiskManager_(), &data->nodes));
  if (nodes == nullptr) return;
  const CollisionNode& root = nodes[0];
  // The root has no parent to test its box, so a tree of a single leaf reports that leaf for every
  // query.
  if (root.first < 0) {
    AddLeaf(data, root.first);
    return;
  }
  // One budget is shared by both halves. A proper tree visits a node at most once, so the budget
  // never cuts one short.
  u32 budget = data->node_count;
  const s32 children[2] = {root.first, root.second};
  for (s32 child : children) {
    const s32 visit = ChildToVisit(data, nodes, child, query);
    if (visit >= 0) QueryCollisionNode(data, visit, nodes, query, 1, &budget);
  }
}

void QueryCollisionNode(CollisionData* data, s32 node, const CollisionNode* nodes,
                        const BoundingBox* query, u32 depth, u32* budget) {
  // The right spine is walked here, the left by recursion. A cyclic or degenerate tree ends when
  // the walk has visited as many nodes as the tree has, or below 256 levels.
  while (node >= 0 && *budget != 0) {
    *budget -= 1;
    const CollisionNode& n = nodes[node];
    if (n.first < 0) {
      AddLeaf(data, n.first);
      return;
    }
    const s32 first = ChildToVisit(data, nodes, n.first, query);
    // At the depth limit the first child is skipped, but the walk still goes on along the second.
    if (first >= 0 && depth < kMostTreeDepth) {
      QueryCollisionNode(data, first, nodes, query, depth + 1, budget);
    }
    node = ChildToVisit(data, nodes, n.second, query);
  }
}

// The shifts are 0, 18 and 36, and the mask limits an index to 262143; the ten bits left give
// surfaces 0 to 1023. The word 5 | 7 << 18 | 9 << 36 | 3 << 54 yields vertices 5, 7 and 9 and
// surface 3. No index is checked here; UnpackCollisionTriangle does that first.
CollisionTriangle* GetCollisionTriangleWithCoordinates(CollisionTriangle* out,
                                                       const PackedTriangle* triangle,
                                                       const Vector4* vertices) {
  const u64 word = *triangle;
  for (u32 k = 0; k < 3; ++k) out->points[k] = vertices[(word >> (18 * k)) & 0x3FFFFu];
  out->surface = static_cast<u16>(word >> 54);
  return out;
}

bool CollisionLeafTriangles(const CollisionData* data, const CollisionLeaf* leaves, u32 leaf,
                            u32* first, u32* count) {
  if (leaf >= data->leaf_count) return false;
  const CollisionLeaf& l = leaves[leaf];
  const u32 n = l.count > 0 ? static_cast<u32>(l.count) : 0;
  // The sum is taken in 64 bits: a first index of 0xFFFFFFFF with 2 triangles would wrap to 1 in
  // 32 bits and pass. An empty range skips the test, so its `first` may be any value.
  if (n != 0 && u64{l.first} + n > data->triangle_count) return false;
  *first = l.first;
  *count = n;
  return true;
}

bool UnpackCollisionTriangle(const CollisionData* data, const PackedTriangle* triangles,
                             const Vector4* vertices, u32 index, CollisionTriangle* out) {
  if (index >= data->triangle_count) return false;
  const u64 word = triangles[index];
  // All three indices are checked before the unpacking starts, so `out` is never half written.
  for (u32 k = 0; k < 3; ++k) {
    if (((word >> (18 * k)) & 0x3FFFFu) >= data->vertex_count) return false;
  }
  GetCollisionTriangleWithCoordinates(out, &triangles[index], vertices);
  return true;
}

// `second` and `unused` keep whatever `out` held.
void MakeCollisionHit(CollisionTriangle* out, const Vector4* a, const Vector4* b,
                      const Vector4* c) {
  out->points[0] = *a;
  out->points[1] = *b;
  out->points[2] = *c;
  out->surface = 0;
}

void TransformCollisionHit(CollisionTriangle* hit, const Matrix4x4* matrix) {
  // Source and destination are the same vector, so this depends on MultiplyMatrixByVector working
  // in place.
  for (Vector4& p : hit->points) MultiplyMatrixByVector(matrix, &p, &p);
}

void* ConstructCollisionScratch(void* object) { return object; }

void DestroyCollisionScratch(void* object, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate2_(object);
}

namespace {
// A failed header read needs no undoing, since the record is first changed when a header arrives.
void SectionNothing(CollisionSectionReader*, u32, u32, u32*) {}

const ClassTableSlot kCollisionSectionReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &CollisionSectionReader::Destroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadCollisionData),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &SectionNothing),
};
}  // namespace
QR_CLASS_TABLE(CollisionSectionReader, qr::guest::kCollisionDataSectionReaderMethods,
               kCollisionSectionReaderSlots);

QR_RETAIL_PORT(0x001F1DC0, ChunkDataCollision);
QR_RETAIL_PORT(0x0027F0C0, DestroyCollisionData);
QR_RETAIL_PORT(0x0027F190, ReadCollisionData);
QR_RETAIL_PORT(0x0027F310, QueryCollisionBox);
QR_RETAIL_PORT(0x00281128, GetCollisionTriangleWithCoordinates);
QR_RETAIL_PORT(0x002823C8, ConstructCollisionData);
QR_RETAIL_PORT(0x00282408, QueryCollisionNode);
QR_RETAIL_PORT(0x00282508, CollisionSectionReader::Destroy);
QR_RETAIL_PORT(0x00282538, LoadCollisionData);
QR_RETAIL_PORT(0x00282568, ConstructCollisionHolder);
QR_RETAIL_PORT(0x00282580, QueueCollisionSection);
QR_RETAIL_PORT(0x00282628, ConstructCollisionScratch);
QR_RETAIL_PORT(0x00282630, DestroyCollisionScratch);
QR_RETAIL_PORT(0x002826A8, TransformCollisionHit);
QR_RETAIL_PORT(0x00282708, MakeCollisionHit);
