// The module test kit's builders for instance properties: a property list holding given values
// and a holder of any instance type filled from one (as the instance factory builds it). Areas
// that use them name game/testkit/instances/props_kit.cpp in GAME with the property sources.
#pragma once

#include "game/instances/props_holder.h"

namespace qt {

// Values of one kind of a list: `count` words at `values` (flag values in 16-bit angle units).
struct PropValues {
  const void* values;
  u32 count;
};

// A list on the game heap with those values, its header counting them and its class table.
InstancePropsList* NewPropsList(PropValues flags, PropValues floats, PropValues ints,
                                u32 instance_flags = 0);
// A holder of instance type `type` (0 to 8), allocated at its type's size and built with `list`
// (none: an empty holder).
InstancePropsHolderBase* NewHolder(u32 type, InstancePropsList* list);

}  // namespace qt
