// The trigger and camera records of a chunk's instance section (LayoutTrigger, 112 bytes; class
// table at +80): what a trigger volume or camera tells, read from disc. A GameTrigger keeps its
// four message ids after the base, a camera its camera record. Everything here comes from the disc:
// counts and ids are bounded where they are used. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/loading/chunk_strings.h"

// Bits of the trigger word: bits 0-7 the kind (0 a plain volume), then the message-present bits.
inline constexpr u32 kTriggerHasMessage2 = 1u << 8;
inline constexpr u32 kTriggerHasMessage3 = 1u << 9;
inline constexpr u32 kTriggerHasMessage4 = 1u << 10;
inline constexpr u32 kTriggerHasMessage1 = 1u << 11;
inline constexpr u32 kTriggerAlwaysFlag = 1u << 12;  // gives the node's flag bit 20

struct LayoutTrigger {
  u32 word;             // kind and kTrigger* bits
  u32 value;            // instance types told (bit t: type t)
  f32 seconds;
  u32 unused_0c;
  Vector4 rotation;     // +16 quaternion
  Vector4 position;     // +32
  Vector4 half_extents; // +48
  IdArray targets;      // +64 ordinals of the section's instances
  u32 table;            // +80
  u32 words_54[3];
  u16 messages[4];      // +96 a GameTrigger's messages 1 to 4
  u32 words_68[2];
};
static_assert(offsetof(LayoutTrigger, rotation) == 16);
static_assert(offsetof(LayoutTrigger, targets) == 64);
static_assert(offsetof(LayoutTrigger, table) == 80);
static_assert(offsetof(LayoutTrigger, messages) == 96);
static_assert(sizeof(LayoutTrigger) == 112);

// The base destructor: the LayoutTrigger table, the target ids freed, the record freed when bit 0
// of `flags` is set.
void DestroyTriggerRecord(LayoutTrigger* trigger, u32 flags);
// The record's class id: 0x1813.
u32 GetTriggerClassId(LayoutTrigger* trigger);
