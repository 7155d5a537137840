// The trigger and camera records of a chunk's instance section (LayoutTrigger, 112 bytes; class
// table at +80): what a trigger volume or camera tells, read from disc. A GameTrigger keeps its
// four message ids after the base, a camera its camera record. Everything here comes from the disc:
// counts and ids are bounded where they are used. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/loading/chunk_strings.h"

struct Stream;

// Bits of the trigger word: bits 0-7 the kind (0 a plain volume), then the message-present bits.
inline constexpr u32 kTriggerHasMessage2 = 1u << 8;
inline constexpr u32 kTriggerHasMessage3 = 1u << 9;
inline constexpr u32 kTriggerHasMessage4 = 1u << 10;
inline constexpr u32 kTriggerHasMessage1 = 1u << 11;
inline constexpr u32 kTriggerAlwaysFlag = 1u << 12;  // gives the node's flag bit 20

struct LayoutTrigger {
  static constexpr u32 kTableWord = 80;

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
static_assert(offsetof(LayoutTrigger, table) == LayoutTrigger::kTableWord);
static_assert(offsetof(LayoutTrigger, messages) == 96);
static_assert(sizeof(LayoutTrigger) == 112);

// A camera keeps its 144-byte camera description (camera/main_camera.h) where a trigger keeps its
// message ids.
inline u32* CameraDescriptionWord(LayoutTrigger* camera) {
  return reinterpret_cast<u32*>(&camera->messages[0]);
}

// The base record on a 112-byte block: word and value 0, room for ten target ids (count 0, step
// 10), the LayoutTrigger class table; the rest of the block is cleared.
LayoutTrigger* InitTrigger(LayoutTrigger* trigger);
// Reads the base part in stream order: the trigger word (raw), the value, the seconds, the
// rotation, position and half-extent blocks, the target ids.
void ReadBaseTrigger(LayoutTrigger* trigger, Stream* stream);
// The base part, then messages 1 to 4.
void ReadTrigger(LayoutTrigger* trigger, Stream* stream);
// The base part, then the camera description in a new 144-byte block (its pointer at +96; none
// when the heap refuses it or the description cannot be read whole).
void ReadCamera(LayoutTrigger* camera, Stream* stream);

// The base destructor: the LayoutTrigger table, the target ids freed, the record freed when bit 0
// of `flags` is set.
void DestroyTriggerRecord(LayoutTrigger* trigger, u32 flags);
// The record's class id: 0x1813; a camera's 0x1C00.
u32 GetTriggerClassId(LayoutTrigger* trigger);
u32 GetCameraClassId(LayoutTrigger* camera);
