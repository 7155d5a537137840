// Emitter blocks: growing and shrinking an emitter's chain of particle blocks from the two block
// pools, the draw records of the chains the host draws, and the particle render tables.
#include "game/core/math/angles.h"
#include "game/particles/particles.h"
#include "game/platform/float.h"
#include "game/platform/imports.h"
#include "game/platform/platform.h"

namespace Platform::Graphics {
// What BuildParticleRenderTable hands to the host: values fixed for the system, then 64 rows
// sampled over time, row i at i/64. The asserts below pin the layout.
struct ParticleLook {
  f32 gravity;
  s32 u_min, v_min, u_max, v_max;
  u8 hexagon;
  u8 pad_21[3];
  f32 hex_corners[12];
  struct Row {
    f32 corner_low[2];
    f32 height_axis[2];
    f32 corner_high[2];
    u8 colour[4];
  } rows[64];
};
static_assert(offsetof(ParticleLook, hex_corners) == 24);
static_assert(offsetof(ParticleLook, rows) == 72);
static_assert(sizeof(ParticleLook::Row) == 28);
static_assert(sizeof(ParticleLook) == 1864);
}  // namespace Platform::Graphics

namespace {

using Platform::Graphics::ParticleLook;

ParticleSystem* SystemOf(const EmitterRuntime* e) { return ParticleSystemAt(e->system); }

// Picks the block pool and the number of slots per block; a null system counts as the 32-slot
// kind.
bool TwelveSlots(const ParticleSystem* s) {
  return s != nullptr && s->render_kind == kDistortionKind;
}

// Copies what the record needs from the emitter before going on without an owner, so the released
// block can still be drawn.
void Detach(ParticleDrawRecord* r, const EmitterRuntime* e, ParticleSystem* s) {
  r->owner = nullptr;
  r->system = s;
  r->frame = e->frame;
  memcpy(r->position, e->position, 12);
  r->owner_chunk = e->owner_chunk;
  r->page = static_cast<s16>(s->page);
  r->frozen = e->frozen;
}

void Grow(EmitterRuntime* e, ParticleSystem* s) {
  const bool twelve = TwelveSlots(s);
  const s32 n = e->blocks_wanted - e->block_count;
  s32& used = twelve ? qr::guest::ParticleBlocks12Used() : qr::guest::ParticleBlocks32Used();
  const s32 size = twelve ? qr::guest::ParticleBlock12Count() : qr::guest::ParticleBlock32Count();
  // All or nothing: a refusal changes no counts, so AllocParticleEmitterBlocks tries again on its
  // next call.
  if (used + n >= size || e->blocks_wanted > kMostEmitterBlocks || e->block_count < 0) return;
  const u32* pool =
      GuestPointer<u32>(twelve ? qr::guest::ParticleBlocks12() : qr::guest::ParticleBlocks32());
  const s32 slots = twelve ? 12 : 32;
  for (s32 j = 0; j < n; ++j) {
    // The pool is an array of block addresses in which the entries from `used` on are free;
    // raising `used` at the end claims them.
    u8* block = GuestPointer<u8>(pool[used + j]);
    e->blocks[e->block_count + j] = block;
    for (s32 q = 0; q < slots; ++q) {
      ParticleInBlock(block, q)->birth = 0.0f;
      ParticleInBlock(block, q)->age_scale = 32768.0f;
    }
  }
  // Only an emitter that had no blocks needs a draw record; later growth lengthens the chain
  // behind blocks[0]. With no record free, the blocks are still granted.
  if (e->block_count == 0) {
    ParticleDrawRecord* r = FreeDrawRecord();
    if (r != nullptr) {
      r->first_block = e->blocks[0];
      r->system = s;
      r->owner = e;
      if (e->listed != 0) InsertDrawRecord(r, s->draw_list);
    }
  }
  e->block_count = e->blocks_wanted;
  e->capacity = e->particles_wanted;
  used += n;
  orve_graphics_chain_particle_blocks(GuestAddress(e->blocks), static_cast<u32>(e->block_count));
}

void Shrink(EmitterRuntime* e, ParticleSystem* s) {
  const s32 released = e->block_count - e->blocks_wanted;
  // Each released block needs an event node. If they would not all fit, nothing is released and
  // the counts stay as they are.
  if (2 * ParticleBlockRecordCount() < qr::guest::ParticleEventNodesUsed() + released) return;
  const bool twelve = TwelveSlots(s);
  // Both ends are clamped so that b stays inside the emitter's block array.
  const s32 from = e->blocks_wanted < 0 ? 0 : e->blocks_wanted;
  const s32 to = e->block_count <= kMostEmitterBlocks ? e->block_count : kMostEmitterBlocks;
  for (s32 b = from; b < to; ++b) {
    u8* block = e->blocks[b];
    ParticleEventNode* node = TakeParticleEventNode();
    if (node != nullptr) {
      node->block = block;
      // The delay in frames covers the full life of a particle and its copies, so the block is not
      // retired under one born just now. Lifetime 2, copy step 0.25 and 2 copies give 2.5 seconds,
      // or 150.
      node->delay = FloatToInt((s->lifetime + s->copy_step * static_cast<f32>(s->copies)) * 60.0f);
      node->kind = twelve ? kRetireBlock12 : kRetireBlock32;
      AppendParticleEvent(node, EventWheelSlot(qr::guest::ParticleEventWheelIndex()));
    }
    // A later block is cut off and gets a record of its own, since until now it was drawn through
    // the first block's chain. Block 0 already has a record, which only needs detaching.
    if (b != 0) {
      orve_graphics_end_particle_block(GuestAddress(block));
      ParticleDrawRecord* r = FreeDrawRecord();
      if (r == nullptr) continue;
      r->first_block = block;
      Detach(r, e, s);
      if (e->listed != 0) InsertDrawRecord(r, s->draw_list);
    } else {
      ParticleDrawRecord* r = DrawRecordOfBlock(block);
      if (r != nullptr) Detach(r, e, s);
    }
  }
  e->block_count = e->blocks_wanted;
  e->capacity = e->particles_wanted;
  if (e->capacity != 0) {
    orve_graphics_chain_particle_blocks(GuestAddress(e->blocks), static_cast<u32>(e->block_count));
  } else {
    e->blocks[0] = nullptr;
  }
}

}  // namespace

void AllocParticleEmitterBlocks(EmitterRuntime* e) {
  ParticleSystem* s = SystemOf(e);
  if (s == nullptr || e->blocks_wanted == e->block_count) return;
  if (e->blocks_wanted > e->block_count) {
    Grow(e, s);
  } else {
    Shrink(e, s);
  }
}

// A null first_block marks a record as free. Nothing is reserved here, so the caller must set
// first_block before asking for another.
ParticleDrawRecord* FreeDrawRecord() {
  const s32 records = ParticleBlockRecordCount();
  for (s32 k = 0; k < records; ++k) {
    if (DrawRecordAt(k)->first_block == nullptr) return DrawRecordAt(k);
  }
  return nullptr;
}

// The null test matters: null would otherwise match the first free record.
ParticleDrawRecord* DrawRecordOfBlock(const u8* first_block) {
  if (first_block == nullptr) return nullptr;
  const s32 records = ParticleBlockRecordCount();
  for (s32 k = 0; k < records; ++k) {
    if (DrawRecordAt(k)->first_block == first_block) return DrawRecordAt(k);
  }
  return nullptr;
}

// Pushes at the front; the record must not be in a list already, as its old links are overwritten.
void InsertDrawRecord(ParticleDrawRecord* r, s32 list) {
  if (list < 0 || list > kMostDrawList) return;
  ParticleDrawRecord** head = DrawListHead(list);
  if (*head != nullptr) (*head)->list_prev = r;
  r->list_next = *head;
  r->list_prev = nullptr;
  *head = r;
}

// `list` must be the one the record was inserted in. A record that is neither the head nor has a
// predecessor only gets its links cleared.
void UnlinkDrawRecord(ParticleDrawRecord* r, s32 list) {
  if (list < 0 || list > kMostDrawList) return;
  ParticleDrawRecord** head = DrawListHead(list);
  if (*head == r) {
    *head = r->list_next;
    if (r->list_next != nullptr) r->list_next->list_prev = nullptr;
  } else if (r->list_prev != nullptr) {
    r->list_prev->list_next = r->list_next;
    if (r->list_next != nullptr) r->list_next->list_prev = r->list_prev;
  }
  r->list_prev = r->list_next = nullptr;
}

namespace {

// The value of an envelope of 8 keys of `stride` floats {time, values...} at t, channel c.
f32 Envelope(const f32* keys, u32 stride, u32 c, f32 t) {
  // Eight keys make seven spans, and the first that holds t is used; outside them all the result
  // is 0. Between 2 at time 0.25 and 6 at 0.75, t = 0.5 gives 4.
  for (u32 k = 0; k < 7; ++k) {
    const f32 t0 = keys[stride * k], t1 = keys[stride * (k + 1)];
    if (!(t0 <= t && t <= t1)) continue;
    const f32 v0 = keys[stride * k + c], v1 = keys[stride * (k + 1) + c];
    // Also keeps two keys with the same time from causing a division by zero.
    if (t == t0) return v0;
    return v0 + (t - t0) / (t1 - t0) * (v1 - v0);
  }
  return 0.0f;
}

// Wraps instead of clamping: 300 gives 44.
u8 LowByte(f32 v) { return static_cast<u8>(FloatToInt(v)); }

void FillRow(const ParticleSystem* s, f32 t, f32 k, ParticleLook::Row* row) {
  const f32 w = Envelope(&s->width_keys[0][0], 2, 1, t);
  const f32 h = Envelope(&s->height_keys[0][0], 2, 1, t);
  f32 sc[4];
  SinCos16Pair(FloatToInt(Envelope(&s->rotation_keys[0][0], 2, 1, t)), 0, sc);
  const f32 sn = sc[0], cs = sc[1];
  f32 wob[4];
  // Angles count 65536 to a turn, so wobble[0] and wobble[2] are turns per unit of t; wobble[1]
  // and wobble[3] are the amplitudes.
  SinCos16Pair(FloatToInt(t * s->wobble[0] * 65536.0f), FloatToInt(t * s->wobble[2] * 65536.0f),
               wob);
  const f32 ox = s->wobble[1] * wob[0];
  const f32 oy = s->wobble[3] * wob[2];
  const f32 hw = w / 2.0f, hh = h / 2.0f;
  // Opposite corners of the rotated rectangle, with the height axis between them. Unrotated and
  // without wobble, w = 2, h = 4, k = 1 give low (-1, -4), axis (0, 8) and high (1, 4).
  row->corner_low[0] = k * (-hw * cs - hh * sn + ox);
  row->corner_low[1] = 2.0f * (hw * sn - hh * cs + oy);
  row->height_axis[0] = k * (h * sn);
  row->height_axis[1] = 2.0f * (h * cs);
  row->corner_high[0] = k * (hw * cs - hh * sn + ox) + row->height_axis[0];
  row->corner_high[1] = row->height_axis[1] + 2.0f * (-hw * sn - hh * cs + oy);
  for (u32 c = 0; c < 3; ++c)
    row->colour[c] = LowByte(Envelope(&s->colour_keys[0][0], 4, c + 1, t));
  row->colour[3] = LowByte(Envelope(&s->alpha_keys[0][0], 2, 1, t));
}

}  // namespace

void BuildParticleRenderTable(ParticleSystem* s) {
  // A system takes a table once and keeps it; later calls rewrite the same one.
  if (s->render_table == 0) {
    s32& used = qr::guest::ParticleRenderTablesUsed();
    // A 301st table is refused: the system keeps none and is not drawn.
    if (used < 0 || used >= kParticleRenderTables) return;
    s->render_table = qr::guest::ParticleRenderTablePool()[used];
    ++used;
    if (s->render_table == 0) return;
  }
  ParticleLook look;
  memset(&look, 0, sizeof look);
  look.gravity = s->gravity;
  // Texture coordinates become whole sixteenths: 12.5 is stored as 200.
  look.u_min = FloatToInt(s->tex_rect[0] * 16.0f);
  look.v_min = FloatToInt(s->tex_rect[1] * 16.0f);
  look.u_max = FloatToInt(s->tex_rect[2] * 16.0f);
  look.v_max = FloatToInt(s->tex_rect[3] * 16.0f);
  look.hexagon = s->render_kind == kDistortionKind ? 1 : 0;
  // FillRow scales y by 2 and x by this, so x differs by the resolution ratio alone: 640 by 480
  // gives about 2.667.
  const f32 k = 2.0f * static_cast<f32>(qr::guest::HorizontalResolution()) /
                static_cast<f32>(qr::guest::VerticalResolution());
  // The step is 1/64, so the last row is at 63/64 and time 1.0 is not sampled.
  for (u32 i = 0; i < 64; ++i) FillRow(s, static_cast<f32>(i) * 0.015625f, k, &look.rows[i]);
  if (look.hexagon != 0) {
    // Sixths of a 65536-unit turn, truncated. The corners are (cos, sin) pairs at radius 0.25,
    // starting at (0.25, 0).
    static const s32 kTurns[6] = {0, 10922, 21845, 32768, 43690, 54613};
    for (u32 c = 0; c < 6; ++c) {
      f32 sc[4];
      SinCos16Pair(kTurns[c], 0, sc);
      look.hex_corners[2 * c] = sc[1] / 4.0f;
      look.hex_corners[2 * c + 1] = sc[0] / 4.0f;
    }
  }
  Platform::Graphics::WriteParticleRenderTable(GuestPointer<u8>(s->render_table), look);
}
