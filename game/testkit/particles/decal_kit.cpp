/*
 * Prepares what decal code reads from globals: the level's decal pool with its type records, and
 * the current render view. StartDecals resets the pool before adding types, so it comes before any
 * decal is made.
 */
#include "game/testkit/particles/decal_kit.h"

#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/particles/particles.h"

namespace qt {

DecalData* StartDecals(u32 types, const f32* seconds, u32 lives) {
  DecalData* pool = LevelDecals();
  InitDecalPool(pool);
  const f32 fallback = 2.5f;
  for (u32 t = 0; t < kDecalTypeCount; ++t) {
    // Bit t selects type t, so types 5 makes records for types 0 and 2.
    if ((types & (1u << t)) == 0) continue;
    auto* type = static_cast<DecalType*>(MemoryAllocate(sizeof(DecalType)));
    memset(type, 0, sizeof *type);
    for (u32 s = 0; s < 16; ++s) {
      // With lives 0, seconds is not read and may be null; each sub-kind lives 2.5 seconds.
      // Seconds {1, 4} with lives 2 give sub-kind 1 four seconds and the other fifteen one.
      const f32 life = lives == 0 ? fallback : seconds[s < lives ? s : 0];
      memcpy(type->bytes + kDecalTypeLifeOffset + kDecalTypeSubKindStride * s, &life, 4);
    }
    pool->types[t] = GuestAddress(type);
  }
  return pool;
}

void UseDecalView(ChunkData* chunk) {
  if (chunk == nullptr) {
    qr::guest::CurrentRenderView() = 0;
    return;
  }
  // The renderer's list (+352) names a view record whose +160 word is the chunk.
  auto* renderer = static_cast<u8*>(MemoryAllocate(512));
  auto* list = static_cast<u32*>(MemoryAllocate(4));
  auto* view = static_cast<u8*>(MemoryAllocate(176));
  memset(renderer, 0, 512);
  memset(view, 0, 176);
  *reinterpret_cast<u32*>(view + 160) = GuestAddress(chunk);
  *list = GuestAddress(view);
  *reinterpret_cast<u32*>(renderer + 352) = GuestAddress(list);
  qr::guest::CurrentRenderView() = GuestAddress(renderer);
}

Matrix4x4* DecalViewCarry(ChunkData* chunk) {
  // This points into the chunk itself, so writing through it changes the chunk's matrix.
  return GuestPointer<Matrix4x4>(GuestAddress(chunk) + 144);
}

DecalRequest DecalAt(f32 x, f32 y, f32 z, ChunkData* view, s32 type, s32 kind, u32 sub_kind) {
  DecalRequest r{};
  r.position = Vector4{x, y, z, 1.0f};
  r.normal = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
  r.forward = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
  r.sub_kind = sub_kind;
  r.type = type;
  r.kind = kind;
  r.view = GuestAddress(view);
  return r;
}

}  // namespace qt
