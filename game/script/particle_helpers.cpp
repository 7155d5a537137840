/*
 * Gives scripts joint and emission matrices, emitter handles and decals for an instance. Emitters
 * are made in the instance's chunk and named by a handle, which the attach and free helpers take
 * and hand back so that the caller can store the result. A handle of -1 passes through them
 * unchanged. The decal helper gets its scatter from the vector noise at the end.
 */
#include "game/script/particle_helpers.h"

#include "game/animation/model_joints.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/particles/decals.h"
#include "game/particles/particle_emitters.h"
#include "game/platform/ports.h"

Matrix4x4* GetJointWorldMatrix(InstanceContext* instance, u32 joint) {
  if (joint != kInstanceItself) {
    // The whole word is compared with 63, but the slot lookup uses just the low eight bits, so
    // 0x105 asks for slot 5. A failed lookup falls through to the placement.
    if (const u32 record = ModelJointForSlot(instance, joint & 0xFFu)) {
      if (Matrix4x4* m = JointWorldMatrix(record)) return m;
    }
  }
  RotateAndTranslate(instance->place);
  return &instance->place->matrix;
}
QR_RETAIL_PORT(0x00223A28, GetJointWorldMatrix);

namespace {

Vector4 Row(const Matrix4x4* m, u32 i) {
  return Vector4{m->m[4 * i], m->m[4 * i + 1], m->m[4 * i + 2], m->m[4 * i + 3]};
}
Vector4 Negated(const Vector4& v) { return Vector4{-v.x, -v.y, -v.z, -v.w}; }

}  // namespace

void OrientEmissionMatrix(u32 use_rotation, u32 axis_mode, const Vector4* offset, Matrix4x4* m) {
  Vector4 r0 = {1.0f, 0.0f, 0.0f, 0.0f};
  Vector4 r1 = {0.0f, 1.0f, 0.0f, 0.0f};
  Vector4 r2 = {0.0f, 0.0f, 1.0f, 0.0f};
  if (use_rotation != 0) {
    // The rows are copies, so writing the matrix at the end cannot disturb the values it is built
    // from.
    r0 = Row(m, 0);
    r1 = Row(m, 1);
    r2 = Row(m, 2);
  }
  Vector4 position = Row(m, 3);
  if (offset != nullptr) {
    for (u32 axis = 0; axis < 3; ++axis) {
      const f32 k = axis == 0 ? offset->x : axis == 1 ? offset->y : offset->z;
      // Reads the matrix's own rows, not r0 to r2, so the offset follows the matrix's rotation
      // even when use_rotation is 0.
      position.x += k * m->m[4 * axis];
      position.y += k * m->m[4 * axis + 1];
      position.z += k * m->m[4 * axis + 2];
    }
  }
  Vector4 a = r0, b = r1, c = r2;
  // With identity rows, mode 2 gives a = (1, 0, 0), b = (0, 0, 1) and c = (0, -1, 0). The position
  // was taken before this and is not affected by the mode.
  switch (axis_mode) {
    case 1: b = Negated(r1); break;
    case 2: b = r2; c = Negated(r1); break;
    case 3: a = Negated(r0); b = Negated(r2); c = r1; break;
    case 4: a = Negated(r1); b = Negated(r0); break;
    case 5: a = r1; b = r0; break;
    default: break;
  }
  FUN_0018d3f0(m, &a, &b, &c);
  FillPosition(m, &position);
  m->m[15] = position.w;
}
QR_RETAIL_PORT(0x0021B140, OrientEmissionMatrix);

s32 CreateInstanceParticleEmitter(InstanceContext* instance, u32 kind, u32 option,
                                  const Vector4* offset) {
  // Stays -1 unless a create call writes a handle into it, which is how the caller learns that
  // none was made.
  s32 handle = -1;
  Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
  if (offset != nullptr) position = Vector4{offset->x, offset->y, offset->z, 0.0f};
  if (option != 0) {
    CreateParticleEmitterAt(&handle, kind + 1, &position, option, instance->chunk);
  } else {
    CreateParticleEmitter(&handle, kind + 1, instance->chunk, position.x, position.y, position.z);
  }
  return handle;
}
QR_RETAIL_PORT(0x00223B90, CreateInstanceParticleEmitter);

s32 SpawnInstanceParticles(InstanceContext* instance, u32 kind, u32 option, const Vector4* offset) {
  const s32 handle = CreateInstanceParticleEmitter(instance, kind, option, offset);
  if (handle != -1) FreezeParticleEmitter(handle);
  return handle;
}
QR_RETAIL_PORT(0x00223AD0, SpawnInstanceParticles);

s32 FreeInstanceParticleEmitter(s32 handle) {
  // The release writes -1 into the word: the caller gets what is left, -1 after a release, so a
  // handle it stores back never names a released emitter.
  if (handle >= 0) FreeParticleEmitterBlocks(&handle);
  return handle;
}
QR_RETAIL_PORT(0x00223C20, FreeInstanceParticleEmitter);

s32 AttachParticleEmitterRotated(s32 handle, const Matrix4x4* transform) {
  if (handle >= 0) SetParticleEmitterOrientation(handle, transform);
  return handle;
}

s32 AttachParticleEmitter(s32 handle, const Matrix4x4* transform) {
  if (handle >= 0) SetParticleEmitterFrame(handle, transform);
  return handle;
}
QR_RETAIL_PORT(0x00223C48, AttachParticleEmitter);

void DropJitteredDecal(InstanceContext* instance, u32, const Vector4* position, f32 chance) {
  if (GetRandFloat() > chance) return;
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  FillPosition(&m, position);
  Vector4 jitter = {0.0f, 0.0f, 0.0f, 1.0f};
  // The y amplitude comes before x in the argument list, so the 0.0 keeps the decal at its height.
  // A draw of 0.5 for x moves it by 0.4 * 1 * 0.5 = 0.2.
  AddVectorNoise(&jitter, 0.4f, 0.0f, 1.0f, 1.0f);
  m.m[12] += jitter.x;
  m.m[13] += jitter.y;
  m.m[14] += jitter.z;
  AddDecalFromDescriptor(&m, instance->chunk);
}
QR_RETAIL_PORT(0x00223940, DropJitteredDecal);

void AddVectorNoise(Vector4* v, f32 scale, f32 y_amplitude, f32 x_amplitude, f32 z_amplitude) {
  // A zero amplitude still spends its draw, so the random sequence moves on by three whatever the
  // arguments are.
  const f32 r1 = FUN_0018c880();
  const f32 r2 = FUN_0018c880();
  const f32 r3 = FUN_0018c880();
  v->x += scale * x_amplitude * r1;
  v->y += scale * y_amplitude * r2;
  v->z += scale * z_amplitude * r3;
}
QR_RETAIL_PORT(0x0023CFD8, AddVectorNoise);
