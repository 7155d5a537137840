// What the title's pickup and the object nodes use of the physics: the game's table of dynamic
// bodies (G_BodyTable, the word PhysicsWorld) with its bodies (physics_world.h, dynamic_body.h),
// and the object nodes' focus query. Game fiber only.
#pragma once

#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"

struct InstanceContext;
struct InstanceNodePrototype;

// ObjectNodeBase::AwakeFocus: the node's focus context when its focus flag (bit 0) is set; a
// dormant focus (what the agents' readers call marked removed) is dropped (the focus and node flag
// bits 0 and 1 cleared) and answers null. Built in object_focus.cpp.
InstanceContext* AwakeFocus(InstanceNodePrototype* node);
