// What the title's pickup uses of the physics: the game's table of dynamic bodies (G_BodyTable, the
// word PhysicsWorld), a body made for an object's context with its mass, limits and collider
// settings, an impulse, and the body's position, velocity and force sum; and the object nodes'
// focus query. The physics gives them their behaviour. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct DynamicBody;
struct InstanceContext;
struct InstanceNodePrototype;

// ObjectNodeBase::AwakeFocus: the node's focus context when its focus flag (bit 0) is set; a
// dormant focus (what the agents' readers call marked removed) is dropped (the focus and node flag
// bits 0 and 1 cleared) and answers null. Built in object_focus.cpp.
InstanceContext* AwakeFocus(InstanceNodePrototype* node);

// A dynamic body of `kind` for the context, registered in the table; null when none was made.
DynamicBody* CreateObjectBody(u32 table, InstanceContext* context, u32 kind);
void RemoveBodyFromTable(u32 table, DynamicBody* body);
void SetBodyMassBox(DynamicBody* body, f32 mass, f32 x, f32 y, f32 z);
// The pair of limits the physics keeps squared.
void SetBodyLimits(DynamicBody* body, f32 first, f32 second);
void SetColliderTuning1(DynamicBody* body, f32 value);
void SetColliderTuning2(DynamicBody* body, f32 value);
// The further collider value and the collider byte.
void SetBodyCollider(DynamicBody* body, f32 value, u8 byte);
// Linear momentum += impulse, angular momentum += r x impulse; wakes the body.
void ApplyImpulseAt(DynamicBody* body, const Vector4* impulse, const Vector4* point);
Vector4* DynamicBodyPosition(DynamicBody* body);
Vector4* DynamicBodyVelocity(DynamicBody* body);
// The force sum (x, y, z).
f32* DynamicBodyForce(DynamicBody* body);
