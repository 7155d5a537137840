// The particle generators (one particle, with its trail copies, per call) and the gen codes that
// rework a new particle. Both are reached through the retail tables ParticleGeneratorTable and
// ParticleGenCodeTable, so each is registered at its retail address. The order of the random
// draws is part of the behaviour: the particle seed is shared by every system and the C library's
// generator by the whole game.
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/particles/particles.h"
#include "game/platform/float.h"
#include "game/platform/platform_math.h"
#include "game/platform/ports.h"

namespace {

// A library draw r stretches a lifetime by the factor 1 + r times this: r = 1,000,000,000 gives
// about 1.67 lifetimes, and r = 0 leaves it unchanged.
constexpr u32 kRandomLifeScaleBits = 0x3036DB6Eu;  // about 6.652304e-10

f32 Unit() { return RandomFloat01(&qr::guest::ParticleRandomSeed()); }
// Maps a draw from 0..1 to -x..x: with x = 4, a draw of 0.25 gives -2. One draw is used even when
// x is 0, so the shared sequence does not depend on the setting.
f32 Symmetric(f32 x) {
  const f32 u = Unit();
  return x * (u + u) - x;
}
f32 LibraryRandom() { return static_cast<f32>(GetRand()); }

// The particle of ring slot i: null when the slot lies outside the emitter's blocks.
ParticleRecord* SlotParticle(EmitterRuntime* e, s32 i, s32 per) {
  // With 32 slots a block, slot 70 is place 6 of block 2.
  const s32 b = i / per;
  if (i < 0 || b >= e->block_count || b >= kMostEmitterBlocks || e->blocks[b] == nullptr)
    return nullptr;
  return ParticleInBlock(e->blocks[b], i % per);
}

// Step 1 of every generator: the next ring slot, wrapped at the capacity.
s32 NextSlot(EmitterRuntime* e) {
  // The ring overwrites its oldest slots once it wraps. The caller stores the next index itself,
  // so a slot it could not use is not skipped.
  s32 i = e->next_particle;
  if (i >= e->capacity) {
    i = 0;
    e->next_particle = 0;
  }
  return i;
}

s32 PerBlock(const ParticleSystem* s) { return s->render_kind == kDistortionKind ? 12 : 32; }

void CallGenCode(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p) {
  if (e->gen_code_fn == 0) return;
  reinterpret_cast<void (*)(EmitterRuntime*, ParticleSystem*, ParticleRecord*)>(
      static_cast<uintptr_t>(e->gen_code_fn))(e, s, p);
}

void AddEmitterMotion(const EmitterRuntime* e, ParticleRecord* p) {
  p->x = p->x + e->spawn_offset[0];
  p->y = p->y + e->spawn_offset[1];
  p->z = p->z + e->spawn_offset[2];
  p->vx = p->vx + e->spawn_velocity[0];
  p->vy = p->vy + e->spawn_velocity[1];
  p->vz = p->vz + e->spawn_velocity[2];
}

// Trail copies take the following slots of the same ring and differ from the particle only in
// birth: with a copy_step of 0.05 the third is born 0.15 later. They are made last, after the
// particle's motion is final.
void MakeTrails(EmitterRuntime* e, const ParticleSystem* s, const ParticleRecord* p) {
  const s32 per = PerBlock(s);
  for (s32 c = 1; c <= s->copies; ++c) {
    const s32 i = NextSlot(e);
    ParticleRecord* copy = SlotParticle(e, i, per);
    if (copy == nullptr) return;
    e->next_particle = static_cast<s16>(i + 1);
    *copy = *p;
    copy->birth = copy->birth + s->copy_step * static_cast<f32>(c);
  }
}

void FinishRenderTable(ParticleSystem* s) {
  if (s->render_table == 0) BuildParticleRenderTable(s);
}

// Steps 1 to 4: the slot, its birth and age scale. Null (nothing made) when the slot has no room.
ParticleRecord* StartParticle(EmitterRuntime* e, const ParticleSystem* s, s32 per, bool store_next,
                              s32* slot) {
  const s32 i = NextSlot(e);
  ParticleRecord* p = SlotParticle(e, i, per);
  if (p == nullptr) return nullptr;
  if (store_next) e->next_particle = static_cast<s16>(i + 1);
  p->birth = qr::guest::ParticleTime() + qr::guest::ParticleFrameDelta();
  // Scales an age so that it reaches 64 at the end of the lifetime: a lifetime of 2 gives 32 per
  // time unit.
  p->age_scale = 64.0f / s->lifetime;
  if (slot != nullptr) *slot = i;
  return p;
}

// Steps 6 to 9 for the members with emitter motion and trails.
void FinishParticle(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p) {
  // The gen code runs before the emitter's motion is added, so codes that derive velocity from
  // position work with the shape's own offset. The trails then copy the finished particle.
  CallGenCode(e, s, p);
  AddEmitterMotion(e, p);
  MakeTrails(e, s, p);
  FinishRenderTable(s);
}

void StoreVector(const Vector4& v, f32* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// A random velocity in the system's velocity box, raised by its speed along y, through the
// orientation (draws for x, then y, then z).
void StoreBoxVelocity(const EmitterRuntime* e, const ParticleSystem* s, ParticleRecord* p) {
  Vector4 v;
  v.x = Symmetric(s->velocity[0]);
  v.y = Symmetric(s->velocity[1]) + s->speed;
  v.z = Symmetric(s->velocity[2]);
  v.w = 0.0f;
  TransformVector(&v, &v, &e->orientation);
  StoreVector(v, &p->vx);
}

// The Box shape: a random point in the box and a random velocity, through the orientation.
void BoxShape(EmitterRuntime* e, const ParticleSystem* s, ParticleRecord* p) {
  Vector4 v;
  v.x = Symmetric(s->size[0]);
  v.y = Symmetric(s->size[1]);
  v.z = Symmetric(s->size[2]);
  v.w = 1.0f;
  TransformPoint(&v, &v, &e->orientation);
  StoreVector(v, &p->x);
  StoreBoxVelocity(e, s, p);
}

f32 GrownRadius(const EmitterRuntime* e, const ParticleSystem* s, f32 radius) {
  const f32 age = qr::guest::ParticleTime() - e->birth_time;
  // A radius of 8 with grow_time 4 is 2 at age 1. A zero grow_time means full size at once and
  // keeps the division from running.
  if (s->grow_time != 0.0f && age < s->grow_time) return radius * (age / s->grow_time);
  return radius;
}

// A 16-bit angle through radians and back, as the latitude draws take it.
s32 LatitudeOf(f32 sine) {
  s32 lat = 0;
  ArcSin16_n32(&lat, sine);
  // The two factors undo each other (65,536 units are a full turn of 2 pi), so only rounding
  // changes the value; the cast keeps the low 16 bits as a signed angle.
  return static_cast<s16>(FloatToInt(static_cast<f32>(lat) * 9.58738e-5f * 10430.378f));
}

// The larger crossing time of y(t) = a t^2 + v t + h with 0; false when there is none.
bool CrossingTime(f32 a, f32 h, f32 v, f32* t) {
  if (a == 0.0f) {
    if (v == 0.0f) return false;
    *t = -h / v;
    return true;
  }
  const f32 vv = v * v, four = (h * 4.0f) * a;
  if (vv < four) return false;
  if (vv == four) {
    *t = -v / (a + a);
    return true;
  }
  // Both roots are formed and the larger kept, because a negative a swaps which one that is. For a
  // = -5, v = 0, h = 20 the root r is 20, the times are -2 and 2, and 2 is returned.
  const f32 r = gm::Sqrt(vv - four);
  *t = Platform::Math::Max((r - v) / (a + a), (-v - r) / (a + a));
  return true;
}

// A bounce event of the particle at slot i, when a node is free.
ParticleEventNode* QueueBounce(const EmitterRuntime* e, s32 i, s32 kind, f32 t) {
  if (qr::guest::ParticleEventNodesUsed() >= ParticleBlockRecordCount()) return nullptr;
  ParticleEventNode* node = TakeParticleEventNode();
  if (node == nullptr) return nullptr;
  node->block = e->blocks[i / 32];
  // The contact time becomes a delay in frames at 60 a second, so 0.5 gives 30.
  node->delay = FloatToInt(t * 60.0f);
  node->kind = kind;
  node->emitter = 0;
  node->particle = i % 32;
  node->contact_time = t;
  node->system_index = e->system;
  node->pad_30 = 0;
  node->plane_turn = 0;
  node->contact_height = e->placed_b;
  node->bounce = e->placed_c;
  AppendParticleEvent(node, EventWheelSlot(qr::guest::ParticleEventWheelIndex()));
  return node;
}

void RangesShape(const ParticleSystem* s, ParticleRecord* p) {
  f32* out = &p->x;
  for (u32 c = 0; c < 3; ++c) out[c] = s->position_base[c] + s->position_scale[c] * LibraryRandom();
  out = &p->vx;
  for (u32 c = 0; c < 3; ++c) out[c] = s->velocity_base[c] + s->velocity_scale[c] * LibraryRandom();
}

// The Ranges family, Line and Reuse: 32 slots a block, ParticleTime for the birth, no emitter
// motion and no trails; a 12-slot system makes nothing (the slots would lie past its blocks).
ParticleRecord* StartRangesParticle(EmitterRuntime* e, const ParticleSystem* s) {
  if (s->render_kind == kDistortionKind) return nullptr;
  const s32 i = NextSlot(e);
  ParticleRecord* p = SlotParticle(e, i, 32);
  if (p == nullptr) return nullptr;
  e->next_particle = static_cast<s16>(i + 1);
  p->birth = qr::guest::ParticleTime();
  p->age_scale = 64.0f / s->lifetime;
  return p;
}

void RadialParticle(EmitterRuntime* e, ParticleSystem* s, bool star) {
  if (s->render_kind == kDistortionKind) return;
  ParticleRecord* p = StartParticle(e, s, 32, true, nullptr);
  if (p == nullptr) return;
  // Components 1 and 2 hold angles: size gives the centre and velocity the spread to either side.
  // Angle y is drawn before angle z.
  const s32 angle_y = FloatToInt(Symmetric(s->velocity[1]) + s->size[1]);
  const s32 angle_z = FloatToInt(Symmetric(s->velocity[2]) + s->size[2]);
  f32 radius = GrownRadius(e, s, s->size[0]);
  if (star && s->points != 0) {
    const s32 sector = 65536 / s->points;
    // Adding a full turn first keeps the remainder from being negative for angles down to -65536.
    // With 5 points a sector is 65536 / 5 = 13107 units.
    const s32 phase = (angle_y + 65536) % sector;
    const s32 q = FloatToInt(static_cast<f32>(phase) / static_cast<f32>(sector) * 32768.0f);
    const f32 sine = Sin16(q);
    // The sine is 0 at a sector's edges and 1 in its middle, so the radius is full at the edges,
    // which are the tips, and falls to inner_ratio of it between them.
    radius = radius * (s->inner_ratio + (1.0f - sine) * (1.0f - s->inner_ratio));
  }
  RadialStart(e, s, p, radius, angle_z, angle_y);
  FinishParticle(e, s, p);
}

}  // namespace

void RadialStart(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p, f32 radius, s32 angle_z,
                 s32 angle_y) {
  Vector4 v = {0.0f, radius, 0.0f, 1.0f};
  // The point starts on the y axis and is tilted about z, then swung about y. The velocity below
  // takes the same turns, so the particle moves along the line from the centre through its start.
  RotateVectorZ(&v, &v, angle_z);
  RotateVectorY(&v, &v, angle_y);
  v.w = 1.0f;
  TransformPoint(&v, &v, &e->orientation);
  StoreVector(v, &p->x);
  v = {0.0f, Symmetric(s->velocity[0]) + s->speed, 0.0f, 0.0f};
  RotateVectorZ(&v, &v, angle_z);
  RotateVectorY(&v, &v, angle_y);
  TransformVector(&v, &v, &e->orientation);
  StoreVector(v, &p->vx);
}

void GenParticle_Box(EmitterRuntime* e, ParticleSystem* s) {
  ParticleRecord* p = StartParticle(e, s, PerBlock(s), true, nullptr);
  if (p == nullptr) return;
  BoxShape(e, s, p);
  FinishParticle(e, s, p);
}

void GenParticle_Box2(EmitterRuntime* e, ParticleSystem* s) { GenParticle_Box(e, s); }

void GenParticle_Radial(EmitterRuntime* e, ParticleSystem* s) { RadialParticle(e, s, false); }

void GenParticle_Star(EmitterRuntime* e, ParticleSystem* s) { RadialParticle(e, s, true); }

void GenParticle_RadialRotor(EmitterRuntime* e, ParticleSystem* s) {
  if (s->render_kind == kDistortionKind) return;
  ParticleRecord* p = StartParticle(e, s, 32, true, nullptr);
  if (p == nullptr) return;
  const s32 angle_y = FloatToInt(s->size[1] + static_cast<f32>(e->gen_value_a));
  const s32 angle_z = FloatToInt(s->size[2] + static_cast<f32>(e->gen_value_b));
  RadialStart(e, s, p, s->size[0], angle_z, angle_y);
  FinishParticle(e, s, p);
  // Stepped after use, so the first particle sits at the system's own angle. The 16-bit wrap is a
  // whole turn and leaves the angle the same; a step of 8192 comes round after eight particles.
  e->gen_value_a =
      s->velocity[1] != 0.0f ? static_cast<s16>(FloatToInt(s->velocity[1]) + e->gen_value_a) : 0;
  e->gen_value_b =
      s->velocity[2] != 0.0f ? static_cast<s16>(FloatToInt(s->velocity[2]) + e->gen_value_b) : 0;
}

void GenParticle_Spheroid(EmitterRuntime* e, ParticleSystem* s) {
  ParticleRecord* p = StartParticle(e, s, PerBlock(s), true, nullptr);
  if (p == nullptr) return;
  const f32 u1 = Unit(), u2 = Unit(), u3 = Unit();
  Vector4 v = {gm::Sqrt(u1), 0.0f, 0.0f, 1.0f};
  // Taking the sine evenly from -1 to 1, and not the angle, spreads the points evenly over the
  // sphere instead of crowding the poles.
  RotateVectorZ(&v, &v, LatitudeOf(2.0f * u3 - 1.0f));
  RotateVectorY(&v, &v, FloatToInt(u2 * 65536.0f));
  Matrix4x4 scale = *reinterpret_cast<const Matrix4x4*>(qr::guest::RetailMatrix());
  scale.m[0] = s->size[0];
  scale.m[5] = s->size[1];
  scale.m[10] = s->size[2];
  v.w = 1.0f;
  TransformPoint(&v, &v, &scale);
  TransformPoint(&v, &v, &e->orientation);
  StoreVector(v, &p->x);
  StoreBoxVelocity(e, s, p);
  FinishParticle(e, s, p);
}

void GenParticle_Sphere(EmitterRuntime* e, ParticleSystem* s) {
  if (s->render_kind == kDistortionKind) return;
  ParticleRecord* p = StartParticle(e, s, 32, true, nullptr);
  if (p == nullptr) return;
  const f32 u1 = Unit();
  f32 sines[4];
  SinCos16Pair(FloatToInt(s->size[2] - s->velocity[2]), FloatToInt(s->size[2] + s->velocity[2]),
               sines);
  const f32 low = sines[0], high = sines[2];
  const f32 u2 = Unit();
  // The latitude band is size[2] give or take velocity[2]; picking between the sines of its limits
  // covers the band evenly by area.
  const s32 lat = LatitudeOf(low + (high - low) * u2);
  const s32 m = FloatToInt(u1 * 65536.0f);
  // u1 becomes an offset of up to velocity[1] either side of size[1]: with velocity[1] = 16384, u1
  // = 0.75 gives m = 49152 and an offset of 8192.
  const s32 lon =
      FloatToInt(s->velocity[1] * static_cast<f32>(m - 32768)) / 32768 + FloatToInt(s->size[1]);
  Vector4 v = {s->size[0], 0.0f, 0.0f, 1.0f};
  RotateVectorZ(&v, &v, lat);
  RotateVectorY(&v, &v, lon);
  v.w = 1.0f;
  TransformPoint(&v, &v, &e->orientation);
  StoreVector(v, &p->x);
  v = {Symmetric(s->velocity[0]) + s->speed, 0.0f, 0.0f, 0.0f};
  RotateVectorZ(&v, &v, lat);
  RotateVectorY(&v, &v, lon);
  TransformVector(&v, &v, &e->orientation);
  StoreVector(v, &p->vx);
  FinishParticle(e, s, p);
}

void GenParticle_Bounce(EmitterRuntime* e, ParticleSystem* s) {
  if (s->render_kind == kDistortionKind) return;
  s32 i = 0;
  ParticleRecord* p = StartParticle(e, s, 32, false, &i);
  if (p == nullptr) return;
  BoxShape(e, s, p);
  f32 t = 0.0f;
  // The contact time is solved for the height above placed_b, from the shape's position and
  // velocity alone. An event is queued only for a crossing within the particle's life.
  if (CrossingTime(s->gravity, p->y - e->placed_b, p->vy, &t) && t > 0.0f && t < s->lifetime) {
    QueueBounce(e, i, kBounceHeight, t);
  }
  CallGenCode(e, s, p);
  e->next_particle = static_cast<s16>(i + 1);
  AddEmitterMotion(e, p);
  FinishRenderTable(s);
}

void GenParticle_BounceXZ(EmitterRuntime* e, ParticleSystem* s) {
  if (s->render_kind == kDistortionKind) return;
  s32 i = 0;
  ParticleRecord* p = StartParticle(e, s, 32, false, &i);
  if (p == nullptr) return;
  BoxShape(e, s, p);
  const Vector4 x_axis = {1.0f, 0.0f, 0.0f, 0.0f};
  Vector4 n;
  // The wall is upright: its normal is the x axis turned about y by wall_angle, and placed_b is
  // its distance along that normal.
  RotateVectorY(&n, &x_axis, e->wall_angle);
  const f32 wx = n.x * e->placed_b, wz = n.z * e->placed_b;
  // d0 and d1 are the signed distances to the wall at birth and at the end of the lifetime;
  // opposite signs mean the path crosses it.
  const f32 d0 = (wx - p->x) * n.x + (wz - p->z) * n.z;
  const f32 d1 =
      n.x * (wx - (p->x + s->lifetime * p->vx)) + n.z * (wz - (p->z + s->lifetime * p->vz));
  if ((d0 < 0.0f && d1 > 0.0f) || (d0 > 0.0f && d1 < 0.0f)) {
    // Linear interpolation: d0 = 3, d1 = -1 and a lifetime of 2 give t = 2 * (-3 / -4) = 1.5.
    const f32 t = s->lifetime * (-d0 / (d1 - d0));
    if (t > 0.0f && t < s->lifetime) {
      ParticleEventNode* node = QueueBounce(e, i, kBouncePlane, t);
      // Has to follow QueueBounce, which sets plane_turn to 0.
      if (node != nullptr) node->plane_turn = e->wall_angle;
    }
  }
  CallGenCode(e, s, p);
  e->next_particle = static_cast<s16>(i + 1);
  AddEmitterMotion(e, p);
  FinishRenderTable(s);
}

void GenParticle_Ranges(EmitterRuntime* e, ParticleSystem* s) {
  ParticleRecord* p = StartRangesParticle(e, s);
  if (p == nullptr) return;
  RangesShape(s, p);
  CallGenCode(e, s, p);
  FinishRenderTable(s);
}

void GenParticle_RangesRandomLife(EmitterRuntime* e, ParticleSystem* s) {
  ParticleRecord* p = StartRangesParticle(e, s);
  if (p == nullptr) return;
  // This draw comes before the six of RangesShape, and the age scale set by StartRangesParticle is
  // replaced.
  const f32 r0 = LibraryRandom();
  p->age_scale = 64.0f / (s->lifetime * r0 * gm::Bits(kRandomLifeScaleBits) + s->lifetime);
  RangesShape(s, p);
  CallGenCode(e, s, p);
  FinishRenderTable(s);
}

void GenParticle_Line(EmitterRuntime* e, ParticleSystem* s) {
  ParticleRecord* p = StartRangesParticle(e, s);
  if (p == nullptr) return;
  const f32 w = LibraryRandom() * 2.7939678e-10f - 0.3f;
  // One factor w scales the sine and cosine of a fixed angle, so the starts lie on a single line
  // seen from above. Velocity is 1.5 times that offset plus a push g along a second fixed angle.
  p->x = Sin16(14000) * w;
  p->z = w * Cos16(14000);
  const f32 g = LibraryRandom() * 6.9849193e-10f + 1.0f;
  p->vx = p->x * 1.5f + g * Sin16(30000);
  p->vz = p->z * 1.5f + g * Cos16(30000);
  p->y = s->position_base[1] + s->position_scale[1] * LibraryRandom();
  p->vy = s->velocity_base[1] + s->velocity_scale[1] * LibraryRandom();
  CallGenCode(e, s, p);
  FinishRenderTable(s);
}

void GenParticle_Reuse(EmitterRuntime* e, ParticleSystem* s) {
  ParticleRecord* p = StartRangesParticle(e, s);
  if (p == nullptr) return;
  // x and z are not written here, so they keep what the slot's last particle left. The three
  // discarded draws still move the shared generator on, making five per particle before the gen
  // code.
  for (u32 k = 0; k < 3; ++k) GetRand();
  p->vx = 2.0f * p->x;
  p->vz = 2.0f * p->z;
  p->y = s->position_base[1] + s->position_scale[1] * LibraryRandom();
  p->vy = s->velocity_base[1] + s->velocity_scale[1] * LibraryRandom();
  CallGenCode(e, s, p);
  FinishRenderTable(s);
}

void GenCode1_VelocityXZ2xStart(EmitterRuntime*, ParticleSystem*, ParticleRecord* p) {
  p->vx = 2.0f * p->x;
  p->vz = 2.0f * p->z;
}
void GenCode2_VelocityXZMinusStart(EmitterRuntime*, ParticleSystem*, ParticleRecord* p) {
  // In straight flight this brings the particle to the y axis after one time unit: x = 3 moves at
  // -3.
  p->vx = -p->x;
  p->vz = -p->z;
}
void GenCode3_VelocityXZ4xStart(EmitterRuntime*, ParticleSystem*, ParticleRecord* p) {
  p->vx = 4.0f * p->x;
  p->vz = 4.0f * p->z;
}
void GenCode4_VelocityXZ16xStart(EmitterRuntime*, ParticleSystem*, ParticleRecord* p) {
  p->vx = 16.0f * p->x;
  p->vz = 16.0f * p->z;
}
void GenCode5_PullInRandomLife(EmitterRuntime*, ParticleSystem* s, ParticleRecord* p) {
  p->vz = p->vz + -0.6f * p->z;
  p->vx = p->vx + -0.6f * p->x;
  // Lowers the start by 0.4 of its horizontal distance from the axis: x = 3, z = 4 is 5 out and
  // drops by 2.
  p->y = p->y + -0.4f * gm::Sqrt(p->z * p->z + p->x * p->x);
  const f32 r = LibraryRandom();
  p->age_scale = 64.0f / (s->lifetime * r * gm::Bits(kRandomLifeScaleBits) + s->lifetime);
}
void GenCode6_Velocity5_4xStart(EmitterRuntime*, ParticleSystem*, ParticleRecord* p) {
  p->vx = 5.4f * p->x;
  p->vy = 5.4f * p->y;
  p->vz = 5.4f * p->z;
}

QR_RETAIL_PORT(0x001B1638, GenParticle_Box);
QR_RETAIL_PORT(0x001B9B48, GenParticle_Box2);
QR_RETAIL_PORT(0x001B19F0, GenParticle_Radial);
QR_RETAIL_PORT(0x001B1DB0, GenParticle_RadialRotor);
QR_RETAIL_PORT(0x001B3330, GenParticle_Star);
QR_RETAIL_PORT(0x001B25C8, GenParticle_Spheroid);
QR_RETAIL_PORT(0x001B2198, GenParticle_Sphere);
QR_RETAIL_PORT(0x001B2A10, GenParticle_Bounce);
QR_RETAIL_PORT(0x001B2E90, GenParticle_BounceXZ);
QR_RETAIL_PORT(0x001B3768, GenParticle_Ranges);
QR_RETAIL_PORT(0x001B3920, GenParticle_RangesRandomLife);
QR_RETAIL_PORT(0x001B3B00, GenParticle_Line);
QR_RETAIL_PORT(0x001B3CF0, GenParticle_Reuse);
QR_RETAIL_PORT(0x001B9B68, GenCode1_VelocityXZ2xStart);
QR_RETAIL_PORT(0x001B9BC0, GenCode2_VelocityXZMinusStart);
QR_RETAIL_PORT(0x001B9BE0, GenCode3_VelocityXZ4xStart);
QR_RETAIL_PORT(0x001B9C08, GenCode4_VelocityXZ16xStart);
QR_RETAIL_PORT(0x001B9C30, GenCode5_PullInRandomLife);
QR_RETAIL_PORT(0x001B9B88, GenCode6_Velocity5_4xStart);
