// Object bodies meeting each other: the sized-body query of the two body classes (class-table slot
// 15), the contact drag and touch mark every body contact ends with, and the contacts of two
// spheres, a sized body with a hull body's owner hulls, a sized shape with a placed hull and two
// hull bodies. Each contact pushes both bodies through the frame's push budget (the other one by
// 0.50005 of the push) and answers with the two-body response. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/physics/dynamic_body.h"

// Slot 15: 1 for the sized body's class, 0 for the others.
s32 FUN_002924c0(DynamicBody* body);
s32 FUN_002924c8(DynamicBody* body);
s32 FUN_002924d8(DynamicBody* body);

// Each momentum shortened by the body's contact drag (never reversed) when longer than 5e-5; an
// angular momentum of that length marks the momenta changed.
void BodyContactDrag(DynamicBody* body);
// The body's touched-other bit, and its touch callback with the other instance, the other party's
// hull index and the body's user word.
void BodyTouchMark(DynamicBody* body, InstanceContext* other, u32 hull);

// Two spheres: 1 on contact (the centres closer than the radii's sum). The contact point lies at
// rA times the centre distance from A, as the original places it.
s32 FUN_0028e798(SizedBody* a, SizedBody* b);
// The sized body against each hull of the hull body's owner, placed by the hull body's matrix: 1
// when any touched.
s32 FUN_0028edb0(SizedBody* s, HullBody* h);
// The sized shape placed by `ms` against the hull placed by `mh`: 1 with the world push `u`, the
// contact point `c` in the shape's frame (from its centre) and the normal `m` from the hull.
s32 FUN_0028f158(SizedBody* s, const Matrix4x4* ms, const Matrix4x4* mh, const CollisionHull* hull,
                 Vector4* u, Vector4* c, Vector4* m);
// Every hull of A against every hull of B, the owners placed at their bodies first: 1.
s32 FUN_00290320(HullBody* a, HullBody* b);

// Two sized bodies of which at least one is an ellipsoid (each taken with its own proportions): 1
// on contact, the pushes along the centre line and the contact point at the centres' midpoint.
s32 FUN_0028ea70(SizedBody* a, SizedBody* b);
struct EllipsoidPairWork;
// Whether the ellipsoids placed by MA and MB with the semi-axes overlap: 1 with `t` the offset from
// A's centre at which B's centre would just touch, else 0 (far apart: before any set-up).
s32 FUN_00290f28(EllipsoidPairWork* work, Vector4* t, const Matrix4x4* ma, const Vector4* ea,
                 const Matrix4x4* mb, const Vector4* eb);
// The record's pair products (y z, z x, y x) of A's reciprocal and B's squared semi-axes.
void FUN_00292500(EllipsoidPairWork* work);
// The minimiser's measure: -F at `lambda` of the work record at guest address `work`.
f32 FUN_002924e0_n32(s32 work, f32 lambda);

// The pair operations (class-table slot 14) of the sized body and the hull body with another body:
// a pair of two stepped bodies is taken by the one at the lower address (0 from the other); a body
// that is not stepped leaves the pair to its partner. 1 when a contact was handled.
s32 FUN_00292ae0(SizedBody* a, DynamicBody* b);
s32 FUN_00292d40(HullBody* a, DynamicBody* b);

// The sized body's pass over the instances whose boxes meet its sphere's box in its owner's chunk
// (at most 20; the owner, the instance it is linked to and the instances it holds left out):
// bodies through the pair operation, others through their hulls. Answers the last call's result.
s32 FUN_0028efd8(SizedBody* s);
// The sized body against each hull of instance P (the low 8 bits of the count): the instance
// response and half the push-out for each touch, except against the body's no-response instance,
// which is only marked. 1 when any touched (the body's touched instance then P).
s32 FUN_0028f428(SizedBody* s, InstanceContext* p);

// The hull body's pass over the instances near its hulls (its hulls built on first use; none: the
// pass does nothing): bodies through the pair operation, instances in hull collision (flag 0x10)
// through their hulls, water volumes (a first hull whose surface is not solid) through slot 11
// with the top of their box when the body is buoyant. It answers 0: the world step calls it through
// the contact slot it shares with the sized body's pass, whose answer nobody reads either.
s32 FUN_0028fc50(HullBody* h);
// Every hull of the body against every hull of P, the owner placed at the body before each pair:
// the instance response and half the push-out, except against the no-response instance. 1.
s32 FUN_0028fec0(HullBody* h, InstanceContext* p);
// The buoyancy of the owner's box under water level `level`: at each of its eight corners more than
// 0.1 deep, depth x mass x factor upward less 0.3 of the corner's vertical speed.
void FUN_0028fb00_n32(HullBody* h, f32 level);
