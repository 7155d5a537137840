// The decal pool: blocks, chains and free list, decal data, adding decals and the frame's update.
#include "game/particles/decals.h"

#include "game/core/checked_alloc.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/instances/instance_context.h"
#include "game/loading/stream.h"
#include "game/particles/level_effects.h"
#include "game/particles/particles.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/say.h"

namespace {

// Below this squared length a normalisation gives the zero vector.
constexpr f32 kFrameEps = 2.4999998e-9f;
// Ageing runs for a time step above this.
constexpr f32 kAgeingStep = 0.0001f;
// The inverse of the 60 in LifeFrames: 150 frames left go to the host as 2.5 seconds.
constexpr f32 kSecondsPerFrame = 0.016666668f;
// Longer than uv_packet: 1040 bytes for the packet, 4 for uv_set_count and 12 for the bytes after
// it, so one read fills all three and ends where `types` begins.
constexpr u32 kDecalDataHeadBytes = 1056;

void EmptyBlockState(DecalBlock* b) { ResetDecalBlock(reinterpret_cast<u8*>(b)); }

DecalBlock* BlockAt(u32 address) { return GuestPointer<DecalBlock>(address); }

// An infinity or NaN in one component carries into the sum, and s - s is then NaN rather than 0.
// Finite components whose sum overflows are refused as well.
bool Finite3(const Vector4& v) {
  const f32 s = v.x + v.y + v.z;
  return s - s == 0.0f;
}

// Leaves w alone, so a w of 1 set before scaling is still 1 after it.
void Scale3(Vector4* v, f32 k) {
  v->x *= k;
  v->y *= k;
  v->z *= k;
}


// A unit value × 32768 as the block keeps it: truncated, the low 16 bits; 2^31 or more stores 0.
s16 AxisHalfword(f32 value) {
  s32 i = FloatToInt(value * 32768.0f);
  if (i == INT32_MIN) i = 0;
  // Negative values keep their two's complement bits through the unsigned casts: 0.5 gives 16384
  // and -0.5 gives -16384.
  return static_cast<s16>(static_cast<u16>(static_cast<u32>(i)));
}

// The normal is not stored: with a square unit frame it follows from the cross product of the two
// stored axes. Halfwords 3 and 7 are left as they were.
void WriteOrientation(const DecalRequest* f, DecalBlock* block, u32 slot) {
  const Vector4 c = gm::Cross3(f->normal, f->forward, 0.0f);
  s16* h = block->frames[slot];
  h[0] = AxisHalfword(c.x);
  h[1] = AxisHalfword(c.y);
  h[2] = AxisHalfword(c.z);
  h[4] = AxisHalfword(f->forward.x);
  h[5] = AxisHalfword(f->forward.y);
  h[6] = AxisHalfword(f->forward.z);
}

// Life in seconds × 60, truncated; 0 when out of the s32 range.
s32 LifeFrames(f32 seconds) {
  const s32 frames = FloatToInt(seconds * 60.0f);
  return frames == INT32_MIN ? 0 : frames;
}

void SayDropped(const char* why) {
  SayLine().Text("[quillrun] decals: a decal ").Text(why).Text("; it is not laid").Say();
}

// The request's checks that the data or its caller can break; false drops it (one line per kind).
bool RequestUsable(const DecalData* pool, const DecalRequest* r, u32 current_view) {
  static bool said_axes = false, said_view = false, said_type = false, said_life = false;
  // The position's w is tested too, because CarryIntoView multiplies the whole vector by the
  // matrix. x - x is 0 only for a finite x.
  if (!Finite3(r->position) || !Finite3(r->normal) || !Finite3(r->forward) ||
      r->position.w - r->position.w != 0.0f) {
    if (!said_axes) SayDropped("with a non-finite position or axis");
    said_axes = true;
    return false;
  }
  // Without this test AddDecal would see two different views and CarryIntoView would read a matrix
  // at address 144. When both are 0 no carrying takes place.
  if (r->view == 0 && current_view != 0) {
    if (!said_view) SayDropped("without a view while a render view is current");
    said_view = true;
    return false;
  }
  // Only the low 16 bits count, here and in AddDecal, so a type of 0x10003 is taken as type 3.
  const u32 t = static_cast<u32>(r->type) & 0xFFFFu;
  const u32 kind = static_cast<u32>(r->kind) & 0xFFFFu;
  if (t >= kDecalTypeCount || kind >= kDecalRenderKinds || pool->types[t] == 0) {
    if (!said_type) SayDropped("of a type outside 0-15, a kind outside 0-3 or a type not loaded");
    said_type = true;
    return false;
  }
  // The life must lie wholly inside the 2192-byte record. Sub-kind 16 reads bytes 2140 to 2143 and
  // passes; sub-kind 17 would start at 2268 and is refused.
  const u32 life_at = kDecalTypeLifeOffset + kDecalTypeSubKindStride * (r->sub_kind & 0xFFu);
  if (life_at + 4 > sizeof(DecalType)) {
    if (!said_life) SayDropped("of a sub-kind its type has no life for");
    said_life = true;
    return false;
  }
  return true;
}

// Checks nothing itself: the type must be loaded and the sub-kind in range, which RequestUsable
// establishes first.
f32 TypeLife(const DecalData* pool, u32 type, u32 sub_kind) {
  const u8* record = GuestPointer<u8>(pool->types[type]);
  f32 life;
  memcpy(&life, record + kDecalTypeLifeOffset + kDecalTypeSubKindStride * sub_kind, 4);
  return life;
}

// Carries the request from its view's space into the current view's.
void CarryIntoView(DecalRequest* r) {
  const Matrix4x4* m = GuestPointer<Matrix4x4>(r->view + 144);
  Vector4 v;
  MultiplyMatrixByVector(m, &r->position, &v);
  r->position = v;
  TransformVector_(m, &r->normal, &v);
  r->normal = v;
  TransformVector_(m, &r->forward, &v);
  r->forward = v;
}

// Ages the block's decals in slot order, compacting the survivors; the survivors' count.
s16 AgeBlock(DecalData* pool, DecalBlock* block, bool ageing) {
  const s32 n = block->count < 0 ? 0 : (block->count > 32 ? 32 : block->count);
  // One sub-kind, that of the first slot, goes to the host for the whole block. It is read before
  // compaction can overwrite slot 0; each decal's own byte still moves with it.
  const u8 sub_kind = block->sub_kinds[0];
  s32 i = 0;
  for (s32 k = 0; k < n; ++k) {
    s16 halfwords[8];
    // Slot k is copied out in full before slot i is written. As i never passes k, a write can land
    // on the slot just read but not on one still to come.
    memcpy(halfwords, block->frames[k], sizeof halfwords);
    const u8 own_sub_kind = block->sub_kinds[k];
    const DecalPlace p = block->places[k];
    // The shift drops the six flag bits: a life word of 9601 is 150 frames with flag bit 0 set.
    const s32 frames = static_cast<s32>(p.life) >> 6;
    const f32 place[4] = {p.x, p.y, p.z, static_cast<f32>(frames) * kSecondsPerFrame};
    s32 frame[8];
    for (u32 j = 0; j < 8; ++j) frame[j] = halfwords[j];
    Platform::Graphics::DecalLook look{};
    Platform::Graphics::AgeDecal(place, frame, sub_kind, &look);
    // A decal with n frames left survives n ageing updates: at 1 it drops to 0 and stays, at 0 it
    // drops to -1 and goes. Without ageing the count is written back unchanged.
    const s32 left = ageing ? frames - 1 : frames;
    memcpy(block->frames[i], halfwords, sizeof halfwords);
    block->sub_kinds[i] = own_sub_kind;
    block->places[i] =
        DecalPlace{look.x, look.y, look.z, (static_cast<u32>(left) << 6) | (p.life & 63u)};
    block->colours[i] = look.colour;
    memcpy(block->quads_a[i], look.quad_a, sizeof look.quad_a);
    memcpy(block->quads_b[i], look.quad_b, sizeof look.quad_b);
    // An expired decal has already been written to slot i. Since i does not advance, the next
    // decal overwrites it, or the loop below marks the slot empty.
    if (left < 0) {
      --pool->live_count;
    } else {
      ++i;
    }
  }
  // Only the mark is written to the vacated slots; their places, colours and frames keep old
  // values.
  for (s32 k = i; k < n; ++k) block->quads_a[k][3] = kDecalEmptyQuadMark;
  return static_cast<s16>(i);
}

}  // namespace

DecalData* LevelDecals() { return reinterpret_cast<DecalData*>(qr::guest::LevelDecalPool()); }

// Clears the type addresses without freeing them, so it suits only a pool that owns no records
// yet. After data has been loaded, ResetDecalPool is the one that releases them.
void InitDecalPool(DecalData* pool) {
  for (u32 i = 0; i < kDecalBlockCount; ++i) {
    DecalBlock* b = &pool->blocks[i];
    b->next = 0;
    b->draw_next = 0;
    b->id = 0;
    b->unused_6 = 0;
    b->count = 0;
    b->kind = -1;
    EmptyBlockState(b);
    memset(b->header_560, 0, sizeof b->header_560);
    memset(b->header_1088, 0, sizeof b->header_1088);
    memset(b->header_1616, 0, sizeof b->header_1616);
    memset(b->trailer_1760, 0, sizeof b->trailer_1760);
    Platform::Graphics::InitDecalBlock(reinterpret_cast<u8*>(b));
  }
  pool->live_count = 0;
  memset(pool->draw_lists, 0, sizeof pool->draw_lists);
  memset(pool->types, 0, sizeof pool->types);
  memset(pool->chains, 0, sizeof pool->chains);
  pool->free_head = 0;
  for (u32 i = 0; i < kDecalBlockCount; ++i) {
    // The id equals the block's index in the pool, and FreeDecalBlock relies on that to find its
    // link.
    pool->blocks[i].id = static_cast<u16>(i);
    pool->free_links[i] = static_cast<s16>(i + 1);
  }
  // The list runs 0, 1, ... 31, -1; this replaces the 32 that the loop left in the last link.
  pool->free_links[kDecalBlockCount - 1] = -1;
  pool->bound_view = 0;
}

void ResetDecalPool(DecalData* pool) {
  for (u32 t = 0; t < kDecalTypeCount; ++t) {
    if (pool->types[t] != 0) MemoryDeallocate_(GuestPointer<void>(pool->types[t]));
    pool->types[t] = 0;
    pool->chains[t] = 0;
  }
  pool->free_head = 0;
  // The draw lists hold block addresses, so they go together with the blocks they point at.
  memset(pool->draw_lists, 0, sizeof pool->draw_lists);
  for (u32 i = 0; i < kDecalBlockCount; ++i) {
    pool->free_links[i] = static_cast<s16>(i + 1);
    EmptyBlockState(&pool->blocks[i]);
    pool->blocks[i].id = static_cast<u16>(i);
  }
  // With no view bound, AddDecal accepts decals whichever render view is current, until the next
  // update binds one.
  pool->bound_view = 0;
  pool->live_count = 0;
  pool->free_links[kDecalBlockCount - 1] = -1;
}

void ReadDecalData(DecalData* pool, Stream* stream) {
  ResetDecalPool(pool);
  static bool said_short = false;
  // Tests the length before reading, so a short stream leaves the target untouched instead of half
  // filled.
  const auto read = [&](void* to, u32 bytes) {
    if (StreamBytesLeft(stream) < bytes) {
      if (!said_short)
        Say("[quillrun] decals: the decal data ends early; the types read so far are kept\n");
      said_short = true;
      return false;
    }
    StreamReadBytes(stream, to, bytes, 1);
    return true;
  };
  static u32 unused_word;  // the data's first word, read and not used
  if (!read(&unused_word, 4)) return;
  if (!read(pool->uv_packet, kDecalDataHeadBytes)) return;
  // Has to follow the read, which overwrites the whole packet, including the part the host sets
  // up.
  Platform::Graphics::InitDecalUvPacket(pool->uv_packet);
  u32 present[kDecalTypeCount];
  if (!read(present, sizeof present)) return;
  for (u32 t = 0; t < kDecalTypeCount; ++t) {
    if (present[t] == 0) continue;
    // Tested before allocating, so no unfilled record is created. The null target is never
    // written, since the same test fails again inside `read`.
    if (StreamBytesLeft(stream) < sizeof(DecalType)) {
      read(nullptr, sizeof(DecalType));  // says the line
      return;
    }
    DecalType* type = QR_NEW(DecalType, "ReadDecalData");
    if (type == nullptr) return;
    read(type, sizeof(DecalType));
    // From here the pool owns the record; ResetDecalPool frees it.
    pool->types[t] = GuestAddress(type);
  }
}

void ResetDecalUvPacket(DecalData* pool) {
  pool->uv_set_count = 2;
  Platform::Graphics::InitDecalUvPacket(pool->uv_packet);
  // The four corners of the square from 0.25 to 0.75, u changing first. They are copied after the
  // host's set-up of the packet.
  static const f32 kUv[8] = {0.25f, 0.25f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f};
  memcpy(pool->uv_packet + 16, kUv, sizeof kUv);
}

// Does not reserve a slot: the caller uses slot `count` and then raises it. The walk is limited to
// 32 steps, so a chain that loops back still ends.
DecalBlock* AllocDecalBlock(DecalData* pool, s16 kind, s32 type) {
  const u32 t = static_cast<u32>(type);
  if (t >= kDecalTypeCount) return nullptr;
  u32 at = pool->chains[t];
  for (u32 walked = 0; at != 0 && walked < kDecalBlockCount; ++walked) {
    DecalBlock* b = BlockAt(at);
    if (b->count <= 31 && b->kind == kind) return b;
    at = b->next;
  }
  // The range test also catches the -1 that ends the free list.
  const s16 head = pool->free_head;
  if (head < 0 || head >= static_cast<s16>(kDecalBlockCount)) return nullptr;
  DecalBlock* b = &pool->blocks[head];
  b->kind = kind;
  pool->free_head = pool->free_links[head];
  b->next = pool->chains[t];
  pool->chains[t] = GuestAddress(b);
  return b;
}

// The list is last in, first out. A block must be freed once only: freeing the head again would
// link it to itself. Its count should already be 0, as AllocDecalBlock does not clear it.
void FreeDecalBlock(DecalData* pool, DecalBlock* block) {
  const u16 id = block->id;
  if (id >= kDecalBlockCount) return;
  pool->free_links[id] = pool->free_head;
  pool->free_head = static_cast<s16>(id);
}

void OrthonormalizeDecalFrame(DecalRequest* f) {
  Scale3(&f->normal, RSQRT_n32(&f->normal, kFrameEps));
  Scale3(&f->forward, RSQRT_n32(&f->forward, kFrameEps));
  const Vector4& n = f->normal;
  const f32 d = (n.x * f->forward.x + n.y * f->forward.y) + n.z * f->forward.z;
  if (d <= 0.001f) return;
  // Removes the part of forward that lies along the normal. With normal (0, 1, 0) and forward (0,
  // 0.6, 0.8), d is 0.6, c becomes (1, 0, 0) and forward ends as (0, 0, 1).
  if (d < 0.99f) {
    Vector4 c = gm::Cross3(n, f->forward, 0.0f);
    Scale3(&c, RSQRT_n32(&c, kFrameEps));
    f->forward = gm::Cross3(c, n, 0.0f);
  } else {
    // Forward almost parallel to the normal leaves too short a cross product to give a direction,
    // so another vector is crossed with the normal instead.
    Vector4 r;
    r.x = FUN_0018c880();
    r.y = FUN_0018c880();
    r.z = FUN_0018c880();
    r.w = 0.0f;
    f->forward = gm::Cross3(n, r, 0.0f);
  }
  f->forward.w = 1.0f;
  Scale3(&f->forward, RSQRT_n32(&f->forward, kFrameEps));
}

void SetDecalFrame(DecalRequest* f, DecalBlock* block, s32 slot) {
  if (static_cast<u32>(slot) >= kDecalsPerBlock) return;
  OrthonormalizeDecalFrame(f);
  WriteOrientation(f, block, static_cast<u32>(slot));
}

void AddDecal(DecalData* pool, DecalRequest* r) {
  const u32 v = GetCurrentRenderView();
  // Stored positions are in the bound view's space. Until an update rebinds the pool, a decal made
  // under another view cannot be mixed in and is dropped.
  if (pool->bound_view != 0 && pool->bound_view != v) return;
  if (!RequestUsable(pool, r, v)) return;
  if (r->view != v) {
    // Changes the request in place but not its `view`, so passing the same request again would
    // carry it twice.
    CarryIntoView(r);
    // Finite input can still come out of the matrix non-finite, hence the second test.
    if (!Finite3(r->position) || !Finite3(r->normal) || !Finite3(r->forward)) return;
  }
  const u32 t = static_cast<u32>(r->type) & 0xFFFFu;
  DecalBlock* block = AllocDecalBlock(pool, static_cast<s16>(r->kind), static_cast<s32>(t));
  if (block == nullptr) return;
  // AllocDecalBlock only returns blocks with a count of 31 or less, so k is a valid slot.
  const u32 k = static_cast<u32>(block->count);
  block->count = static_cast<s16>(k + 1);
  // A life of 2.5 seconds gives 150 frames; 150 × 64 plus draw flags of 1 makes a life word of
  // 9601.
  const u32 frames = static_cast<u32>(LifeFrames(TypeLife(pool, t, r->sub_kind & 0xFFu)));
  block->places[k] =
      DecalPlace{r->position.x, r->position.y, r->position.z, frames * 64u + (r->draw_flags & 63u)};
  block->sub_kinds[k] = static_cast<u8>(r->sub_kind);
  // WriteOrientation needs unit axes, because AxisHalfword wraps values outside the unit range.
  OrthonormalizeDecalFrame(r);
  WriteOrientation(r, block, k);
  ++pool->live_count;
}

void AddDecalFromDescriptor(const Matrix4x4* m, ChunkData* view) {
  DecalRequest r{};
  r.position = Vector4{m->m[12], m->m[13] + 0.09f, m->m[14], m->m[15]};
  r.normal = Vector4{m->m[4], m->m[5], m->m[6], m->m[7]};
  r.forward = Vector4{m->m[8], m->m[9], m->m[10], m->m[11]};
  r.view = GuestAddress(view);
  AddDecal(LevelDecals(), &r);
}

void AddInstanceDecal(u32, InstanceContext* instance, const Matrix4x4* key, const Vector4* offset) {
  ObjectPlace* place = instance->place;
  RotateAndTranslate(place);
  const f32* p = place->matrix.m;
  DecalRequest r{};
  r.position = Vector4{key->m[12], 0.0f, key->m[14], key->m[15]};
  if (offset != nullptr) {
    // The offset is turned by the instance's matrix and only x and z are used. For an unrotated
    // instance, (1, 2, 3) moves the mark by 1 in x and 3 in z.
    r.position.x += offset->x * p[0] + offset->y * p[4] + offset->z * p[8];
    r.position.z += offset->x * p[2] + offset->y * p[6] + offset->z * p[10];
  }
  r.position.y = p[13] + 0.09f;
  Vector4 f{key->m[8], key->m[9], key->m[10], key->m[11]};
  // For unit axes, 0.7 is an angle of about 45 degrees: if the key points further away than that,
  // the instance's own forward is used.
  if ((f.x * p[8] + f.y * p[9]) + f.z * p[10] < 0.7f) f = Vector4{p[8], p[9], p[10], p[11]};
  // Dropping y makes forward square to the (0, 1, 0) normal set below.
  f.y = 0.0f;
  Scale3(&f, RSQRT_n32(&f, kFrameEps));
  f.w = 1.0f;
  r.forward = f;
  r.normal = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  r.sub_kind = 1;
  r.draw_flags = 1;
  r.kind = 1;
  r.view = GuestAddress(instance->chunk);
  AddDecal(LevelDecals(), &r);
}

s32 UploadDecalCameraToVU0(DecalData* pool) {
  const u32 v = GetCurrentRenderView();
  if (v == 0) return 0;
  const u32 b = pool->bound_view;
  // The old view's matrix is passed only when a different view was bound. It must be worked out
  // before bound_view is overwritten.
  const Matrix4x4* before = (b != 0 && b != v) ? GuestPointer<Matrix4x4>(b + 144) : nullptr;
  Platform::Graphics::LoadDecalView(GuestPointer<Matrix4x4>(v + 16), before);
  pool->bound_view = v;
  return 1;
}

u32 CopyDecalWordPair(u32 target, u32 source) {
  u32* to = GuestPointer<u32>(target);
  const u32* from = GuestPointer<u32>(source);
  to[1] = from[1];
  to[2] = from[2];
  return target;
}

s32 UpdateDecalsVU0(DecalData* pool, f32 dt) {
  if (pool->live_count == 0) return 0;
  if (UploadDecalCameraToVU0(pool) == 0) return 0;
  // The step only decides whether to age: any dt above the limit takes exactly one frame from each
  // life, however long it is.
  const bool ageing = dt > kAgeingStep;
  for (u32 t = 0; t < kDecalTypeCount; ++t) {
    if (pool->chains[t] == 0) continue;
    Platform::Graphics::LoadDecalType(GuestPointer<DecalType>(pool->types[t]));
    DecalBlock* previous = nullptr;
    u32 at = pool->chains[t];
    // The chains hold the pool's blocks: a longer walk is a broken chain.
    for (u32 walked = 0; at != 0 && walked < kDecalBlockCount; ++walked) {
      DecalBlock* block = BlockAt(at);
      const u32 next = block->next;
      const s16 left = block->count > 0 ? AgeBlock(pool, block, ageing) : 0;
      block->count = left;
      if (left > 0) {
        const u32 kind = static_cast<u32>(block->kind);
        if (kind < kDecalRenderKinds) {
          // Pushed at the front, so blocks are listed in reverse order of the walk. The lists must
          // be empty again before the next update, or a block could be linked to itself.
          block->draw_next = pool->draw_lists[kind];
          pool->draw_lists[kind] = at;
        }
        previous = block;
      } else {
        // `previous` moves only over kept blocks, so runs of empty ones unlink properly: in A, B,
        // C with B and C empty, A is linked first to C and then to what follows C.
        if (previous != nullptr) {
          previous->next = next;
        } else {
          pool->chains[t] = next;
        }
        FreeDecalBlock(pool, block);
      }
      at = next;
    }
  }
  return 1;
}
