// Screen emitters: the HUD's 2D particle effects. A growable slot pool (ItemPool) of 16-byte
// screen particles; an Emitter2D spawns them at random in a rectangle (box) or on a ring (radial),
// ages and moves them and draws each as a sprite through its own matrix. A tick never grows the
// pool. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct Matrix4x4;
struct Sprite2D;

// The entries of the emitters' class tables that their users call.
namespace emitter_slot {
// (corner a, corner b)
inline constexpr ClassSlot<8, void(const Vector2*, const Vector2*)> kSpawn{};
inline constexpr ClassSlot<16, void(f32)> kUpdate{};                          // (seconds)
inline constexpr ClassSlot<24, void(u32)> kDestroy{};                         // (free flags)
inline constexpr ClassSlot<32, void(const Matrix4x4*)> kDraw{};               // (placement)
}  // namespace emitter_slot

struct ItemPool {
  s16 capacity;
  s16 grow_step;  // 10 when made
  s16 count;
  s16 free_head;  // -1 when made
  s16* next_free;  // per slot: -1 in use, else the next free slot, -2 the end
  u8* items;       // 16 bytes a slot
  u32 table;
};
static_assert(sizeof(ItemPool) == 20);

struct ScreenParticle {
  f32 x, y;
  f32 age;     // seconds
  s16 vx, vy;  // direction x 8192 (radial emitters)
};
static_assert(sizeof(ScreenParticle) == 16);

// A 2D key track {count, keys of two f32}; a rotation table {count, f32 radians}; a colour key
// table {count, keys of four f32}.
struct KeyTrack2D {
  s32 count;
  const f32* keys;
};

struct Emitter2D {
  static constexpr u32 kTableWord = 72;

  ItemPool pool;
  f32 size_x, size_y;
  f32 spread_x, spread_y;
  f32 origin_x, origin_y;
  Sprite2D* sprite;
  f32 lifetime;      // seconds
  f32 spawn_chance;  // a spawn's probability an attempt
  s32 spawns_per_tick;
  const KeyTrack2D* colour_track;
  const KeyTrack2D* scale_track;
  const KeyTrack2D* rotation_track;
  u32 table;  // entry 1 spawn (a, b), 2 update (dt), 3 destroy (flags), 4 draw (matrix)

  // An idle box emitter (retail 0x001ABCC8).
  static Emitter2D* Construct(Emitter2D* e);
  // Frees its arrays, bit 0 of flags the emitter (retail 0x001ABD20).
  static void Destroy(Emitter2D* e, u32 flags);

  // The sprite and room for n particles (FUN_001abd78).
  static void SetSprite(Emitter2D* e, Sprite2D* sprite, s32 n);
};
static_assert(offsetof(Emitter2D, sprite) == 44);
static_assert(offsetof(Emitter2D, spawns_per_tick) == 56);
static_assert(offsetof(Emitter2D, table) == Emitter2D::kTableWord);
static_assert(sizeof(Emitter2D) == 76);

struct RadialEmitter2D {
  Emitter2D base;
  u32 unused76;
  f32 red, green, blue, alpha;
};
static_assert(offsetof(RadialEmitter2D, red) == 80);

ItemPool* ItemPoolConstruct(ItemPool* pool);
void ItemPoolDestroy(ItemPool* pool, u32 flags);
// A free slot (growing a full pool), -1 when the heap refused the growth.
s32 AllocItem(ItemPool* pool);
void FreeItem(ItemPool* pool, s32 slot);
// Adds `grow_step` slots (both rounded up to even) free at the end; slots in use keep their items
// and free slots stay free. On a full heap the pool is left as it was.
void GrowItemPool(ItemPool* pool);
// Room for n slots: one growth by what is missing, the step restored.
void ReserveItems(ItemPool* pool, s32 n);

// A walk over the slots of a pool that are in use, in slot order (two classes, A and B, of the
// same behaviour and their own class tables: entry 1 Destroy, then Rewind, Next, AtEnd, Current,
// Index, Count and Assign).
struct ItemPoolIterator {
  u32 table;
  s16 index;    // the current slot
  s16 visited;  // items passed
  ItemPool* pool;
};
static_assert(sizeof(ItemPoolIterator) == 12);
// The iterators' entries after the destructor (kDestructorSlot).
namespace item_pool_iterator_slot {
inline constexpr ClassSlot<16, void()> kRewind{};
inline constexpr ClassSlot<24, void()> kNext{};
inline constexpr ClassSlot<32, bool()> kAtEnd{};
inline constexpr ClassSlot<40, u8*()> kCurrent{};  // the current slot's 16-byte item
inline constexpr ClassSlot<48, s32()> kIndex{};
inline constexpr ClassSlot<56, s32()> kCount{};
inline constexpr ClassSlot<64, void(const ItemPoolIterator*)> kAssign{};  // (other)
}  // namespace item_pool_iterator_slot

// An iterator over `pool` at slot 0, none visited; class A (`second` false) or B.
ItemPoolIterator* ItemPoolIteratorConstruct(ItemPoolIterator* it, ItemPool* pool, bool second);
void ItemPoolIteratorDestroy(ItemPoolIterator* it, u32 flags);
// To the first slot in use below capacity - 1 (capacity - 1 when none is); none visited.
void ItemPoolIteratorRewind(ItemPoolIterator* it);
// To the next slot in use while items are left, else to the end.
void ItemPoolIteratorNext(ItemPoolIterator* it);
bool ItemPoolIteratorAtEnd(const ItemPoolIterator* it);
// The current slot's 16-byte item.
u8* ItemPoolIteratorCurrent(const ItemPoolIterator* it);
s32 ItemPoolIteratorIndex(const ItemPoolIterator* it);
s32 ItemPoolIteratorCount(const ItemPoolIterator* it);
// The slot, the items passed and the pool of `other` (the class kept).
void ItemPoolIteratorAssign(ItemPoolIterator* it, const ItemPoolIterator* other);

// A radial emitter: constructed as a box one, then its own class.
RadialEmitter2D* RadialEmitter2DConstruct(RadialEmitter2D* e);
// Update by dt, then `spawns_per_tick` spawn attempts between the corners (skipped while full);
// answers the count of particles (retail 0x001ABF08).
s32 Emitter2DStep(Emitter2D* e, const Vector2* a, const Vector2* b, f32 dt);

// The particle's sprite matrix and its age fraction (the screen particle matrix).
void ParticleMatrix(const Emitter2D* e, bool radial, const Vector4* particle,
                    const Matrix4x4* screen, f32 aspect, f32 correction, Matrix4x4* out,
                    f32* age_out);
// Key i + (h - i) x (key i+1 - key i), h = (count - 1) x t, for t < 1; the last key from t = 1.
void EvaluateKeyTrack2D(const KeyTrack2D* track, f32* out, f32 t);
// trunc(r x 192) | trunc(g x 192) << 8 | trunc(b x 192) << 16 | trunc(a x 128) << 24.
void PackColour(u32* out, f32 r, f32 g, f32 b, f32 a);
