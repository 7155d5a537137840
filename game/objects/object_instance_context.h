// The object instance context (the agent of an object instance, 68 bytes and more by type): what
// the events and starters read of it. The object contexts' issue adds its constructors and
// operations here. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct GameObject;
struct InstanceContext;

inline constexpr u32 kStartersSuppressed = 1u << 0;  // flags: no starter of the game object is queued

struct ObjectInstanceContextBase {
  InstanceContext* owner;   // +0
  u16 starter_override;     // +4 0xFFFF none
  u16 object_id;            // +6
  GameObject* object;       // +8 null when none
  u32 holder;               // +12 the property holder
  u32 helper;               // +16 the creation helper
  s32 word_14;              // +20
  u32 start_word;           // +24
  u32 flags;                // +28 kStartersSuppressed
  Vector4 damage_point;     // +32 the last damage
  u32 damage_kind;          // +48
  u8 damage_valid;          // +52
  u8 unused_35[11];
  u32 table;                // +64
};
static_assert(offsetof(ObjectInstanceContextBase, object) == 8);
static_assert(offsetof(ObjectInstanceContextBase, flags) == 28);
static_assert(offsetof(ObjectInstanceContextBase, damage_point) == 32);
static_assert(offsetof(ObjectInstanceContextBase, table) == 64);
static_assert(sizeof(ObjectInstanceContextBase) == 68);
