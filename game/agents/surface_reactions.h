// What the physics' contact events use of the agents' surface reactions: entering water, touching
// a surface while in water and the hit sound from the node's sound range. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionSurface;
struct InstanceNodeType0;

// The node entering water at the surface (splash, its mover or body slowed); the reaction's result.
s32 FUN_0022f6a8(InstanceNodeType0* node, CollisionSurface* surface);
// A surface touch while already in water, with the water plane's normal; the reaction's result.
s32 FUN_0022f9b0(InstanceNodeType0* node, CollisionSurface* surface, const Vector4* normal);
// A sound drawn from the node's sound range at its position, by the strength of the hit.
void FUN_00230a28_n32(InstanceNodeType0* node, f32 strength);
