#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/script/script_factories.h"

namespace {

struct CommandRow {
  u32 table;  // the class table, 0: the id builds nothing
  u32 size;   // bytes, header included
};

constexpr CommandRow kCommandRows[] = {
#include "game/script/command_rows.inc"
};
constexpr u32 kCommandIds = sizeof(kCommandRows) / sizeof(kCommandRows[0]);
static_assert(kCommandIds == 663);

const CommandRow* RowOf(u32 id) {
  if (id >= kCommandIds || kCommandRows[id].table == 0) return nullptr;
  return &kCommandRows[id];
}

}  // namespace

u32 ScriptCommandSize(u32 id) {
  const CommandRow* row = RowOf(id);
  return row != nullptr ? row->size : 0;
}

u32 ScriptCommandClassSize(u32 table) {
  for (const CommandRow& row : kCommandRows) {
    if (row.table == table && table != 0) return row.size;
  }
  return 0;
}

u32 BuildScriptCommand(ObjectBuilder*, u32 id, s32 kind) {
  if (kind != kBuildCommand) return 0;
  const CommandRow* row = RowOf(id);
  if (row == nullptr) return 0;
  auto* command = static_cast<ScriptCommand*>(MemoryAllocate(row->size));
  if (command == nullptr) return 0;
  command->table = row->table;
  command->header = kCommandMade;
  command->next = 0;
  return GuestAddress(command);
}

u32 UnbuiltCommandGetSize(ScriptCommand* command) {
  const u32 size = ScriptCommandClassSize(command->table);
  return size != 0 ? size : kCommandHeaderBytes;
}

void ScriptCommandDestroy(ScriptCommand* command, u32 flags) {
  command->table = qr::guest::kScriptCommandInterfaceMethods;
  // The first command owns its list. The rest goes in a loop, each cut off before its own
  // destructor runs, so a long list never nests destructor calls.
  u32 rest = command->next;
  command->next = 0;
  while (rest != 0) {
    auto* next = GuestPointer<ScriptCommand>(rest);
    rest = next->next;
    next->next = 0;
    CallClassTableAt<void>(next, 8, kCommandDestroySlot, 3u);
  }
  if ((flags & 1u) != 0) MemoryDeallocate2_(command);
}

namespace {
const ClassTableSlot kCommandBaseSlots[] = {
    {kCommandDestroySlot, 0, ClassMethod(&ScriptCommandDestroy)},
};
const ClassTableSlot kUnbuiltCommandSlots[] = {
    {kCommandDestroySlot, 0, ClassMethod(&ScriptCommandDestroy)},
    {kCommandGetSizeSlot, 0, ClassMethod(&UnbuiltCommandGetSize)},
};
}  // namespace
QR_CLASS_TABLE(ScriptCommandInterface, qr::guest::kScriptCommandInterfaceMethods, kCommandBaseSlots);
// The command classes not built yet, one line each (the class that builds its own drops its line).
QR_CLASS_TABLE(Cmd10_DoParticle, 0x2FE3D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd110_ClearFocusPosition, 0x2FED98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd111_CacheLinkedInstance, 0x2FD8D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd113_SetRotationComponents, 0x2FE8D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd114_StopHeadTracking, 0x2FE118u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd115_StartHeadTracking, 0x2FE0D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd116_DestroyHeadTracking, 0x2FE098u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd117_MakeNoise, 0x301678u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd118_SetHeadTrackingTarget, 0x2FE058u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd119_ClearNodeByte154, 0x301FB8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd11_DoSound, 0x2FDC18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd120_PhysicsResetVelocity, 0x301F78u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd121_SetFocusPositionBesidePlayer, 0x2FEF98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd122_SetFocusPositionToAgent, 0x2FF518u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd123_LinkToNearestPoint, 0x2FE458u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd124_RunScriptSlot, 0x2FF8D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd125_OffsetFocusPosition, 0x2FEFD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd126_NextLinkedObject, 0x2FE7D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd127_PhysicsSetGravity, 0x3020B8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd128_PhysicsBodyReset, 0x301CB8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd129_PhysicsBodyActivate, 0x301C78u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd12_SetWobble, 0x2FE2D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd130_SetPhysicsSizes, 0x301D38u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd131_MagnetPullToFocus, 0x301CF8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd132_SetLinkedObjectIndex, 0x2FE758u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd133_ClearObjectContextTarget, 0x2FF4D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd134_SetFocusToOriginator, 0x2FED58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd135_DestroyPerceptions, 0x2FE018u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd136_SetPerceptionWeight, 0x2FDFD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd137_AddPerceptionWeight, 0x2FDF98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd138_PushFromPerception, 0x2FDF58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd139_SetCharacterAnalog, 0x2FDF18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd13_ClearWobble, 0x2FE1D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd140_AddCharacterAnalog, 0x2FDED8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd141_PerceptionOp141, 0x2FDE98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd142_PerceptionOp142, 0x2FDE58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd143_DisableAllPerceptions, 0x2FDE18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd144_EnableAllPerceptions, 0x2FDDD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd145_SetParentExecutionValue, 0x301638u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd146_SetFocusToLinkedObject, 0x2FED18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd147_PreviousKey, 0x2FE598u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd148_SetMotionFloats, 0x2FE218u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd149_RotateWithLinked, 0x301838u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd14_NowMoveForwards, 0x2FEB98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd150_StrafeTowardsTarget, 0x2FE898u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd151_NextKeyOfPath34, 0x2FE4D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd152_AddMotionAngles, 0x2FE258u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd153_MoveTowardsDesignator, 0x2FE858u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd156_SetNode150Fields, 0x3015F8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd157_UnlinkTarget, 0x2FF498u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd158_AttachMotionBlock, 0x301C38u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd159_ResetNode120, 0x301BF8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd15_NowMoveBackwards, 0x2FEB58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd160_ClearMotionBlockFlag16, 0x301BB8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd161_SetMotionBlockFlag16, 0x301B78u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd162_AddToFocusObjectByte, 0x2FF098u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd163_UnlinkFromTarget, 0x2FF458u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd164_AddToLinkedObjectsByte, 0x2FE718u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd165_ForceVolumeController, 0x3017F8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd166_NotifyInstancesWithin, 0x301F38u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd167_SetSurface, 0x302078u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd168_MoveInstancesInBox, 0x301B38u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd169_SetFocusPositionAlong, 0x2FECD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd16_NowStrafeLeft, 0x2FEB18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd170_SetFocusObjectByte, 0x2FF058u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd171_RunSlotBehaviourOnLinked, 0x2FF418u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd172_StopTargetBehaviour, 0x2FF3D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd173_SetKeyPathByte43, 0x2FE418u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd174_SetFocusToOwner, 0x2FEC98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd175_SetAgentRef1ToOwner, 0x2FEC58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd176_FadeSoundGroup, 0x2FDB58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd177_WarpAgent, 0x2FE998u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd178_RotateAgent, 0x2FE918u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd17_NowStrafeRight, 0x2FEAD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd180_QueueObjectVideo, 0x2FF318u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd181_VideoControllerUpdate, 0x2FF2D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd182_VideoControllerOp182, 0x2FF298u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd183_SetTargetOwnerToSelf, 0x2FF398u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd184_ResetTimer, 0x2FF358u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd185_QueueVideo, 0x2FDAD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd186_StartQueuedVideo, 0x2FDA98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd187_SetShadow, 0x2FDD98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd188_SetShadowCircle, 0x2FDD58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd189_SetShadowMesh, 0x2FDD18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd18_NowTurnLeft, 0x2FEA98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd190_SetShadowRectangle, 0x2FDCD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd191_ShadowToggle, 0x2FDC98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd192_SetNode10Slot, 0x2FDC58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd193_LaunchAtTarget, 0x301E38u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd194_SetNodeBytes168, 0x2FDA58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd195_StopVideo, 0x2FDA18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd196_StopSound, 0x2FD9D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd197_DUMMY_197, 0x2FE398u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd198_SetCollisionBoxSize, 0x2FF258u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd199_NextLinkedObjectInList, 0x2FE798u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd1_AddTrail, 0x2FE358u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd200_ArrangeLinkedObjects, 0x2FE6D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd202_TriggerInstanceAtOwnBox, 0x3017B8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd203_ScaleModelNode, 0x3020F8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd204_SetFocusPositionOffset, 0x2FEC18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd205_SetFocusPositionAtAngle, 0x2FEBD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd206_SaveScriptState, 0x2FF898u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd207_ClearSavedScriptState, 0x2FF858u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd208_SetNodeByte8c, 0x2FF798u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd209_SetGlobalByte30a0e9, 0x2FF758u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd210_TriggerInstancesInRange, 0x3016B8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd211_MarkTime, 0x2FF718u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd212_ClearMarkedTime, 0x2FF6D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd213_KeyOfPath34Op213, 0x2FE558u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd214_ControllerRumble, 0x2FF218u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd215_SetSoundParams, 0x2FD998u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd23_NowRotateJoint, 0x301AF8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd27_StoreCurrentSpace, 0x2FF558u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd28_SetFocusToKey, 0x2FEF18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd29_RotationWarp, 0x2FE958u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd2_ClearTrail, 0x2FE318u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd31_ClearThreats, 0x2FF698u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd33_TriggerLinkedObjects, 0x2FE818u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd34_SetState, 0x2FE698u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd35_ToggleState, 0x2FE658u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd36_NextRouteNode, 0x2FE518u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd39_DiscardRoute, 0x2FE498u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd3_PositionWarp, 0x2FE9D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd40_SetLogicalRadius, 0x302138u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd42_SetBehaviourPriority, 0x2FF7D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd44_SetCollisions, 0x302038u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd45_SetFocusToAgent, 0x2FEED8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd47_AttachFocusObject, 0x301AB8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd48_DropAttachedObject, 0x3019F8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd49_ThrowAttachedObject, 0x301978u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd4_SetKey, 0x2FE618u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd50_UnsupportOverFocus, 0x3018F8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd512_CreateCrateContents, 0x2F00E0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd513_HX_PickUpMirlo, 0x2EFE08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd514_CreateDamage, 0x2F0008u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd515_SetAgent, 0x2EFDC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd516_SetPlayerRespawnPosition, 0x2EFD08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd517_ResetGame, 0x2EF788u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd518_SetCrate, 0x2EFD88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd519_TriggerBalancedCrateFalling, 0x2F1E70u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd51_UnsupportAbove, 0x301878u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd520_HX_PickUpHealth, 0x2EFE88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd521_SetPlayerInput, 0x2EFD48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd522_TriggerAllFulmoCrates, 0x2F1EB0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd523_ApplyVelocity, 0x2F01A0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd524_SetKeyNearestPlayer, 0x2EF848u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd525_RaycastFocusPosition, 0x2EF1C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd526_ApplyVelocityToSelf, 0x2F01E8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd527_SetPipoloGrass, 0x2F0120u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd528_ReduceHitPoints, 0x2EEF48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd529_SetHitPoints, 0x2EEF08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd52_ClearFocus, 0x2FEDD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd530_DUMMY_SetRayTests, 0x2EEDC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd532_DUMMY_NowGoForwardCollidable, 0x2F1E30u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd533_NowGoBackCollidable, 0x2F0160u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd534_SetGlobalProgression, 0x2EF708u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd535_AddCrystal, 0x2EFF08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd536_DUMMY_536, 0x2EFF48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd537_AddGem, 0x2EFEC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd538_DUMMY_538, 0x2EFE48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd539_HX_SetPickup, 0x2F1CB0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd53_ClearCollisions, 0x301FF8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd540_HX_SetProjectile, 0x2F1C70u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd548_Shoot, 0x2F1C30u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd549_GetShortRoute, 0x2EF7C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd54_SendUserMessage, 0x301738u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd550_DUMMY_FuelPayGate, 0x2EFF88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd551_OpenAllLinkedFurniture, 0x2F1DB0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd552_CloseAllLinkedFurniture, 0x2F1D70u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd553_AttachAllLinkedAgents, 0x2F1D30u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd554_DetachAllLinkedAgents, 0x2F1CF0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd555_SetVehicleScuffglide, 0x2F1B30u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd556_SetFocusToPlayer, 0x2EF188u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd557_RequestFocus, 0x2EF088u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd558_SetFocusProperties, 0x2EF0C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd559_SetCamera, 0x2EEC48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd55_BroadcastUserMessage, 0x3016F8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd560_RestoreCameraDefaults, 0x2EEC08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd561_LinkToFocusCharacter, 0x2EFCC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd562_UnlinkCharacters, 0x2EFC88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd563_DamageOriginator, 0x2F0050u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd566_SetAgentRef1ToPlayer, 0x2EF148u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd567_SetFocusPositionToPlayer, 0x2EF108u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd568_DUMMY_568, 0x2F1BF0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd569_ExitVehicleMode, 0x2F1AB0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd56_ClearAnimation, 0x2FF198u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd570_SetVehicleTumblefray, 0x2F1BB0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd571_SetVehicleHoverboard, 0x2F1AF0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd572_SetMotion, 0x2F19F0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd573_SetNearestPointFlags, 0x2EF808u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd574_CreateHeadTracking, 0x2EF008u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd575_SetFocusPositionToNearestPoint, 0x2EEFC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd576_SetFocusToGameActor, 0x2EF048u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd577_BecomeSticky, 0x2EED88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd578_CharacterOp578, 0x2EFC48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd579_CounterPositionOp579, 0x2EEEC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd57_RequestAttachmentFocus, 0x2FEE98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd580_ApplyVelocityToHeldBody, 0x2F1DF0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd581_BecomeNormal, 0x2EED48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd582_AddPerception, 0x2EE708u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd583_CutsceneCameraOp583, 0x2EEBC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd584_DUMMY_584, 0x2EF888u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd586_DUMMY_586, 0x2EE6C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd587_SetObjectFlags587, 0x2EECC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd588_PlayerFaceTowardsCamera, 0x2EEB48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd589_CutsceneStart, 0x2EF688u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd590_CutsceneEnd, 0x2EF648u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd591_CutsceneCameraMove, 0x2EEA88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd592_CameraSaveParams, 0x2EEA48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd594_ToggleCutsceneCamera, 0x2EEA08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd595_CutsceneCameraTargets, 0x2EE9C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd596_StartThumpgrub, 0x2EF548u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd597_ProgressThumpgrub, 0x2EF508u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd598_EndThumpgrub, 0x2EF4C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd599_ReleasePlayerHold, 0x2EFBC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd59_RequestMessengersFocus, 0x2FEE58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd5_NextKey, 0x2FE5D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd600_WarpToChunkLinkTowardsPlayer, 0x2EFB48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd601_SetVehicleWrestleCreature, 0x2F1B70u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd602_FadeoutScreen, 0x2EF348u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd603_DisplayBottomText, 0x2EF308u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd604_ResetCharacterFall, 0x2EFB88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd605_DismissCharacter, 0x2EFB08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd606_CameraFocusObject, 0x2EEB08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd607_CameraStopFocusObject, 0x2EEAC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd608_ClearBottomText, 0x2EF2C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd609_DUMMY_609, 0x2EE988u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd60_SetFocusPosition, 0x2FF018u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd610_DUMMY_610, 0x2EE948u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd611_SetCharacterHomeChunk, 0x2EFA88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd612_GameControllerOp612, 0x2EFA48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd613_DisablePlayerControl, 0x2EF988u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd614_SetNode120Flag, 0x2EED08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd615_SetPlayerFlag57, 0x2EF948u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd616_PlaceCharacterInChunk, 0x2EFAC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd617_HitInstancesInBoxes, 0x2EFFC8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd618_ForceGameOver, 0x2EF448u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd619_ShowBottomText, 0x2EF408u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd61_StopMoving, 0x2FEA18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd620_HideBottomText, 0x2EF3C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd621_SetFocusToCameraTarget, 0x2EE908u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd622_CharacterSoundProxy, 0x2EEE88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd623_CameraNodeSetTarget, 0x2EE8C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd624_EnableVarPercept629, 0x2EF388u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd625_SwitchCharacter, 0x2EF908u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd626_CameraNodeEnableFlags, 0x2EE888u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd627_CameraNodeClearFlags, 0x2EE848u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd628_SetCameraNodeValue, 0x2EE808u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd629_SetCameraNodeValues, 0x2EE7C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd62_AddNoiseToFocusPosition, 0x2FEF58u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd630_SetNode5Flags, 0x2EEC88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd631_SetPlayerVehicleValue, 0x2EF8C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd632_SetLinkedObjectNearestPlayer, 0x2F19B0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd633_SetPlayerMode, 0x2EF748u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd634_PlayMovie, 0x2EF288u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd636_AddAmmo, 0x2F18F0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd637_LinkedObjectNearestPlayerOp637, 0x2F1970u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd638_EnableBossMode, 0x2EF608u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd639_DamageBoss, 0x2EF5C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd63_RestartDefaultBehaviour, 0x2FF5D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd640_ExitBossMode, 0x2EF588u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd641_FinalBossInitWeapons, 0x2EE620u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd645_CreateNodeController, 0x2EE748u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd646_RequestOgiSlot, 0x2EF208u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd647_SetGlobalProgression2, 0x2EF6C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd648_SetNodeValue174, 0x2EEE48u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd649_ClearNodeValue174, 0x2EEE08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd650_SetCharacterFlag2, 0x2F1A70u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd651_ClearCharacterFlag2, 0x2F1A30u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd652_CameraTopdownMode, 0x2EE788u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd654_PlayCredits, 0x2EF488u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd655_SetMaskControllerIds, 0x2EE5A0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd656_ResetMaskController, 0x2EE5E0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd657_DisplayBottomTextInstance, 0x2EF248u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd658_SetSplineControllerValues, 0x2EE4F0u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd659_TriggerCharacterEvent12, 0x2EFA08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd660_ClearPlayerFlag14, 0x2EF9C8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd661_SetSkateControllerIds, 0x2EE478u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd662_ResetCamera, 0x2EEB88u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd66_ClearUserMessage, 0x301778u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd67_RequestMessSourceAsFocus, 0x2FEE18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd68_SetCounter, 0x2FF118u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd69_ModifyCounter, 0x2FF0D8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd70_ContinueColliderMotion, 0x301EF8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd71_RevertColliderMotion, 0x301EB8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd72_ColliderLaunchNow, 0x301E78u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd74_ForceAnimationUpdate, 0x2FF158u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd75_DestroySpawnedAttachment, 0x2FD918u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd76_ApplyImpulse, 0x301DF8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd77_RequestDetach, 0x3018B8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd78_SetObject, 0x2FF618u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd79_Keep, 0x2FF818u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd7_RestartPrevious, 0x2FF598u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd80_AttachSpring, 0x301A78u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd81_DetachAllSprings, 0x301A38u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd82_SetContactSpringy, 0x301DB8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd84_ClearContactResponse, 0x301D78u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd85_DestroyMe, 0x2FF658u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd86_SetSound, 0x2FDB18u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd87_AlterWobblePhase, 0x2FE298u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd88_BeginMusic, 0x2FDBD8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd89_EndContextMusic, 0x2FDB98u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd8_SpawnResidentAgent, 0x2FD958u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd92_AddLives, 0x2EFC08u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd95_ReleaseAgentRef2, 0x3019B8u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd96_LaunchAgentRef2, 0x301938u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd97_ClearAgentRef1, 0x2FE198u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd98_ClearAgentRef2, 0x2FE158u, kUnbuiltCommandSlots);
QR_CLASS_TABLE(Cmd9_DoAnimation, 0x2FF1D8u, kUnbuiltCommandSlots);
