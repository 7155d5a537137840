// The posing benchmark's workload: a 40-joint model (a spine of ten joints, each with three
// children) with two players on its base slot, the second blending in over the first for a long
// blend, both looping; every call of the entry is one frame: the clock moves by 150 ticks, the
// animator advances both players, poses every joint into frame memory through the product's maths
// imports and evaluates the blend shapes, and the frame memory is given back.
#include "game/animation/animation_data.h"
#include "game/animation/animation_player.h"
#include "game/animation/animation_records.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/render/frame_memory.h"

namespace {

constexpr u32 kJoints = 40;
constexpr u32 kFrames = 30;

OgiAnimator* g_animator;
Ogi* g_ogi;
TimeClock g_clock;

void* Zeroed(u32 bytes) {
  void* block = MemoryAllocate(bytes);
  memset(block, 0, bytes);
  return block;
}

Ogi* NewModel() {
  auto* ogi = static_cast<Ogi*>(Zeroed(sizeof(Ogi)));
  InitOGI(ogi);
  ogi->joint_count = kJoints;
  ogi->joints = GuestAddress(Zeroed(16 + kJoints * sizeof(OgiJoint))) + 16;
  for (u32 i = 0; i < kJoints; ++i) {
    OgiJoint* j = &OgiJoints(ogi)[i];
    const u32 spine = i / 4 * 4;  // 0, 4, 8, ...: the spine; the three after each its children
    j->parent = static_cast<u8>(i == 0 ? 255 : (i % 4 == 0 ? spine - 4 : spine));
    j->id = static_cast<u8>(i);
    j->track = static_cast<u8>(i);
    j->level = 1u << 4;
    j->rotation = {0, 0, 0, 1};
    j->translation = {0, 0.5f, 0, 1};
  }
  return ogi;
}

// An animation of 30 frames at 15 a second, one joint track group per joint (rotations and
// translation y animated, the rest constant) and one constant blend shape.
Animation* NewAnimation(s16 phase) {
  constexpr u32 kGroupBytes = 8 * kJoints;
  constexpr u32 kConstants = 5 * kJoints;
  constexpr u32 kValues = 4 * kJoints;
  constexpr u32 kBytes = 4 + 6 + kGroupBytes + 2 * kConstants + 2 * kValues * kFrames + 6 + 8 + 2 * kFrames;
  static u8 bytes[kBytes];
  u8* at = bytes;
  const auto put = [&at](const void* p, u32 n) {
    memcpy(at, p, n);
    at += n;
  };
  const u32 descriptor = 3u | kFrames << 2 | 15u << 18;
  const u32 header = kJoints | kConstants << 11 | kValues << 22;
  const u16 rows = kFrames;
  put(&descriptor, 4);
  put(&header, 4);
  put(&rows, 2);
  for (u32 j = 0; j < kJoints; ++j) {
    const u16 mask = 0x1C5;  // x, z, and scale constant; y and the three angles animated
    const u16 first_constant = static_cast<u16>(5 * j);
    const u16 first_value = static_cast<u16>(4 * j);
    const u8 flags[2] = {0, 0};
    put(flags, 2);
    put(&mask, 2);
    put(&first_constant, 2);
    put(&first_value, 2);
  }
  for (u32 c = 0; c < kJoints; ++c) {
    const s16 values[5] = {0, 0, 4096, 4096, 4096};
    put(values, 10);
  }
  for (u32 f = 0; f < kFrames; ++f) {
    for (u32 j = 0; j < kJoints; ++j) {
      const s16 values[4] = {static_cast<s16>(2048 + f * 16), static_cast<s16>(phase + f * 64),
                             static_cast<s16>(j * 8), static_cast<s16>(-static_cast<s16>(f) * 32)};
      put(values, 8);
    }
  }
  const u32 shape_header = 1u | 1u << 11;
  put(&shape_header, 4);
  put(&rows, 2);
  const u8 shape_group[8] = {0, 1, 1, 0, 0, 0, 0, 0};
  put(shape_group, 8);
  for (u32 f = 0; f < kFrames; ++f) {
    const s16 weight = 2048;
    put(&weight, 2);
  }
  BinaryReader reader;
  CreateBinReader(&reader, bytes, static_cast<u32>(at - bytes), 0, 64);
  auto* a = static_cast<Animation*>(Zeroed(sizeof(Animation)));
  InitAnimation(a);
  ReadAnimation(a, &reader);
  DeleteBinaryReader(&reader, 2);
  return a;
}

void SetUp() {
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::TimeToTicks() = __builtin_bit_cast(f32, 0x38E90453u);
  auto* scale = reinterpret_cast<f32*>(qr::guest::GlobalJointScale());
  for (u32 i = 0; i < 4; ++i) scale[i] = 1.0f;
  g_ogi = NewModel();
  g_animator = InitOgiAnimatorService(static_cast<OgiAnimator*>(Zeroed(sizeof(OgiAnimator))),
                                      GuestAddress(g_ogi), 0, 0);
  g_clock = {1, 0, 150};
  for (u32 k = 0; k < 2; ++k) {
    AnimationRequest r;
    InitAnimationRequest(&r, GuestAddress(NewAnimation(static_cast<s16>(k * 512))), 1.0f);
    r.flags = kAnimationLoop | kPlayerBlends | kPlayerOwnFlag;
    r.blend_ticks = 0x7FFFFFFF;  // the second keeps blending in: two players every frame
    StartAnimation(GuestAddress(g_animator), &r, kAnimatorBaseSlot);
  }
}

}  // namespace

QR_EXPORT("entry") void AnimationWorkload() {
  if (g_animator == nullptr) SetUp();
  g_clock.time += g_clock.delta;
  qr::guest::FrameCounter() += 1;
  EvaluateOgiAnimator(g_animator, g_ogi, &g_clock, true, 0);
  Platform::Graphics::SubmitBuckets(false);
}
