#include "game/testkit/particles/particle_kit.h"

namespace qt {

void StartParticles(s32 blocks32, s32 blocks12) {
  // The retail data image's unit-matrix constant, the emitters' starting matrix.
  auto* unit = reinterpret_cast<f32*>(qr::guest::RetailMatrix());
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
  for (u32 i = 0; i < 15 && name[i] != 0; ++i) s->name[i] = name[i];
  s->emit_rate = 1;
  s->on_frames = 1;
  s->max_particles = 40;
  s->lifetime = 1.0f;
  s->draw_distance = 999999.9f;
  for (s16& e : s->shared_emitters) e = -1;
  if (qr::guest::ParticleSystemTable()[index] == 0) ++qr::guest::ParticlesAmountLoaded();
  qr::guest::ParticleSystemTable()[index] = GuestAddress(s);
  return s;
}

s32 NewEmitter(s32 index, ChunkData* chunk, f32 x, f32 y, f32 z) {
  s32 slot = -1;
  CreateParticleEmitter(&slot, static_cast<u32>(index), chunk, x, y, z);
  return slot;
}

u32 FunctionIndex(void (*f)()) { return static_cast<u32>(reinterpret_cast<uintptr_t>(f)); }

void UseGenerator(ParticleSystem* s, u8 index, void (*generator)(EmitterRuntime*, ParticleSystem*)) {
  s->generator = index;
  qr::guest::ParticleGeneratorTable()[index] = FunctionIndex(reinterpret_cast<void (*)()>(generator));
}

}  // namespace qt
