// One steering step of an object toward a point (the motion code's), rotating it toward its travel
// direction; both factors are blend factors clamped to at most 1. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;

void SteerToward(InstanceContext* context, const Vector4* point, f32 turn, f32 blend);
