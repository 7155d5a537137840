// The script particle and decal helpers: an instance's joint matrix, an emission matrix turned to
// an axis and moved by an offset, emitters of the instance's chunk (a negative handle is none, and
// the handle helpers do nothing with it), a decal dropped with a random jitter, and random noise on
// a vector. Joint indices come from scripts: one past the model's joints gives the placement.
// Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

inline constexpr u32 kInstanceItself = 63;  // the joint index that names the instance, not a joint

// The world matrix of joint `joint` of the instance's model, or its placement (brought up to date)
// for joint 63, a missing model, joint table or joint.
// Also known as `GetKeyPointMatrix`.
Matrix4x4* GetJointWorldMatrix(InstanceContext* instance, u32 joint);
// The matrix's rows turned for the axis mode (1 to 5; others keep them), from its own rotation or
// the identity, with row 3 its translation moved by the offset along its own rows.
// Also known as `OrientEffectFrame`.
void OrientEmissionMatrix(u32 use_rotation, u32 axis_mode, const Vector4* offset,
                          Matrix4x4* matrix);
// An emitter of particle kind `kind` (system kind + 1) at the offset (or the origin) of the
// instance's chunk, placed with `option` when it is not 0; -1 when none was made.
s32 CreateInstanceParticleEmitter(InstanceContext* instance, u32 kind, u32 option,
                                  const Vector4* offset);
// The same, frozen in place. Also known as `StartScriptParticleEmitter`.
s32 SpawnInstanceParticles(InstanceContext* instance, u32 kind, u32 option, const Vector4* offset);
s32 FreeInstanceParticleEmitter(s32 handle);
s32 AttachParticleEmitterRotated(s32 handle, const Matrix4x4* transform);
// Also known as `SetParticleEmitterMatrix`.
s32 AttachParticleEmitter(s32 handle, const Matrix4x4* transform);
// With chance `chance` (a draw not above it), a decal at the position, jittered by up to 0.4 in x
// and z.
void DropJitteredDecal(InstanceContext* instance, u32 unused, const Vector4* position, f32 chance);
// Three draws in [-1, 1), always: x, y and z move by scale * amplitude * draw.
void AddVectorNoise(Vector4* v, f32 scale, f32 y_amplitude, f32 x_amplitude, f32 z_amplitude);
