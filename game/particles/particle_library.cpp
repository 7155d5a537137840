// Particle libraries: the particle sub-section of an RM2 file, the start-up libraries, the pages
// and views the particle code asks of the host, and the decal-pool operations of the loaders.
#include "game/particles/particle_library.h"

#include "game/graphics/particle_pages.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/particles/decals.h"
#include "game/particles/level_effects.h"
#include "game/particles/particle_reader.h"
#include "game/particles/particles.h"
#include "game/platform/imports.h"

namespace {

// Fills the level's particle pages, systems and decal pool from a resource stream or from start-up
// files, and passes page, view and distance requests to the host. ReadParticleData branches on bit
// 0 of the item's flags, and both branches publish the stream as the global particle reader,
// because the record readers take no stream argument. LoadParticles_ opens its own files instead
// and then starts the runtime. The decal pool is raw bytes, reached through the offsets below.
constexpr u32 kDecalBlocks = 32;
constexpr u32 kDecalTypes = 16;
constexpr u32 kDecalPageOffset = 0xDE00;
// Sixteen 4-byte chain heads fill 0xE280 to 0xE2BF, so they end where the free head starts; the 32
// two-byte free links follow it.
constexpr u32 kDecalChainsOffset = 0xE280;
constexpr u32 kDecalFreeHeadOffset = 0xE2C0;
constexpr u32 kDecalFreeLinksOffset = 0xE2C2;
constexpr u32 kDecalBoundViewOffset = 0xE314;
constexpr u32 kDecalLiveCountOffset = 0xE318;

template <typename T>
T& At(u8* base, u32 offset) {
  return *reinterpret_cast<T*>(base + offset);
}

// The chunk an RM2 belongs to: its entry's +20 word names a word holding the ChunkData.
ChunkData* OwningChunk(const RM2_Item* rm2) {
  // Two hops: the word at +20 is the address of another word, and that one holds the chunk's
  // address. A null result still lets ReadMainParticleSection load the systems, but it then
  // creates no emitters.
  const u8* entry = reinterpret_cast<const u8*>(rm2->entry);
  if (entry == nullptr) return nullptr;
  const u32 link = *reinterpret_cast<const u32*>(entry + 20);
  if (link == 0) return nullptr;
  return GuestPointer<ChunkData>(*GuestPointer<u32>(link));
}

// "startup\<prefix><n>.ptc" into `path` (256 bytes); a prefix address of 0 is the empty text.
void StartupPagePath(char* path, u32 prefix, u32 n) {
  static const char kFolder[] = "startup\\";
  u32 used = 0;
  for (const char* c = kFolder; *c != 0; ++c) path[used++] = *c;
  const char* text = GuestPointer<const char>(prefix);
  // The prefix stops at 240 characters in total, which leaves room for the digit, ".ptc" and the
  // ending zero: 246 bytes at most. The digit is a single character, so `n` must stay below 10.
  for (u32 i = 0; prefix != 0 && text[i] != 0 && used < 240; ++i) path[used++] = text[i];
  path[used++] = static_cast<char>('0' + n);
  for (const char* c = ".ptc"; *c != 0; ++c) path[used++] = *c;
  path[used] = 0;
}

}  // namespace

void ReadParticleData(RM2_Item* rm2, BinaryReader* reader) {
  EnsureParticleStatics();
  Stream* stream = AsStream(reader);
  if ((rm2->flags & 1u) != 0) {
    UnloadAllParticleSections();
    // Pages, systems, decal page and decal data lie one after another in the stream, so these
    // reads must keep this order.
    for (u32 k = 0; k < 3; ++k) ReadParticlePageData(ParticlePageAt(k), stream, false, false);
    qr::guest::ParticleBinReader() = GuestAddress(stream);
    qr::guest::ParticleReaderBorrowed() = 1;
    // Mode 0 puts the systems in level slot 0, which GetLoadedParticleIndexByName searches second,
    // after the asking level's own slot.
    ReadMainParticleSection(0, nullptr);
    ReadDecalPage(qr::guest::LevelDecalPool(), stream);
    ReadDecalData(LevelDecals(), stream);
    return;
  }
  ChunkData* chunk = OwningChunk(rm2);
  // Marked as borrowed, so that CloseParticleDataReader does not rewind a stream the caller still
  // owns.
  qr::guest::ParticleReaderBorrowed() = 1;
  qr::guest::ParticleBinReader() = GuestAddress(stream);
  ReadMainParticleSection(1, chunk);
}

void LoadParticles_(u32 prefix) {
  EnsureParticleStatics();
  char path[256];
  for (u32 n = 0; n < 3; ++n) {
    StartupPagePath(path, prefix, n);
    BinaryReader reader;
    MemoryStream_ConstructFromFile(&reader, path, 0);
    ReadParticlePageData(ParticlePageAt(n), AsStream(&reader), true, false);
    DeleteBinaryReader(&reader, 0);
  }
  InitParticleSystemsForLevel(128);
  LoadDecalPage(qr::guest::LevelDecalPool(), "Startup\\decal.ptc");
}

void ReadDecalPage(u8* pool, Stream* stream) {
  Platform::Graphics::ReadParticlePage(reinterpret_cast<ParticlePage*>(pool + kDecalPageOffset),
                                       stream, true);
}

void LoadDecalPage(u8* pool, const char* path) {
  Platform::Graphics::LoadParticlePage(reinterpret_cast<ParticlePage*>(pool + kDecalPageOffset),
                                       path, true);
  ResetDecalUvPacket(reinterpret_cast<DecalData*>(pool));
}

// Leaves the id at +4 and the link at +8 alone; ClearDecals reads the link after this call.
// 0xBF800000 is the bit pattern of -1.0f.
void ResetDecalBlock(u8* block) {
  At<s16>(block, 0) = 0;
  for (u32 k = 0; k < 32; ++k) {
    At<u32>(block, 576 + 16 * k + 12) = 0xBF800000u;
    At<u16>(block, 1104 + 8 * k + 6) = 186;
  }
}

void ClearDecals(u8* pool) {
  for (u32 t = 0; t < kDecalTypes; ++t) {
    u32& head = At<u32>(pool, kDecalChainsOffset + 4 * t);
    // A chain longer than the pool's blocks is a broken chain: stop there.
    for (u32 guard = 0; head != 0 && guard < kDecalBlocks; ++guard) {
      u8* block = GuestPointer<u8>(head);
      const u16 id = At<u16>(block, 4);
      ResetDecalBlock(block);
      head = At<u32>(block, 8);
      // An id of 32 or more would index past the free links, so such a block leaves its chain
      // without joining the free list.
      if (id >= kDecalBlocks) continue;
      // Pushes the block on the free list: with head 7 and id 3, link 3 becomes 7 and the head
      // becomes 3.
      At<s16>(pool, kDecalFreeLinksOffset + 2 * id) = At<s16>(pool, kDecalFreeHeadOffset);
      At<s16>(pool, kDecalFreeHeadOffset) = static_cast<s16>(id);
    }
    // Needed when the guard ended the walk, since the head then still names a block.
    head = 0;
  }
  At<u32>(pool, kDecalBoundViewOffset) = 0;
  At<u32>(pool, kDecalLiveCountOffset) = 0;
}

// Follows the first entry of the list at +352 to its word at +160; a zero at any hop gives 0.
u32 GetCurrentRenderView() {
  const u32 renderer = qr::guest::CurrentRenderView();
  if (renderer == 0) return 0;
  const u32 list = *GuestPointer<u32>(renderer + 352);
  if (list == 0) return 0;
  const u32 view = *GuestPointer<u32>(list);
  if (view == 0) return 0;
  return *GuestPointer<u32>(view + 160);
}

void Platform::Graphics::LoadParticlePage(ParticlePage* page, const char* path, bool flag) {
  BinaryReader reader;
  MemoryStream_ConstructFromFile(&reader, path, 0);
  ReadParticlePageData(page, AsStream(&reader), true, flag);
  DeleteBinaryReader(&reader, 2);
}

void Platform::Graphics::ReadParticlePage(ParticlePage* page, Stream* stream, bool flag) {
  ReadParticlePageData(page, stream, false, flag);
}

// The host takes 32-bit words, so the matrix goes as a guest address and a slot of -1 as
// 0xFFFFFFFF.
s32 Platform::Graphics::LoadParticleView(const Matrix4x4* view, s32 slot) {
  return static_cast<s32>(
      orve_graphics_load_particle_view(GuestAddress(view), static_cast<u32>(slot)));
}

f32 Platform::Math::ViewDistance(s32 slot, const f32* point) {
  return orve_math_view_distance(static_cast<u32>(slot), GuestAddress(point));
}

f32 Platform::Math::Max(f32 a, f32 b) { return orve_math_max(a, b); }
