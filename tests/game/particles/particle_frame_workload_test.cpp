// The particle frame benchmark's workload (tools/bench/module/particle_frame_workload.cpp) makes
// and draws what its name says: once its rings are full each of its n / 100 emitters makes one
// particle a frame (with its trail copy), holds between 90 and 100 live ones, and draws its
// blocks through the host each frame, on both of its levels (the screen-filling one and the one
// under the title level's camera).
#include "game/particles/particles.h"
#include "game/testkit/qtest.h"

extern "C" {
void ParticleFrame100();
void ParticleFrame10000();
void CameraParticleFrame100();
void CameraParticleFrame10000();
u32 LiveParticles();
u32 GeneratorCalls();
u32 ParticleEmitters();
}

namespace {

void TwoSecondsThenAFrame(void (*frame)(), u32 emitters) {
  for (s32 i = 0; i < 120; ++i) frame();
  qt::ClearCalls();
  frame();
  QT_EXPECT_EQ(ParticleEmitters(), emitters);
  QT_EXPECT_EQ(GeneratorCalls(), emitters);
  // 50 frames of particles and their copies; the copies of the last 3 frames are not born yet.
  const u32 live = LiveParticles();
  QT_EXPECT_TRUE(live >= 90 * emitters);
  QT_EXPECT_TRUE(live <= 100 * emitters);
  // One chain an emitter in its system's pass.
  QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_particle_block"), static_cast<u64>(emitters));
}

}  // namespace

QT_TEST(ParticleFrameWorkload, OneEmitterOfAHundredParticles) { TwoSecondsThenAFrame(&ParticleFrame100, 1); }

QT_TEST(ParticleFrameWorkload, AHundredEmittersOfAHundredParticles) {
  TwoSecondsThenAFrame(&ParticleFrame10000, 100);
}

QT_TEST(ParticleFrameWorkload, TheTitleCamerasLevelOfOneEmitter) {
  TwoSecondsThenAFrame(&CameraParticleFrame100, 1);
}

QT_TEST(ParticleFrameWorkload, TheTitleCamerasLevelOfAHundredEmitters) {
  TwoSecondsThenAFrame(&CameraParticleFrame10000, 100);
}
