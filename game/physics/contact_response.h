// How a physics-world body meets what it touches: the contact impulses (effective mass, impulses
// against an immovable surface, a moving surface and another body, spin and rolling friction),
// the velocity of a point carried by a moving frame, the two position corrections; the four
// contact responses built on them with the events they raise in the owner's object node; the
// sized body's pass against the static world; and placing a body at its instance, moving its centre
// and carrying it or putting it back. Every velocity is per second. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct CollisionSurface;
struct DynamicBody;
struct InstanceContext;
struct RigidBody;

// The object node's class-table slots the responses call (byte offsets).
namespace contact_slot {
// (other context, point, impulse) -> non-zero accepts
inline constexpr ClassSlot<28 * 8, s32(u32, const Vector4*, const Vector4*)> kTouched{};
// (surface, point, velocity change) -> bit 0 accepted
inline constexpr ClassSlot<29 * 8, s32(CollisionSurface*, const Vector4*, const Vector4*)>
    kLanded{};
// (surface, point, velocity) -> bit 0
inline constexpr ClassSlot<30 * 8, s32(CollisionSurface*, const Vector4*, const Vector4*)>
    kHardContact{};
// (surface, point, 0.3 x velocity) -> bit 0
inline constexpr ClassSlot<31 * 8, s32(CollisionSurface*, const Vector4*, const Vector4*)>
    kScraped{};
// (other context, velocity, impulse)
inline constexpr ClassSlot<32 * 8, void(u32, Vector4*, const Vector4*)> kTouchedOther{};
}  // namespace contact_slot

// Impulses. `p` is a point in the body's own axes, `n` a world unit vector. The impulse sizes are
// 0 for a separating contact; softening s (a squared speed) fades the restitution e at low approach
// speed: e x v^2 / (v^2 + s) when s is not 0.
f32 FUN_0028b0b8(RigidBody* body, const Vector4* p, const Vector4* n);  // effective-mass term
// Against an immovable surface; n from the surface toward the body; the caller applies +j n.
f32 FUN_0028b228_n32(RigidBody* body, const Vector4* p, const Vector4* n, f32 e, f32 s);
// Between two bodies; n from A toward B; the caller applies -j n to A and +j n to B.
f32 FUN_0028b3c0_n32(RigidBody* a, const Vector4* pa, RigidBody* b, const Vector4* pb,
                     const Vector4* n, f32 e, f32 s);
// Against a surface moving at `vs`; n from the body toward the surface; the caller applies -j n.
f32 FUN_0028b690_n32(RigidBody* body, const Vector4* p, const Vector4* vs, const Vector4* n, f32 e,
                     f32 s);
// Pulls the angular velocity toward `wt`: the change of angular momentum split along the axis `a`
// and across it, each held to its coefficient times |a|.
void FUN_0028ba78_n32(RigidBody* body, const Vector4* a, const Vector4* wt, f32 ka, f32 kc);
// The velocity and angular velocity of world point q carried by a frame that moved from matrix S
// to matrix C in dt seconds. A zero dt gives 0 for those components.
void FUN_0028b878_n32(const Matrix4x4* s, const Matrix4x4* c, const Vector4* q, Vector4* linear,
                      Vector4* angular, f32 dt);
// Moves the body by half of the push let through this frame's budget: pushes of one frame along
// one line move it by at most 0.1 together.
void FUN_0028dca8(DynamicBody* body, const Vector4* d);
// Half the push into the frame's push-out sums; then through the budget, or moved at once.
void FUN_0028db88(DynamicBody* body, const Vector4* d, s32 limited);

// Responses. Each returns 1 except FUN_0028cf90 (false when the other instance vetoed).
// Against the static world's surface S (may be 0); n from the surface toward the body; `out`, when
// given, receives the reaction impulse.
s32 FUN_0028c040(DynamicBody* body, const Vector4* p, const Vector4* n, CollisionSurface* s,
                 Vector4* out);
// Against a surface moving at `vs` with angular velocity `ws`; q a world point, n from the body
// into the surface.
s32 FUN_0028cbb0(DynamicBody* body, const Vector4* q, const Vector4* n, const Vector4* vs,
                 const Vector4* ws, Vector4* out);
// Against another instance (0 for none): a still one as the static world, a moving one as a moving
// surface; either may veto through its object node's slot 28.
s32 FUN_0028cf90(DynamicBody* body, const Vector4* p, const Vector4* n, CollisionSurface* s,
                 InstanceContext* other);
// Two bodies of the world at world point q; n from A toward B.
s32 FUN_0028c668(DynamicBody* a, const Vector4* q, const Vector4* n, DynamicBody* b);

// The sized body's pass against the static world's triangles (a class-table operation): 0 when the
// body has world contacts switched off, else 1.
s32 FUN_0028e140(DynamicBody* body);
// The hull body's pass against the static world's triangles, hull by hull (a class-table
// operation): solid triangles push it out by half at once and answer with the immovable response,
// water triangles raise the remembered level (+528) of a buoyant body, which slot 11 then lifts
// toward, also after it left the water while its instance's box lies wholly below the level. 0
// when the body has world contacts switched off, else 1.
struct HullBody;
s32 FUN_0028f728(HullBody* body);

// Placing. A new centre offset, the body moved so its object stays put.
void FUN_0028bf48(DynamicBody* body, const Vector4* offset);
// At the instance's place (its centre offset turned by it); with `take` and a movement node the
// body also takes the instance's motion.
void FUN_0028d6e0(DynamicBody* body, InstanceContext* instance, s32 take);
// Carried by the placement's transform when its byte +2 has bit 0x4 (true); else put back at the
// owner's stored point with 80 percent of its motion (false).
s32 FUN_0028def0(DynamicBody* body, u32 unused, const void* placement);
