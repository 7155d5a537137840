// Keyframe evaluation: joint tracks into a joint's working pose, blend-shape tracks into weights.
#include "game/animation/animation_data.h"
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"

namespace {

// Samples packed 16-bit animation tracks between two frames and blends the results into a joint's
// pose or into blend-shape weights. DoAnimation runs a joint's players in list order; each calls
// AnimateJoint, or PoseAtBind when it has no joint data, and is layered over what the earlier ones
// left in the JointAnimator. The flags there tell whether a channel already holds a value or has
// to start from the bind pose. EvaluateBlendShapes reads its channels the same way but keeps its
// output in arrays taken from a shared ring.
constexpr f32 kValueScale = 0x1p-12f;                         // 1/4096
constexpr f32 kAngleScale = __builtin_bit_cast(f32, 0x38C90FDBu);  // 2 pi / 65536

// The three positions a group's channels are read from, in channel order.
struct Channels {
  // Bit 0 belongs to the next channel to be read and the mask shifts down as channels are taken,
  // so they must be read in stored order. With mask 101 in binary, channel 0 takes constant 0,
  // channel 1 the first value of each row, and channel 2 constant 1.
  u16 mask;
  const s16* constant;
  const s16* first;
  const s16* second;

  // The next channel's values at both frames (a constant gives both).
  void Next(s32* a, s32* b) {
    if ((mask & 1u) != 0) {
      *a = *b = *constant++;
    } else {
      *a = *first++;
      *b = *second++;
    }
    mask = static_cast<u16>(mask >> 1);
  }
};

// Both frames' rows use the same offset, as they share one layout.
Channels GroupChannels(const AnimationData* cursor, const AnimationGroup* g) {
  return {g->constant_mask, GuestPointer<const s16>(cursor->constants) + g->first_constant,
          GuestPointer<const s16>(cursor->first_row) + g->first_value,
          GuestPointer<const s16>(cursor->second_row) + g->first_value};
}

// Writes x, y and z only; w keeps what the caller put there.
void ReadVector(Channels* c, Vector4* a, Vector4* b, f32 scale) {
  f32* ax = &a->x;
  f32* bx = &b->x;
  for (u32 i = 0; i < 3; ++i) {
    s32 va = 0, vb = 0;
    c->Next(&va, &vb);
    ax[i] = static_cast<f32>(va) * scale;
    bx[i] = static_cast<f32>(vb) * scale;
  }
}

// Two 16-bit angle values in radians, the first brought within half a turn of the second.
void DecodeAngles(s32 va, s32 vb, f32* a, f32* b) {
  // After the multiplication 65536 units make a full turn, so a stored value of 4096 is one turn.
  s32 ia = va * 16;
  const s32 ib = vb * 16;
  // Makes interpolation take the short way round. For 4000 and 100 the values are 64000 and 1600;
  // their difference is over half a turn, so the first becomes -1536 and the path is 3136 units,
  // not 62400. One turn at most is added or removed.
  if (ia - ib > 32768) ia -= 65536;
  if (ia - ib < -32768) ia += 65536;
  *a = static_cast<f32>(ia) * kAngleScale;
  *b = static_cast<f32>(ib) * kAngleScale;
}

// Angle channels.
void ReadAngles(Channels* c, Vector4* a, Vector4* b) {
  f32* ax = &a->x;
  f32* bx = &b->x;
  for (u32 i = 0; i < 3; ++i) {
    s32 va = 0, vb = 0;
    c->Next(&va, &vb);
    DecodeAngles(va, vb, &ax[i], &bx[i]);
  }
}

const OgiJoint* BindJoint(const JointAnimator* ja) {
  return GuestPointer<const OgiJoint>(ja->joint);
}
const Vector4* GlobalScale() {
  return reinterpret_cast<const Vector4*>(qr::guest::GlobalJointScale());
}

// x, y and z from `from` toward `to` by t, w 1.
void MoveToward(Vector4* v, const Vector4* from, const Vector4* to, f32 t) {
  v->x = from->x + (to->x - from->x) * t;
  v->y = from->y + (to->y - from->y) * t;
  v->z = from->z + (to->z - from->z) * t;
  v->w = 1.0f;
}

// Blends the sampled (or bind) channels into the pose by `weight`.
void BlendInto(JointAnimator* ja, const Vector4* q, const Vector4* t, const Vector4* s,
               f32 weight) {
  const OgiJoint* bind = BindJoint(ja);
  // Start values are copied because the blend writes over the same fields, and the flags are set
  // only at the end because they choose these starts. With weight 0.25, a start of 0 and a sample
  // of 4 give 1.
  const Vector4 from_q = (ja->flags & kJointRotation) != 0 ? ja->rotation : bind->rotation;
  Platform::Math::SlerpRotations(&from_q, q, weight, &ja->rotation);
  const Vector4 from_t = (ja->flags & kJointTranslation) != 0 ? ja->translation : bind->translation;
  MoveToward(&ja->translation, &from_t, t, weight);
  const Vector4 from_s = (ja->flags & kJointScale) != 0 ? ja->scale : *GlobalScale();
  MoveToward(&ja->scale, &from_s, s, weight);
  ja->flags |= kJointRotation | kJointTranslation | kJointScale;
}

// The next blend-shape array of n floats from the ring, restarting at its start when it would
// pass the end.
f32* TakeRingFloats(u32 n) {
  const u32 start = qr::guest::kBlendShapeFloats;
  const u32 end = start + qr::guest::kBlendShapeFloatsSize;
  u32 at = qr::guest::BlendShapeFloatsAllocator();
  // A position outside the ring, such as an unset one, also restarts at the beginning. Arrays are
  // not freed; they are overwritten when the ring comes round, so they hold for a limited time.
  if (at < start || at > end || at + 4 * n > end) at = start;
  qr::guest::BlendShapeFloatsAllocator() = at + 4 * n;
  return GuestPointer<f32>(at);
}

}  // namespace

f32 AnimateJointRotation(AngleChannelCursor* c, f32* first, f32* second) {
  s32 va = 0, vb = 0;
  if ((c->constant_mask & 1u) != 0) {
    va = vb = *GuestPointer<const s16>(c->constants);
    // These are guest addresses and not typed pointers, so one s16 is a step of 2.
    c->constants += 2;
  } else {
    va = *GuestPointer<const s16>(c->first_row);
    vb = *GuestPointer<const s16>(c->second_row);
    c->first_row += 2;
    c->second_row += 2;
  }
  c->constant_mask = static_cast<u16>(c->constant_mask >> 1);
  c->second_mask = static_cast<u16>(c->second_mask >> 1);
  DecodeAngles(va, vb, first, second);
  return *second;
}

// The channels come as three translations, three angles and three scales, and the reads below must
// keep that order because they share one cursor.
void AnimateJoint(JointAnimator* ja, const AnimationData* cursor, f32 weight, f32 fraction) {
  const OgiJoint* bind = BindJoint(ja);
  const auto* group = GuestPointer<const AnimationGroup>(cursor->block) + bind->track;
  Channels c = GroupChannels(cursor, group);
  Vector4 ta{}, tb{}, aa{}, ab{}, sa{}, sb{};
  ReadVector(&c, &ta, &tb, kValueScale);
  ReadAngles(&c, &aa, &ab);
  // The fraction travels to EulerRotation in the otherwise unused w.
  ab.w = fraction;
  ReadVector(&c, &sa, &sb, kValueScale);
  Vector4 q{}, t{};
  Platform::Math::EulerRotation(&aa, &ab, &ta, &tb, &q, &t);
  // Set whatever the weight, and nothing here clears it, so one player with this bit affects the
  // joint's whole pose.
  if ((group->flags & 0x20u) != 0) ja->flags |= kJointParentScale;
  Vector4 s{};
  Platform::Math::Lerp(&sa, &sb, fraction, &s);
  if ((group->flags & 0x10u) != 0) Platform::Math::TurnRotation(&bind->turn, &q);
  // Full weight replaces what earlier players left, so nothing needs to be blended.
  if (weight >= 1.0f) {
    ja->rotation = q;
    ja->translation = t;
    ja->scale = s;
    ja->flags |= kJointRotation | kJointTranslation | kJointScale;
    return;
  }
  BlendInto(ja, &q, &t, &s, weight);
}

void PoseAtBind(f32 weight, JointAnimator* ja) {
  const OgiJoint* bind = BindJoint(ja);
  if (weight >= 1.0f) {
    ja->rotation = bind->rotation;
    ja->translation = bind->translation;
    ja->scale = *GlobalScale();
    ja->flags |= kJointRotation | kJointTranslation | kJointScale;
    return;
  }
  // Pulls an already posed joint back toward its bind pose by `weight`.
  BlendInto(ja, &bind->rotation, &bind->translation, GlobalScale(), weight);
}

void DoAnimation(JointAnimator* ja, const JointAnimationList* list, f32 weight) {
  if (list == nullptr || list->joints == 0) {
    PoseAtBind(weight, ja);
    return;
  }
  for (u32 next = list->joints; next != 0;) {
    const auto* p = GuestPointer<const AnimationPlayer>(next);
    // Each weight acts on the result so far, so order matters: a player at 1 followed by one at
    // 0.25 leaves 75 percent of the first and 25 percent of the second.
    const f32 w = p->weight * weight;
    if (p->joint_data != 0) {
      AnimateJoint(ja, GuestPointer<const AnimationData>(p->joint_data), w, p->fraction);
    } else {
      PoseAtBind(w, ja);
    }
    next = p->next;
  }
}

void EvaluateBlendShapes(BlendShapeWeights* w, const AnimationData* cursor, f32 weight,
                         f32 fraction) {
  const auto* group = GuestPointer<const AnimationGroup>(cursor->block);
  const u32 n = group->flags & 0xFu;
  // Saved before the array can be replaced, since the last output is what the new weights blend
  // from.
  w->previous = w->current;
  // An array that is already large enough is reused; previous and current are then the same memory
  // when current already pointed to it. The loop reads each old weight before writing its new one,
  // so this works in place.
  if (w->count < n) {
    f32* array = TakeRingFloats(n);
    for (u32 i = 0; i < n; ++i) array[i] = 0.0f;
    w->array = GuestAddress(array);
    w->count = static_cast<u8>(n);
  }
  w->write = 0;
  w->current = w->array;
  Channels c = GroupChannels(cursor, group);
  const f32* previous = GuestPointer<const f32>(w->previous);
  f32* current = GuestPointer<f32>(w->current);
  for (u32 i = 0; i < n; ++i) {
    s32 a = 0, b = 0;
    c.Next(&a, &b);
    // The mask is tested by index here because the cursor's own copy has already shifted. A
    // constant needs no interpolation; values 0 and 4096 at fraction 0.25 give 0.25.
    f32 v = (group->constant_mask >> i & 1u) != 0
                ? static_cast<f32>(a) * kValueScale
                : (1.0f - fraction) * (static_cast<f32>(a) * kValueScale) +
                      static_cast<f32>(b) * kValueScale * fraction;
    v = v * weight;
    // With weight 0.5, an old value of 0.2 and a sample of 1.0 give 0.6. Without earlier output
    // the sample is only scaled by the weight.
    if (w->previous != 0) v += (1.0f - weight) * previous[w->write];
    current[w->write] = v;
    w->write = static_cast<u8>(w->write + 1);
  }
}
