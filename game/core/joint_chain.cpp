/*
 * Bends a planar chain of links until its end meets a target, and maps points between the chain's
 * plane and the world. A controller first gets its links, optionally limits per link, then a base
 * and a target point, which become a 2D target in the plane; a solve then turns the links and can
 * write world points back. A link's plane angle and start position derive from its parent, so they
 * must be rebuilt from front to back after a local angle changes. The chain owns its links, which
 * live on the game heap until its destructor walks the list.
 */
#include "game/core/joint_chain.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

using namespace gm;

namespace {

// Compared with the squared drift of the squared length, so a pair may be about 1.1 percent too
// long or short before it is rescaled: (1.01, 0) gives 0.0201² = 0.0004 and stays, (1.02, 0) gives
// 0.0016 and is rescaled.
constexpr FloatConstant kPairTolerance{0x3A03126Fu};   // 5e-4 on |x² + y² − 1|²
constexpr FloatConstant kLimitTolerance{0x3851B717u};  // 5e-5
constexpr FloatConstant kHalfRoot2{0x3F3504F3u};       // 0.70710677

JointLink* Link(u32 address) { return GuestPointer<JointLink>(address); }
JointLink* First(JointChain* chain) { return Link(chain->root.next); }

// 1/length, or 0 when the length is at most 1e-10.
f32 InverseLength(f32 square) {
  const f32 length = Sqrt(square);
  return length > kLengthEps ? 1.0f / length : 0.0f;
}

// The pair of an angle in radians: converted to units, cosine and sine.
void PairOfRadians(f32 radians, f32* cosine, f32* sine) {
  s32 units;
  AngleFrom(&units, 0, radians);
  FUN_0018c0a8(&units, cosine, sine);
}

// Goes from front to back because each link reads the finished plane angle and start of its
// parent; links before the given one must already be up to date.
void AccumulateFrom(JointLink* link) {
  for (; link != nullptr; link = Link(link->next)) FUN_0018bb98(link);
}

void StoreEnd(JointChain* chain, const JointLink* last) {
  chain->end_x = last->x + last->length * last->cos_acc;
  chain->end_y = last->y + last->length * last->sin_acc;
}

// Normalises (sine, cosine) by 1/sqrt(cos² + sin²); returns the factor (0 when too short).
f32 NormaliseStep(f32* sine, f32* cosine) {
  const f32 r = InverseLength(*cosine * *cosine + *sine * *sine);
  *sine = *sine * r;
  *cosine = *cosine * r;
  return r;
}

}  // namespace

// The root is an embedded list head with zero length and zero angle, not a joint: the count leaves
// it out and the first link's parent stays 0. End and target are not set here; they come from a
// solve and from FUN_0018b880.
JointChain* FUN_0018bd30(JointChain* chain) {
  JointLink& root = chain->root;
  root.next = 0;
  root.parent = 0;
  root.x = 0.0f;
  root.y = 0.0f;
  root.length = 0.0f;
  chain->count = 0;
  root.cos_local = 1.0f;
  root.sin_local = 0.0f;
  root.cos_acc = 1.0f;
  root.sin_acc = 0.0f;
  root.limits_on = 0;
  root.step_scaling = 0;
  root.step_factor = 1.0f;
  root.vtable = qr::guest::kJointLinkMethods;
  chain->vtable = qr::guest::kJointChainMethods;
  return chain;
}

// Appends links at the tail. The first link of each call gets parent 0, even when the chain
// already has links, so it starts at (0, 0) of the plane. Null rest angles give straight links.
void FUN_001828e0(JointChain* chain, s32 count, const f32* lengths, const f32* rest_angles) {
  JointLink* previous = nullptr;
  for (s32 i = 0; i < count; ++i) {
    JointLink* last = &chain->root;
    while (last->next != 0) last = Link(last->next);
    JointLink* link = QR_NEW(JointLink, "FUN_001828e0");
    if (link == nullptr) break;  // heap exhausted: the chain keeps the links it has
    link->vtable = qr::guest::kJointLinkMethods;
    link->length = lengths[i];
    link->parent = GuestAddress(previous);
    link->step_factor = 1.0f;
    link->limits_on = 0;
    link->step_scaling = 0;
    link->x = 0.0f;
    link->y = 0.0f;
    link->next = 0;
    PairOfRadians(rest_angles ? rest_angles[i] : 0.0f, &link->cos_local, &link->sin_local);
    // Needs the parent, length and local angle set above, but not the list link. With lengths 2
    // and 1 and zero angles, the second link starts at (2, 0).
    FUN_0018bb98(link);
    last->next = GuestAddress(link);
    previous = link;
  }
  // Counted from the list rather than taken from the argument, so it stays right after an early
  // stop or a second append.
  chain->count = FUN_0018be40(&chain->root);
}

void FUN_0018b860(JointChainController* controller, s32 count, const f32* lengths,
                  const f32* rest_angles) {
  if (rest_angles != nullptr) FUN_001828e0(&controller->chain, count, lengths, rest_angles);
}

// Sets both limits of the n-th link, counted from 1; an n below 1 also means the first link. A
// null limit stands for angle 0, not for a free side, since either setter switches limiting on.
void FUN_001824b0(JointChainController* controller, s32 n, const f32* lower, const f32* upper) {
  JointLink* link = &controller->chain.root;
  for (s32 i = 0; i < (n > 1 ? n : 1); ++i) {
    if (link->next == 0) return;  // no such link
    link = Link(link->next);
  }
  f32 c = 1.0f, s = 0.0f;
  if (lower) {
    PairOfRadians(*lower, &c, &s);
    FUN_0018ccd8_n32(&c, &s, kPairTolerance);
  }
  FUN_0018bcf8_n32(link, s, c);
  c = 1.0f, s = 0.0f;
  if (upper) {
    PairOfRadians(*upper, &c, &s);
    FUN_0018ccd8_n32(&c, &s, kPairTolerance);
  }
  FUN_0018bd10_n32(link, s, c);
}

void FUN_0018bcf8_n32(JointLink* link, f32 sine, f32 cosine) {
  link->cos_lower = cosine;
  link->sin_lower = sine;
  link->limits_on = 1;
}

void FUN_0018bd10_n32(JointLink* link, f32 sine, f32 cosine) {
  link->cos_upper = cosine;
  link->sin_upper = sine;
  link->limits_on = 1;
}

void FUN_0018b880(JointChainController* controller, const Vector4* a, const Vector4* b) {
  Copy4(&controller->base, a);
  Copy4(&controller->target, b);
  Vector4& dir = controller->direction;
  // Copied whole for the sake of w, which FUN_0018ba20 later hands to its output points; x, y and
  // z are replaced below.
  Copy4(&dir, b);
  dir.y = 0.0f;
  dir.x = b->x - a->x;
  dir.z = b->z - a->z;
  const f32 k = RSQRT_n32(&dir, kNormaliseEps);
  dir.x = dir.x * k;
  dir.y = dir.y * k;
  dir.z = dir.z * k;
  const f32 dy = b->y - a->y;
  controller->chain.target_y = dy;
  // The target in plane coordinates: horizontal distance and height. For a = (0, 0, 0) and b = (3,
  // 2, 4) the direction is (0.6, 0, 0.8), which gives target_x = 0.6·3 + 0.8·4 = 5 and target_y =
  // 2.
  controller->chain.target_x = (dir.y * dy + dir.x * (b->x - a->x)) + dir.z * (b->z - a->z);
}

// Projects a world point into the chain's plane, relative to the base; any sideways distance from
// the plane is lost. FUN_0018b880 must have set the base and direction.
void FUN_0018b9b0(const JointChainController* controller, f32* horizontal, f32* height,
                  const Vector4* p) {
  const Vector4& a = controller->base;
  const Vector4& d = controller->direction;
  *horizontal = ((p->x - a.x) * d.x + (p->y - a.y) * d.y) + (p->z - a.z) * d.z;
  *height = p->y - a.y;
}

// Rebuilds plane angle and start from the parent. A link without a parent keeps its x and y.
void FUN_0018bb98(JointLink* link) {
  link->cos_acc = link->cos_local;
  link->sin_acc = link->sin_local;
  if (link->parent == 0) return;
  const JointLink* parent = Link(link->parent);
  FUN_0018ce00_n32(&link->sin_acc, &link->cos_acc, parent->sin_acc, parent->cos_acc,
                   kPairTolerance);
  link->x = parent->length * parent->cos_acc + parent->x;
  link->y = parent->length * parent->sin_acc + parent->y;
}

// Adds two angles with the sum formulas. (cos 0.8, sin 0.6) plus a quarter turn (0, 1) gives cos
// -0.6, sin 0.8. Rounding drift beyond the tolerance is scaled out, so repeated steps don't
// stretch the links; a pair of near-zero length becomes (0, 0).
void FUN_0018ce00_n32(f32* sine, f32* cosine, f32 sine_step, f32 cosine_step, f32 tolerance) {
  const f32 c = *cosine, s = *sine;
  f32 c2 = c * cosine_step - s * sine_step;
  f32 s2 = c * sine_step + s * cosine_step;
  const f32 square = s2 * s2 + c2 * c2;
  const f32 drift = square - 1.0f;
  if (drift * drift > tolerance) {
    const f32 k = InverseLength(square);
    s2 = s2 * k;
    c2 = c2 * k;
  }
  *cosine = c2;
  *sine = s2;
}

void FUN_0018ccd8_n32(f32* x, f32* y, f32 tolerance) {
  const f32 square = *x * *x + *y * *y;
  const f32 drift = square - 1.0f;
  if (drift * drift > tolerance) {
    const f32 k = InverseLength(square);
    *x = *x * k;
    *y = *y * k;
  }
}

void FUN_0018bc30_n32(JointLink* link, f32* sine, f32* cosine, f32 sine_step, f32 cosine_step) {
  // The step-scaling flag is never set (factor 1.0); the unscaled step is applied either way.
  FUN_0018ce00_n32(sine, cosine, sine_step, cosine_step, kPairTolerance);
  FUN_00182680_n32(link, sine, cosine, kLimitTolerance);
}

// Clamps an angle to the link's limits without leaving sine and cosine form. With limits of -30
// and 30 degrees, 50 fails the first test, lies on the positive side of the middle (0) and becomes
// 30; -50 becomes -30.
void FUN_00182680_n32(const JointLink* link, f32* sine, f32* cosine, f32 x) {
  if (!link->limits_on) return;
  const f32 s = *sine, c = *cosine;
  const f32 sU = link->sin_upper, cU = link->cos_upper, sL = link->sin_lower, cL = link->cos_lower;
  // The sine of upper minus angle; the next value is the sine of lower minus angle. Their signs
  // tell the side of a limit only while the difference is under half a turn.
  const f32 o = c * sU - s * cU;
  const f32 below = c * sL - s * cL;
  if (o >= -x && below <= x) return;
  const f32 k = (sU * sL + cU * cL) + 1.0f;
  f32 a = (k < -x || k > x) ? 1.0f / k : 0.0f;
  // Equals 1 over the length of the two limit vectors' sum, since that length is sqrt(2 +
  // 2cos(upper - lower)). Scaling the sum by it gives the unit vector halfway between the limits.
  a = Sqrt(a) * kHalfRoot2;
  f32 sM, cM;
  if (a > 0.0f) {
    sM = (sU + sL) * a;
    cM = (cU + cL) * a;
    if (sU * cL - cU * sL < -x) {  // the allowed arc is longer than half a turn
      sM = -sM;
      cM = -cM;
    }
  } else {
    // Opposite limits sum to nothing and have no bisector, so the middle is taken a quarter turn
    // past the lower limit.
    sM = cL;
    cM = -sL;
  }
  // The sine of angle minus middle: its sign picks the limit to snap to, and near zero means the
  // angle points directly away from the middle.
  const f32 d = s * cM - c * sM;
  if (d >= -x && d <= x) {
    *sine = sM, *cosine = cM;
  } else if (below >= -x && d <= x) {
    *sine = sL, *cosine = cL;
  } else if (o <= x && d >= -x) {
    *sine = sU, *cosine = cU;
  } else {
    *sine = sM, *cosine = cM;
  }
}

void FUN_001847b0_n32(f32* sine, f32* cosine, s32 count, f32 k) {
  s32 theta;
  FUN_001830a8_n32(&theta, *sine, *cosine);
  const s32 m = FloatToInt(static_cast<f32>(theta) * k);
  FUN_0018c0a8(&m, cosine, sine);
}

// Multiplies the angle by n using multiple-angle identities: sine 0.6, cosine 0.8 with n = 2 gives
// 0.96 and 0.28. A negative n also leaves the pair unchanged.
void FUN_00184660(f32* sine, f32* cosine, s32 n) {
  const f32 s = *sine, c = *cosine;
  switch (n) {
    case 0:
      *sine = 0.0f, *cosine = 1.0f;
      break;
    case 2:
      *sine = 2.0f * s * c;
      *cosine = 2.0f * c * c - 1.0f;
      break;
    case 3:
      *sine = 3.0f * s - 4.0f * s * s * s;
      *cosine = 4.0f * c * c * c - 3.0f * c;
      break;
    case 4:
      *sine = 4.0f * s * c - 8.0f * s * s * s * c;
      *cosine = 8.0f * (c * c * c * c - c * c) + 1.0f;
      FUN_0018ccd8_n32(cosine, sine, kNormaliseEps);
      break;
    default:  // 1 and above 4: unchanged
      break;
  }
}

s32 FUN_0018be40(const JointLink* link) {
  s32 n = 0;
  for (u32 next = link->next; next != 0; next = Link(next)->next) ++n;
  return n;
}

void FUN_0018b820(JointLink* link, u32 flags) {
  link->vtable = qr::guest::kJointLinkMethods;
  if (flags & 1u) MemoryDeallocate2_(link);
}

void FUN_0018bda8(JointChain* chain, u32 flags) {
  chain->vtable = qr::guest::kJointChainMethods;
  for (u32 address = chain->root.next; address != 0;) {
    JointLink* link = Link(address);
    // Read before the destructor call, because flag bit 0 lets that call free the link.
    address = link->next;
    CallClassTableAt(link, offsetof(JointLink, vtable), kDestructorSlot, 3u);
  }
  chain->root.vtable = qr::guest::kJointLinkMethods;
  if (flags & 1u) MemoryDeallocate2_(chain);
}

void FUN_0018b960(JointChainController* controller, u32 flags) {
  // Flag 0, since the chain lies inside the controller and has no heap block of its own to free.
  FUN_0018bda8(&controller->chain, 0);
  if (flags & 1u) MemoryDeallocate2_(controller);
}

// Returns the number of completed sweeps. 0 can mean no links, a target out of reach, or an end
// that got close enough before the first sweep was over.
s32 FUN_00182b08_n32(JointChain* chain, s32 max_sweeps, f32 tolerance) {
  JointLink* first = First(chain);
  if (first == nullptr) return 0;
  f32 total = 0.0f;
  JointLink* last = first;
  for (JointLink* link = first; link != nullptr; link = Link(link->next)) {
    total = total + link->length;
    last = link;
  }
  const f32 tx = chain->target_x, ty = chain->target_y;
  const f32 bx = tx - first->x, by = ty - first->y;
  s32 sweeps = 0;
  // Within reach, joints are turned one at a time from the last link to the first; at or beyond
  // full stretch the chain is simply laid out straight.
  if (bx * bx + by * by < total * total) {
    JointLink* j = last;
    while (sweeps < max_sweeps) {
      StoreEnd(chain, last);
      const f32 ex = chain->end_x, ey = chain->end_y;
      const f32 gx = tx - ex, gy = ty - ey;
      // The allowed gap grows with distance from the origin: with tolerance 0.0001, end (10, 0)
      // and target (10, 0.05), 0.0025 is below 0.01 and the solve stops.
      if (gx * gx + gy * gy <= (ex * tx + ey * ty) * tolerance) break;
      f32 ux = tx - j->x, uy = ty - j->y, vx = ex - j->x, vy = ey - j->y;
      const f32 ku = InverseLength(ux * ux + uy * uy);
      ux = ux * ku, uy = uy * ku;
      const f32 kv = InverseLength(vx * vx + vy * vy);
      vx = vx * kv, vy = vy * kv;
      f32 cosine = ux * vx + uy * vy;
      // Sine of the turn that swings the end onto the line from this joint to the target. If
      // either point coincides with the joint, its vector is zero and the joint is not turned.
      f32 sine = uy * vx - ux * vy;
      if (NormaliseStep(&sine, &cosine) > 0.0f)
        FUN_0018bc30_n32(j, &j->sin_local, &j->cos_local, sine, cosine);
      FUN_0018ccd8_n32(&j->cos_local, &j->sin_local, kPairTolerance);
      FUN_0018ccd8_n32(&j->cos_acc, &j->sin_acc, kPairTolerance);
      AccumulateFrom(j);
      // A link without a parent starts a sweep again (the first link, or the first of a later
      // append, whose parent word is 0).
      if (j == first || j->parent == 0) {
        ++sweeps;
        j = last;
      } else {
        j = Link(j->parent);
      }
    }
  } else {
    const f32 c = first->cos_acc, s = first->sin_acc;
    f32 sine = by * c - bx * s;
    f32 cosine = by * s + bx * c;
    if (NormaliseStep(&sine, &cosine) > 0.0f)
      FUN_0018bc30_n32(first, &first->sin_local, &first->cos_local, sine, cosine);
    // Zero local angles make the later links follow the first. With lengths 2 and 1 and target (0,
    // 5), an unlimited first link turns upright and the end lands at (0, 3).
    for (JointLink* link = Link(first->next); link != nullptr; link = Link(link->next)) {
      link->cos_local = 1.0f;
      link->sin_local = 0.0f;
    }
    sweeps = 0;
  }
  AccumulateFrom(first);
  // The loop stores the end before each turn, so the last turn shows only after this.
  StoreEnd(chain, last);
  return sweeps;
}

s32 FUN_0018be70_n32(JointChain* chain, s32 max_sweeps, f32 tolerance) {
  return FUN_00182b08_n32(chain, max_sweeps, tolerance);
}

// Solves, then writes one world point per link: the starts of the second link onward, then the
// chain's end. Three links need room for three points; the base itself is not written, and an
// empty chain writes nothing.
s32 FUN_0018ba20_n32(JointChainController* controller, Vector4* points, s32 max_sweeps,
                     f32 tolerance) {
  const s32 sweeps = FUN_00182b08_n32(&controller->chain, max_sweeps, tolerance);
  const Vector4& a = controller->base;
  const Vector4& dir = controller->direction;
  auto write = [&](f32 h, f32 v) {
    Copy4(points, &dir);
    points->x = h * dir.x + a.x;
    points->y = (v + h * dir.y) + a.y;
    points->z = h * dir.z + a.z;
    ++points;
  };
  JointLink* first = First(&controller->chain);
  if (first == nullptr) return sweeps;
  for (JointLink* link = Link(first->next); link != nullptr; link = Link(link->next))
    write(link->x, link->y);
  write(controller->chain.end_x, controller->chain.end_y);
  return sweeps;
}

QR_RETAIL_PORT(0x001824B0, FUN_001824b0);
QR_RETAIL_PORT(0x00182680, FUN_00182680_n32);
QR_RETAIL_PORT(0x001828E0, FUN_001828e0);
QR_RETAIL_PORT(0x00182B08, FUN_00182b08_n32);
QR_RETAIL_PORT(0x00184660, FUN_00184660);
QR_RETAIL_PORT(0x001847B0, FUN_001847b0_n32);
QR_RETAIL_PORT(0x0018B820, FUN_0018b820);
QR_RETAIL_PORT(0x0018B860, FUN_0018b860);
QR_RETAIL_PORT(0x0018B880, FUN_0018b880);
QR_RETAIL_PORT(0x0018B960, FUN_0018b960);
QR_RETAIL_PORT(0x0018B9B0, FUN_0018b9b0);
QR_RETAIL_PORT(0x0018BA20, FUN_0018ba20_n32);
QR_RETAIL_PORT(0x0018BB98, FUN_0018bb98);
QR_RETAIL_PORT(0x0018BC30, FUN_0018bc30_n32);
QR_RETAIL_PORT(0x0018BCF8, FUN_0018bcf8_n32);
QR_RETAIL_PORT(0x0018BD10, FUN_0018bd10_n32);
QR_RETAIL_PORT(0x0018BD30, FUN_0018bd30);
QR_RETAIL_PORT(0x0018BDA8, FUN_0018bda8);
QR_RETAIL_PORT(0x0018BE40, FUN_0018be40);
QR_RETAIL_PORT(0x0018BE70, FUN_0018be70_n32);
QR_RETAIL_PORT(0x0018CCD8, FUN_0018ccd8_n32);
QR_RETAIL_PORT(0x0018CE00, FUN_0018ce00_n32);
