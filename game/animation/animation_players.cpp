// Animation requests and players: timing, loops, phase, queueing and blends.
#include "game/animation/animation_data.h"
#include "game/animation/animation_player.h"
#include "game/core/checked_alloc.h"
#include "game/core/disk_pool.h"
#include "game/guest_map.h"
#include "game/platform/float.h"

namespace {

// The two factors read opposite to their names: TicksToTime multiplies seconds to give ticks, and
// TimeToTicks multiplies ticks to give seconds, which is how Seconds uses it.
f32 TicksToTime() { return qr::guest::TicksToTime(); }
f32 TimeToTicks() { return qr::guest::TimeToTicks(); }

// Seconds as the console computes them from a tick count.
f32 Seconds(s32 ticks) { return static_cast<f32>(ticks) * TimeToTicks(); }

AnimationPlayer* Player(u32 address) { return GuestPointer<AnimationPlayer>(address); }
// Gives the address of the head field rather than its value, so callers can replace the first
// player of either list through it.
u32* Head(JointAnimationList* l, bool joint_list) { return joint_list ? &l->joints : &l->shapes; }

// A 20-byte cursor on the information record at `information`; 0 when refused.
u32 NewCursor(u32 information) {
  // Only the information address is set here; the block and row addresses stay 0 until
  // SetAnimationData first calls PointCursor.
  auto* d = QR_NEW(AnimationData, "ApplyAnimationRequest");
  if (d == nullptr) return 0;
  *d = {information, 0, 0, 0, 0};
  return GuestAddress(d);
}

void FreeCursor(u32 cursor) {
  if (cursor != 0) MemoryDeallocate_(GuestPointer<void>(cursor));
}

u32 Cursor(const AnimationPlayer* p, bool joint_list) {
  return joint_list ? p->joint_data : p->shape_data;
}

// Points the cursor's rows at frames e and f, the block looked up again in the pool.
void PointCursor(u32 cursor, s32 e, s32 f) {
  auto* d = GuestPointer<AnimationData>(cursor);
  auto* info = GuestPointer<AnimationDataInformation>(d->information);
  const u32 header = info->header;
  d->block = GuestAddress(AnimationBlock(info));
  // The header is decoded in bytes: 8 per group, then 2 per constant (the shift by 10 with mask
  // 0xFFE leaves the constant count already doubled), then 2 per value in a row. With 2 groups, 3
  // constants and 5 values a row, the constants start at block + 16, the rows at block + 22, and
  // frame 4 at block + 62.
  d->constants = d->block + (header & 0x7Fu) * 8;
  const u32 rows = d->constants + ((header >> 10) & 0xFFEu);
  d->first_row = rows + static_cast<u32>(e) * (header >> 22) * 2;
  d->second_row = rows + static_cast<u32>(f) * (header >> 22) * 2;
}

// Removes `p` (after `previous`, or the head) and frees it with its cursors.
void Unlink(u32* head, AnimationPlayer* previous, AnimationPlayer* p) {
  // The caller must have read p->next before calling, because p is freed here.
  if (previous != nullptr) {
    previous->next = p->next;
  } else {
    *head = p->next;
  }
  DestroyAnimationPlayer(p, 1);
}

}  // namespace

AnimationRequest* InitAnimationRequest(AnimationRequest* r, u32 animation, f32 speed) {
  r->flags = 0;
  r->start_value = 0.0f;
  r->animation = animation;
  r->blend_ticks = 0;
  r->length = 0;
  const auto* a = GuestPointer<const Animation>(animation);
  // A record without frames or rate was refused at read; it gets no length either.
  if (animation != 0 && AnimationFrames(a) != 0 && AnimationRate(a) != 0) {
    const f32 frames = static_cast<f32>(AnimationFrames(a));
    const f32 fps = static_cast<f32>(AnimationRate(a));
    // For example, 60 frames at 30 fps and speed 2 last one second, so the length is one second's
    // worth of ticks.
    r->length = FloatToInt(frames / fps / speed * TicksToTime());
  }
  return r;
}

void DestroyAnimationRequest(AnimationRequest* r, u32 flags) {
  if ((flags & 1) != 0) MemoryDeallocate_(r);
}

AnimationPlayer* InitAnimationPlayer(AnimationPlayer* p, const Animation* a, s32 length,
                                     s32 blend_ticks) {
  *p = {};
  p->length = length;
  p->blend_ticks = blend_ticks;
  p->weight = 1.0f;
  p->flags = blend_ticks != 0 ? kPlayerBlending : 0;
  if (a == nullptr) {
    // A stop player without a blend has nothing to play, so it is born finished; having no cursor,
    // it is dropped by AdvanceAnimationList once it is last in the list. With a blend it stays
    // until the blend ends.
    if (blend_ticks == 0) p->flags = kPlayerFinished;
    return p;
  }
  // The frame count takes bits 5-20, between the mode flags and kPlayerPhasePending; PlayerFrames
  // reads it back.
  p->flags |= AnimationFrames(a) << 5;
  // The cursors store addresses inside the Animation record itself, so the record must outlive the
  // player.
  const u32 base = GuestAddress(a);
  if ((a->descriptor & kAnimationJoints) != 0)
    p->joint_data = NewCursor(base + offsetof(Animation, joints));
  if ((a->descriptor & kAnimationShapes) != 0)
    p->shape_data = NewCursor(base + offsetof(Animation, shapes));
  const bool refused = ((a->descriptor & kAnimationJoints) != 0 && p->joint_data == 0) ||
                       ((a->descriptor & kAnimationShapes) != 0 && p->shape_data == 0);
  if (!refused) return p;
  // Flag 0 frees whichever cursor was made but not the player, whose memory still belongs to the
  // caller.
  DestroyAnimationPlayer(p, 0);
  return nullptr;
}

void DestroyAnimationPlayer(AnimationPlayer* p, u32 flags) {
  FreeCursor(p->joint_data);
  FreeCursor(p->shape_data);
  p->joint_data = p->shape_data = 0;
  if ((flags & 1) != 0) MemoryDeallocate_(p);
}

void ClearAnimationList(JointAnimationList* l, bool joint_list) {
  u32* head = Head(l, joint_list);
  for (u32 next = *head; next != 0;) {
    AnimationPlayer* p = Player(next);
    next = p->next;
    DestroyAnimationPlayer(p, 1);
  }
  *head = 0;
}

void TakeStartPhase(AnimationPlayer* p, const AnimationPlayer* previous) {
  f32 phase = Seconds(previous->elapsed) / Seconds(previous->length);
  // When the directions differ the phase is mirrored, so the pose carries over: a forward player
  // at 0.25 hands 0.75 to a backward one.
  if (((previous->flags ^ p->flags) & kPlayerBackwards) != 0) phase = 1.0f - phase;
  p->phase = phase;
  // Clearing the started bit makes the next ProgressAnimation take its start branch, where the
  // pending phase becomes a start tick.
  p->flags = (p->flags & ~kPlayerStarted) | kPlayerPhasePending;
}

bool SameAnimationData(const AnimationPlayer* a, const AnimationPlayer* b) {
  const auto same = [](u32 x, u32 y) {
    // Two absent tracks count as equal, one absent track does not. Each player has its own cursor,
    // so the information addresses are compared, not the cursors.
    if (x == 0 || y == 0) return x == y;
    return GuestPointer<AnimationData>(x)->information ==
           GuestPointer<AnimationData>(y)->information;
  };
  return same(a->joint_data, b->joint_data) && same(a->shape_data, b->shape_data);
}

// The new player ends up either linked into the list, which then owns it, or freed: on a refused
// cursor, or when it repeats the last queued player.
void ApplyAnimationRequest(JointAnimationList* l, bool joint_list, const AnimationRequest* r,
                           bool queue_allowed) {
  auto* p = QR_NEW(AnimationPlayer, "ApplyAnimationRequest");
  if (p == nullptr) return;
  const auto* a = GuestPointer<const Animation>(r->animation);
  if (InitAnimationPlayer(p, r->animation != 0 ? a : nullptr, r->length, r->blend_ticks) ==
      nullptr) {
    MemoryDeallocate_(p);
    return;
  }
  if ((r->flags & kAnimationLoop) != 0) p->flags |= kPlayerLoops;
  if ((r->flags & kAnimationBackwards) != 0) p->flags |= kPlayerBackwards;
  if ((r->flags & kPlayerStartValue) != 0) {
    p->phase = r->start_value;
    p->flags |= kPlayerPhasePending;
  }
  u32* head = Head(l, joint_list);
  if (!queue_allowed || (r->flags & kPlayerBlends) == 0 || *head == 0) {
    // Replace: also the queue path's empty list, where the new player becomes the only one.
    if (*head != 0) ClearAnimationList(l, joint_list);
    *head = GuestAddress(p);
    return;
  }
  AnimationPlayer* last = Player(*head);
  while (last->next != 0) last = Player(last->next);
  const u32 modes = kPlayerLoops | kPlayerBackwards;
  // Only the last player is compared, and only by data, loop and direction; a different length or
  // blend does not make a request new. Two stop players also match, as neither has cursors.
  if ((r->flags & kPlayerOwnFlag) == 0 && (last->flags & modes) == (p->flags & modes) &&
      SameAnimationData(p, last)) {
    DestroyAnimationPlayer(p, 1);
    return;
  }
  last->next = GuestAddress(p);
  // The elapsed ticks of the last player mean something only once it has started. A phase taken
  // here overrides one set from start_value.
  if ((r->flags & kPlayerFlag3) != 0 && (last->flags & kPlayerStarted) != 0)
    TakeStartPhase(p, last);
}

void ProgressAnimation(AnimationPlayer* p, s32 now, bool joint_list) {
  if ((p->flags & kPlayerFinished) == 0) {
    if ((p->flags & kPlayerStarted) != 0) {
      p->elapsed = now - p->start;
      if (p->elapsed >= p->length) {
        if ((p->flags & kPlayerLoops) != 0) {
          // Whole passes by division, never by a loop.
          const s32 n = FloatToInt(Seconds(p->elapsed) / Seconds(p->length));
          p->start += n * p->length;
          p->elapsed -= n * p->length;
        } else {
          // Elapsed is held at the full length, so a finished player keeps sampling its last
          // frame.
          p->elapsed = p->length;
          p->flags |= kPlayerFinished;
        }
      }
    } else {
      p->start = now;
      if ((p->flags & kPlayerPhasePending) != 0) {
        // The start is dated back by the phase: 0.25 of a 400-tick pass starts it 100 ticks before
        // now, and later steps count from there.
        p->start = now - FloatToInt(p->phase * Seconds(p->length) * TicksToTime());
      }
      p->flags |= kPlayerStarted;
      if ((p->flags & kPlayerBlending) != 0) p->blend_start = now;
    }
  }
  // Finished players are sampled too, because the pool may have moved their block since the last
  // step.
  SetAnimationData(p, joint_list);
  if ((p->flags & kPlayerBlending) == 0) return;
  if (now - p->blend_start < p->blend_ticks) {
    // The weight rises linearly: 10 ticks into a 40-tick blend gives 0.25. It is 0 on the step
    // that starts the blend.
    p->weight = Seconds(now - p->blend_start) / Seconds(p->blend_ticks);
  } else {
    p->flags &= ~kPlayerBlending;
    p->weight = 1.0f;
  }
}

void AdvanceAnimationList(JointAnimationList* l, bool joint_list, s32 now) {
  u32* head = Head(l, joint_list);
  // All players are progressed before any is pruned, so the pruning below sees the blend flags of
  // this step.
  for (u32 next = *head; next != 0; next = Player(next)->next)
    ProgressAnimation(Player(next), now, joint_list);
  AnimationPlayer* previous = nullptr;
  for (u32 next = *head; next != 0;) {
    AnimationPlayer* p = Player(next);
    next = p->next;
    // A player is needed only while the one behind it is still blending in; after that the
    // successor has full weight. The last player stays while it blends or has a track of this
    // kind, so a stop player whose blend is over leaves the list.
    const bool keep = next != 0 ? (Player(next)->flags & kPlayerBlending) != 0
                                : (p->flags & kPlayerBlending) != 0 || Cursor(p, joint_list) != 0;
    if (keep) {
      previous = p;
    } else {
      Unlink(head, previous, p);
    }
  }
}

f32 CalculateProgress(const JointAnimationList* l) {
  f32 most = 0.0f;
  for (u32 next = l->joints; next != 0; next = Player(next)->next) {
    const AnimationPlayer* p = Player(next);
    // The remainder is cut to whole ticks before it is turned back into seconds. For a looping
    // player it covers the current pass only.
    const f32 left =
        TimeToTicks() *
        static_cast<f32>(FloatToInt(TicksToTime() * (Seconds(p->length) - Seconds(p->elapsed))));
    if (left > most) most = left;
  }
  return most;
}

f32 GetTicksFromTime(const s32* ticks) { return Seconds(*ticks); }

void SetAnimationData(AnimationPlayer* p, bool joint_list) {
  if (Cursor(p, joint_list) == 0) return;
  const s32 n = static_cast<s32>(PlayerFrames(p->flags));
  const bool loops = (p->flags & kPlayerLoops) != 0;
  // A loop has one interval more, from the last frame back to the first. Halfway through 10
  // frames, x is 5 when looping and 4.5 otherwise, which blends frames 4 and 5 equally.
  const s32 m = loops ? n : n - 1;
  const f32 x = Seconds(p->elapsed) / Seconds(p->length) * static_cast<f32>(m);
  s32 e = FloatToInt(x);
  f32 fraction = x - static_cast<f32>(e);
  // Only a pass of undefined length gives a frame outside the animation: its first frame is used.
  if (e < 0 || e >= n) {
    e = 0;
    fraction = 0.0f;
  }
  s32 f = e + 1;
  // The last frame has no successor: a loop pairs it with frame 0, a single pass with itself.
  if (e == n - 1) f = loops ? 0 : e;
  if ((p->flags & kPlayerBackwards) != 0) {
    // Backwards mirrors the position and swaps the pair, so e stays the earlier side of the blend.
    // With 10 frames, the pair 2 and 3 at 0.25 becomes 6 and 7 at 0.75, that is 9 - 2.25 = 6.75.
    fraction = 1.0f - fraction;
    const s32 first = n - 1 - f;
    f = n - 1 - e;
    e = first;
  }
  p->fraction = fraction;
  // Both cursors are moved to the same pair, whichever list the player is in.
  if (p->joint_data != 0) PointCursor(p->joint_data, e, f);
  if (p->shape_data != 0) PointCursor(p->shape_data, e, f);
}
