// Material texture animation: six looping keyframed values on the animation's own tick clock.
#include "game/animation/material_animation.h"

#include "game/core/checked_alloc.h"
#include "game/guest_map.h"
#include "game/loading/stream.h"
#include "game/platform/float.h"

namespace {

// Plays a material's texture animation: reading fills the descriptor and keyframes, makes a cursor
// and works out the ticks of one pass, and each step turns a tick into a pair of frames and blends
// six values from them. StepMaterialAnimation only works out the tick; AnimateShader keeps
// `start`, `elapsed` and the running bit. A record that cannot play returns early and its values
// stay as they were.
constexpr f32 kValueScale = 0x1p-12f;  // 1/4096
constexpr u32 kChannels = 6;

u32 Frames(const MaterialAnimation* m) { return m->descriptor & 0xFFFFu; }
u32 Rate(const MaterialAnimation* m) { return (m->descriptor >> 16) & 0x1Fu; }

// Whether the keyframes can run: frames and rate at least 1, rows for every frame, a block.
bool Playable(const MaterialAnimation* m) {
  return Frames(m) != 0 && Rate(m) != 0 && m->keys.node >= 0 && m->keys.rows >= Frames(m) &&
         m->data != 0;
}

}  // namespace

MaterialAnimation* ClearMaterialAnimation(MaterialAnimation* m) {
  m->descriptor &= ~0x1FFFFFu;
  m->keys = {0, 0, 0, -1};
  m->data = 0;
  m->start = m->last = m->length = m->elapsed = 0;
  m->fraction = 0.0f;
  return m;
}

void ReadMaterialAnimation(MaterialAnimation* m, Stream* s) {
  StreamReadBytes(s, &m->descriptor, 4, 1);
  ReadAnimationData(&m->keys, s);
  auto* d = QR_NEW(AnimationData, "ReadMaterialAnimation");
  // The cursor holds the address of the keys inside this very record, so the record must stay
  // where it is while the cursor lives.
  if (d != nullptr) *d = {GuestAddress(&m->keys), 0, 0, 0, 0};
  m->data = GuestAddress(d);
  if (Rate(m) != 0) {
    // Frames over rate is seconds: 60 frames at rate 30 last 2 seconds, which TicksToTime() then
    // turns into ticks.
    const f32 seconds = static_cast<f32>(Frames(m)) / static_cast<f32>(Rate(m));
    m->length = FloatToInt(qr::guest::TicksToTime() * seconds);
  }
  if (Frames(m) == 0 || Rate(m) == 0 || m->keys.rows < Frames(m) || m->length <= 0) {
    // Nothing to play (and a pass of 0 ticks never ends): the record keeps no block and stays
    // still.
    if (m->keys.node >= 0 || Frames(m) != 0) {
      Say("[quillrun] ReadMaterialAnimation: keyframes without frames, rate or rows for its frames "
          "refused\n");
    }
    ReleaseAnimationBlock(&m->keys);
  }
}

void DestroyMaterialAnimation(MaterialAnimation* m, u32 flags) {
  if (m->data != 0) MemoryDeallocate_(GuestPointer<void>(m->data));
  m->data = 0;
  ReleaseAnimationBlock(&m->keys);
  if ((flags & 1) != 0) MemoryDeallocate_(m);
}

void StepMaterialAnimation(MaterialAnimation* m, f32 seconds) {
  // `start` + `elapsed` is the tick the last step reached, so a running animation advances from
  // its own clock.
  const s32 now = (m->descriptor & kMaterialAnimationRunning) != 0
                      ? m->start + m->elapsed + FloatToInt(qr::guest::TicksToTime() * seconds)
                      : 0;
  AnimateShader(m, &now);
}

void AnimateShader(MaterialAnimation* m, const s32* now) {
  if (!Playable(m) || m->length <= 0) return;
  m->last = *now;
  if ((m->descriptor & kMaterialAnimationRunning) != 0) {
    m->elapsed = *now - m->start;
    if (m->elapsed >= m->length) {
      // Whole passes by division, never by a loop.
      const s32 passes = m->elapsed / m->length;
      // `start` moves by what `elapsed` loses, so their sum stays `*now`: with a length of 100, a
      // start of 0 and a tick of 250, two passes go, leaving 50 elapsed and a start of 200.
      m->elapsed -= passes * m->length;
      m->start += passes * m->length;
    }
  } else {
    m->elapsed = 0;
    m->start = *now;
    m->descriptor |= kMaterialAnimationRunning;
  }
  const f32 tick = qr::guest::TimeToTicks();
  const f32 frames = static_cast<f32>(Frames(m));
  const f32 position =
      static_cast<f32>(m->elapsed) * tick / (static_cast<f32>(m->length) * tick) * frames;
  u32 first = static_cast<u32>(FloatToInt(position));
  if (first >= Frames(m)) first = 0;
  m->fraction = position - static_cast<f32>(first);
  // The last frame blends into frame 0, which closes the loop: of 8 frames, 7 pairs with 0.
  const u32 second = first + 1 == Frames(m) ? 0 : first + 1;
  auto* d = GuestPointer<AnimationData>(m->data);
  // The rows and the block are read from the cursor only once FindFrames has answered non-zero; on
  // 0 the previous values stand.
  if (FindFrames(d, first, second) == 0) return;
  const auto* group = GuestPointer<const AnimationGroup>(d->block);
  const s16* constant = GuestPointer<const s16>(d->constants) + group->first_constant;
  const s16* a = GuestPointer<const s16>(d->first_row) + group->first_value;
  const s16* b = GuestPointer<const s16>(d->second_row) + group->first_value;
  f32* values = &m->u_offset;
  for (u32 i = 0; i < kChannels; ++i) {
    // A constant channel takes the next constant and nothing from the rows, so `a` and `b` move
    // only for animated channels. With a mask of 3, channels 0 and 1 use two constants and
    // channels 2 to 5 the first four values of each row.
    if ((group->constant_mask >> i & 1u) != 0) {
      values[i] = static_cast<f32>(*constant++) * kValueScale;
    } else {
      values[i] = m->fraction * (static_cast<f32>(*b++) * kValueScale) +
                  (1.0f - m->fraction) * (static_cast<f32>(*a++) * kValueScale);
    }
  }
}

MaterialAnimation* RestartMaterialAnimation(MaterialAnimation* m) {
  m->descriptor &= ~kMaterialAnimationRunning;
  return m;
}

bool SameMaterialAnimation(const MaterialAnimation* a, const MaterialAnimation* b) {
  // The mask leaves out the running bit, so whether either one is playing does not matter here.
  if (((a->descriptor ^ b->descriptor) & 0x1FFFFFu) != 0) return false;
  auto* ka = const_cast<AnimationDataInformation*>(&a->keys);
  auto* kb = const_cast<AnimationDataInformation*>(&b->keys);
  const u32 size = AnimationDataSize(ka);
  if (size != AnimationDataSize(kb)) return false;
  const u8* ba = AnimationBlock(ka);
  const u8* bb = AnimationBlock(kb);
  if ((ba == nullptr) != (bb == nullptr)) return false;
  if (ba != nullptr && memcmp(ba, bb, size) != 0) return false;
  if (a->data == 0) return true;
  return b->data != 0 && GuestPointer<const AnimationData>(a->data)->information ==
                             GuestPointer<const AnimationData>(b->data)->information;
}
