#include "game/world/scenery_meshes.h"

#include "game/core/checked_alloc.h"
#include "game/graphics/graphics_release.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/scenery_resources.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/chunk_view.h"
#include "game/world/scenery_cell.h"

namespace {

u32* Entries(const SceneryMeshes* m) { return GuestPointer<u32>(m->entries); }
BoundingBox* Box(const SceneryMeshes* m, u32 i) {
  return GuestPointer<BoundingBox>(m->boxes + kMeshBoxBytes * i);
}
const Matrix4x4* Matrix(const SceneryMeshes* m, u32 i) {
  return GuestPointer<const Matrix4x4>(m->matrices + kMeshMatrixBytes * i);
}

bool Drawable(const SceneryMeshes* m) { return m->entries != 0 && Entries(m)[0] != 0; }

void* AlignedBlock(u32 bytes, const char* line, bool* said) {
  void* block = MemoryAllocateAligned(GetHeapManager_(), bytes, 64);
  if (block == nullptr) SayOnce(line, said);
  return block;
}

void ReleaseEntries(SceneryMeshes* m) {
  if (m->entries == 0) return;
  u32* e = Entries(m);
  for (u32 i = 0; i < m->mesh_count; ++i) ReleaseMesh(GuestPointer<RigidModel>(e[i]));
  for (u32 i = m->mesh_count; i < MeshCount(m); ++i) ReleaseLod(GuestPointer<Lod>(e[i]));
  memset(e, 0, 4 * MeshCount(m));
}

RigidModel* EntryModel(const SceneryMeshes* m, u32 i, const ChunkView* view) {
  const u32 e = Entries(m)[i];
  if (i < m->mesh_count) return GuestPointer<RigidModel>(e);
  return Platform::Graphics::LodModelAt(GuestPointer<Lod>(e), view->detail);
}

}  // namespace

SceneryMeshes* SceneryMeshes::Construct(SceneryMeshes* m, u16 mesh_count, u16 lod_count) {
  static bool boxes_said = false, matrices_said = false;
  const u32 n = u32(mesh_count) + lod_count;
  memset(m, 0, sizeof(SceneryMeshes));
  void* boxes =
      AlignedBlock(kMeshEntryBytes * n,
                   "[quillrun] SceneryMeshes::Construct: the game heap is full\n", &boxes_said);
  void* matrices = boxes != nullptr
                       ? AlignedBlock(kMeshMatrixBytes * n,
                                      "[quillrun] SceneryMeshes matrices: the game heap is full\n",
                                      &matrices_said)
                       : nullptr;
  if (boxes == nullptr || matrices == nullptr) {
    if (boxes != nullptr) MemoryDeallocate_(boxes);
    return m;
  }
  m->mesh_count = mesh_count;
  m->lod_count = lod_count;
  m->boxes = GuestAddress(boxes);
  m->entries = m->boxes + kMeshBoxBytes * n;
  memset(Entries(m), 0, 4 * n);
  m->matrices = GuestAddress(matrices);
  return m;
}

void SceneryMeshes::Destroy(SceneryMeshes* m, u32 flags) {
  if (m->matrices != 0) MemoryDeallocate_(GuestPointer<void>(m->matrices));
  ReleaseEntries(m);
  if (m->boxes != 0) MemoryDeallocate_(GuestPointer<void>(m->boxes));
  if ((flags & 1u) != 0) MemoryDeallocate2_(m);
}

void SceneryMeshes::SetMesh(SceneryMeshes* m, u32 pointer, u32 index) {
  Entries(m)[index] = pointer;
}
void SceneryMeshes::SetLod(SceneryMeshes* m, u32 pointer, u32 index) {
  Entries(m)[index] = pointer;
}

void SceneryMeshes::SetMatrix(SceneryMeshes* m, const Matrix4x4* matrix, u32 index) {
  *GuestPointer<Matrix4x4>(m->matrices + kMeshMatrixBytes * index) = *matrix;
}

void SceneryMeshes::SetBox(SceneryMeshes* m, const BoundingBox* box, u32 index, f32 value) {
  BoundingBox* b = Box(m, index);
  *b = *box;
  const f32 x = (b->min.x - b->max.x) / 2.0f;
  const f32 y = (b->min.y - b->max.y) / 2.0f;
  const f32 z = (b->min.z - b->max.z) / 2.0f;
  b->min.w = gm::Sqrt(x * x + y * y + z * z);
  b->max.w = value;
}

void SceneryMeshes::Release(SceneryMeshes* m) { ReleaseEntries(m); }

u32 SceneryMeshesDraw(SceneryMeshes* m, ChunkView* view) {
  view->result = view->result_copy = 1;
  const u32 n = MeshCount(m);
  if (!Drawable(m)) return n;
  ViewLoadModel(view, Matrix(m, 0));
  for (u32 i = 0; i < n; ++i) {
    ChunkViewDrawnModelResult(view);
    if (i + 1 < n) ViewLoadModel(view, Matrix(m, i + 1));
    RigidModel* model = EntryModel(m, i, view);
    if (model != nullptr) Platform::Graphics::DrawPlacedModel(model, view, Matrix(m, i));
  }
  return n;
}

u32 SceneryMeshes::DrawCulled(SceneryMeshes* m, ChunkView* view) {
  if (!Drawable(m)) return 0;
  const u32 n = MeshCount(m);
  u32 count = 0;
  ChunkViewTestBoxOnVu0(view, Box(m, 0), Matrix(m, 0));
  for (u32 i = 0; i < n; ++i) {
    const s32 r = ChunkViewMeshResult(view);
    if (i + 1 < n) ChunkViewTestBoxOnVu0(view, Box(m, i + 1), Matrix(m, i + 1));
    if (r == 0) continue;
    ++count;
    RigidModel* model = EntryModel(m, i, view);
    if (model != nullptr) Platform::Graphics::DrawPlacedModel(model, view, Matrix(m, i));
  }
  return count;
}

void ReleaseCellMeshes(SceneryCell* cell, u32 flag) {
  if (flag != 0) {
    if (cell->meshes != nullptr) SceneryMeshes::Release(cell->meshes);
    return;
  }
  if (cell->meshes != nullptr) SceneryMeshes::Destroy(cell->meshes, 3);
  cell->meshes = nullptr;
}

namespace {

// The counts are bounded against what the reader holds: boxes, ids and the matrices behind them.
bool CountsFit(BinaryReader* reader, u32 n) {
  const u32 left = StreamBytesLeft(AsStream(reader));
  return n <= left / (kMeshEntryBytes + kMeshMatrixBytes);
}

void AcquireEntries(SceneryMeshes* m, const u32* ids) {
  u32* e = Entries(m);
  GraphicsTableRecord* meshes = GraphicsTable<MeshKind>::Record();
  GraphicsTableRecord* lods = GraphicsTable<LodKind>::Record();
  for (u32 i = 0; i < m->mesh_count; ++i) {
    e[i] = GuestAddress(GraphicsTable<MeshKind>::Acquire(meshes, &ids[i], nullptr));
  }
  for (u32 i = m->mesh_count; i < MeshCount(m); ++i) {
    e[i] = GuestAddress(GraphicsTable<LodKind>::Acquire(lods, &ids[i], nullptr));
  }
}

}  // namespace

void SceneryMeshes::ReadItems(SceneryMeshes* m, BinaryReader* reader) {
  static bool ids_said = false, block_said = false, bounds_said = false;
  Stream* s = AsStream(reader);
  m->mesh_count = m->lod_count = 0;
  m->boxes = m->entries = 0;
  u16 counts[2] = {0, 0};
  if (StreamBytesLeft(s) < sizeof(counts)) return StreamSetEOF(s);
  StreamReadBytes(s, counts, sizeof(counts), 1);
  const u32 n = u32(counts[0]) + counts[1];
  if (n == 0) return;
  if (!CountsFit(reader, n)) {
    SayOnce("[quillrun] scenery: a meshes block runs past its section; the rest is not read\n",
            &bounds_said);
    return StreamSetEOF(s);
  }
  u32* ids = static_cast<u32*>(Allocate2OrSay(
      4 * n, "[quillrun] SceneryMeshes::ReadItems: the game heap is full\n", &ids_said));
  void* block =
      ids != nullptr
          ? AlignedBlock(kMeshEntryBytes * n,
                         "[quillrun] SceneryMeshes boxes: the game heap is full\n", &block_said)
          : nullptr;
  if (block == nullptr) {
    if (ids != nullptr) MemoryDeallocate_(ids);
    return StreamSetEOF(s);
  }
  m->mesh_count = counts[0];
  m->lod_count = counts[1];
  m->boxes = GuestAddress(block);
  m->entries = m->boxes + kMeshBoxBytes * n;
  StreamReadBytes(s, block, kMeshBoxBytes * n, 1);
  StreamReadBytes(s, ids, 4 * n, 1);
  AcquireEntries(m, ids);
  MemoryDeallocate_(ids);
}

void SceneryMeshes::Read(SceneryMeshes* m, BinaryReader* reader) {
  static bool said = false;
  SceneryMeshes::ReadItems(m, reader);
  const u32 n = MeshCount(m);
  m->matrices = 0;
  if (n == 0) return;
  void* matrices = AlignedBlock(kMeshMatrixBytes * n,
                                "[quillrun] SceneryMeshes::Read: the game heap is full\n", &said);
  if (matrices == nullptr) {
    // No matrices: the entries are let go so that nothing is drawn through a missing array.
    ReleaseEntries(m);
    m->mesh_count = m->lod_count = 0;
    return StreamSetEOF(AsStream(reader));
  }
  m->matrices = GuestAddress(matrices);
  StreamReadBytes(AsStream(reader), matrices, kMeshMatrixBytes * n, 1);
}

SceneryMeshes* SceneryMeshes::ConstructRead(SceneryMeshes* m, BinaryReader* reader) {
  m->boxes = 0;
  m->entries = 0;
  SceneryMeshes::Read(m, reader);
  return m;
}
QR_RETAIL_PORT(0x001F33D8, SceneryMeshes::ConstructRead);

QR_RETAIL_PORT(0x001E9E90, SceneryMeshes::SetBox);
QR_RETAIL_PORT(0x001E9F48, SceneryMeshes::ReadItems);
QR_RETAIL_PORT(0x001EE6C8, SceneryMeshesDraw);
QR_RETAIL_PORT(0x001EE8C0, SceneryMeshes::DrawCulled);
QR_RETAIL_PORT(0x001EFCD0, SceneryMeshes::SetMesh);
QR_RETAIL_PORT(0x001EFCE8, SceneryMeshes::SetLod);
QR_RETAIL_PORT(0x001EFD08, SceneryMeshes::Release);
QR_RETAIL_PORT(0x001F3320, SceneryMeshes::Construct);
QR_RETAIL_PORT(0x001F3408, SceneryMeshes::Destroy);
QR_RETAIL_PORT(0x001F3478, SceneryMeshes::SetMatrix);
QR_RETAIL_PORT(0x001F34A8, SceneryMeshes::Read);
