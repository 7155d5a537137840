// The particle start-up data (the null system), the per-level pools of blocks, event nodes, draw
// records and render tables, the level's particle pages and the particle reader's clean-up.
#include "game/core/checked_alloc.h"
#include "game/core/disk_pool.h"
#include "game/graphics/particle_pages.h"
#include "game/loading/stream.h"
#include "game/particles/decals.h"
#include "game/particles/level_effects.h"
#include "game/particles/particles.h"
#include "game/platform/platform.h"

namespace {

// Builds the state the particle code starts from: the null system and decal pool once, then the
// contents of the block, node and table pools for each level. InitParticlePools fills storage that
// InitParticleSystemsForLevel has already allocated and published, so it can't run first. Free
// items sit in address stacks beside a used count that starts at 0. The remaining functions load
// or look up the three level pages and let go of the particle reader.
void SetKey(f32 (*keys)[2], u32 k, f32 time, f32 value) {
  keys[k][0] = time;
  keys[k][1] = value;
}

// Carves `count` blocks of `bytes` from one allocation into the address stack; false when the
// heap refuses it (the stack keeps no blocks).
bool CarveBlocks(u32* stack, s32 count, u32 bytes, bool twelve) {
  // A count of zero or less succeeds without allocating and leaves the stack untouched.
  if (count <= 0) return true;
  u8* blocks = static_cast<u8*>(QR_ALLOCATE(static_cast<u32>(count) * bytes, "InitParticlePools"));
  if (blocks == nullptr) return false;
  for (s32 i = 0; i < count; ++i) {
    // Block i starts i * bytes into the one allocation, so a single block can't be freed on its
    // own.
    u8* block = blocks + static_cast<u32>(i) * bytes;
    Platform::Graphics::InitParticleBlock(block, twelve);
    stack[i] = GuestAddress(block);
  }
  return true;
}

}  // namespace

void InitParticleStatics() {
  InitDecalPool(LevelDecals());
  Platform::Graphics::InitParticleGraphics();
  // ReadSystems and the lookup by name both start at index 1, so record 0 is neither overwritten
  // by a section nor found by name.
  ParticleSystem* s = ParticleSystemSlot(0);
  // Must come first: fields not set below rely on these zeros, and so does the end of the name, as
  // the copy brings four letters and no terminator.
  memset(s, 0, sizeof *s);
  memcpy(s->name, "null", 4);
  s->emit_rate = 1;
  s->max_particles = 100;
  s->on_frames = 1;
  s->shape_a = 40000.0f;
  s->far_distance = 25.0f;
  s->shape_d = 0.5f;
  s->speed = 1.0f;
  s->lifetime = 1.0f;
  s->colour_keys[0][1] = s->colour_keys[0][2] = s->colour_keys[0][3] = 64.0f;
  s->colour_keys[1][0] = 1.0f;
  SetKey(s->alpha_keys, 0, 0.0f, 64.0f);
  // Only the time is set; the value stays 0, so alpha runs from 64 at time 0 to 0 at time 1.
  s->alpha_keys[1][0] = 1.0f;
  s->distortion_a = s->distortion_b = 0.125f;
  s->reach = 500.0f;
  SetKey(s->width_keys, 0, 0.0f, 500.0f);
  SetKey(s->width_keys, 1, 1.0f, 500.0f);
  SetKey(s->height_keys, 0, 0.0f, 500.0f);
  SetKey(s->height_keys, 1, 1.0f, 500.0f);
  s->keys_scale_a = -360.0f;
  s->keys_scale_b = 360.0f;
  s->rotation_keys[1][0] = 1.0f;
  s->spare_keys[1][0] = 1.0f;   // offset 584
  s->spare_keys[9][0] = 1.0f;   // offset 648
  s->tex_rect[2] = s->tex_rect[3] = 256.0f;
  // -1 means no emitter. Zero would name a real one, since emitter slots count from 0.
  for (s16& e : s->shared_emitters) e = -1;
}

void InitParticlePools(s32 block_count) {
  // Event nodes and draw records serve both block kinds, so they are sized by the sum, while each
  // address stack is sized by its own kind.
  const s32 b = block_count + qr::guest::ParticleBlock12Count();
  qr::guest::ParticleBlock32Count() = block_count;
  memset(GuestPointer<u8>(qr::guest::ParticleEventNodeStore()), 0, static_cast<u32>(b) * 88);
  memset(GuestPointer<u8>(qr::guest::ParticleEventNodeStack()), 0, static_cast<u32>(b) * 8);
  memset(GuestPointer<u8>(qr::guest::ParticleBlocks32()), 0, static_cast<u32>(block_count) * 4);
  memset(GuestPointer<u8>(qr::guest::ParticleBlocks12()), 0,
         static_cast<u32>(qr::guest::ParticleBlock12Count()) * 4);
  memset(GuestPointer<u8>(qr::guest::ParticleBlockEntries()), 0, static_cast<u32>(b) * 112);
  // A refused pool keeps a count of 0, so nothing is ever taken from it.
  if (!CarveBlocks(GuestPointer<u32>(qr::guest::ParticleBlocks32()), block_count,
                   kParticleBlock32Bytes, false)) {
    qr::guest::ParticleBlock32Count() = 0;
  }
  if (!CarveBlocks(GuestPointer<u32>(qr::guest::ParticleBlocks12()),
                   qr::guest::ParticleBlock12Count(), kParticleBlock12Bytes, true)) {
    qr::guest::ParticleBlock12Count() = 0;
  }
  qr::guest::ParticleBlocks12Used() = qr::guest::ParticleBlocks32Used() = 0;
  u8* tables = static_cast<u8*>(
      QR_ALLOCATE(kParticleRenderTables * kParticleRenderTableStride, "InitParticlePools"));
  for (s32 k = 0; k < kParticleRenderTables; ++k) {
    // When the heap refuses the tables, each pool entry is still overwritten with the null
    // address, so none from an earlier level remains.
    u8* table =
        tables != nullptr ? tables + static_cast<u32>(k) * kParticleRenderTableStride : nullptr;
    if (table != nullptr) Platform::Graphics::InitParticleRenderTable(table);
    qr::guest::ParticleRenderTablePool()[k] = GuestAddress(table);
  }
  // Without tables every one counts as taken: no system gets one and none is drawn.
  qr::guest::ParticleRenderTablesUsed() = tables != nullptr ? 0 : kParticleRenderTables;
  // The wheel here and the draw lists below must start empty, or their heads would carry pointers
  // over from the previous level.
  for (s32 w = 0; w < kParticleWheelSlots; ++w) *EventWheelSlot(w) = nullptr;
  qr::guest::ParticleEventWheelIndex() = 0;
  auto* store = GuestPointer<ParticleEventNode>(qr::guest::ParticleEventNodeStore());
  auto* stack = GuestPointer<u32>(qr::guest::ParticleEventNodeStack());
  // Two nodes per block: 128 blocks in all give 256. `b` was taken before a refusal could set a
  // block count to 0, so it still matches the size the store was allocated with.
  for (s32 k = 0; k < 2 * b; ++k) stack[k] = GuestAddress(store + k);
  qr::guest::ParticleEventNodesUsed() = 0;
  for (s32 list = 0; list < 4; ++list) *DrawListHead(list) = nullptr;
}

// Does not check `k`; callers keep it below 3.
ParticlePage* ParticlePageAt(u32 k) {
  return reinterpret_cast<ParticlePage*>(qr::guest::ParticlePages()) + k;
}

// Name "ab" gives "startup\ab0.ptc" to "startup\ab2.ptc", and a null name gives "startup\0.ptc"
// and so on. The limit of 240 keeps the finished path within 246 bytes.
void LoadLevelParticlePages(const char* name, s32 block_count) {
  for (u32 k = 0; k < 3; ++k) {
    char path[256];
    u32 used = 0;
    for (const char* c = "startup\\"; *c != 0; ++c) path[used++] = *c;
    for (u32 i = 0; name != nullptr && name[i] != 0 && used < 240; ++i) path[used++] = name[i];
    path[used++] = static_cast<char>('0' + k);
    for (const char* c = ".ptc"; *c != 0; ++c) path[used++] = *c;
    path[used] = 0;
    Platform::Graphics::LoadParticlePage(ParticlePageAt(k), path, false);
  }
  // A negative count survives the cast, because InitParticleSystemsForLevel turns it back to
  // signed and AllocatePools refuses it.
  InitParticleSystemsForLevel(static_cast<u32>(block_count));
}

// For an index of 3 or more nothing is read and the stream does not move.
void ReadParticlePageByIndex(u32 k, Stream* stream) {
  if (k < 3) Platform::Graphics::ReadParticlePage(ParticlePageAt(k), stream, false);
}

Material* GetParticlePageMaterial(u32 k) {
  return k < 3 ? GuestPointer<Material>(ParticlePageAt(k)->variant1) : nullptr;
}

// ReadMainParticleSection calls this when it refuses a section's version or counts; after a
// successful read the reader stays in place.
void CloseParticleDataReader() {
  Stream* reader = GuestPointer<Stream>(qr::guest::ParticleBinReader());
  // Every section read here borrows its stream, so this only returns a reader of its own to its
  // start (no module code installs one).
  if (qr::guest::ParticleReaderBorrowed() == 0 && reader != nullptr) StreamReturnToBeg(reader);
  u32* const objects[] = {&qr::guest::ParticleReaderObjectA(), &qr::guest::ParticleReaderObjectB()};
  for (u32* object : objects) {
    if (*object != 0) CallClassTable(GuestPointer<void>(*object), kDestructorSlot, 3u);
  }
  // A negative node means there is nothing to release, so the -2 stored here keeps a second call
  // from releasing it again.
  if (qr::guest::ParticleSectionNode() >= 0) {
    DiskRelease(GetDiskManager_(), &qr::guest::ParticleSectionNode());
    qr::guest::ParticleSectionNode() = -2;
  }
  // Cleared after the destructor calls above, which need the addresses; a later call then finds no
  // objects. With the reader at 0, a new stream must be set before the next read.
  qr::guest::ParticleReaderObjectB() = 0;
  qr::guest::ParticleReaderObjectA() = 0;
  qr::guest::ParticleBinReader() = 0;
}
