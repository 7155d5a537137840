// The co-op link as a listener of its character's animation: joining and leaving (spine joints
// 2-4 and the arm joints 13-15 and 17-19), the link's twist angle and its spine and swing shares,
// the phase weight of the timed link state, the arm frames' builder, and the joint operation that
// poses them: the spine joints twist by a share of the link's twist angle, and the two arms reach
// for each other along a five-link chain solved by the leader (from its arm's base to the
// follower's), so that the two hands meet. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CoopLink;
struct JointAnimator;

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
// Poses a listened joint (`matrix`, built first from the joint's channels): 1 when it posed it, 0
// otherwise (a joint of the other arm, a pose mode not reached, the timed state's arm joints, or a
// follower whose leader has no link). The first arm joint seen after linking only switches the
// pose mode from 0 to 1.
s32 FUN_0014c748(CoopLink* link, JointAnimator* joint, Matrix4x4* matrix);
// The arm chain (made on first use from the set-up block at 0x2F31E8: lengths, then rest angles)
// aimed from `a` to `b` and solved into the link's solution points; the sweeps completed (0 too
// when the heap refuses the chain, which leaves the points as they were).
s32 FUN_0014d5f0(CoopLink* link, const Vector4* a, const Vector4* b);
// The leader's reach step: the chain from its remembered point toward its follower's, giving both
// sides their arm directions and hold points (pose mode 2 on both); nothing while either side's
// pose mode is 0 or without a follower's link.
void FUN_0014d178(CoopLink* link);
