// Services of the agents that are left out (listed as stand-ins, game/platform/pending.h; README,
// "does not do"): what they would do is not known, so each gives its neutral answer and says
// nothing.
#include "game/agents/trail_arguments.h"
#include "game/instances/instance_node.h"
#include "game/platform/pending.h"

// The instance node prototype's operations 11 to 17 are tiny methods whose slots only the retail
// class tables fix: the derived nodes call them here, and each keeps its neutral answer.
QR_PENDING_STAND_IN(PrototypeRemovalHook);
void PrototypeRemovalHook(InstanceNodePrototype*) {}

QR_PENDING_STAND_IN(PrototypeRestartContext);
void PrototypeRestartContext(InstanceNodePrototype*, InstanceContext*) {}

QR_PENDING_STAND_IN(PrototypeStartMotion);
void PrototypeStartMotion(InstanceNodePrototype*) {}

QR_PENDING_STAND_IN(PrototypeResetAnswer);
s32 PrototypeResetAnswer(InstanceNodePrototype*) { return 0; }

QR_PENDING_STAND_IN(PrototypeCurrentTarget);
InstanceContext* PrototypeCurrentTarget(InstanceNodePrototype*) { return nullptr; }

QR_PENDING_STAND_IN(ClearPrototypeCurrentTarget);
void ClearPrototypeCurrentTarget(InstanceNodePrototype*) {}

// Nothing stops a title object node: 0, it may be bound.
QR_PENDING_STAND_IN(PrototypeMayAct);
s32 PrototypeMayAct(InstanceNodePrototype*) { return 0; }

// No trail system: no trail is made (the handle comes back as given), a stop releases nothing.
QR_PENDING_STAND_IN(UpdateTrail);
s32 UpdateTrail(void*, GameNode*, s32 handle) { return handle; }
QR_PENDING_STAND_IN(StopTrail);
s32 StopTrail(void*, s32) { return -1; }
