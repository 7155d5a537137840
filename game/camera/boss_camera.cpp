// The arena camera: the camera on the ray from the arena's centre through the subject, in the
// arena's own space, with a limited swing per evaluation.
#include "game/camera/spline_cameras.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/platform/float.h"

namespace {

constexpr gm::FloatConstant kNoTurnLimit{0x3851B717u};  // 5e-5

Vector4 FlatUnit(const Vector4& v) {
  const f32 q = v.x * v.x + v.z * v.z;
  if (!(q > gm::kNormaliseEps)) return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  const f32 scale = 1.0f / gm::Sqrt(q);
  return Vector4{v.x * scale, 0.0f, v.z * scale, 0.0f};
}

// p turned about the vertical axis by `radians` (x and z; y and w kept).
Vector4 TurnAboutY(const Vector4& p, f32 radians) {
  s32 angle = 0;
  AngleFrom(&angle, 0, radians);
  Matrix4x4 m;
  MatrixAboutY(&m, &angle);
  return Vector4{p.x * m.m[0] + p.z * m.m[8], p.y, p.x * m.m[2] + p.z * m.m[10], p.w};
}

}  // namespace

f32 BossCameraHeightCurve(BossCamera* c, const Vector4* v) {
  if (c->curved == 0) return c->fixed_height;
  const f32 d3 = gm::Sqrt((v->x * v->x + v->y * v->y) + v->z * v->z);
  const f32 r = c->radius;
  return c->edge_height + ((c->centre_height - c->edge_height) * (r - d3)) / r;
}

f32 BossCameraRadiusCurve(BossCamera* c, const Vector4* v) {
  if (c->curved == 0) return c->radius;
  const f32 rise = c->height_in_radius != 0 ? v->y * v->y : 0.0f;
  const f32 d = gm::Sqrt((v->x * v->x + v->z * v->z) + rise);
  return d + (c->radius - d) * c->radius_pull;
}

f32 BossCameraAt(BossCamera* c, const Vector4* reference, const void* target, Vector4* out) {
  Vector4 l;
  MultiplyMatrixByVector(&c->arena, CameraTargetSubject(target), &l);
  if (!(l.y > 0.0f && l.y < c->max_height)) {
    *out = *reference;
    return 0.0f;
  }
  const f32 height = l.y + BossCameraHeightCurve(c, &l);
  const Vector4 n = FlatUnit(l);
  const f32 b = BossCameraRadiusCurve(c, &l);
  Vector4 p{n.x * b, height, n.z * b, 1.0f};
  BossCameraLimitTurn(c, &p, b);
  MultiplyMatrixByVector(&c->back, &p, out);
  return 0.0f;
}

void BossCameraPrime(BossCamera* c, const Vector4* p1, const Vector4*, const Vector4*,
                     const Vector4*) {
  MultiplyMatrixByVector(&c->arena, p1, &c->previous);
}

void BossCameraLimitTurn(BossCamera* c, Vector4* p, f32 b) {
  const Vector4& q = c->previous;
  const f32 lengths = gm::Sqrt(p->x * p->x + p->z * p->z) * gm::Sqrt(q.x * q.x + q.z * q.z);
  // No limit for a radius of 0 (an endless turn) or a bearing either point lacks.
  if (gm::Abs(c->turn_speed) > kNoTurnLimit && b != 0.0f && lengths > 0.0f) {
    s32 angle = 0;
    FUN_0018bec8_n32(&angle, (p->x * q.x + p->z * q.z) / lengths);
    const f32 turn = c->turn_speed / b;
    const s32 limit = FloatToInt(turn * gm::kRadiansToUnits);
    if (angle > limit) {
      const Vector4 a = TurnAboutY(q, turn), other = TurnAboutY(q, -turn);
      *p = gm::DistanceSquared3(a, *p) < gm::DistanceSquared3(other, *p) ? a : other;
    }
  }
  c->previous = *p;
}
