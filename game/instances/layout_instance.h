// The layout record of one placed or spawned instance (LayoutInstance, 96 bytes): where it stands,
// how it is turned, its link, key and sub-path ids, its property list and the object, slot and
// starter ids the factory reads. Section loading reads it from disc (its readers are the instance
// sections'); run-time spawns build one on the stack. Ids come from discs and mods: they are
// bounded where they are used. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/loading/chunk_strings.h"
#include "game/platform/module.h"

struct InstancePropsList;

inline constexpr u16 kNoLayoutId = 0xFFFF;

struct LayoutInstance {
  Vector4 position;
  s32 rotation[3];             // +16 x, y, z in 16-bit angle units (65,536 a turn)
  IdArray link_ids;            // +28 ordinals of the section's instances it is linked with
  IdArray key_ids;             // +44 indices into the chunk entry's position list
  IdArray sub_path_ids;        // +60 indices into the chunk entry's path list
  InstancePropsList* properties;  // +76 or null
  u16 object_id;               // +80 kNoLayoutId none; the low 15 bits index the object table
  u16 slot_id;                 // +82 kNoLayoutId none; the low byte a reference-table slot
  u16 starter_override;        // +84 handed to the object context
  u8 owns_properties;          // +86 1 when `properties` belongs to the record
  u8 unused_57[9];
};
static_assert(offsetof(LayoutInstance, rotation) == 16);
static_assert(offsetof(LayoutInstance, link_ids) == 28);
static_assert(offsetof(LayoutInstance, key_ids) == 44);
static_assert(offsetof(LayoutInstance, sub_path_ids) == 60);
static_assert(offsetof(LayoutInstance, properties) == 76);
static_assert(offsetof(LayoutInstance, object_id) == 80);
static_assert(offsetof(LayoutInstance, slot_id) == 82);
static_assert(offsetof(LayoutInstance, starter_override) == 84);
static_assert(offsetof(LayoutInstance, owns_properties) == 86);
static_assert(sizeof(LayoutInstance) == 96);

// An empty record: three id arrays of capacity 10 and step 10 with no storage, no property list,
// the three ids kNoLayoutId, the position at the origin with w 1 and the angles 0.
LayoutInstance* InitGameInstance_(LayoutInstance* record);
// The destructor: the owned property list deleted (its slot 1 with 3), the id arrays' storage
// freed; the record freed when bit 0 of `flags` is set.
void DestroyLayoutInstance(LayoutInstance* record, u32 flags);
// Gives the record a borrowed list: an owned one is deleted first; the owned flag is cleared.
void CopyInstProps_(LayoutInstance* record, InstancePropsList* list);
