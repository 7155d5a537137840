/*
 * Runs 2D particle effects whose particles live in a growable pool of numbered slots.
 * Emitter2DStep calls the update and spawn entries of the emitter's class table; box and radial
 * emitters share the ageing and drawing code and differ by their tables. SetSprite must reserve
 * room first, because a step skips its spawns while the pool is full and a new pool has no slots.
 * Drawing turns a particle's age into a fraction of the lifetime, which picks its place on the key
 * tracks. Sprites and tracks are borrowed; the pool's arrays are owned.
 */
#include "game/text2d/screen_emitters.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/float.h"
#include "game/platform/platform_math.h"
#include "game/platform/ports.h"
#include "game/render/renderer_services.h"
#include "game/text2d/sprites.h"

namespace {

inline constexpr s16 kInUse = -1, kEnd = -2;
inline constexpr u32 kItemBytes = 16;
inline constexpr f32 kWide = 1.7777778f, kNarrow = 1.3333334f;

ScreenParticle* Particle(ItemPool* pool, s32 slot) {
  return reinterpret_cast<ScreenParticle*>(pool->items + kItemBytes * static_cast<u32>(slot));
}

f32 Half(f32 spread, f32 from, f32 to) { return spread * (to - from) * 0.5f; }

// The slot of a new particle at age 0, -1 when the heap refused room.
ScreenParticle* NewParticle(Emitter2D* e) {
  const s32 slot = AllocItem(&e->pool);
  if (slot < 0) return nullptr;
  ScreenParticle* p = Particle(&e->pool, slot);
  p->age = 0.0f;
  return p;
}

void BoxSpawn(Emitter2D* e, const Vector2* a, const Vector2* b) {
  if (!(GetRandFloat() < e->spawn_chance)) return;
  const s32 r1 = GetRand(), r2 = GetRand();
  const f32 hx = Half(e->spread_x, a->x, b->x), hy = Half(e->spread_y, a->y, b->y);
  ScreenParticle* p = NewParticle(e);
  if (p == nullptr) return;
  // The corners give only the extent; the box is centred on the origin. The constant is 1 / 2^30,
  // so a roll of 0 lands at -hx, 0x40000000 at the centre and 0x60000000 at half of hx.
  p->x = static_cast<f32>(r1 - 0x40000000) * 9.3132257e-10f * hx + e->origin_x;
  p->y = static_cast<f32>(r2 - 0x40000000) * 9.3132257e-10f * hy + e->origin_y;
}

void RadialSpawn(Emitter2D* e, const Vector2* a, const Vector2* b) {
  if (!(GetRandFloat() < e->spawn_chance)) return;
  f32 sc[4];
  Platform::Math::SinCos(GetRandFloat() * 6.2831855f, 0.0f, sc);
  const f32 hx = Half(e->spread_x, a->x, b->x), hy = Half(e->spread_y, a->y, b->y);
  // Particles start on a circle through the corners of the box: hx = 3 and hy = 4 give a radius of
  // 5.
  const f32 radius = __builtin_sqrtf(hx * hx + hy * hy);
  ScreenParticle* p = NewParticle(e);
  if (p == nullptr) return;
  p->x = radius * sc[1] + e->origin_x;
  // The direction is kept as a 16-bit number; Age divides it by 32,768, so 8192 moves a particle
  // outwards at 0.25 units a second.
  p->vx = static_cast<s16>(FloatToInt(sc[1] * 8192.0f));
  p->vy = static_cast<s16>(FloatToInt(sc[0] * 8192.0f));
  p->y = radius * sc[0] + e->origin_y;
}

void Age(Emitter2D* e, f32 dt, bool moves) {
  ItemPool* pool = &e->pool;
  if (pool->count == 0) return;
  for (s32 k = 0; k < pool->capacity; ++k) {
    // Slots in use lie scattered, so the walk covers the whole capacity. Freeing slot k inside it
    // does not disturb the walk, since no other slot's link changes.
    if (pool->next_free[k] != kInUse) continue;
    ScreenParticle* p = Particle(pool, k);
    p->age = p->age + dt;
    // A particle exactly at its lifetime survives and is drawn at t = 1, with the last keys.
    if (p->age > e->lifetime) {
      FreeItem(pool, k);
    } else if (moves) {
      p->x = p->x + static_cast<f32>(p->vx) * 3.0517578e-05f * dt;
      p->y = p->y + static_cast<f32>(p->vy) * 3.0517578e-05f * dt;
    }
  }
}

void BoxUpdate(Emitter2D* e, f32 dt) { Age(e, dt, false); }
void RadialUpdate(Emitter2D* e, f32 dt) { Age(e, dt, true); }

// Colour keys {count, keys of four f32}: linear between key trunc(t (count - 1)) and the next.
void SampleColourKeys(const KeyTrack2D* table, f32 t, f32* out) {
  const s32 n = table->count;
  // An empty table leaves `out` alone; Draw fills it with ones beforehand.
  if (n <= 0) return;
  if (t >= 1.0f || n == 1) {
    memcpy(out, table->keys + 4 * (n - 1), 16);
    return;
  }
  const f32 q = t * static_cast<f32>(n - 1);
  const s32 j = FloatToInt(q);
  const f32 f = q - static_cast<f32>(j);
  const f32* k0 = table->keys + 4 * j;
  for (u32 c = 0; c < 4; ++c) out[c] = k0[c] + (k0[4 + c] - k0[c]) * f;
}

void Draw(Emitter2D* e, const Matrix4x4* matrix, bool radial) {
  ItemPool* pool = &e->pool;
  if (pool->count == 0 || e->sprite == nullptr) return;
  const f32 k = TvAspect();
  const bool wide = qr::guest::WidescreenOn() != 0;
  const f32 correction = wide && k != kWide ? kWide / k : 1.0f;
  const f32 aspect = wide ? kWide : kNarrow;
  // Read only when `radial` is true: a box emitter ends before these colour fields.
  const auto* r = reinterpret_cast<const RadialEmitter2D*>(e);
  for (s32 i = 0; i < pool->capacity; ++i) {
    if (pool->next_free[i] != kInUse) continue;
    const ScreenParticle* p = Particle(pool, i);
    const Vector4 at{p->x, p->y, p->age, 0.0f};
    Matrix4x4 m;
    f32 t = 0.0f;
    ParticleMatrix(e, radial, &at, matrix, aspect, correction, &m, &t);
    u32 colour = 0;
    if (radial) {
      PackColour(&colour, r->red, r->green, r->blue, r->alpha);
    } else if (e->colour_track != nullptr) {
      f32 c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      SampleColourKeys(e->colour_track, t, c);
      PackColour(&colour, c[0], c[1], c[2], c[3]);
    } else {
      SpriteDrawMatrix(e->sprite, &m);
      continue;
    }
    SpriteDrawMatrixColour(e->sprite, &m, colour);
  }
}

void BoxDraw(Emitter2D* e, const Matrix4x4* m) { Draw(e, m, false); }
void RadialEmitter2D_Draw(Emitter2D* e, const Matrix4x4* m) { Draw(e, m, true); }

const OwnClassEntry kItemPoolTable[2] = {{0, 0, nullptr},
                                        QR_OWN_SLOT_METHOD(kDestructorSlot, &ItemPoolDestroy)};
// The position in the array is the slot's offset over 8 (kSpawn, 8, is entry 1 and kDraw, 32, is
// entry 4), so the order is fixed.
const OwnClassEntry kEmitter2DTable[5] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(emitter_slot::kSpawn, &BoxSpawn),
    QR_OWN_SLOT_METHOD(emitter_slot::kUpdate, &BoxUpdate),
    QR_OWN_SLOT_METHOD(emitter_slot::kDestroy, &Emitter2D::Destroy),
    QR_OWN_SLOT_METHOD(emitter_slot::kDraw, &BoxDraw)};

// Frees both arrays (the caller sets the table words).
void FreePoolArrays(ItemPool* pool) {
  if (pool->next_free != nullptr) MemoryDeallocate2_(pool->next_free);
  if (pool->items != nullptr) MemoryDeallocate2_(pool->items);
  pool->next_free = nullptr;
  pool->items = nullptr;
}

// Links the old free list's end to `first`, or makes `first` the head of an empty list.
void ExtendFreeList(ItemPool* pool, s16* links, s32 old, s16 first) {
  if (pool->free_head < 0 || pool->free_head >= old) {
    pool->free_head = first;
    return;
  }
  s32 k = pool->free_head;
  // The step limit keeps a looped list from hanging this walk. With old = 10, head 3, slot 3
  // linked to 7 and 7 the end, slot 7 gets the link 10 and the order becomes 3, 7, 10, 11.
  for (s32 steps = 0; steps < old && links[k] >= 0 && links[k] < old; ++steps) k = links[k];
  links[k] = first;
}

}  // namespace

ItemPool* ItemPoolConstruct(ItemPool* pool) {
  pool->table = GuestAddress(kItemPoolTable);
  pool->next_free = nullptr;
  pool->items = nullptr;
  pool->capacity = 0;
  pool->grow_step = 10;
  pool->count = 0;
  pool->free_head = -1;
  return pool;
}

void ItemPoolDestroy(ItemPool* pool, u32 flags) {
  pool->table = GuestAddress(kItemPoolTable);
  FreePoolArrays(pool);
  if ((flags & 1u) != 0) MemoryDeallocate2_(pool);
}

s32 AllocItem(ItemPool* pool) {
  while (pool->count >= pool->capacity) {
    const s16 before = pool->capacity;
    GrowItemPool(pool);
    // An unchanged capacity is the sign that the growth failed; without this test the loop would
    // not end.
    if (pool->capacity == before) return -1;
  }
  const s32 slot = pool->free_head;
  if (slot < 0 || slot >= pool->capacity) return -1;
  pool->free_head = pool->next_free[slot];
  pool->next_free[slot] = kInUse;
  ++pool->count;
  return slot;
}

void FreeItem(ItemPool* pool, s32 slot) {
  // The slot must be in use: freeing one twice would loop the list and lower the count again. When
  // the list runs out its head is kEnd, copied from the last slot taken, so a slot freed then gets
  // the end mark and not the in-use one.
  pool->next_free[slot] = pool->free_head;
  pool->free_head = static_cast<s16>(slot);
  --pool->count;
}

void GrowItemPool(ItemPool* pool) {
  const s32 old = pool->capacity > 0 ? pool->capacity : 0;
  const s32 step = pool->grow_step + (pool->grow_step & 1);
  // An odd capacity is rounded up as well: 7 slots with a step of 3 become 8 + 4 = 12, and slots 7
  // to 11 all join the free list.
  const s32 first = old + (old & 1);
  const s32 n = first + (step > 0 ? step : 2);
  if (n > 0x7FFE) return;  // slot numbers are 16-bit
  auto* items = static_cast<u8*>(QR_ALLOCATE(static_cast<u32>(n) * kItemBytes, "GrowItemPool"));
  auto* links = static_cast<s16*>(QR_ALLOCATE(static_cast<u32>(n) * 2, "GrowItemPool"));
  if (items == nullptr || links == nullptr) {
    if (items != nullptr) MemoryDeallocate2_(items);
    if (links != nullptr) MemoryDeallocate2_(links);
    return;
  }
  pool->grow_step = static_cast<s16>(step);
  if (old > 0) {
    // Slot numbers survive the move but addresses do not: a ScreenParticle pointer taken earlier
    // is invalid once AllocItem or ReserveItems has grown the pool.
    memcpy(items, pool->items, static_cast<u32>(old) * kItemBytes);
    memcpy(links, pool->next_free, static_cast<u32>(old) * 2);
    FreePoolArrays(pool);
  }
  for (s32 k = old; k < n; ++k) links[k] = static_cast<s16>(k + 1);
  links[n - 1] = kEnd;
  // Free slots of the old pool stay free: the new slots follow them on the free list.
  ExtendFreeList(pool, links, old, static_cast<s16>(old));
  pool->items = items;
  pool->next_free = links;
  pool->capacity = static_cast<s16>(n);
}

void ReserveItems(ItemPool* pool, s32 n) {
  if (pool->capacity >= n) return;
  const s16 step = pool->grow_step;
  // The growth rounds up, so asking a new pool for 25 slots makes a capacity of 26.
  pool->grow_step = static_cast<s16>(n - pool->capacity);
  GrowItemPool(pool);
  pool->grow_step = step;
}

Emitter2D* Emitter2D::Construct(Emitter2D* e) {
  ItemPoolConstruct(&e->pool);
  e->table = GuestAddress(kEmitter2DTable);
  e->colour_track = nullptr;
  e->scale_track = nullptr;
  e->origin_x = e->origin_y = 0.0f;
  e->sprite = nullptr;
  e->lifetime = 0.0f;
  e->spawn_chance = 0.0f;
  e->spawns_per_tick = 1;
  return e;
}

void Emitter2D::Destroy(Emitter2D* e, u32 flags) {
  e->table = GuestAddress(kEmitter2DTable);
  // Flags 0, as the pool is a member of the emitter and is not freed by itself; bit 0 then frees
  // the emitter as a whole.
  ItemPoolDestroy(&e->pool, 0);
  if ((flags & 1u) != 0) MemoryDeallocate2_(e);
}

RadialEmitter2D* RadialEmitter2DConstruct(RadialEmitter2D* e) {
  Emitter2D::Construct(&e->base);
  // Set after the base constructor, which writes the box table into the same word.
  e->base.table = qr::guest::kRadialEmitter2DMethods;
  return e;
}

void Emitter2D::SetSprite(Emitter2D* e, Sprite2D* sprite, s32 n) {
  e->sprite = sprite;
  ReserveItems(&e->pool, n);
}

s32 Emitter2DStep(Emitter2D* e, const Vector2* a, const Vector2* b, f32 dt) {
  // Ageing comes first, so slots of expired particles are free for this tick's spawns and a new
  // particle is not aged in the tick that made it.
  CallClassTableAt(e, Emitter2D::kTableWord, emitter_slot::kUpdate, dt);
  for (s32 i = 0; i < e->spawns_per_tick; ++i) {
    if (e->pool.capacity == e->pool.count) continue;
    CallClassTableAt(e, Emitter2D::kTableWord, emitter_slot::kSpawn, a, b);
  }
  return e->pool.count;
}

void EvaluateKeyTrack2D(const KeyTrack2D* track, f32* out, f32 t) {
  const s32 n = track->count;
  // `out` stays as it was for an empty track: ParticleMatrix starts from 1, 1, and RingPoints
  // tests the count before calling.
  if (n <= 0) return;
  if (t >= 1.0f || n == 1) {
    out[0] = track->keys[2 * (n - 1)];
    out[1] = track->keys[2 * (n - 1) + 1];
    return;
  }
  const f32 h = static_cast<f32>(n - 1) * t;
  const s32 i = FloatToInt(h);
  const f32* k = track->keys + 2 * i;
  out[0] = k[0] + (h - static_cast<f32>(i)) * (k[2] - k[0]);
  out[1] = k[1] + (h - static_cast<f32>(i)) * (k[3] - k[1]);
}

void PackColour(u32* out, f32 r, f32 g, f32 b, f32 a) {
  // Factor 1 maps to 192 for a colour and 128 for alpha, and larger results wrap at 256: 1.5 gives
  // 288, stored as 32. The factors 1, 0.5, 0, 1 pack to 0x800060C0.
  const u32 cr = static_cast<u32>(FloatToInt(r * 192.0f)) & 0xFFu;
  const u32 cg = static_cast<u32>(FloatToInt(g * 192.0f)) & 0xFFu;
  const u32 cb = static_cast<u32>(FloatToInt(b * 192.0f)) & 0xFFu;
  const u32 ca = static_cast<u32>(FloatToInt(a * 128.0f)) & 0xFFu;
  *out = cr | cg << 8 | cb << 16 | ca << 24;
}

namespace {
// The rotation table's angle at t.
f32 RotationAt(const KeyTrack2D* table, f32 t) {
  // The count must be above 0, which ParticleMatrix checks.
  const s32 n = table->count;
  if (t >= 1.0f || n == 1) return table->keys[n - 1];
  const f32 h = t * static_cast<f32>(n - 1);
  const s32 i = FloatToInt(h);
  return table->keys[i] + (h - static_cast<f32>(i)) * (table->keys[i + 1] - table->keys[i]);
}
}  // namespace

void ParticleMatrix(const Emitter2D* e, bool radial, const Vector4* particle,
                    const Matrix4x4* screen, f32 aspect, f32 correction, Matrix4x4* out,
                    f32* age_out) {
  InitIdentityMatrix(out);
  const f32 t = particle->z / e->lifetime;
  *age_out = t;
  f32 k[2] = {1.0f, 1.0f};
  if (e->scale_track != nullptr) EvaluateKeyTrack2D(e->scale_track, k, t);
  // The aspect scales x for a box emitter but y for a radial one.
  if (!radial) {
    out->m[0] = k[0] * (e->size_x * aspect);
    out->m[5] = k[1] * e->size_y;
  } else {
    out->m[0] = e->size_x * k[0];
    out->m[5] = (e->size_y * aspect) * k[1];
  }
  if (e->rotation_track != nullptr && e->rotation_track->count > 0) {
    const s32 angle = FloatToInt(RotationAt(e->rotation_track, t) * 10430.378f);
    if (angle != 0) {
      f32 sc[2];
      SinCos16(angle, sc);
      Matrix4x4 r;
      InitIdentityMatrix(&r);
      r.m[0] = sc[1];
      r.m[1] = sc[0];
      r.m[4] = -sc[0];
      r.m[5] = sc[1];
      const Matrix4x4 scaled = *out;
      MultiplyMatrices(&scaled, &r, out);
    }
  }
  // Placed after the turn, so that the particle spins about its own centre and not about the
  // origin.
  out->m[12] = particle->x;
  out->m[13] = particle->y;
  out->m[14] = 0.0f;
  out->m[15] = 1.0f;
  if (correction != 1.0f) {
    // These are the x terms: the rotated sprite and its position are stretched horizontally,
    // before the screen matrix applies.
    out->m[0] = out->m[0] * correction;
    out->m[4] = out->m[4] * correction;
    out->m[12] = out->m[12] * correction;
  }
  const Matrix4x4 placed = *out;
  MultiplyMatrices(&placed, screen, out);
}

namespace {
const ClassTableSlot kRadialSlots[] = {
    QR_SLOT_METHOD(emitter_slot::kSpawn, 0, &RadialSpawn),
    QR_SLOT_METHOD(emitter_slot::kUpdate, 0, &RadialUpdate),
    QR_SLOT_METHOD(emitter_slot::kDestroy, 0, &Emitter2D::Destroy),
    QR_SLOT_METHOD(emitter_slot::kDraw, 0, &RadialEmitter2D_Draw),
};
}  // namespace
QR_CLASS_TABLE(RadialEmitter2D, qr::guest::kRadialEmitter2DMethods, kRadialSlots);

QR_RETAIL_PORT(0x001ABCC8, Emitter2D::Construct);
QR_RETAIL_PORT(0x001ABD20, Emitter2D::Destroy);
QR_RETAIL_PORT(0x001ABD78, Emitter2D::SetSprite);
QR_RETAIL_PORT(0x001ABF08, Emitter2DStep);
QR_RETAIL_PORT(0x001A7E40, RadialEmitter2D_Draw);
