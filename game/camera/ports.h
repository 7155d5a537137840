// The camera's ports of retail functions whose retail addresses are not known:
// they carry a name instead of an address and are not in the retail function list. The camera's
// ports whose addresses are known (FindMinimum, PathDirectionAt, PathPointAt, the follow camera's
// rig and option calls, the scripted moves' stops, ...) are registered beside their code.
#pragma once

#include "game/camera/camera_nodes.h"
#include "game/camera/camera_rig.h"
#include "game/camera/camera_shake.h"
#include "game/camera/camera_subtypes.h"
#include "game/camera/camera_target.h"
#include "game/camera/camera_tuning.h"
#include "game/camera/follow_positioner.h"
#include "game/camera/game_camera_rig.h"
#include "game/camera/hermite_spline.h"
#include "game/camera/main_camera.h"
#include "game/camera/nearest_search.h"
#include "game/camera/paths.h"
#include "game/camera/point_follower.h"
#include "game/camera/spline_cameras.h"
#include "game/camera/value_blenders.h"

// Lists camera functions by name and applies the caller's PORT macro to each, so one list can
// serve several expansions. It produces nothing until it is used. No separator stands between the
// entries, so PORT must bring any semicolon or comma its expansion needs. The headers included
// above supply the declarations, which lets PORT refer to a name as a function. PathPointAt,
// PathDirectionAt and InitMathConstants are absent because paths.cpp registers them by address. A
// renamed or removed function must be changed here too, and every line except the last must end in
// a backslash, or the list is cut short.
#define QR_CAMERA_NAMED_PORTS(PORT)                                                               \
  PORT(NearestPointOnPath) PORT(PathWeightsAt) PORT(PathDerivative)            \
  PORT(PathDirectionIn) PORT(PathLengthIn) PORT(PathShareAtDistance) PORT(ForwardDifferences)    \
  PORT(StepForwardDifferences) PORT(TransformVectorByRows) PORT(FindNearest)                      \
  PORT(NearestInSegment)                                                                         \
  PORT(PathNearestParameter) PORT(RefineNearest) PORT(SegmentDistanceSquared)                    \
  PORT(SegmentDistanceMeasure)                                                                   \
  PORT(ReadHermiteSpline) PORT(DestroyHermiteSpline) PORT(SplinePointIn) PORT(SplineSegmentAt)   \
  PORT(SplineSamplePoint) PORT(HermiteForwardDifferences) PORT(SplineFindNearest)                \
  PORT(SplineNearestInSegment) PORT(SplineNearestParameter) PORT(SplineRefineNearest)            \
  PORT(SplineSegmentDistanceSquared) PORT(SplineSegmentDistanceMeasure) PORT(MakeCameraSubtype)  \
  PORT(DestroyCameraSubtype) PORT(LinePointAt)                       \
  PORT(NearestLineParameter) PORT(CameraPointAt) PORT(CameraLineAt) PORT(CameraLineAtParameter)  \
  PORT(CameraPathAt) PORT(CameraPathAtParameter) PORT(CameraPoint2At) PORT(OrbitCameraAt)        \
  PORT(CameraLine2At) PORT(CameraZoneAt) PORT(BossCameraAt) PORT(BossCameraPrime)                \
  PORT(BossCameraLimitTurn) PORT(BossCameraHeightCurve) PORT(BossCameraRadiusCurve)              \
  PORT(CameraSplineOffsetAt) PORT(CameraSplinePointBetween) PORT(CameraSplineAt)                 \
  PORT(CameraSplineAtParameter) PORT(SplineArmCameraAt) PORT(SplineArmCameraAtParameter)         \
  PORT(RotationAt) PORT(KeyedCameraPlay) PORT(KeyOffset) PORT(KeyShare) PORT(EaseInOut)         \
  PORT(ReadMainCamera) PORT(ConstructMainCamera) PORT(DestroyMainCamera)                         \
  PORT(MainCameraNearerBlendIn) PORT(ReadBaseSubtypeCamera) PORT(ReadCameraPoint)                \
  PORT(ReadCameraLine) PORT(ReadCameraPath) PORT(ReadBossCamera) PORT(ReadCameraSpline)          \
  PORT(ReadCameraPoint2) PORT(ReadOrbitCamera) PORT(ReadCameraLine2) PORT(ReadCameraZone)        \
  PORT(InitCameraNode) PORT(DestroyCameraNode) PORT(CameraNodeEnteredOrStayed)                   \
  PORT(CameraNodeForgetEvent) PORT(CameraNodeClass) PORT(CameraNodeTypeId) PORT(InitCameraEvent) \
  PORT(DestroyCameraEvent) PORT(InitCameraShake) \
  PORT(StepCameraShake) PORT(VibrateForShake) PORT(InitCameraPointFollower)                      \
  PORT(DestroyCameraPointFollower) PORT(PointFollowerSnap) PORT(PointFollowerResetMode)          \
  PORT(PointFollowerAdvance) PORT(PointFollowerSetMode) PORT(PointFollowerSetRate)               \
  PORT(PointFollowerSetLocked) PORT(PointFollowerRelocate) PORT(AngleBlenderConstruct)           \
  PORT(AngleBlenderReset) PORT(AngleBlenderKeepWithin) PORT(AngleBlenderMoveToward)              \
  PORT(AngleBlenderPush) PORT(AngleBlenderStep) PORT(AngleBlenderTimeToward)                     \
  PORT(DistanceBlenderReset) PORT(DistanceBlenderKeepWithin) PORT(DistanceBlenderStep)           \
  PORT(ConstructCameraTargetBase) PORT(DestroyFollowCameraTarget)   \
  PORT(ResetFollowCameraTarget) PORT(UpdateFollowCameraTarget)                                   \
  PORT(FollowCameraTargetSetCameraNode) PORT(FollowCameraTargetTakeCamera)                       \
  PORT(FollowCameraTargetObjectPoint) PORT(FollowCameraTargetEaseHeight)                         \
  PORT(FollowCameraTargetRelocate)                    \
  PORT(FollowCameraTargetSetBox) PORT(FollowCameraTargetClearBox) PORT(DestroyCameraTarget)      \
  PORT(ConstructCameraRig) PORT(DestroyCameraRig)              \
  PORT(CameraRigStart)               \
  PORT(CameraRigUpdate) PORT(CameraRigRelocate) PORT(CameraRigGetView)                           \
  PORT(ConstructCameraPositioner) PORT(DestroyCameraPositioner) PORT(CameraPositionerRelocate)   \
  PORT(CameraTargetRelocate) PORT(CameraTargetNoMeasure) PORT(TurnThroughLink)                   \
  PORT(InitCameraViewNode) PORT(DestroyCameraLensNode) PORT(UpdateCameraLensNode)                \
  PORT(RestartCameraLensNode) PORT(CameraLensNodeRelocate) PORT(CameraLensNodeType)              \
  PORT(CameraLensNodeClass) PORT(CameraLensBlend) \
  PORT(InitCameraTuningAngles) PORT(InitCameraTuningGlobals) PORT(ViewFrustumPlanes)             \
  PORT(InvertRotation) PORT(TimeReached) PORT(CameraTimeRatio) PORT(ConstructScriptedCameraTarget) \
  PORT(UpdateScriptedCameraTarget) PORT(ScriptedCameraTargetMoveShare)                           \
  PORT(ResetScriptedCameraTarget)                                 \
  PORT(ConstructScriptedCameraPositioner) PORT(UpdateScriptedCameraPositioner)                   \
  PORT(ScriptedCameraPositionerLinearShare)              \
  PORT(ScriptedCameraPositionerEaseShare)                     \
  PORT(ResetScriptedCameraPositioner) PORT(ScriptedCameraPositionerLookAt)                       \
  PORT(DestroyGameCameraRig)           \
  PORT(GameCameraRigRelinkParts)  \
  PORT(DestroyCutsceneCameraRig) PORT(CutsceneCameraRigRelinkParts) \
  PORT(DestroyFollowCameraPositioner)                      \
  PORT(StartFollowCameraPositioner) PORT(ResetFollowCameraPositioner)                            \
  PORT(FollowCameraPositionerHoldsOrientation) PORT(FollowCameraPositionerRelocate)              \
  PORT(FollowCameraPositionerPlaceFor) PORT(FollowCameraPositionerTargetYaw)                     \
  PORT(FollowCameraPositionerPlaceBehind)         \
  PORT(FollowCameraPositionerEndBlend) PORT(FollowCameraPositionerSetDistanceAndPitch)           \
  PORT(FollowCameraPositionerSetTilts) PORT(FollowCameraPositionerResetTurnShare)                \
  PORT(FollowCameraPositionerResetOwnRate) PORT(FollowCameraPositionerClearProbes)               \
  PORT(FollowCameraPositionerClearBlocked) PORT(FollowCameraPositionerEaseBackOff)               \
  PORT(FollowCameraPositionerCheckTargetStill) PORT(CameraPointFollowerSetRateVirtual)
