// A chunk's shadow table and its drawing through the shadow meshes (shadows.h).
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/render/shadows.h"
#include "game/world/box_hull_cache.h"
#include "game/platform/ports.h"

namespace {

constexpr gm::FloatConstant kNormaliseEps{0x312BCC76u};  // 2.4999998e-9
// Compared with a squared length: the horizontal part of the unit direction must exceed about
// 0.173, roughly 10 degrees away from vertical.
constexpr gm::FloatConstant kUprightLeast{0x3CF5C28Fu};  // 0.03

ShadowEntry* Entries(u32 half) { return GuestPointer<ShadowEntry>(half); }
// The table stores the address of one of its own counts, so a table must not be copied or moved
// after Construct.
u32& CurrentCount(ChunkShadows* t) { return *GuestPointer<u32>(t->count); }

ShadowEntry* MakeHalf(u32 capacity) {
  // capacity x 96 must not wrap: a table that large could never be allocated anyway.
  if (capacity == 0 || capacity > 0x00FFFFFFu) return nullptr;
  auto* block = static_cast<ShadowEntry*>(
      QR_ALLOCATE(capacity * kShadowEntryBytes, "ChunkShadows::Construct"));
  if (block == nullptr) return nullptr;
  for (u32 i = 0; i < capacity; ++i) ConstructShadowEntry(&block[i]);
  return block;
}

// Size on the diagonal and offset in the translation row: a mesh point x lands at x * size[0] +
// offset[0]. The offset is not scaled.
Matrix4x4 ScaleOf(const ShadowEntry* e) {
  Matrix4x4 s{};
  s.m[0] = e->size[0];
  s.m[5] = e->size[1];
  s.m[10] = e->size[2];
  s.m[12] = e->offset[0];
  s.m[13] = e->offset[1];
  s.m[14] = e->offset[2];
  s.m[15] = 1.0f;
  return s;
}

}  // namespace

// Builds a frame whose second axis is world up, keeping only the heading of the entry's third row.
// For row 2 = (1, 0, 0) the side axis c is (0, 0, -1) and the forward axis t is (1, 0, 0), so t is
// the direction flattened to the ground.
void ShadowUprightFrame(const ShadowEntry* e, Matrix4x4* frame) {
  const Vector4 row2{e->frame.m[8], e->frame.m[9], e->frame.m[10], e->frame.m[11]};
  const f32 k = RSQRT_n32(&row2, kNormaliseEps);
  const Vector4 r{row2.x * k, row2.y * k, row2.z * k, 0.0f};
  // The cross product of world up and r. It has no y part, and its length shrinks to zero as r
  // nears vertical.
  Vector4 c{r.z, 0.0f, -r.x, 0.0f};
  Vector4 t;
  if (c.x * c.x + c.z * c.z > kUprightLeast) {
    const f32 kc = RSQRT_n32(&c, kNormaliseEps);
    c = {c.x * kc, 0.0f, c.z * kc, 0.0f};
    t = {-c.z, 0.0f, c.x, 0.0f};
    const f32 kt = RSQRT_n32(&t, kNormaliseEps);
    t = {t.x * kt, 0.0f, t.z * kt, 0.0f};
  } else {
    // A nearly vertical direction has no usable heading, and normalising the tiny c would magnify
    // noise, so the fixed world axes are used.
    c = *gm::AxisX();
    t = *gm::AxisZ();
  }
  *frame = Matrix4x4{};
  frame->m[0] = c.x, frame->m[1] = c.y, frame->m[2] = c.z;
  frame->m[5] = 1.0f;
  frame->m[8] = t.x, frame->m[9] = t.y, frame->m[10] = t.z;
  // The position row is taken over whole, including its fourth element.
  for (u32 i = 12; i < 16; ++i) frame->m[i] = e->frame.m[i];
}

namespace {

const Matrix4x4* GuestMatrix(u8* block) { return reinterpret_cast<const Matrix4x4*>(block); }

// Shortens the entry to what the planes leave of its segment, then draws it. The segment runs from
// the default box's first corner to the negated size, both carried through the upright frame.
void DrawEntry(ShadowEntry* e, const Vector4* planes, const Matrix4x4* frustum) {
  Matrix4x4 frame;
  ShadowUprightFrame(e, &frame);
  const f32* origin = reinterpret_cast<const f32*>(qr::guest::DefaultBbox());
  const Vector4 near{origin[0], origin[1], origin[2], 1.0f};
  const Vector4 far{-e->size[0], -e->size[1], -e->size[2], 1.0f};
  Vector4 segment[2];
  MultiplyMatrixByVector(&frame, &near, &segment[0]);
  MultiplyMatrixByVector(&frame, &far, &segment[1]);
  Vector4 clipped[2];
  // A segment with nothing left after clipping is not drawn, and its size stays as Add set it.
  if (ClipSegmentToPlanes(planes, segment, clipped) == 0) return;
  const f32 dx = clipped[1].x - segment[0].x, dy = clipped[1].y - segment[0].y,
            dz = clipped[1].z - segment[0].z;
  // Overwrites the entry's y size with the distance from the unclipped start to the clipped end.
  // This has to come after the far point was built from the old size and before DrawShadowEntry
  // scales the mesh by the new one.
  e->size[1] = __builtin_sqrtf(dx * dx + dy * dy + dz * dz);
  Matrix4x4 a, b, c;
  // The frame times the frustum is the shared first step; the screen and clip matrices are each
  // applied on top of that product.
  MultiplyMatrices(&frame, frustum, &a);
  MultiplyMatrices(&a, GuestMatrix(qr::guest::ShadowScreenMatrix()), &b);
  MultiplyMatrices(&a, GuestMatrix(qr::guest::ShadowClipMatrix()), &c);
  DrawShadowEntry(e, &b, &c, &a);
}

}  // namespace

// Sets only the kind and the padding. Offsets and sizes come from Add, and the frame has to be
// filled in by whoever receives the entry from Add.
ShadowEntry* ConstructShadowEntry(ShadowEntry* entry) {
  entry->kind = 0;
  for (u8& b : entry->pad) b = 0;
  return entry;
}

// A kind outside the table falls back to mesh 0, so the index stays in range.
RigidModel* ShadowMeshOfKind(u32 kind) {
  return GuestPointer<RigidModel>(qr::guest::DefaultMeshIDs()[kind < kShadowKinds ? kind : 0]);
}

// Either both halves exist or neither does: if the second cannot be made, the first is given back.
// The table is then still usable with capacity 0, where Add returns null and Draw has no entries
// to draw.
ChunkShadows* ChunkShadows::Construct(ChunkShadows* table, u32 capacity) {
  ShadowEntry* first = MakeHalf(capacity);
  ShadowEntry* second = first != nullptr ? MakeHalf(capacity) : nullptr;
  if (second == nullptr && first != nullptr) {
    MemoryDeallocate_(first);
    first = nullptr;
  }
  table->capacity = first != nullptr ? capacity : 0;
  table->counts[0] = table->counts[1] = 0;
  table->halves[0] = GuestAddress(first);
  table->halves[1] = GuestAddress(second);
  table->filling = table->halves[0];
  table->count = GuestAddress(&table->counts[0]);
  return table;
}
QR_RETAIL_PORT(0x001CC310, ChunkShadows::Construct);

// Bit 0 of the flags also frees the table itself; leave it clear for a table that is not a heap
// block of its own.
void ChunkShadows::Destroy(ChunkShadows* table, u32 flags) {
  for (u32 half : table->halves) {
    if (half != 0) MemoryDeallocate_(GuestPointer<void>(half));
  }
  if ((flags & 1u) != 0) MemoryDeallocate_(table);
}
QR_RETAIL_PORT(0x001CC3F8, ChunkShadows::Destroy);

// Turns to the other half and empties it. The count of the half just left is not touched, so its
// entries and count stay readable until the next Swap.
void ChunkShadows::Swap(ChunkShadows* table) {
  const u32 next = table->count == GuestAddress(&table->counts[0]) ? 1 : 0;
  table->filling = table->halves[next];
  table->count = GuestAddress(&table->counts[next]);
  table->counts[next] = 0;
}

ShadowEntry* ChunkShadows::Add(ChunkShadows* table, u32 kind, f32 ox, f32 oy, f32 oz, f32 s0,
                               f32 s1, f32 s2) {
  // A reference into the table, so the increment below updates the count of the half being filled.
  // Returns null once that half is full.
  u32& count = CurrentCount(table);
  if (count >= table->capacity || table->filling == 0) return nullptr;
  ShadowEntry* e = &Entries(table->filling)[count];
  // Only the low 8 bits of the kind are kept: 256 would become 0.
  e->kind = static_cast<u8>(kind);
  e->offset[0] = ox;
  e->offset[1] = oy;
  e->offset[2] = oz;
  e->size[0] = s0;
  e->size[1] = s1;
  e->size[2] = s2;
  ++count;
  return e;
}

void ChunkShadows::Draw(ChunkShadows* table, const Vector4* planes, const Matrix4x4*,
                        const Matrix4x4* frustum) {
  // The count is bounded by the capacity: the entries lie inside the half's block.
  const u32 count = CurrentCount(table) < table->capacity ? CurrentCount(table) : table->capacity;
  ShadowEntry* entries = Entries(table->filling);
  for (u32 i = 0; i < count; ++i) DrawEntry(&entries[i], planes, frustum);
  // Swapping comes last because the entries drawn are those of the half being filled; swapping
  // first would draw an emptied half.
  Swap(table);
}

// The scale goes on the left of each product, so the mesh is sized and offset in its own space
// before the frame and the projections apply.
void DrawShadowEntry(ShadowEntry* entry, const Matrix4x4* a, const Matrix4x4* b,
                     const Matrix4x4* c) {
  const Matrix4x4 scale = ScaleOf(entry);
  Matrix4x4 sa, sb, sc;
  MultiplyMatrices(&scale, a, &sa);
  MultiplyMatrices(&scale, b, &sb);
  MultiplyMatrices(&scale, c, &sc);
  Platform::Graphics::DrawShadowMesh(ShadowMeshOfKind(entry->kind), &sa, &sb, &sc);
}
