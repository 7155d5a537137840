// The particle frame benchmark's workload, run inside a game module: a level of Box systems with
// a trail copy, each emitter making one particle a frame that lives 0.84 s (50 frames), so that
// with the capacity the game computes for the system (ComputeParticleMaxCount: 100) an emitter
// holds 100 live particles once its first 50 frames are past; all its emitters in one visible
// chunk, stepped and drawn through the product's particle imports, one frame a call. Two levels
// of it, apart in their chunk's screen matrix alone (and their systems' sizes):
// - screen-filling (`particles_<n>`): a flat matrix of 16 pixels a unit with w 1 and no frame
//   size set, under which each particle of width and height 500 is a quad some 4,096 by 62
//   pixels, the rasteriser's worst;
// - title camera (`camera_particles_<n>`): the perspective matrix the title level's follow camera
//   gives its spark emitter's blocks, and the spark's sizes (0.5, widths 800), so that each
//   particle is about 11 by 9 pixels, the spark's own size on the title's screen.
// The exports make their level on their first call with n / 100 emitters and then run a frame;
// `live_particles` answers the particles alive now and `generator_calls` the generator calls of
// the last frame.
#include "game/loading/chunk_data.h"
#include "game/particles/particles.h"
#include "game/platform/module.h"

namespace {

constexpr s32 kPerEmitter = 100;
constexpr s32 kSystems = 8;

bool g_made = false;
ChunkData g_chunk;
s32 g_emitters = 0;
u32 g_generator_calls = 0;

void CountingBox(EmitterRuntime* e, ParticleSystem* s) {
  ++g_generator_calls;
  GenParticle_Box(e, s);
}

// The title level's block matrix for its spark emitter (at rest, placed at the origin of its
// frame), as the chunk's screen matrix: in GS sub-pixels, the emitter at about (174, 244) on the
// 512 x 448 frame, 10.8 units from the camera.
constexpr f32 kTitleCamera[16] = {7725.48f,  0.00866f,  -0.000256256f, 2.29303e-07f,
                                  -8472.87f, -16831.1f, 288.999f,      -0.258571f,
                                  31653.6f,  29416.3f,  -1079.5f,      0.965992f,
                                  338796.0f, 356395.0f, 1.66579e+06f,  10.7712f};

void MakeLevel(s32 emitters, bool title_camera) {
  auto* unit = reinterpret_cast<f32*>(qr::guest::RetailMatrix());
  for (u32 i = 0; i < 16; ++i) unit[i] = i % 5 == 0 ? 1.0f : 0.0f;
  qr::guest::ParticleSystemTable()[0] = GuestAddress(ParticleSystemSlot(0));
  qr::guest::ParticleBlock12Count() = 16;
  qr::guest::ParticlesEnabled() = 1;
  qr::guest::ParticlePass0Count() = 1;
  qr::guest::ParticleGeneratorTable()[1] = static_cast<u32>(reinterpret_cast<uintptr_t>(&CountingBox));
  if (title_camera) {
    // The renderer's frame, as the program sets it: the particle tables' widths scale by its
    // aspect. Left 0 (the screen-filling level, as first measured) the scale is 0 / 0 and every
    // quad's width reaches the GS's +-2,048 limit.
    qr::guest::HorizontalResolution() = 512;
    qr::guest::VerticalResolution() = 448;
  }
  ResetParticleEmitters();
  for (s32 k = 1; k <= kSystems; ++k) {
    ParticleSystem* s = ParticleSystemSlot(k);
    memset(s, 0, sizeof *s);
    s->name[0] = static_cast<char>('a' + k);
    s->emit_rate = 1;
    s->on_frames = 1;
    s->lifetime = 0.84f;
    s->copies = 1;
    s->copy_step = 0.05f;
    s->generator = 1;
    s->size[0] = s->size[1] = s->size[2] = title_camera ? 0.5f : 1.0f;
    s->velocity[1] = 2.0f;
    s->speed = 1.0f;
    s->draw_distance = 999999.9f;
    s->extent[0] = s->extent[1] = s->extent[2] = 2.0f;
    s->width_keys[1][0] = s->height_keys[1][0] = s->alpha_keys[1][0] = s->colour_keys[1][0] = 1.0f;
    for (s32 key = 0; key < 2; ++key) {
      s->width_keys[key][1] = s->height_keys[key][1] = title_camera ? 800.0f : 500.0f;
      s->alpha_keys[key][1] = 64.0f;
      s->colour_keys[key][1] = s->colour_keys[key][2] = s->colour_keys[key][3] = 64.0f;
    }
    for (s16& e : s->shared_emitters) e = -1;
    qr::guest::ParticleSystemTable()[k] = GuestAddress(s);
    ComputeParticleMaxCount(s);  // as a level's read does
  }
  qr::guest::ParticlesAmountLoaded() = kSystems;
  InitParticleSystemsForLevel(3800);
  memset(&g_chunk, 0, sizeof g_chunk);
  for (u32 i = 0; i < 16; ++i) g_chunk.matrix.m[i] = i % 5 == 0 ? 1.0f : 0.0f;
  // The camera's screen matrix beside the placement.
  f32* screen = reinterpret_cast<f32*>(g_chunk.world_data);
  if (title_camera) {
    memcpy(screen, kTitleCamera, sizeof kTitleCamera);
  } else {
    // A unit 16 pixels (GS sub-pixels of 1/16), the emitters' row on the 512 x 448 frame about
    // the GS origin.
    screen[0] = screen[5] = 256.0f;
    screen[10] = screen[15] = 1.0f;
    screen[12] = 16.0f * 1800.0f;
    screen[13] = 16.0f * 1900.0f;
  }
  g_chunk.particle_view = -1;
  for (s32 e = 0; e < emitters; ++e) {
    // Under the title camera rows of 20 emitters 0.4 units (18 pixels) apart, each row 0.4 units
    // below the last: all of them on the frame, x 20 to 380, y 150 to 420.
    const Vector4 at = title_camera ? Vector4{-3.2f + 0.4f * static_cast<f32>(e % 20),
                                              -0.4f * static_cast<f32>(e / 20), 0.0f, 1.0f}
                                    : Vector4{static_cast<f32>(e % 20), 0.0f, static_cast<f32>(e / 20) + 5.0f, 1.0f};
    s32 slot = -1;
    CreateParticleEmitterAt(&slot, static_cast<u32>(1 + e % kSystems), &at, 0, &g_chunk);
  }
  g_emitters = emitters;
}

void Frame(s32 live, bool title_camera) {
  if (!g_made) {
    g_made = true;
    MakeLevel(live / kPerEmitter, title_camera);
  }
  g_generator_calls = 0;
  g_chunk.drawing_stamp = qr::guest::FrameCounter();
  UpdateAndDrawParticles(false, 1.0f / 60.0f);
  qr::guest::FrameCounter() = qr::guest::FrameCounter() + 1;
}

}  // namespace

QR_EXPORT("particles_100") void ParticleFrame100() { Frame(100, false); }
QR_EXPORT("particles_1000") void ParticleFrame1000() { Frame(1000, false); }
QR_EXPORT("particles_10000") void ParticleFrame10000() { Frame(10000, false); }
QR_EXPORT("camera_particles_100") void CameraParticleFrame100() { Frame(100, true); }
QR_EXPORT("camera_particles_1000") void CameraParticleFrame1000() { Frame(1000, true); }
QR_EXPORT("camera_particles_10000") void CameraParticleFrame10000() { Frame(10000, true); }

// The particles born and not yet past their lifetime, over every emitter's ring.
QR_EXPORT("live_particles") u32 LiveParticles() {
  const f32 now = qr::guest::ParticleTime();
  u32 live = 0;
  for (s32 slot = 0; slot < kParticleEmitters; ++slot) {
    EmitterRuntime* e = EmitterAt(slot);
    const ParticleSystem* s = ParticleSystemAt(e->system);
    if (s == nullptr || e->block_count <= 0) continue;
    for (s32 i = 0; i < e->capacity; ++i) {
      const s32 b = i / 32;
      if (b >= e->block_count || e->blocks[b] == nullptr) break;
      const ParticleRecord* p = ParticleInBlock(e->blocks[b], i % 32);
      const f32 age = now - p->birth;
      if (p->age_scale != 0.0f && age >= 0.0f && age < s->lifetime) ++live;
    }
  }
  return live;
}

QR_EXPORT("generator_calls") u32 GeneratorCalls() { return g_generator_calls; }
QR_EXPORT("particle_emitters") u32 ParticleEmitters() { return static_cast<u32>(g_emitters); }
