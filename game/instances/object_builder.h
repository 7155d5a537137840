// The object builder registry: a chain of builders that make objects from a numeric type code and
// a kind (script commands -10, script conditions -11, camera objects -1, section items by their
// own codes). BuildObject asks the builders newest first; the first object made wins. Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/core/containers.h"
#include "game/core/virtual_call.h"

// The registry is the core's LinkedList: +0 the newest node (asked first), +4 the oldest, +8 the
// count, +12 the registrations made. A node's +0 leads toward the newest, +4 toward the oldest,
// +8 names the builder.
using ObjectBuilderList = LinkedList;
using ObjectBuilderNode = LinkedListNode;
static_assert(sizeof(ObjectBuilderList) == 16);
static_assert(sizeof(ObjectBuilderNode) == 12);

// A builder is a 4-byte object: its class table, whose slot 2 is Build(id, kind).
struct ObjectBuilder {
  u32 table;
};

// The byte offset of Build in a builder's class table.
inline constexpr ClassSlot<16, u32(u32, s32)> kBuilderBuildSlot{};
inline constexpr s32 kBuildCommand = -10;
inline constexpr s32 kBuildCondition = -11;
inline constexpr s32 kBuildCameraObject = -1;

// The script builders' destructor: the builders' base table (BuilderBaseFunctions); frees the
// builder when bit 0 of `flags` is set.
void DestroyScriptBuilderObject(ObjectBuilder* builder, u32 flags);

// The one registry (G_ObjectBuilder_): made zeroed on first demand by whoever comes first; null
// only when the heap cannot give its 16 bytes.
ObjectBuilderList* GetObjectBuilderList();
// Zeroes a registry (the 16-byte record the start-up calls the object builder; retail
// 0x00101408). Also known as `InitBuilderList`.
ObjectBuilderList* ObjectBuilder_Construct(ObjectBuilderList* list);
// Puts a builder at the head of the registry (asked before every earlier one); false when the
// heap has no room for the node.
bool RegisterObjectBuilder(ObjectBuilderList* list, ObjectBuilder* builder);
// The object the newest builder willing makes for (id, kind), or 0 (an empty registry, or no
// builder makes it: nothing is allocated).
u32 BuildObject(const ObjectBuilderList* list, u32 id, s32 kind);
