/*
 * Swaps and reads the counted references of the context table, and puts the script and behaviour
 * statics into their starting state.
 */
#include "game/script/context_refs.h"

#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"

namespace {

ReferenceRecord** Slot(u8 slot) {
  return reinterpret_cast<ReferenceRecord**>(qr::guest::InstanceContextRefs() + slot);
}

}  // namespace

void SetInstanceContextSlot(u8 slot, InstanceContext* context) {
  ReferenceRecord** holder = Slot(slot);
  if (*holder == nullptr ? context == nullptr : (*holder)->target == context) return;
  // The old reference is given back before the slot is overwritten, because the slot's pointer is
  // what RemoveReference works from.
  RemoveReference(holder);
  *holder = context != nullptr ? AddReference(context) : nullptr;
}

InstanceContext* InstanceContextInSlot(u8 slot) {
  return static_cast<InstanceContext*>(HolderTarget(Slot(slot)));
}

void ClearScriptStatics() {
  qr::guest::ScriptStatic30A950() = 0;
  // Zeroes the slots without giving any reference back, so no count moves; a slot in use is
  // emptied through SetInstanceContextSlot instead.
  memset(qr::guest::InstanceContextRefs(), 0, qr::guest::kInstanceContextRefsSize);
  qr::guest::SceneryWorld() = 0;
  qr::guest::PlayerContextRef() = 0;
  qr::guest::ShooterReference() = 0;
}

void ConstructBehaviourStatics() {
  qr::guest::BehaviourStatic() = 0;
  ConstructTransGeoPoint(reinterpret_cast<ObjectPlace*>(qr::guest::BehaviourPlace()));
}

void InitBehaviourStatics(s32 initialise, s32 priority) {
  if (initialise == 1 && priority == 0xFFFF) ConstructBehaviourStatics();
}
