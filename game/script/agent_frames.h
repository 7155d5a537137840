// The frame in which an agent sees another instance, as the motion code and the designators ask
// for it. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

// The frame (a matrix) of `target` as seen from `agent` in `out`: both transforms copied, the
// offset between them normalised. Stand-in (game/script/pending.cpp): `out` is left as it is.
void FUN_0022e2d0(InstanceContext* agent, InstanceContext* target, Matrix4x4* out);
