#include "game/character/coop_link_joints.h"

#include "game/animation/ogi_animator.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/core/math/matrix.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kStateMask = 0xF;
constexpr u32 kListening = 1;
constexpr u32 kTimed = 2;
constexpr u32 kLinkJoints[9] = {2, 3, 4, 17, 18, 19, 13, 14, 15};

void SetState(CoopLink* link, u32 state) { link->flags = (link->flags & ~kStateMask) | state; }

// The record whose phase drives the link: its own on the leader side, else the leader's.
const CoopLink* Driving(const CoopLink* link) {
  if (FUN_0015fe08(link) != nullptr) return link;
  const PlayableCharacterContext* leader = FUN_0015fdc0(link);
  return leader != nullptr ? static_cast<const CoopLink*>(leader->coop_link) : nullptr;
}

Vector4 Normalised(const Vector4& v) {
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  return Vector4{v.x * k, v.y * k, v.z * k, 1.0f};
}
Vector4 Cross(const Vector4& a, const Vector4& b) {
  return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f};
}
void SetRow(Matrix4x4* m, s32 r, const Vector4& v) {
  m->m[4 * r] = v.x;
  m->m[4 * r + 1] = v.y;
  m->m[4 * r + 2] = v.z;
  m->m[4 * r + 3] = v.w;
}

}  // namespace

void FUN_0015f9a8(CoopLink* link, u32 animator) {
  for (u32 id : kLinkJoints) FUN_00298bd0(animator, id, link);
  SetState(link, kListening);
}
void FUN_0015fa90(CoopLink* link, u32 animator) {
  for (u32 id : kLinkJoints) FUN_00295a50(animator, id, link);
  SetState(link, 0);
}

void FUN_0015f968_n32(CoopLink* link, f32 angle) { link->blend = angle; }
f32 FUN_0015f970(const CoopLink* link) { return link->blend * 0.25f; }
f32 FUN_0015f988(const CoopLink* link) { return link->blend * 0.75f; }

f32 FUN_0015fc30(const CoopLink* link) {
  if ((link->flags & kStateMask) != kTimed) return 1.0f;
  const CoopLink* d = Driving(link);
  if (d == nullptr) return 1.0f;
  const f32 p = d->swing_seconds;
  if (p < 0.25f) return 1.0f - 4.0f * p;
  if (p < 0.75f) return 0.0f;
  return 4.0f * p - 3.0f;
}

void FUN_0014c538(Matrix4x4* m, const Vector4* direction, s32 b, s32 c, s32 d, s32 axis) {
  // Table rows and axes outside 0-3 and 0-2 would write past the matrix.
  if (b < 0 || b > 3 || c < 0 || c > 3 || d < 0 || d > 3 || axis < 0 || axis > 2) return;
  const Vector4 along = Normalised(*direction);
  Vector4 world{0.0f, 0.0f, 0.0f, 1.0f};
  (axis == 0 ? world.x : axis == 1 ? world.y : world.z) = 1.0f;
  const Vector4 third = Normalised(Cross(along, world));
  const Vector4 second = Normalised(Cross(third, along));
  SetRow(m, b, along);
  SetRow(m, c, second);
  SetRow(m, d, third);
  m->m[3] = m->m[7] = m->m[11] = 0.0f;
}

QR_RETAIL_PORT(0x0015F9A8, FUN_0015f9a8);
QR_RETAIL_PORT(0x0015FA90, FUN_0015fa90);
QR_RETAIL_PORT(0x0015F968, FUN_0015f968_n32);
QR_RETAIL_PORT(0x0015F970, FUN_0015f970);
QR_RETAIL_PORT(0x0015F988, FUN_0015f988);
QR_RETAIL_PORT(0x0015FC30, FUN_0015fc30);
QR_RETAIL_PORT(0x0014C538, FUN_0014c538);
