// The script particle and decal helpers: which matrix a joint index gives, the emission matrix's
// axes and offset, the emitters they make (on the particle code) and their handles, and the
// decal's chance and jitter draws.
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/math/random.h"
#include "game/core/math/vector.h"
#include "game/instances/instance_context.h"
#include "game/script/particle_helpers.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/particles/decal_kit.h"
#include "game/testkit/particles/particle_kit.h"
#include "game/testkit/qtest.h"

namespace {

void ExpectRow(const Matrix4x4& m, u32 row, f32 x, f32 y, f32 z, f32 w) {
  QT_EXPECT_EQ(m.m[4 * row], x);
  QT_EXPECT_EQ(m.m[4 * row + 1], y);
  QT_EXPECT_EQ(m.m[4 * row + 2], z);
  QT_EXPECT_EQ(m.m[4 * row + 3], w);
}

// A matrix with rows r0 = (0, 0, 1), r1 = (1, 0, 0), r2 = (0, 1, 0) and translation (5, 6, 7, 1).
Matrix4x4 Turned() {
  return Matrix4x4{{0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 6, 7, 1}};
}

}  // namespace

QT_TEST(JointMatrix, WhichMatrixAJointIndexGives) {
  InstanceContext* x = qt::NewPlacedContext(nullptr, 4.0f, 5.0f, 6.0f);
  qt::AddJointedModel(x, 3);
  struct Case {
    const char* label;
    u32 joint;
    bool placement;
    f32 x;  // the matrix's translation x
  } cases[] = {
      {"a joint", 2, false, 2.0f},
      {"the instance itself", 63, true, 4.0f},
      {"past the model's joints", 3, true, 4.0f},
      {"the low byte names the joint", 0x101, false, 1.0f},
  };
  for (const Case& c : cases) {
    Matrix4x4* m = GetJointWorldMatrix(x, c.joint);
    QT_EXPECT_EQ(m == &x->place->matrix, c.placement);
    QT_EXPECT_EQ(m->m[12], c.x);
  }
  InstanceContext* plain = qt::NewPlacedContext(nullptr, 1.0f, 0.0f, 0.0f);  // no model at all
  QT_EXPECT_EQ(GetJointWorldMatrix(plain, 0), &plain->place->matrix);
}

QT_TEST(JointMatrix, ThePlacementIsBroughtUpToDateFirst) {
  // A place moved since its matrix was made: the matrix given carries the new position.
  struct Case {
    const char* label;
    u32 joint;
  } cases[] = {{"the instance itself", 63}, {"no model", 0}};
  for (const Case& c : cases) {
    InstanceContext* x = qt::NewPlacedContext(nullptr, 1.0f, 0.0f, 0.0f);
    RotateAndTranslate(x->place);
    const Vector4 moved = {8.0f, 0.0f, 0.0f, 1.0f};
    x->place->MoveTo(&moved);
    if (GetJointWorldMatrix(x, c.joint)->m[12] != 8.0f) QT_FAIL(c.label);
  }
}

QT_TEST(EmissionMatrix, AxisModesAndOffsets) {
  Matrix4x4 m = Turned();
  OrientEmissionMatrix(0, 2, nullptr, &m);  // the identity's rows, mode 2
  ExpectRow(m, 0, 1, 0, 0, 0);
  ExpectRow(m, 1, 0, 0, 1, 0);
  ExpectRow(m, 2, 0, -1, 0, 0);
  ExpectRow(m, 3, 5, 6, 7, 1);
  // The offset goes along the matrix's own rows, whatever the rotation flag says.
  m = Turned();
  const Vector4 along_x = {1.0f, 0.0f, 0.0f, 0.0f};
  OrientEmissionMatrix(0, 0, &along_x, &m);
  ExpectRow(m, 3, 5, 6, 8, 1);
  // Each offset component along its own row, on a matrix of distinct entries, the rotation kept;
  // the translation's w stays as it was.
  Matrix4x4 sheared = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 20, 30, 2}};
  const Vector4 spread = {1.0f, 10.0f, 100.0f, 1000.0f};
  OrientEmissionMatrix(1, 0, &spread, &sheared);
  ExpectRow(sheared, 0, 1, 2, 3, 0);
  ExpectRow(sheared, 1, 4, 5, 6, 0);
  ExpectRow(sheared, 2, 7, 8, 9, 0);
  ExpectRow(sheared, 3, 10 + 1 + 40 + 700, 20 + 2 + 50 + 800, 30 + 3 + 60 + 900, 2);
  struct Case {
    u32 mode;
    f32 rows[3][3];
  } cases[] = {
      {1, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}},  {3, {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}}},
      {4, {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}, {5, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
      {9, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
  };
  for (const Case& c : cases) {
    m = Turned();
    OrientEmissionMatrix(1, c.mode, nullptr, &m);
    for (u32 r = 0; r < 3; ++r) ExpectRow(m, r, c.rows[r][0], c.rows[r][1], c.rows[r][2], 0);
  }
}

QT_TEST(ParticleEmitters, HandlesAndTheTwoWaysToMakeOne) {
  qt::StartParticles();
  qt::AddParticleSystem(1);
  qt::AddParticleSystem(3);
  InstanceContext* x = qt::NewContext(qt::NewTestChunk());
  const Vector4 offset = {1.0f, 2.0f, 3.0f, 9.0f};
  const s32 plain = CreateInstanceParticleEmitter(x, 2, 0, &offset);  // system kind + 1
  QT_ASSERT_EQ(plain, 0);
  EmitterRuntime* e = EmitterAt(plain);
  QT_EXPECT_EQ(e->system, 3);
  QT_EXPECT_TRUE(e->owner_chunk == x->chunk);
  QT_EXPECT_BITS(e->position[2], 3.0f);
  QT_EXPECT_EQ(e->cycles_left, 0);
  QT_EXPECT_EQ(e->frozen, 0u);
  // With an option: cycles, due and active at once, then frozen at its position.
  const s32 spawned = SpawnInstanceParticles(x, 0, 7, nullptr);
  QT_ASSERT_EQ(spawned, 1);
  QT_EXPECT_EQ(EmitterAt(spawned)->cycles_left, 7);
  QT_EXPECT_EQ(EmitterAt(spawned)->active, 1);
  QT_EXPECT_EQ(EmitterAt(spawned)->frozen, 1u);
  QT_EXPECT_EQ(SpawnInstanceParticles(x, 0xFFFFFFFEu, 0, nullptr), -1);  // system -1: none made
  // Handle -1 reaches nothing; a held one follows the transform and is released.
  Matrix4x4 t = Turned();
  QT_EXPECT_EQ(FreeInstanceParticleEmitter(-1), -1);
  QT_EXPECT_EQ(AttachParticleEmitterRotated(-1, &t), -1);
  QT_EXPECT_EQ(AttachParticleEmitter(-1, &t), -1);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 2);
  QT_EXPECT_EQ(AttachParticleEmitterRotated(plain, &t), plain);
  QT_EXPECT_BITS(e->position[0], 5.0f);
  QT_EXPECT_BITS(e->orientation.m[2], 1.0f);
  QT_EXPECT_BITS(e->orientation.m[12], 0.0f);
  QT_EXPECT_EQ(AttachParticleEmitter(spawned, &t), spawned);
  QT_EXPECT_BITS(EmitterAt(spawned)->frame.m[4], 1.0f);
  QT_EXPECT_BITS(EmitterAt(spawned)->frame.m[13], 0.0f);
  QT_EXPECT_EQ(FreeInstanceParticleEmitter(plain), -1);  // what is left of the handle
  QT_EXPECT_EQ(e->system, 0);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 1);
}

// The option path at handle 0 and the plain path without an offset: both at the origin, the kind
// one up; the handle helpers reach handle 0 and the handles above it.
QT_TEST(ParticleEmitters, TheOptionPathAtHandleZeroAndNoOffset) {
  qt::StartParticles();
  qt::AddParticleSystem(1);
  qt::AddParticleSystem(2);
  InstanceContext* x = qt::NewContext(qt::NewTestChunk());
  const s32 first = SpawnInstanceParticles(x, 1, 1, nullptr);  // option 1: the option path
  QT_ASSERT_EQ(first, 0);
  EmitterRuntime* e = EmitterAt(first);
  QT_EXPECT_EQ(e->system, 2);
  QT_EXPECT_EQ(e->cycles_left, 1);
  QT_EXPECT_EQ(e->frozen, 1u);
  for (u32 i = 0; i < 3; ++i) QT_EXPECT_BITS(e->position[i], 0.0f);
  const s32 second = CreateInstanceParticleEmitter(x, 0, 0, nullptr);
  QT_ASSERT_EQ(second, 1);
  EmitterRuntime* f = EmitterAt(second);
  QT_EXPECT_EQ(f->system, 1);
  for (u32 i = 0; i < 3; ++i) QT_EXPECT_BITS(f->position[i], 0.0f);
  Matrix4x4 t = Turned();
  QT_EXPECT_EQ(AttachParticleEmitter(first, &t), first);
  QT_EXPECT_BITS(e->frame.m[4], 1.0f);
  QT_EXPECT_EQ(AttachParticleEmitterRotated(second, &t), second);
  QT_EXPECT_BITS(f->position[0], 5.0f);
  QT_EXPECT_EQ(FreeInstanceParticleEmitter(second), -1);
  QT_EXPECT_EQ(f->system, 0);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 1);
}

QT_TEST(Decals, TheChanceAgainstTheDraw) {
  InstanceContext* x = qt::NewContext(qt::NewTestChunk());
  qt::UseDecalView(x->chunk);
  const Vector4 at = {1.0f, 2.0f, 3.0f, 1.0f};
  struct Case {
    const char* label;
    u32 seed;
    f32 chance;
    u32 decals;
  } cases[] = {
      {"chance 0, a draw above 0", 0, 0.0f, 0},
      {"chance 0, a draw of exactly 0", 0x7C77A683u, 0.0f, 1},
      {"chance 1", 0, 1.0f, 1},
  };
  for (const Case& c : cases) {
    qt::StartDecals();
    qt::SeedLibraryRandom(c.seed);
    DropJitteredDecal(x, 0, &at, c.chance);
    QT_EXPECT_EQ(LevelDecals()->live_count, c.decals);
  }
}

QT_TEST(Decals, TheDecalStandsAtThePositionJitteredInXAndZ) {
  // Laid as the identity's rows give it, at the position moved by 0.4 of the two draws after the
  // chance's (x and z; y's draw is taken and scaled by 0).
  InstanceContext* x = qt::NewContext(qt::NewTestChunk());
  qt::UseDecalView(x->chunk);
  const Vector4 at = {1.0f, 2.0f, 3.0f, 1.0f};
  struct Case {
    const char* label;
    u32 seed;
  } cases[] = {{"seed 0", 0}, {"seed 12345", 12345}};
  for (const Case& c : cases) {
    qt::SeedLibraryRandom(c.seed);
    GetRandFloat();
    const f32 r1 = FUN_0018c880();
    FUN_0018c880();
    const f32 r3 = FUN_0018c880();
    qt::StartDecals();
    qt::SeedLibraryRandom(c.seed);
    DropJitteredDecal(x, 0, &at, 1.0f);
    const DecalBlock dropped = LevelDecals()->blocks[0];
    if (dropped.count != 1) QT_FAIL(c.label);
    QT_EXPECT_BITS(dropped.places[0].x, 1.0f + 0.4f * 1.0f * r1);
    QT_EXPECT_BITS(dropped.places[0].y, 2.0f + 0.09f);
    QT_EXPECT_BITS(dropped.places[0].z, 3.0f + 0.4f * 1.0f * r3);
    qt::StartDecals();
    DecalRequest r = qt::DecalAt(1.0f, 2.0f, 3.0f, x->chunk);
    r.normal = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    r.forward = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    AddDecal(LevelDecals(), &r);
    for (u32 i = 0; i < 8; ++i) {
      if (dropped.frames[0][i] != LevelDecals()->blocks[0].frames[0][i]) QT_FAIL(c.label);
    }
  }
}

QT_TEST(VectorNoise, ScaleZeroStillDrawsThree) {
  qt::SeedLibraryRandom(0);
  Vector4 v = {1.0f, 2.0f, 3.0f, 4.0f};
  AddVectorNoise(&v, 0.0f, 1.0f, 1.0f, 1.0f);
  QT_EXPECT_EQ(v.x, 1.0f);
  QT_EXPECT_EQ(v.y, 2.0f);
  QT_EXPECT_EQ(v.z, 3.0f);
  QT_EXPECT_EQ(v.w, 4.0f);
  // The generator moved on three times: the next draw is the fourth from seed 0.
  qt::SeedLibraryRandom(0);
  for (u32 i = 0; i < 3; ++i) GetRandFloat();
  const f32 fourth = GetRandFloat();
  qt::SeedLibraryRandom(0);
  AddVectorNoise(&v, 0.0f, 1.0f, 1.0f, 1.0f);
  QT_EXPECT_BITS(GetRandFloat(), __builtin_bit_cast(u32, fourth));
  // The amplitudes by axis: y only.
  qt::SeedLibraryRandom(0);
  Vector4 w = {0.0f, 0.0f, 0.0f, 1.0f};
  AddVectorNoise(&w, 1.0f, 1.0f, 0.0f, 0.0f);
  QT_EXPECT_EQ(w.x, 0.0f);
  QT_EXPECT_NE(w.y, 0.0f);
  QT_EXPECT_EQ(w.z, 0.0f);
}
