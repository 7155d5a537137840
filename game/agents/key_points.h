// The key points of an instance's animated model (the agents' and animation's service). Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

// The world position of key point `index` (0 to 62) of the instance's animated model, its world
// matrix brought up to date, moved by `offset` (null: none) along the matrix's rows; false, `out`
// untouched, for an index above 62, no model node, no key point table or an empty entry.
bool KeyPointPosition(InstanceContext* instance, u32 index, Vector4* out, const Vector4* offset);
// The pose of key point `index` (its low byte, 0 to 62) of the instance's animated model, its world
// matrix brought up to date: the translation row in `position` and its Z row in `direction`; false,
// nothing written, for an index above 62, no model node, no key point table or an empty entry.
bool GetKeyPointPose(InstanceContext* instance, u32 index, Vector4* position, Vector4* direction);
