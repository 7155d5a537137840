// The co-op link as a listener of its character's animation: joining and leaving (spine joints
// 2-4 and the arm joints 13-15 and 17-19), the link's twist angle and its spine and swing shares,
// the phase weight of the timed link state, and the arm frames' builder. The joint operation that
// poses the spine and arms is not built yet. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CoopLink;

// Listens to (state 1) or stops listening to (state 0) the link's nine joints, in order.
void FUN_0015f9a8(CoopLink* link, u32 animator);
void FUN_0015fa90(CoopLink* link, u32 animator);
// The twist angle (radians): set, a quarter of it (each spine joint's share), three quarters.
void FUN_0015f968_n32(CoopLink* link, f32 angle);
f32 FUN_0015f970(const CoopLink* link);
f32 FUN_0015f988(const CoopLink* link);
// The weight of the spine twist: 1 outside the timed state; in it, by the driving link's phase p,
// 1 - 4p below 0.25, 0 up to 0.75, 4p - 3 from there (1 when no driving link is found).
f32 FUN_0015fc30(const CoopLink* link);
// Rows `b`, `c`, `d` of `m` become an orthonormal frame: b along `direction`, c toward world axis
// `axis` (0 x, 1 y, 2 z), d = b x c; the w of rows 0-2 is 0.
void FUN_0014c538(Matrix4x4* m, const Vector4* direction, s32 b, s32 c, s32 d, s32 axis);
