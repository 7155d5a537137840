// Stand-ins of the agents' services until their node code and motion code are built
// (game/platform/pending.h).
#include "game/agents/agent_body.h"
#include "game/agents/agent_sounds.h"
#include "game/agents/head_tracking.h"
#include "game/agents/instance_node.h"
#include "game/agents/instance_node_type0.h"
#include "game/agents/key_points.h"
#include "game/agents/object_node.h"
#include "game/agents/motion_frame.h"
#include "game/agents/node_effects.h"
#include "game/agents/particle_set.h"
#include "game/agents/perception_set.h"
#include "game/agents/steering.h"
#include "game/agents/surface_reactions.h"
#include "game/agents/target_designator.h"
#include "game/agents/trail_arguments.h"
#include "game/agents/trajectory.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/pending.h"
#include "game/script/body_register.h"












QR_PENDING_STAND_IN(PrototypeRemovalHook);
void PrototypeRemovalHook(InstanceNodePrototype*) { QR_NOT_BUILT_YET(PrototypeRemovalHook); }

QR_PENDING_STAND_IN(PrototypeRestartContext);
void PrototypeRestartContext(InstanceNodePrototype*, InstanceContext*) { QR_NOT_BUILT_YET(PrototypeRestartContext); }

QR_PENDING_STAND_IN(PrototypeStartMotion);
void PrototypeStartMotion(InstanceNodePrototype*) { QR_NOT_BUILT_YET(PrototypeStartMotion); }

QR_PENDING_STAND_IN(PrototypeResetAnswer);
s32 PrototypeResetAnswer(InstanceNodePrototype*) {
  QR_NOT_BUILT_YET(PrototypeResetAnswer);
  return 0;
}

QR_PENDING_STAND_IN(PrototypeCurrentTarget);
InstanceContext* PrototypeCurrentTarget(InstanceNodePrototype*) {
  QR_NOT_BUILT_YET(PrototypeCurrentTarget);
  return nullptr;
}

QR_PENDING_STAND_IN(ClearPrototypeCurrentTarget);
void ClearPrototypeCurrentTarget(InstanceNodePrototype*) { QR_NOT_BUILT_YET(ClearPrototypeCurrentTarget); }

// No trail runs yet: a record is left empty (zeroed), and nothing is released.
QR_PENDING_STAND_IN(ConstructTrailArguments);
void ConstructTrailArguments(void* record) {
  QR_NOT_BUILT_YET(ConstructTrailArguments);
  u8* bytes = static_cast<u8*>(record);
  for (u32 i = 0; i < kTrailArgumentsBytes; ++i) bytes[i] = 0;
}
QR_PENDING_STAND_IN(SetTrailSystem);
void SetTrailSystem(void*, u32) { QR_NOT_BUILT_YET(SetTrailSystem); }
QR_PENDING_STAND_IN(DestroyTrailArguments);
void DestroyTrailArguments(void*, u32) { QR_NOT_BUILT_YET(DestroyTrailArguments); }




#include "game/agents/motion_block.h"

// Nothing stops a title object node yet: 0, it may be bound.
QR_PENDING_STAND_IN(PrototypeMayAct);
s32 PrototypeMayAct(InstanceNodePrototype*) {
  QR_NOT_BUILT_YET(PrototypeMayAct);
  return 0;
}



// No trail is drawn yet: no handle is made, a stop releases nothing.
QR_PENDING_STAND_IN(UpdateTrail);
s32 UpdateTrail(void*, GameNode*, s32 handle) {
  QR_NOT_BUILT_YET(UpdateTrail);
  return handle;
}
QR_PENDING_STAND_IN(StopTrail);
s32 StopTrail(void*, s32) {
  QR_NOT_BUILT_YET(StopTrail);
  return -1;
}

