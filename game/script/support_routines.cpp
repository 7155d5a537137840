/*
 * Builds script command headers, tests how long ago an agent's last user message came, and calls
 * class-table entries that take a float and a vector. The constructors share one helper and differ
 * only in the class table they pass, so the layout of a fresh header is decided in one place. The
 * two timing tests likewise share one comparison. The virtual call packs its arguments into a
 * register block and hands that to the trampoline.
 */
#include "game/script/support_routines.h"

#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/platform/eabi.h"
#include "game/platform/ports.h"
#include "game/script/script_factories.h"
#include "game/script/script_objects.h"

namespace {

// Writes only the three header words; a command's own parameters keep whatever the memory held, so
// they must be filled in separately.
ScriptCommand* Construct(ScriptCommand* command, u32 table) {
  command->table = table;
  command->header = kCommandMade;
  command->next = 0;
  return command;
}

// Scales the signed tick difference to seconds before comparing. The limit itself still passes,
// and so does a message tick later than the clock, since the difference is then negative.
bool Within(const InstanceNodeType0* agent, const s32* clock, f32 seconds) {
  const s32 ticks = *clock - agent->prototype.user_message_tick;
  return qr::guest::TimeToTicks() * static_cast<f32>(ticks) <= seconds;
}

}  // namespace

ScriptCommand* Cmd8_SpawnResidentAgent_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd8_SpawnResidentAgentMethods);
}
ScriptCommand* Cmd9_DoAnimation_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd9_DoAnimationMethods);
}
ScriptCommand* Cmd27_StoreCurrentSpace_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd27_StoreCurrentSpaceMethods);
}
ScriptCommand* Cmd44_SetCollisions_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd44_SetCollisionsMethods);
}
ScriptCommand* Cmd56_ClearAnimation_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd56_ClearAnimationMethods);
}
ScriptCommand* Cmd72_ColliderLaunchNow_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd72_ColliderLaunchNowMethods);
}
ScriptCommand* Cmd524_SetKeyNearestPlayer_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd524_SetKeyNearestPlayerMethods);
}
QR_RETAIL_PORT(0x1216D8, Cmd524_SetKeyNearestPlayer_Construct);
ScriptCommand* Cmd525_RaycastFocusPosition_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd525_RaycastFocusPositionMethods);
}
QR_RETAIL_PORT(0x121130, Cmd525_RaycastFocusPosition_Construct);
ScriptCommand* Cmd528_ReduceHitPoints_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd528_ReduceHitPointsMethods);
}
QR_RETAIL_PORT(0x11F658, Cmd528_ReduceHitPoints_Construct);
ScriptCommand* Cmd529_SetHitPoints_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd529_SetHitPointsMethods);
}
QR_RETAIL_PORT(0x11F780, Cmd529_SetHitPoints_Construct);
ScriptCommand* Cmd530_DUMMY_SetRayTests_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd530_DUMMY_SetRayTestsMethods);
}
QR_RETAIL_PORT(0x11F370, Cmd530_DUMMY_SetRayTests_Construct);
ScriptCommand* Cmd539_HX_SetPickup_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd539_HX_SetPickupMethods);
}
QR_RETAIL_PORT(0x1292C0, Cmd539_HX_SetPickup_Construct);
ScriptCommand* Cmd549_GetShortRoute_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd549_GetShortRouteMethods);
}
QR_RETAIL_PORT(0x11CCD0, Cmd549_GetShortRoute_Construct);
ScriptCommand* Cmd557_RequestFocus_Construct(ScriptCommand* c) {
  return Construct(c, qr::guest::kCmd557_RequestFocusMethods);
}
QR_RETAIL_PORT(0x11D4A0, Cmd557_RequestFocus_Construct);


// Despite its name this answers yes or no, not a number of seconds.
bool SecondsSinceUserMessage(InstanceNodeType0* agent, const s32* clock, f32 seconds) {
  return Within(agent, clock, seconds);
}

bool UserMessageWithinSeconds(InstanceNodeType0* agent, u16 message, const s32* clock,
                              f32 seconds) {
  // Only the low 16 bits of the stored message take part, matching the width of the `message`
  // argument.
  if (static_cast<u16>(agent->prototype.user_message) != message) return false;
  return Within(agent, clock, seconds);
}

template <>
u64 CallVirtual<void, f32, Vector4*>(void* object, u32 table, u32 slot, f32 value,
                                     Vector4* vector) {
  // Entries are 8 bytes apart, so slot 11 lies at table + 88. Here `slot` is an index, not a byte
  // offset.
  const ClassEntry* entry = GuestPointer<const ClassEntry>(table + 8 * slot);
  EabiRegisters regs;
  memset(&regs, 0, sizeof regs);
  regs.floats[0] = value;
  // The adjustment is sign-extended before it is added, so an entry can move the object pointer
  // backwards as well as forwards.
  regs.ints[0] = GuestAddress(object) + static_cast<u32>(static_cast<s32>(entry->adjust));
  regs.ints[1] = GuestAddress(vector);
  return CallEabiTrampoline(entry->function, GuestAddress(regs.ints), GuestAddress(regs.floats));
}
