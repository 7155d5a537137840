// Moving a reference point through the solid volumes of a filled contact set: collecting the planes
// a move crosses, sliding along one plane or a crease of two, the bookkeeping of the volumes that
// bent the move (the owners' pushes, the step test), the substepped move with ground finding and
// its fallback, and the step-up over a low obstacle. At most six substeps and four crossed planes
// (four more per crease) bound the work whatever the speed. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct ContactSet;

// The distinct planes (addresses into the volumes' arrays, and their volume indices) that the move
// crosses into volumes holding its end point, at most `capacity`; `last` the last one's volume.
s32 FUN_00285958(ContactSet* set, const Vector4* start, const Vector4* move, u32* planes,
                 s32* volumes, s32 capacity, s32* last);
// The owner push and the step test of volume `index` after the move from start to `position`.
void FUN_00285cb8(ContactSet* set, s32 index, const Vector4* move, const Vector4* start,
                  const Vector4* position);
// One slide step: true with the position reached (start + move when nothing is crossed), false
// with the start when no slide or crease is free. `steep` refuses slides rising over 45 degrees.
s32 FUN_00285f88(ContactSet* set, const Vector4* start, const Vector4* move, Vector4* out,
                 s32 steep);
// The move in substeps, then the ground under the end: the ground volume's index, -1 without
// ground, -2 when stuck moving down without ground.
s32 FUN_002871c8_n32(ContactSet* set, const Vector4* start, const Vector4* move, Vector4* out,
                     Vector4* normal, s32 steep, f32 density);
// The same, retried straight down and finally settled on any volume just below the start.
s32 FUN_00286f48_n32(ContactSet* set, const Vector4* start, const Vector4* move, Vector4* out,
                     Vector4* normal, s32 steep, f32 density);
// The step-up: true when `actual` was replaced by a move up over a low obstacle.
s32 FUN_00287798(ContactSet* set, const Vector4* position, const Vector4* wanted, Vector4* actual,
                 s32 enabled);
