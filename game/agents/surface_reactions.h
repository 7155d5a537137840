// What the physics' contact events use of the agents' surface reactions: entering water, touching
// a surface while in water and the hit sound from the node's sound range. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionSurface;
struct InstanceNodeType0;

// The node entering water at the surface (its contact at node +320): a splash (the surface's
// particles and water sound) at most every half second, and a fast-spinning body moving flat
// enough skips off like a stone. Answers 0.
s32 FUN_0022f6a8(InstanceNodeType0* node, CollisionSurface* surface);
// A surface touch while already in water, with the water plane's normal: a decal about the wake
// point and, moving faster than 2 at most every half second, the water's sound (with its particles
// when moving along the normal faster than 36); nothing more while the handler's water-effects
// test answers non-zero. Answers 0.
s32 FUN_0022f9b0(InstanceNodeType0* node, CollisionSurface* surface, const Vector4* normal);
// The random impact sound of the node's range (+360 first, +361 last) at its position, volume
// sqrt(impact) x 0.06 + 0.2 and a pitch within 7% of 1, while the gate (+364) is negative.
void FUN_00230a28_n32(InstanceNodeType0* node, f32 strength);
// The velocity the reactions use: the handler's answer (node +132, entry 88), else its body's
// under physics, else its Mover's.
void ObjectNodeVelocity(InstanceNodeType0* node, Vector4* out);
