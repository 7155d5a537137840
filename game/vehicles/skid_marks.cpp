// Skid-mark trails over the host's screen models.
#include "game/vehicles/skid_marks.h"

#include "game/core/heap.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/physics/contact_list.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/say.h"
#include "game/world/collision_surface.h"

namespace {

// Below this length a trail is still growing in, because 0.4 times the length reaches exactly 1 at
// 2.5. At 1.25 the factor s is 0.5, so the width is scaled by s to the fourth, 0.0625, while the
// offset takes the fourth root, about 0.84.
constexpr f32 kFullWidthLength = 2.5f;
constexpr f32 kLeastMove = 0.3f;
constexpr f32 kLongestStretch = 1.5f;
constexpr f32 kHighestPlane = 0.5f;
constexpr f32 kClipSlack = 0.001f;
constexpr u8 kTakesSkidMarks = 0x8;  // byte +9 of a surface
constexpr u32 kWhite = 0x00FFFFFFu;
constexpr s32 kIdleFrames = 2;  // a gap longer than this many frames ends the trail

u32 g_dropped = 0;

// The ring's handles onto the pending-delete list, the slots emptied.
void EmptyRing(SkidTrail* trail) {
  // Zeroing each slot keeps a handle from reaching the pending-delete list twice. mark_index is
  // left where it was, which does no harm because every slot is empty and the ring may start
  // anywhere.
  for (u32 i = 0; i < kSkidRing; ++i) {
    FreeSkidMark(trail->marks[i]);
    trail->marks[i] = 0;
  }
}

// The height of the plane above (x, z).
f32 PlaneHeight(const Vector4& n, const Vector4& p) { return -(n.w + n.x * p.x + n.z * p.z) / n.y; }

// The shade of a mark: its sloped plane against a fixed light, -24..24.
s32 Shade(const Vector4& c1, const Vector4& c3, const Vector4& c4) {
  Vector4 q{};
  PlaneThroughTriangle(&q, &c1, &c3, &c4);
  // The corner order depends on which way the side vector points, so the normal may come out
  // facing down; it is flipped to face up so that trails on opposite sides are shaded alike.
  if (q.y < 0.0f) q = Vector4{-q.x, -q.y, -q.z, -q.w};
  Vector4 light{1.2f, 0.8f, 0.5f, 0.0f};
  const f32 k = RSQRT_n32(&light, 2.5e-9f);
  light = Vector4{light.x * k, light.y * k, light.z * k, 0.0f};
  // A level plane with normal (0, 1, 0) gives 0.8 / 1.526 = 0.524, then 0.524 * 48 - 24, about
  // 1.2, so its shade is 1.
  return FloatToInt((light.x * q.x + light.y * q.y + light.z * q.z) * 48.0f - 24.0f);
}

// One mark over the clipped stretch A-B of a triangle with plane n.
void MakeMark(SkidTrail* trail, const Vector4& n, const Vector4& a, const Vector4& b,
              const Vector4& side, f32 width) {
  const f32 ha = PlaneHeight(n, a), hb = PlaneHeight(n, b);
  // Refuses triangles lying more than 0.5 above the stretch, such as an overhang in the contact
  // list: with a.y at 2, a plane height of 2.6 is dropped. A plane below the stretch is not
  // refused.
  if (ha > a.y + kHighestPlane) return;
  const Vector4 c1{a.x, ha, a.z, 1.0f};
  const Vector4 c2{b.x, hb, b.z, 1.0f};
  const f32 wx = width * side.x, wy = width * side.y, wz = width * side.z;
  // The outer edge lies one width away from the inner edge, against the side vector, and also one
  // width lower, so the strip slopes even on level ground.
  const Vector4 c3{a.x - wx, ha - width - wy, a.z - wz, 1.0f};
  const Vector4 c4{b.x - wx, hb - width - wy, b.z - wz, 1.0f};
  const s32 k = Shade(c1, c3, c4);
  // The size of the shade becomes the alpha byte and its sign picks the material. A shade of 12
  // gives the colour 0x0CFFFFFF with the main material; zero and below use the alternate one.
  const u32 alpha = static_cast<u32>(k < 0 ? -k : k) << 24;
  Platform::Graphics::BeginScreenModel();
  const u32 material = k < 1 ? qr::guest::SkidMaterialAlternate() : qr::guest::SkidMaterial();
  Platform::Graphics::SetScreenModelMaterial(GuestPointer<Material>(material));
  // The first and third corners take the colours the previous mark ended with, so shading runs on
  // without a step from one mark to the next. The outer edge ends with alpha 0.
  Platform::Graphics::SetScreenModelColour(trail->inner_colour);
  Platform::Graphics::AddScreenModelVertex(&c1);
  Platform::Graphics::SetScreenModelColour(alpha | kWhite);
  Platform::Graphics::AddScreenModelVertex(&c2);
  Platform::Graphics::SetScreenModelColour(trail->outer_colour);
  Platform::Graphics::AddScreenModelVertex(&c3);
  Platform::Graphics::SetScreenModelColour(kWhite);
  Platform::Graphics::AddScreenModelVertex(&c4);
  trail->inner_colour = alpha | kWhite;
  trail->outer_colour = kWhite;
  // Once the ring has wrapped, this slot holds the oldest model, which must be handed over for
  // deletion before its handle is overwritten.
  u32& slot = trail->marks[trail->mark_index];
  FreeSkidMark(slot);
  slot = GuestAddress(Platform::Graphics::EndScreenModel());
  trail->mark_index =
      trail->mark_index == static_cast<s32>(kSkidRing) - 1 ? 0 : trail->mark_index + 1;
}

}  // namespace

SkidTrail* ConstructSkidTrail(SkidTrail* trail) {
  // The zeroed ring matters to the first ClearSkidMarks, which would otherwise queue leftover
  // bytes as model handles.
  memset(trail, 0, sizeof(SkidTrail));
  return trail;
}

void DestroySkidTrail(SkidTrail* trail, u32 flags) {
  EmptyRing(trail);
  if ((flags & 1u) != 0) MemoryDeallocate2_(trail);
}

void FreeSkidMark(u32 handle) {
  if (handle == 0) return;
  // A reference to the game's own total, so the increment below is seen by whoever empties the
  // list.
  u32& count = qr::guest::PendingModelTotal();
  if (count >= qr::guest::kPendingModelListCount) {
    ++g_dropped;
    static bool said = false;
    SayOnce("[quillrun] FreeSkidMark: the pending screen-model list is full; a skid mark is kept\n",
            &said);
    return;
  }
  qr::guest::PendingModelList()[count] = handle;
  count = count + 1;
}

u32 DroppedSkidMarks() { return g_dropped; }

s32 ClipToTriangle(const Vector4* tri, const Vector4* a, const Vector4* b, Vector4* out_a,
                   Vector4* out_b) {
  *out_a = *a;
  *out_b = *b;
  const Vector4 up{0.0f, 1.0f, 0.0f, 0.0f};
  for (u32 e = 0; e < 3; ++e) {
    Vector4 plane{};
    // Each plane stands upright through one edge, so height plays no part in the test. The inner
    // side is negative.
    if (PlaneThroughEdge(&plane, &tri[e], &tri[(e + 1) % 3], &up) == 0) return 0;
    const f32 ea = plane.x * out_a->x + plane.y * out_a->y + plane.z * out_a->z + plane.w;
    const f32 eb = plane.x * out_b->x + plane.y * out_b->y + plane.z * out_b->z + plane.w;
    // Both ends inside this edge leave the segment as it is, and both outside end the clip. Past
    // these two tests the ends lie on opposite sides, so `along` below cannot be zero.
    if (ea < kClipSlack && eb < kClipSlack) continue;
    if (ea > -kClipSlack && eb >= -kClipSlack) return 0;
    // The crossing is computed from the original ends, not the clipped ones, so rounding does not
    // build up over three edges. With from_a 2 and along -8, t is 0.25 and the first end moves a
    // quarter of the way to b.
    const f32 from_a = plane.x * a->x + plane.y * a->y + plane.z * a->z + plane.w;
    const f32 along = plane.x * (b->x - a->x) + plane.y * (b->y - a->y) + plane.z * (b->z - a->z);
    const f32 t = -from_a / along;
    const Vector4 cross{t * b->x + (1.0f - t) * a->x, t * b->y + (1.0f - t) * a->y,
                        t * b->z + (1.0f - t) * a->z, 1.0f};
    *(ea >= 0.0f ? out_a : out_b) = cross;
  }
  return 1;
}

void LaySkidMark(SkidTrail* trail, const Vector4* point, const Vector4* side, ContactList* contacts,
                 f32 offset, f32 width) {
  if (trail->length < kFullWidthLength) {
    f32 s = 0.4f * trail->length;
    s = s < 0.0f ? 0.0f : (s > 1.1f ? 1.1f : s);
    offset *= gm::Sqrt(gm::Sqrt(s));
    width *= (s * s) * (s * s);
  }
  // Reset before the short-move return, so a ride that barely moves still counts as touching the
  // ground.
  trail->gap_count = 0;
  const f32 r = GetRandFloat_(0.25f);
  const f32 j = GetRandFloat_(0.02f);
  const f32 reach = offset + j;
  const Vector4 p{point->x + reach * side->x, point->y + reach * side->y,
                  point->z + reach * side->z, point->w};
  const f32 d = gm::Distance3(trail->last_point, p);
  if (trail->active != 0 && d <= kLeastMove) return;
  trail->length += d;
  width *= r + 0.9f;
  // A longer jump lays no mark but still becomes the start of the next stretch, which leaves a gap
  // instead of a streak across it.
  if (d < kLongestStretch && contacts != nullptr) {
    for (CollisionTriangle* t = FUN_00293298(contacts); t != nullptr; t = FUN_002932c0(contacts)) {
      const CollisionSurface* surface = GetTriangleSurface(t);
      if (surface == nullptr || (reinterpret_cast<const u8*>(surface)[9] & kTakesSkidMarks) == 0)
        continue;
      Vector4 a{}, b{};
      if (ClipToTriangle(t->points, &trail->last_point, &p, &a, &b) == 0) continue;
      Vector4 n{};
      PlaneThroughTriangle(&n, &t->points[0], &t->points[1], &t->points[2]);
      MakeMark(trail, n, a, b, *side, width);
    }
  }
  trail->active = 1;
  trail->last_point = p;
  trail->last_low_point = Vector4{p.x, p.y - width, p.z, p.w};
}

void IdleSkidMarks(SkidTrail* trail) {
  // The test uses the count from before the increment: the first three calls see 0, 1 and 2, and
  // the fourth sees 3 and resets.
  const s32 before = trail->gap_count;
  trail->gap_count = before + 1;
  if (before > kIdleFrames) {
    trail->gap_count = 0;
    trail->length = 0.0f;
    trail->active = 0;
  }
}

void DrawSkidMarks(SkidTrail* trail) {
  const u32 view = qr::guest::CurrentRenderView();
  if (view == 0) return;
  const Matrix4x4* m1 = GuestPointer<Matrix4x4>(view + 128);
  // A copy, because the next line scales its depth translation by 1.15 and the view's own matrix
  // must stay unchanged for other drawing.
  Matrix4x4 m2 = *GuestPointer<Matrix4x4>(view + 192);
  m2.m[14] = m2.m[14] + 0.15f * m2.m[14];
  const Vector4* colour = GuestPointer<Vector4>(view + 320);
  for (u32 i = 0; i < kSkidRing; ++i) {
    if (trail->marks[i] != 0)
      Platform::Graphics::DrawScreenModel(GuestPointer<ScreenModel>(trail->marks[i]), &m2, m1,
                                          colour);
  }
}

void ClearSkidMarks(SkidTrail* trail) {
  EmptyRing(trail);
  trail->active = 0;
  trail->length = 0.0f;
}
