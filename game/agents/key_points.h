// The key points of an instance's animated model (the agents' and animation's service). Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

// The world position of key point `index` of the instance's model, moved by `offset` (null: none);
// false when the model has no such point (out untouched).
bool KeyPointPosition(InstanceContext* instance, u32 index, Vector4* out, const Vector4* offset);
