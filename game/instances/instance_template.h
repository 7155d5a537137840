// An instance template (72 bytes): a named pattern that spawning copies, read from the template
// items of a chunk's instance section and listed both in its section and in the instance factory.
// Read from discs and mods: the name and the id list are bounded by the stream (chunk_strings.h),
// and an item that ends early leaves the fields after it at their initial values. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/instances/instance_props.h"
#include "game/loading/chunk_strings.h"

struct InstanceTemplate {
  GameString name;
  u8 byte_a;                    // +12 kept, read after the id list (first)
  u8 byte_b;                    // +13 kept (second)
  u16 object_id;                // +14 0xFFFF none
  u8 byte_c;                    // +16 kept, read after the object id
  u8 byte_d;                    // +17
  u16 pad_18;
  IdArray ids;                  // +20 ids behind a 16-byte header (its first word the capacity);
                                //     entries past the count read 0xFFFF
  InstancePropsList properties; // +36 embedded (class table at +68)
};
static_assert(offsetof(InstanceTemplate, byte_a) == 12);
static_assert(offsetof(InstanceTemplate, object_id) == 14);
static_assert(offsetof(InstanceTemplate, byte_c) == 16);
static_assert(offsetof(InstanceTemplate, ids) == 20);
static_assert(offsetof(InstanceTemplate, properties) == 36);
static_assert(sizeof(InstanceTemplate) == 72);

// Constructs an empty template on `block` (empty name, object id 0xFFFF, ten ids of 0xFFFF with
// count 0, capacity 10 and step 10, an empty property list) and reads it (RereadInstanceTemplate).
InstanceTemplate* ReadInstanceTemplate(InstanceTemplate* block, Stream* stream);
// Reads the disc form into a constructed template: name, object id, bytes C and D, the id list,
// bytes A and B, the property list.
void RereadInstanceTemplate(InstanceTemplate* t, Stream* stream);
// Destroys a template in place (property list, ids with their header, name) and frees it.
void DestroyInstanceTemplate(InstanceTemplate* t);
