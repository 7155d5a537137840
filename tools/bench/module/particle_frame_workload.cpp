// The particle frame benchmark's workload, run inside a game module: a full emitter table (384
// emitters of 8 Box systems with a trail copy, all due every frame, in one visible chunk) stepped
// and drawn through the product's particle imports, one frame a call (the level and the emitters
// are made on the first call).
#include "game/loading/chunk_data.h"
#include "game/particles/particles.h"
#include "game/platform/module.h"

namespace {

bool g_made = false;
ChunkData g_chunk;

void MakeLevel() {
  auto* unit = reinterpret_cast<f32*>(qr::guest::RetailMatrix());
  for (u32 i = 0; i < 16; ++i) unit[i] = i % 5 == 0 ? 1.0f : 0.0f;
  qr::guest::ParticleSystemTable()[0] = GuestAddress(ParticleSystemSlot(0));
  qr::guest::ParticleBlock12Count() = 16;
  qr::guest::ParticlesEnabled() = 1;
  qr::guest::ParticlePass0Count() = 1;
  qr::guest::ParticleGeneratorTable()[1] =
      static_cast<u32>(reinterpret_cast<uintptr_t>(&GenParticle_Box));
  ResetParticleInstances();
  for (s32 k = 1; k <= 8; ++k) {
    ParticleSystem* s = ParticleSystemSlot(k);
    memset(s, 0, sizeof *s);
    s->name[0] = static_cast<char>('a' + k);
    s->emit_rate = 2;
    s->on_frames = 1;
    s->lifetime = 1.0f;
    s->copies = 1;
    s->copy_step = 0.05f;
    s->generator = 1;
    s->size[0] = s->size[1] = s->size[2] = 1.0f;
    s->velocity[1] = 2.0f;
    s->speed = 1.0f;
    s->draw_distance = 999999.9f;
    s->extent[0] = s->extent[1] = s->extent[2] = 2.0f;
    s->width_keys[1][0] = s->height_keys[1][0] = s->alpha_keys[1][0] = s->colour_keys[1][0] = 1.0f;
    for (s16& e : s->shared_emitters) e = -1;
    qr::guest::ParticleSystemTable()[k] = GuestAddress(s);
  }
  qr::guest::ParticlesAmountLoaded() = 8;
  InitParticleSystemsForLevel(3800);
  memset(&g_chunk, 0, sizeof g_chunk);
  for (u32 i = 0; i < 16; ++i) g_chunk.matrix.m[i] = i % 5 == 0 ? 1.0f : 0.0f;
  g_chunk.word_272 = -1;
  for (s32 e = 0; e < kParticleEmitters; ++e) {
    const Vector4 at = {static_cast<f32>(e % 20), 0.0f, static_cast<f32>(e / 20) + 5.0f, 1.0f};
    s32 slot = -1;
    CreateParticleEmitterAt(&slot, static_cast<u32>(1 + e % 8), &at, 0, &g_chunk);
  }
}

}  // namespace

QR_EXPORT("entry") void ParticleFrame() {
  if (!g_made) {
    g_made = true;
    MakeLevel();
  }
  g_chunk.drawing_stamp = qr::guest::FrameCounter();
  UpdateAndDrawParticles(false, 1.0f / 60.0f);
  qr::guest::FrameCounter() = qr::guest::FrameCounter() + 1;
}
