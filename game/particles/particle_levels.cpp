// Level particle systems: the 300-entry system table, the level slots, placed emitters as a
// section gives them, the lookup by name, and the per-level start of the particle runtime. Counts
// come from the disc: a section whose counts claim more bytes than it holds is refused like a bad
// version, and a system whose values index outside the particle tables is kept but unusable.
#include "game/core/checked_alloc.h"
#include "game/graphics/material_data.h"
#include "game/loading/chunk_data.h"
#include "game/particles/level_effects.h"
#include "game/particles/particle_reader.h"
#include "game/particles/particles.h"
#include "game/platform/imports.h"
#include "game/platform/say.h"

namespace {

// Lower bounds of one record's bytes in a section: a system of any version, a placed emitter.
constexpr u32 kLeastSystemBytes = 700;
constexpr u32 kLeastInstanceBytes = 36;

bool VersionKnown(u32 v) { return (v >= 5 && v <= 30) || v == 32; }

s32 FreeChunkLevelSlot() {
  for (s32 l = 2; l < kParticleLevelSlots; ++l) {
    if (qr::guest::ParticleLevelSlotUsed()[l] == 0) return l;
  }
  return -1;
}

// Reads `count` systems (the surplus past the table into a scratch record); answers how many of
// those kept break the data's limits.
u32 ReadSystems(u32 count, u32 version, u32 mode, s32 level) {
  s32& loaded = qr::guest::ParticlesAmountLoaded();
  const u32 room =
      loaded < kParticleSystemSlots ? static_cast<u32>(kParticleSystemSlots - loaded) : 0;
  const u32 kept = count <= room ? count : room;
  u32* table = qr::guest::ParticleSystemTable();
  u32 unusable = 0;
  s32 index = 1;
  for (u32 n = 0; n < kept; ++n) {
    while (index < kParticleSystemSlots && table[index] != 0) ++index;
    if (index >= kParticleSystemSlots) break;  // the starting count left fewer entries than it said
    ParticleSystem* record = ParticleSystemSlot(index);
    ReadParticleSystem(record, version, mode);
    record->unusable = ParticleSystemUsable(record) ? 0 : 1;
    unusable += record->unusable;
    table[index] = GuestAddress(record);
    record->level_slot = static_cast<u8>(level);
    ComputeParticleMaxCount(record);
    ++loaded;
  }
  ParticleSystem scratch;
  for (u32 n = kept; n < count; ++n) ReadParticleSystem(&scratch, version, mode);
  return unusable;
}

ParticleInstance* NextFreeInstance(s32* from) {
  while (*from < kParticleInstanceRecords && ParticleInstanceAt(*from)->emitter_index != -1)
    ++*from;
  return *from < kParticleInstanceRecords ? ParticleInstanceAt(*from) : nullptr;
}

void ReadInstance(ParticleInstance* p, u32 v, s32 level) {
  p->level_slot = static_cast<u8>(level);
  ReadBytesIntoMemWithGlobalBinReader(p->position, 12);
  if (v >= 7) {
    p->first_turn_z = static_cast<s16>(ReadUShortFromGlobalBinReader());
    p->first_turn_y = static_cast<s16>(ReadUShortFromGlobalBinReader());
    p->second_turn_z = static_cast<s16>(ReadUShortFromGlobalBinReader());
    p->second_turn_y = static_cast<s16>(ReadUShortFromGlobalBinReader());
    p->second_turn_x = v > 21 ? static_cast<s16>(ReadUShortFromGlobalBinReader()) : 0;
    p->start_frame = v >= 8 ? static_cast<s32>(ReadUIntFromGlobalBinReader()) : 0;
  } else {
    p->first_turn_z = p->first_turn_y = 0;
    p->second_turn_z = static_cast<s16>(ReadUIntFromGlobalBinReader());
    p->second_turn_y = static_cast<s16>(ReadUIntFromGlobalBinReader());
    p->second_turn_x = 0;
    p->start_frame = 0;
  }
  ReadBytesIntoMemWithGlobalBinReader(p->system_name, 16);
  p->emitter_index = kInstanceNotMade;
  p->system_index = GetLoadedParticleIndexByName(p->system_name, level);
  if (p->system_index == -1) ++qr::guest::ParticleInstancesMissing();
  if (v > 8) {
    p->instance_a = ReadUIntFromGlobalBinReader();
    p->instance_b = ReadUIntFromGlobalBinReader();
    p->instance_c = ReadFloatFromGlobalBinReader();
  } else {
    p->instance_a = 0;
    p->instance_b = 0xFFFFFFFFu;
    p->instance_c = 0.0f;
  }
  if (v >= 12) {
    p->instance_d = static_cast<s16>(ReadUShortFromGlobalBinReader());
    p->instance_e = static_cast<s16>(ReadUShortFromGlobalBinReader());
    p->instance_f = ReadFloatFromGlobalBinReader();
  } else {
    p->instance_d = p->instance_e = 0;
    p->instance_f = 0.0f;
  }
  p->instance_g = v >= 13 ? ReadFloatFromGlobalBinReader() : 0.9f;
  p->instance_h = v > 14 ? static_cast<s16>(ReadUShortFromGlobalBinReader()) : 0;
  ++qr::guest::ParticleInstancesAmount();
}

// Answers false when the count claims more placed emitters than the section holds.
bool ReadInstances(u32 version, s32 level) {
  const u32 count = ReadUIntFromGlobalBinReader();
  if (version == 32) return true;
  if (count > ParticleReaderBytesLeft() / kLeastInstanceBytes) return false;
  qr::guest::ParticleInstancesMissing() = 0;
  const s32 used = qr::guest::ParticleInstancesAmount();
  const u32 room =
      used < kParticleInstanceRecords ? static_cast<u32>(kParticleInstanceRecords - used) : 0;
  const u32 n = count <= room ? count : room;
  s32 from = 0;
  for (u32 i = 0; i < n; ++i) {
    ParticleInstance* p = NextFreeInstance(&from);
    if (p == nullptr) break;
    ReadInstance(p, version, level);
  }
  return true;
}

void SayRefusedSection(const char* why) {
  SayLine()
      .Text("[quillrun] particles: a particle section ")
      .Text(why)
      .Text("; it is not read")
      .Say();
}

}  // namespace

s32 ReadMainParticleSection(u32 mode, ChunkData* chunk) {
  const s32 level = mode == 1 ? FreeChunkLevelSlot() : 0;
  if (level < 0) return -1;
  const u32 version = ReadUIntFromGlobalBinReader();
  if (!VersionKnown(version)) {
    CloseParticleDataReader();
    return -1;
  }
  const u32 count = ReadUIntFromGlobalBinReader();
  if (count > ParticleReaderBytesLeft() / kLeastSystemBytes) {
    SayRefusedSection("claims more systems than it holds");
    CloseParticleDataReader();
    return -1;
  }
  const u32 unusable = ReadSystems(count, version, mode, level);
  if (unusable != 0) {
    SayLine().Text("[quillrun] particles: ").Decimal(unusable)
        .Text(" particle systems of a section break the data's limits and make nothing").Say();
  }
  if (mode == 1 || mode == 2) {
    if (!ReadInstances(version, level)) {
      SayRefusedSection("claims more placed emitters than it holds");
      CloseParticleDataReader();
      return -1;
    }
  }
  qr::guest::ParticleLevelSlotUsed()[level] = 1;
  qr::guest::ParticleLevelChunk()[level] = GuestAddress(chunk);
  if (chunk != nullptr) {
    chunk->particle_section = static_cast<u32>(level);
    CreateLoadedParticleEmitters(level);
  }
  return level;
}

s32 GetLoadedParticleIndexByName(const char* name, s32 slot) {
  for (s32 pass = 0; pass < 3; ++pass) {
    for (s32 k = 1; k < kParticleSystemSlots; ++k) {
      const ParticleSystem* s = ParticleSystemAt(k);
      if (s == nullptr) continue;
      if (pass == 0 && s->level_slot != slot) continue;
      if (pass == 1 && s->level_slot != 0) continue;
      if (strncmp(s->name, name, 16) == 0) return k;
    }
  }
  return -1;
}

namespace {

// The level-start fixes of one system's values.
void PrepareSystem(ParticleSystem* s) {
  if (s->pack_divisor == 0) s->pack_divisor = 1;
  for (f32& t : s->tex_rect) t = t + 524288.0f;
  s->alpha_keys[0][1] = s->alpha_keys[0][1] / s->lifetime;
  const f32 rate = static_cast<f32>(s->pack_step) * 60.0f / static_cast<f32>(s->pack_divisor);
  const u32 low = static_cast<u32>((s->pack_count - 1) * s->pack_step) & 0x3FFu;
  s->packed_word = (gm::BitsOf(rate) & ~0x7FFu) | low;
}

// The most blocks of both kinds the pools are made for.
constexpr s64 kMostBlocks = 0x10000;

SayLine& SignedDecimal(SayLine& line, s32 value) {
  if (value < 0) line.Text("-");
  return line.Decimal(value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value));
}

// Allocates the five pools; false (nothing kept) when the heap refuses one, or when the counts are
// outside the pools' bounds: the level's and the data image's, each at least 0 and together at
// most 65,536 (summed in 64 bits, so that no count wraps the sum round to a small one), refused
// with one line naming both.
bool AllocatePools(s32 blocks32) {
  const s32 blocks12 = qr::guest::ParticleBlock12Count();
  const s64 b = static_cast<s64>(blocks32) + blocks12;
  if (blocks32 < 0 || blocks12 < 0 || b > kMostBlocks) {
    SayLine line;
    line.Text("[quillrun] particles: the data image's 12-particle block count ");
    SignedDecimal(line, blocks12).Text(" with the level's ");
    SignedDecimal(line, blocks32).Text(" is outside 0 to 65,536 blocks; the level's particles");
    line.Text(" are not made").Say();
    return false;
  }
  const u32 n = static_cast<u32>(b);
  void* const pools[] = {
      QR_ALLOCATE(n * 88 + 4, "InitParticleSystemsForLevel"),
      QR_ALLOCATE(n * 8 + 4, "InitParticleSystemsForLevel"),
      QR_ALLOCATE(static_cast<u32>(blocks32) * 4 + 4, "InitParticleSystemsForLevel"),
      QR_ALLOCATE(static_cast<u32>(qr::guest::ParticleBlock12Count()) * 4 + 4,
                  "InitParticleSystemsForLevel"),
      QR_ALLOCATE(n * 112 + 4, "InitParticleSystemsForLevel"),
  };
  if (!KeepAllOrFree(pools, 5)) return false;
  qr::guest::ParticleEventNodeStore() = GuestAddress(pools[0]);
  qr::guest::ParticleEventNodeStack() = GuestAddress(pools[1]);
  qr::guest::ParticleBlocks32() = GuestAddress(pools[2]);
  qr::guest::ParticleBlocks12() = GuestAddress(pools[3]);
  qr::guest::ParticleBlockEntries() = GuestAddress(pools[4]);
  return true;
}

}  // namespace

void EnsureParticleStatics() {
  static bool statics_made = false;
  if (statics_made) return;
  statics_made = true;
  InitParticleStatics();
}

void InitParticleSystemsForLevel(u32 block_count) {
  EnsureParticleStatics();
  const s32 blocks = static_cast<s32>(block_count);
  if (!AllocatePools(blocks)) return;  // the runtime stays as it was (not ready on a first level)
  qr::guest::ParticleBlock32Count() = blocks;
  qr::guest::ParticleSystemsReady() = 1;
  memset(qr::guest::ParticleEmitterFreeSlots(), 0, qr::guest::kParticleEmitterFreeSlotsSize);
  memset(qr::guest::ParticleEmitterRuntimes(), 0, qr::guest::kParticleEmitterRuntimesSize);
  const u8* renderer = GuestPointer<u8>(qr::guest::MainRenderer());
  qr::guest::ParticleFrameDelta() = renderer != nullptr && renderer[12] != 0 ? 0.02f : 0.016666668f;
  for (s32 k = 0; k < kParticleSystemSlots; ++k) {
    ParticleSystem* s = ParticleSystemAt(k);
    if (s == nullptr) break;
    PrepareSystem(s);
  }
  for (s32 k = 0; k < kParticleSystemSlots; ++k) ParticleSystemSlot(k)->render_table = 0;
  qr::guest::ParticleRenderTablesUsed() = 0;
  InitParticlePools(blocks);
  for (s32 e = 0; e < kParticleEmitters; ++e) {
    qr::guest::ParticleEmitterFreeSlots()[e] = static_cast<s16>(e);
    EmitterRuntime* r = EmitterAt(e);
    r->next_particle = 0;
    r->system = r->active = 0;
    r->gen_value_a = r->gen_value_b = 0;
    r->cycles_left = 0;
  }
  qr::guest::ParticleEmitterSlotsUsed() = 0;
  for (s32 b = 0; b < kParticleWheelSlots; ++b) *EmitterWheelBucket(b) = nullptr;
  qr::guest::ParticleEmitterWheelIndex() = 0;
  Platform::Graphics::MakeDistortionMaterial(qr::guest::DistortionMaterial());
}

void Platform::Graphics::MakeDistortionMaterial(u8* material) {
  orve_gfx2_resources_changed();
  orve_gfx2_resources_changed();
  memset(material + 8, 0, qr::guest::kDistortionMaterialSize - 8);
  auto* shader = static_cast<u32*>(QR_ALLOCATE(120, "MakeDistortionMaterial"));
  if (shader == nullptr) {
    memset(material, 0, 8);  // no material: the distortion kind is not drawn
    return;
  }
  memset(shader, 0, 120);
  shader[0] = kShaderTag;
  shader[1] = 24;
  shader[2] = 0x04200001u;
  shader[3] = 0x08000000u;
  shader[6] = 0x80808080u;
  for (u32 w = 13; w <= 16; ++w) shader[w] = gm::BitsOf(1.0f);
  auto* words = reinterpret_cast<u32*>(material);
  words[0] = kMaterialTag;
  words[1] = 3;
  words[2] = 23;
  words[3] = 1;
  words[4] = GuestAddress(shader);
  words[10] = 1;
  orve_gfx2_resources_changed();
}
