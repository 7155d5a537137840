/*
 * Readies the particle globals so that tests can add systems and create emitters without level
 * data. StartParticles comes first, then AddParticleSystem fills a slot, and NewEmitter starts an
 * emitter from that slot's index. The generator helpers fill the global function tables, which
 * systems refer to by index.
 */
#include "game/testkit/particles/particle_kit.h"

namespace qt {

void StartParticles(s32 blocks32, s32 blocks12) {
  // The retail data image's unit-matrix constant, the emitters' starting matrix.
  auto* unit = reinterpret_cast<f32*>(qr::guest::RetailMatrix());
  // Steps of five hit the diagonal of a 4 by 4 matrix: entries 0, 5, 10 and 15.
  for (u32 i = 0; i < 16; ++i) unit[i] = i % 5 == 0 ? 1.0f : 0.0f;
  qr::guest::ParticleSystemTable()[0] = GuestAddress(ParticleSystemSlot(0));
  qr::guest::ParticleBlock12Count() = blocks12;
  qr::guest::ParticlesEnabled() = 1;
  ResetParticleEmitters();  // as the game context's construction does
  InitParticleSystemsForLevel(static_cast<u32>(blocks32));
}

ParticleSystem* AddParticleSystem(s32 index, const char* name) {
  ParticleSystem* s = ParticleSystemSlot(index);
  memset(s, 0, sizeof *s);
  // A longer name is cut to 15 characters; the memset supplies the zeros after it.
  for (u32 i = 0; i < 15 && name[i] != 0; ++i) s->name[i] = name[i];
  s->emit_rate = 1;
  s->on_frames = 1;
  s->max_particles = 40;
  s->lifetime = 1.0f;
  s->draw_distance = 999999.9f;
  for (s16& e : s->shared_emitters) e = -1;
  // The count rises only for an empty entry, so adding again at an index replaces the system
  // without counting it twice. The test must come before the entry is written.
  if (qr::guest::ParticleSystemTable()[index] == 0) ++qr::guest::ParticlesAmountLoaded();
  qr::guest::ParticleSystemTable()[index] = GuestAddress(s);
  return s;
}

s32 NewEmitter(s32 index, ChunkData* chunk, f32 x, f32 y, f32 z) {
  // The result stays -1 if the creation call writes no slot.
  s32 slot = -1;
  CreateParticleEmitter(&slot, static_cast<u32>(index), chunk, x, y, z);
  return slot;
}

// Gives a function pointer as the 32-bit word the tables hold. Callers cast their own signatures
// to this plain one first.
u32 FunctionIndex(void (*f)()) { return static_cast<u32>(reinterpret_cast<uintptr_t>(f)); }

void UseGenerator(ParticleSystem* s, u8 index,
                  void (*generator)(EmitterRuntime*, ParticleSystem*)) {
  // The table is global, so other systems with the same generator index get this function too.
  s->generator = index;
  qr::guest::ParticleGeneratorTable()[index] =
      FunctionIndex(reinterpret_cast<void (*)()>(generator));
}

void UseEveryGenerator() {
  using Generator = void (*)(EmitterRuntime*, ParticleSystem*);
  using GenCode = void (*)(EmitterRuntime*, ParticleSystem*, ParticleRecord*);
  // The order sets the index: the first goes to entry 1, so Box is 1, Box2 is 2 and Reuse is 13.
  // Moving one renumbers those after it.
  const Generator generators[] = {
      &GenParticle_Box,    &GenParticle_Box2,   &GenParticle_Radial,   &GenParticle_RadialRotor,
      &GenParticle_Star,   &GenParticle_Spheroid, &GenParticle_Sphere, &GenParticle_Bounce,
      &GenParticle_BounceXZ, &GenParticle_Ranges, &GenParticle_RangesRandomLife, &GenParticle_Line,
      &GenParticle_Reuse};
  const GenCode codes[] = {&GenCode1_VelocityXZ2xStart, &GenCode2_VelocityXZMinusStart,
                           &GenCode3_VelocityXZ4xStart, &GenCode4_VelocityXZ16xStart,
                           &GenCode5_PullInRandomLife,  &GenCode6_Velocity5_4xStart};
  // The comparison is strict because entry 0 is left untouched: 13 generators need at least 14
  // entries.
  static_assert(sizeof generators / sizeof generators[0] < qr::guest::kParticleGeneratorTableCount);
  static_assert(sizeof codes / sizeof codes[0] < qr::guest::kParticleGenCodeTableCount);
  u32 i = 1;
  for (Generator g : generators)
    qr::guest::ParticleGeneratorTable()[i++] = FunctionIndex(reinterpret_cast<void (*)()>(g));
  i = 1;
  for (GenCode c : codes)
    qr::guest::ParticleGenCodeTable()[i++] = FunctionIndex(reinterpret_cast<void (*)()>(c));
}

}  // namespace qt
