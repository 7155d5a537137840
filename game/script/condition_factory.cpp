#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/script/script_factories.h"

namespace {

struct ConditionRow {
  u32 table;      // the class table, 0: the id builds nothing
  u16 stored_id;  // the header word as made
  u16 size;       // 20, or 24 and 28 for the classes with variant words
  u8 variant[2];  // the words at +20 and +24 of those classes
};

constexpr ConditionRow kConditionRows[] = {
#include "game/script/condition_rows.inc"
};
constexpr u32 kConditionIds = sizeof(kConditionRows) / sizeof(kConditionRows[0]);
static_assert(kConditionIds == 645);

const ConditionRow* RowOf(u32 id) {
  if (id >= kConditionIds || kConditionRows[id].table == 0) return nullptr;
  return &kConditionRows[id];
}

}  // namespace

u32 ScriptConditionSize(u32 id) {
  const ConditionRow* row = RowOf(id);
  return row != nullptr ? row->size : 0;
}

u32 BuildScriptCondition(ObjectBuilder*, u32 id, s32 kind) {
  if (kind != kBuildCondition) return 0;
  const ConditionRow* row = RowOf(id);
  if (row == nullptr) return 0;
  auto* condition = static_cast<ScriptCondition*>(MemoryAllocate(row->size));
  if (condition == nullptr) return 0;
  condition->table = row->table;
  for (u32 i = 0; kConditionBytes + 4 * i < row->size; ++i) condition->variant[i] = row->variant[i];
  condition->header = row->stored_id;
  return GuestAddress(condition);
}

void ScriptConditionDestroy(ScriptCondition* condition, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate2_(condition);
}

namespace {
const ClassTableSlot kUnbuiltConditionSlots[] = {
    {kConditionDestroySlot, 0, ClassMethod(&ScriptConditionDestroy)},
};
}  // namespace
// The condition classes not built yet, one line each (the class that builds its own drops its line).
QR_CLASS_TABLE(Cond0_Next, 0x2EE450u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond102_SubPathKeyRaw, 0x3002D0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond103_SubPathKey, 0x3002A8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond104_SubPathKeyDistanceSquared, 0x3003C0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond105_PhysicsCount8c, 0x300988u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond106_PhysicsHasContacts, 0x300960u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond107_SubPathPreviousKeyDistanceSquared, 0x300398u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond108_PhysicsHasGround, 0x300910u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond109_CurrentLinkIndex, 0x3005F0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond10_MeToFocusSqrDist, 0x3026A8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond110_HeightAboveStart, 0x2FFD80u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond111_HasPerception0, 0x2FFF88u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond112_HasPerception2, 0x2FFF60u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond113_HasPerception1, 0x2FFF38u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond114_CharacterAnalog, 0x2FFF10u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond115_AlwaysZero, 0x3008E8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond116_PhysicsBodyFlag5, 0x300A50u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond117_GotUserMessageOnceEquals, 0x3004B0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond118_HasXLinks, 0x3005C8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond119_PositionX, 0x2FFAD8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond11_CurrentKey, 0x300348u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond120_PositionY, 0x2FFAB0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond121_PositionZ, 0x2FFA88u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond122_AgentRef1SpawnFlag, 0x3022C0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond124_IsAttached, 0x300528u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond125_PhysicsImpact, 0x300A00u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond126_FocusForwardDot, 0x2FFE98u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond127_FocusObjectProp0Equals, 0x3023B0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond128_AngleToFocus, 0x2FFA60u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond12_IsLoadZoneStateSet, 0x300B68u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond132_KeyPathOnLastKey, 0x300320u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond133_ContextValue154Set, 0x300B40u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond134_KeyPathProgress, 0x300208u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond135_KeyPathByte42, 0x3001E0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond136_FocusVisible, 0x2FFDF8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond137_KeyPathNumKeys, 0x300258u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond138_FocusToAgentRef1DistanceSquared, 0x3021F8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond139_FocusDistanceFromStartSquared, 0x3021D0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond13_GetRoute, 0x3003E8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond140_AgentRef1HeightDifference, 0x2FFDA8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond141_FocusOffXAxisDistanceSquared, 0x3025B8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond142_FocusHorizontalDistanceSquared, 0x302590u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond143_FocusOffForwardAxisDistanceSquared, 0x302568u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond144_AgentRef1OffXAxisDistanceSquared, 0x302540u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond145_AgentRef1HorizontalDistanceSquared, 0x302518u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond146_AgentRef1OffAxisDistanceSquared, 0x3024F0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond147_PhysicsTouching, 0x300AA0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond148_AgentRef1SideOffset, 0x2FFEC0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond149_AgentRef1Visible, 0x2FFE20u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond14_GotKeys, 0x300370u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond150_AgentRef1InViewCone, 0x2FFBA0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond151_FocusFlag10, 0x3022E8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond152_IsInPlayerChunk, 0x300410u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond153_HasScriptInSlot, 0x300B18u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond154_CurrentKeyIsEven, 0x3002F8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond155_FocusFromExitPoint, 0x2FFB50u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond156_VideoStateIs5, 0x3006E0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond157_UpVectorX, 0x3024C8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond158_IntProp0Bit0, 0x300730u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond159_VideoReady, 0x3006B8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond160_NearestPointEdgeDistanceSquared, 0x3001B8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond161_FocusIsAgentRef1, 0x3021A8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond162_PhysicsHasCollisionNode, 0x300938u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond163_FocusObjectByte0Equals, 0x300820u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond167_SplineDistanceToAgentRef1, 0x300230u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond168_ObstacleAhead, 0x302630u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond169_NodeValue174Count, 0x2FFA10u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond170_IsFullInstanceNode, 0x2FFA38u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond171_NodeByte8cMinusGlobal, 0x300690u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond172_TimeSinceMark, 0x300668u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond173_AlwaysZero173, 0x2EE3D8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond174_Always, 0x2EE3B0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond175_Never, 0x2EE388u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond176_ChunksLoaded, 0x2FF9C0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond177_FocusInSameChunk, 0x302680u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond1_IsCollidable, 0x300BB8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond20_InsideEdgeStartNode, 0x300460u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond21_InsideEdgeEndNode, 0x300438u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond22_MeFacingFocus, 0x2FFEE8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond23_FocusFacingMe, 0x2FFE70u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond24_ClearLineOfSightToFocus, 0x2FFE48u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond25_FocusAgentCanSeeMe, 0x2FFD30u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond26_CanSeeFocus, 0x2FFD58u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond27_MeFacingRouteNode, 0x2FFD08u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond28_ClearLineOfSightToRouteNode, 0x2FFCE0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond29_HeightAboveFocus, 0x2FFDD0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond2_Else, 0x3007F8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond35_MeFacingCamera, 0x2FFCB8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond36_CameraFacingMe, 0x2FFC90u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond37_InCameraFrustrum, 0x2FFC68u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond38_ClearLineOfSightToCamera, 0x2FFC40u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond39_CameraCanSeeMe, 0x2FFC18u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond3_Random, 0x3007A8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond40_HeadLookingAtFocus, 0x2FFBF0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond41_HeadCanSeeFocus, 0x2FFBC8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond42_HeadLookingAtRouteNode, 0x2FFB78u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond43_FocusHeadLookingAtMe, 0x2FFB28u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond44_FocusHeadCanSeeMe, 0x2FFB00u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond45_GotAnyFocus, 0x3024A0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond46_FocusActorEquals, 0x3023D8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond47_ActorSubtypeEquals, 0x300758u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond48_AttachedToAnAgent, 0x300550u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond49_GotAttachedObject, 0x300640u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond4_IsVisible, 0x300B90u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond50_GotAnyUserMessage, 0x3004D8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond512_PlayerHitPoints, 0x2F0E28u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond514_PlayerIsCrouching, 0x2F0EC8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond515_PlayerIsGrounded, 0x2F0B58u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond517_MeToPlayerSqrDist, 0x2F0EA0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond518_AgentIsOnGround, 0x2F18C8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond519_CrateHasRedMirlo, 0x2F16C0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond51_GotUserMessageEquals, 0x300500u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond520_AgentWasTouched, 0x2F1878u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond521_AgentWasSpun, 0x2F1800u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond522_AgentWasKneeDropped, 0x2F17D8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond523_AgentWasSlid, 0x2F17B0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond524_AgentHitPoints, 0x2F1698u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond525_CanMoveForwards, 0x2F0F90u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond526_CanMoveBackwards, 0x2F0F68u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond527_CanStrafeLeft, 0x2F0F40u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond528_CanStrafeRight, 0x2F0F18u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond529_CanJumpForwards, 0x2F0DD8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond52_CurrentKeyEquals, 0x300280u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond530_CanFall, 0x2F0FB8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond531_WillHitLowWall, 0x2F0DB0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond532_WillHitWall, 0x2F1788u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond533_WillRunOffCliff, 0x2F1760u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond534_AgentWasAttacked, 0x2F1828u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond535_AgentWasJumpedOn, 0x2F1738u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond536_AgentWasWalkedInto, 0x2F1850u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond537_AgentWasHeadbutted, 0x2F1710u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond538_PlayerToMyFocusSqrDist, 0x2F0E78u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond539_MirloNeededForPayGate, 0x2F0EF0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond53_TouchingTerrain, 0x300AF0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond540_MeFacingPlayer, 0x2F1260u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond541_PlayerFacingMe, 0x2F1210u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond542_ClearLineOfSightToPlayer, 0x2F11C0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond543_CanSeePlayer, 0x2F1198u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond544_PlayerCanSeeMe, 0x2F1170u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond545_NodeTraffic, 0x2F0810u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond546_NodeIsAirborne, 0x2F1580u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond547_EdgeNeedsJump, 0x2F1328u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond548_EdgeNeedsFlying, 0x2F12B0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond54_TouchingAnyAgent, 0x300AC8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond550_EdgeNeedsLongJump, 0x2F1300u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond551_EdgeNeedsHighJump, 0x2F12D8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond552_HeightAbovePlayer, 0x2F1148u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond553_HeadLookingAtPlayer, 0x2F1120u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond554_HeadCanSeePlayer, 0x2F10F8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond555_PlayerHeadLookingAtMe, 0x2F1008u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond556_PlayerHeadCanSeeMe, 0x2F0FE0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond557_PlayerIsMoving, 0x2F0D88u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond558_PlayerIsWalking, 0x2F0D60u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond559_PlayerIsRunning, 0x2F0D38u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond55_GotAttachmentOnExit, 0x300578u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond560_PlayerIsCrawling, 0x2F0D10u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond561_PlayerIsFalling, 0x2F0CE8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond562_PlayerIsCoOpLinked, 0x2F0CC0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond563_PlayerHoldingMultiTool, 0x2F0C20u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond564_PlayerIsSlamming, 0x2F0BF8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond565_PlayerIsSpinning, 0x2F0BD0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond566_PlayerIsJumping, 0x2F0BA8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond567_HeadCanSeePlayerUnblocked, 0x2F0B80u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond568_AmIHarmful, 0x2F10D0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond569_AttachedContextFlag8, 0x2F16E8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond56_GotFocusObject, 0x2EE400u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond570_DUMMY_570, 0x2F0B30u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond571_DUMMY_571, 0x2F0B08u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond572_CutsceneSkipped, 0x2F0AB8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond573_ButtonPressure6, 0x2F0AE0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond574_ButtonPressure7, 0x2F0A90u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond575_ButtonPressure, 0x2F0A68u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond576_ButtonPressure19, 0x2F0A40u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond577_CharacterVehiclePointer, 0x2F0A18u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond578_CharacterFlag23, 0x2F09F0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond579_IsChargedShot, 0x2F07E8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond57_GotFocusPosition, 0x2EE428u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond580_IsDownBlast, 0x2F07C0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond581_GlobalInstanceOp581, 0x2F1080u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond582_PlayerVisible, 0x2F10A8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond583_SubPathPointFlag0, 0x2F1558u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond584_PlayerVisible2, 0x2F1058u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond585_PlayerVisible3, 0x2F1030u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond586_CharacterFlag22, 0x2F0C98u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond587_IsPlayer, 0x2F0C70u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond588_ObjectContextFlag17, 0x2F0630u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond589_HitByPunch, 0x2F0608u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond58_GotAnimationTimeRemaining, 0x300168u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond590_HitByBodySlam2, 0x2F05B8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond591_HitBySpinHitbox, 0x2F0590u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond592_HitByBodySlamHitbox, 0x2F05E0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond593_CharacterHasVehicle, 0x2F0798u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond594_IsVehicleTumblefray, 0x2F0770u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond595_VehicleTypeNot2, 0x2F0720u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond596_IsVehicleScuffglide, 0x2F06F8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond597_VehicleTypeNot4, 0x2F06D0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond598_IsVehicle3, 0x2F06A8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond599_SubPathPointFlag5, 0x2F1530u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond59_CounterValue, 0x3008C0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond5_TimeInUnit, 0x3007D0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond600_SubPathPointFlag4, 0x2F1508u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond601_SubPathPointFlag6, 0x2F14E0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond602_PathSegmentFlag0, 0x2F1288u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond603_SubPathPreviousPointFlag5, 0x2F1468u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond604_SubPathPreviousPointFlag4, 0x2F1440u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond605_SubPathPreviousPointFlag6, 0x2F1418u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond606_SubPathPointFlag5b, 0x2F13C8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond607_SubPathPointFlag4b, 0x2F13A0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond608_SubPathPointFlag6b, 0x2F1378u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond609_PlayerVectorLengthDifference, 0x2F09C8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond60_CounterValueEqualsThreshold, 0x300898u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond610_HitByVandrelBolt, 0x2F0568u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond611_ObjectContextFlag1, 0x2F0518u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond612_SubPathPointFlag2, 0x2F14B8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond613_SubPathPreviousPointFlag2, 0x2F13F0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond614_SubPathPointFlag2b, 0x2F1350u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond615_SubPathPointFlags56, 0x2F1490u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond616_FocusPositionToPlayerDistanceSquared, 0x2F0E50u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond617_IsPushingObject, 0x2F09A0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond618_PlayerSideOffset, 0x2F11E8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond619_PlayerNearCurrentKey, 0x2F0978u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond61_IsResting, 0x300A28u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond620_PlayerSplineVehicleValue, 0x2F0680u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond621_CharacterHasHomeChunk, 0x2F0950u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond622_PlayerFlag57Clear, 0x2F0928u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond623_HasActorWeight, 0x2F0900u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond624_GameFlags44Is12, 0x2F08D8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond625_ObjectContextFlag25, 0x2F04F0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond626_ObjectContextFlag2, 0x2F04C8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond627_PlayerVehicle1Value, 0x2F0748u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond628_BothCharactersFlag14, 0x2F08B0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond629_GlobalInt3098e8, 0x2F0888u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond62_SqrMoveSpeed, 0x3009D8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond630_NodeValue134Set, 0x2F18A0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond631_GameControllerField500High, 0x2F1670u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond632_GameTimer57c, 0x2F1648u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond633_SecondCharacterGunState, 0x2F0860u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond634_HasAmmo, 0x2F0838u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond635_CameraForwardDistance, 0x2F1238u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond636_ObjectContextFlag19, 0x2F0540u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond637_GameModeIs5, 0x2F1620u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond638_ObjectContextFlags3or22, 0x2F04A0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond639_GlobalProgression, 0x2F15F8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond63_FocusHasAttachment, 0x302338u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond640_SecondCharacterVehicleValue, 0x2F0658u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond641_IsMoviePlaying, 0x2F15A8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond642_PlayerFlag14, 0x2F0E00u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond643_GameStateIs, 0x2F15D0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond644_TriggeredByOtherCharacter, 0x2F0C48u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond64_LostAllAttachments, 0x3005A0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond65_IsBusy, 0x300780u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond66_FocusIsBusy, 0x302310u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond67_SoftFlagSet, 0x300708u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond68_MeToCurrentKeySqrDist, 0x302270u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond6_IsInExternalScript, 0x2FF9E8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond70_SpeedTowardsNextKey, 0x302248u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond72_BoxAboveIsOverlapped, 0x302220u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond73_GotLinkedObject, 0x300618u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond74_XCycle, 0x300140u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond75_YCycle, 0x300118u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond76_ZCycle, 0x3000F0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond77_GotAgentRef1, 0x302478u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond78_GotAgentRef2, 0x302450u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond79_AgentRef1ActorEquals, 0x302388u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond7_AnimationFinished, 0x300190u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond80_AgentRef2ActorEquals, 0x302360u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond81_HasInstancePosition, 0x302400u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond82_HasFocusPosition, 0x302428u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond83_NodeFlag16, 0x3000A0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond84_NodeFlag17, 0x300078u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond85_NodeFlag15, 0x3000C8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond86_NodeByte154Fraction, 0x3009B0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond87_PhysicsBodyFlag1, 0x300A78u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond88_DistanceToTarget, 0x302608u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond89_FocusPositionDistanceSquared, 0x3025E0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond8_IsPathComplete, 0x300488u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond90_GroundBelowFocusPosition, 0x302658u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond91_ObjectInstanceByteAt, 0x300870u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond92_InstanceSubtype, 0x300848u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond93_HeadTrackingFlag24, 0x2FFFB0u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond94_HeadTrackingFlag25, 0x300050u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond95_HeadTrackingFlag26, 0x300028u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond96_HeadTrackingFlag27, 0x300000u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond97_HeadTrackingFlag28, 0x2FFFD8u, kUnbuiltConditionSlots);
QR_CLASS_TABLE(Cond9_MeToInitPosSqrDist, 0x302298u, kUnbuiltConditionSlots);
