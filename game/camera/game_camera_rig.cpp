// The game controller's scripted camera rig (aim frame, parts) and its cutscene camera rig.
#include "game/camera/game_camera_rig.h"

#include "game/camera/rig_parts.h"
#include "game/core/class_table.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"

namespace {

using namespace aim_flag;

// The squared-length floor Unit hands to RSQRT_n32, which makes coincident aim points give a zero
// vector.
constexpr f32 kNoLength = 2.5e-9f;
// Bits 0-8, the part of the flag word the constructor sets; higher bits keep what the memory held.
constexpr u32 kAimFlagsMask = 0x1FFu;
constexpr u32 kAimFlagsMade = 0x134u;        // bits 2, 4, 5 and 8
// Leaves out bits 0-2, so a script reset keeps those three as they were.
constexpr u32 kScriptFlagsMask = 0x1F8u;     // bits 3-8
constexpr u32 kScriptFlagsReset = 0x130u;    // bits 4, 5 and 8

// Leaves w as it was, in the constructor as well as in the resets.
void ClearXyz(Vector4* v) { v->x = v->y = v->z = 0.0f; }

Vector4 PositionOf(InstanceContext* object) {
  return FUN_0019ab68(object->place)->position;
}

// The unit vector of (x, y, z) with w 0; zero when it has no length.
Vector4 Unit(f32 x, f32 y, f32 z) {
  Vector4 v{x, y, z, 0.0f};
  const f32 k = RSQRT_n32(&v, kNoLength);
  return Vector4{x * k, y * k, z * k, 0.0f};
}

void GameRigNothing(GameCameraRig*) {}

// Goes through the class table instead of calling CutsceneCameraRigRelinkParts, so whatever method
// the table holds at that entry is the one that runs.
void CutsceneRigRelink(CutsceneCameraRig* rig) {
  CallClassTableAt(rig, kRigTableWord, rig_slot::kRelinkParts);
}
void CutsceneRigNothing(CutsceneCameraRig*) {}

// The five methods here leave the positioner as it is. Its position, orientation and field of view
// are written from outside, and an update that moved it would fight those writes.
void CutsceneStart(CameraPositioner*, InstanceContext*, CameraTarget*) {}
void CutsceneUpdate(CameraPositioner*, const TimeClock*, CameraTarget*) {}
void CutsceneAdjust(CameraPositioner*, CameraNode*, CameraTarget*, f32) {}
bool CutsceneHolds(CameraPositioner*) { return false; }
void CutsceneLookAt(CameraPositioner*, const Vector4*, Vector4*, const Vector4*) {}

}  // namespace

// The base constructor runs first and the rig's own class table is written after it, so the later
// value stands. The links to the parts come last, once every part is built.
GameCameraRig* GameCameraRig::Construct(GameCameraRig* g) {
  ConstructCameraRig(&g->rig);
  g->rig.table = qr::guest::kGameCameraRigMethods;
  InitCameraPointFollower(&g->look_follower);
  InitCameraPointFollower(&g->position_follower);
  ConstructScriptedCameraTarget(&g->target);
  ConstructScriptedCameraPositioner(&g->positioner);
  // Memory holding 0xFFFFFFFF becomes 0xFFFFFF34: bits 0-8 are replaced, the rest stay. With
  // kAimAlways and kAimOnce both set, the first GameCameraRigMakeFrame builds a frame.
  g->aim_flags = (g->aim_flags & ~kAimFlagsMask) | kAimFlagsMade;
  g->first_object = g->second_object = nullptr;
  ClearXyz(&g->first_point);
  ClearXyz(&g->second_point);
  g->first_path = g->second_path = nullptr;
  GameCameraRigRelinkParts(g);
  return g;
}

// The base rig reaches its parts by pointers into this same object. If the rig's bytes are moved
// to another address, the pointers still name the old place until this runs again.
void GameCameraRigRelinkParts(GameCameraRig* g) {
  g->rig.look_follower = &g->look_follower;
  g->rig.position_follower = &g->position_follower;
  g->rig.target = &g->target.base;
  g->rig.positioner = &g->positioner.base;
}

// Each part goes back to its base class table, in the reverse of the order of construction. The
// base destructor comes last with `flags` unchanged, and nothing here touches the rig after it.
void DestroyGameCameraRig(GameCameraRig* g, u32 flags) {
  g->rig.table = qr::guest::kGameCameraRigMethods;
  g->positioner.base.table = qr::guest::kCameraPositionerMethods;
  g->target.base.table = qr::guest::kCameraTargetMethods;
  g->position_follower.table = qr::guest::kPointFollowerBaseMethods;
  g->look_follower.table = qr::guest::kPointFollowerBaseMethods;
  DestroyCameraRig(&g->rig, flags);
}

// Refreshes the points from whichever objects are set, then builds direction, right and up.
// Without objects the stored points are used as they are, so fixed points need only be written
// once.
void GameCameraRigMakeFrame(GameCameraRig* g) {
  if ((g->aim_flags & (kAimAlways | kAimOnce)) == 0) return;
  if (g->first_object != nullptr) {
    g->first_point = PositionOf(g->first_object);
    if (g->second_object != nullptr) {
      // A second object wins over a fixed second point, since kSecondFixed is looked at only when
      // there is no second object.
      g->second_point = PositionOf(g->second_object);
    } else if ((g->aim_flags & kSecondFixed) == 0) {
      // With no second target the aim runs along the first object's own third matrix row: a first
      // point (5, 0, 2) and a row (0, 0, 1) give a second point (5, 0, 3). RotateAndTranslate
      // comes before the matrix is read.
      ObjectPlace* place = g->first_object->place;
      RotateAndTranslate(place);
      const f32* row = &place->matrix.m[8];
      g->second_point = Vector4{g->first_point.x + row[0], g->first_point.y + row[1],
                                g->first_point.z + row[2], 1.0f};
    }
  } else if ((g->aim_flags & kFirstFixed) != 0 && g->second_object != nullptr) {
    // Without a first object the second point follows its object only if the first point was
    // fixed; otherwise both points stay as stored.
    g->second_point = PositionOf(g->second_object);
  }
  const Vector4 d = Unit(g->second_point.x - g->first_point.x, g->second_point.y - g->first_point.y,
                         g->second_point.z - g->first_point.z);
  // This is d cross (0, 1, 0), level by construction: d (0, 0, 1) gives (-1, 0, 0). A vertical d
  // has no level part, so right comes out zero.
  const Vector4 right = Unit(-d.z, 0.0f, d.x);
  // The other choice is right cross d, which tilts with the aim: d (0, 0.6, 0.8) gives right (-1,
  // 0, 0) and up (0, 0.8, -0.6). With kWorldUp up stays (0, 1, 0) whatever d is, so it is
  // perpendicular to d only for a level aim.
  const Vector4 up = (g->aim_flags & kWorldUp) != 0
                         ? Vector4{0.0f, 1.0f, 0.0f, 0.0f}
                         : Unit(right.y * d.z - right.z * d.y, right.z * d.x - right.x * d.z,
                                right.x * d.y - right.y * d.x);
  const Vector4 last{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_0018c1e8(&g->aim_frame, &right, &up, &d, &last);
  // A rig with only kAimOnce gets one frame and later calls return at the top; kAimAlways is left
  // set and rebuilds on each call.
  g->aim_flags &= ~kAimOnce;
}
QR_RETAIL_PORT(0x0027AF78, GameCameraRigMakeFrame);  // also known as `FUN_0027af78`

// Drops the objects, paths, fixed-point bits and kMirror, but leaves aim_frame alone. The old
// frame stays readable until the next GameCameraRigMakeFrame, which the two aim bits set here let
// through.
void GameCameraRigResetScript(GameCameraRig* g) {
  ClearXyz(&g->first_point);
  ClearXyz(&g->second_point);
  g->first_object = g->second_object = nullptr;
  g->first_path = g->second_path = nullptr;
  g->aim_flags = (g->aim_flags & ~kScriptFlagsMask) | kScriptFlagsReset;
}
QR_RETAIL_PORT(0x0027E608, GameCameraRigResetScript);  // also known as `FUN_0027e608`

// first_object is kept, so if one is set the next frame fills the point again from it. Without
// one, clearing kFirstFixed also stops the second point from following its object.
void GameCameraRigClearFirstPlace(GameCameraRig* g) {
  ClearXyz(&g->first_point);
  g->aim_flags &= ~kFirstFixed;
}
QR_RETAIL_PORT(0x0027E508, GameCameraRigClearFirstPlace);  // also known as `FUN_0027e508`

// With kSecondFixed gone and no second object, the next frame puts this point ahead of the first
// object again.
void GameCameraRigClearSecondPlace(GameCameraRig* g) {
  ClearXyz(&g->second_point);
  g->aim_flags &= ~kSecondFixed;
}
QR_RETAIL_PORT(0x0027E568, GameCameraRigClearSecondPlace);  // also known as `FUN_0027e568`

void GameCameraRigPrepare(GameCameraRig* g) {
  g->look_follower.default_rate = 6.0f;
  g->position_follower.default_rate = 6.0f;
  // Bits 4-7 hold the curve and the other bits are kept: 0x1F5 becomes 0x135 here and 0x115 on the
  // next line.
  g->look_follower.flags = (g->look_follower.flags & ~0xF0u) | 3u << 4;
  g->position_follower.flags = (g->position_follower.flags & ~0xF0u) | 1u << 4;
}

// The positioner is the only part built and linked here. Its base constructor runs before its
// table and values are written, so those written here are the ones that stay.
CutsceneCameraRig* CutsceneCameraRig::Construct(CutsceneCameraRig* c) {
  ConstructCameraRig(&c->rig);
  c->rig.table = qr::guest::kCutsceneCameraRigMethods;
  ConstructCameraPositioner(&c->positioner);
  c->positioner.table = qr::guest::kCutscenePositionerMethods;
  c->positioner.spare = 0;
  c->positioner.field_of_view = kDefaultFieldOfView;
  c->positioner.orientation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  c->positioner.position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  c->positioner.follower_allowed = 1;
  CutsceneCameraRigRelinkParts(c);
  return c;
}

// Only the positioner is embedded, so the rig's follower and target pointers are not touched.
void CutsceneCameraRigRelinkParts(CutsceneCameraRig* c) { c->rig.positioner = &c->positioner; }

// The positioner's table returns to its base before the rig's base destructor gets `flags`.
void DestroyCutsceneCameraRig(CutsceneCameraRig* c, u32 flags) {
  c->rig.table = qr::guest::kCutsceneCameraRigMethods;
  c->positioner.table = qr::guest::kCameraPositionerMethods;
  DestroyCameraRig(&c->rig, flags);
}

namespace {
// The rig operations, then (an order of ours) Prepare, RelinkParts and one that does nothing.
const ClassTableSlot kGameCameraRigSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyGameCameraRig),
    QR_SLOT_METHOD(rig_slot::kStart, 0, &CameraRigStart),
    QR_SLOT_METHOD(rig_slot::kUpdate, 0, &CameraRigUpdate),
    QR_SLOT_METHOD(rig_slot::kRelocate, 0, &CameraRigRelocate),
    QR_SLOT_METHOD(rig_slot::kGetView, 0, &CameraRigGetView),
    QR_SLOT_METHOD(game_rig_slot::kPrepare, 0, &GameCameraRigPrepare),
    QR_SLOT_METHOD(rig_slot::kRelinkParts, 0, &GameCameraRigRelinkParts),
    QR_SLOT_METHOD(game_rig_slot::kNothing, 0, &GameRigNothing),
};
// The rig operations, then one that calls +56, RelinkParts at +56 and one that does nothing.
const ClassTableSlot kCutsceneCameraRigSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCutsceneCameraRig),
    QR_SLOT_METHOD(rig_slot::kStart, 0, &CameraRigStart),
    QR_SLOT_METHOD(rig_slot::kUpdate, 0, &CameraRigUpdate),
    QR_SLOT_METHOD(rig_slot::kRelocate, 0, &CameraRigRelocate),
    QR_SLOT_METHOD(rig_slot::kGetView, 0, &CameraRigGetView),
    QR_SLOT_METHOD(game_rig_slot::kPrepare, 0, &CutsceneRigRelink),
    QR_SLOT_METHOD(rig_slot::kRelinkParts, 0, &CutsceneCameraRigRelinkParts),
    QR_SLOT_METHOD(game_rig_slot::kNothing, 0, &CutsceneRigNothing),
};
// The table of the embedded positioner, not of the rig. Destruction and relocation use the shared
// positioner methods; the other entries are the stubs above.
const ClassTableSlot kCutscenePositionerSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraPositioner),
    QR_SLOT_METHOD(positioner_slot::kStart, 0, &CutsceneStart),
    QR_SLOT_METHOD(positioner_slot::kUpdate, 0, &CutsceneUpdate),
    QR_SLOT_METHOD(positioner_slot::kAdjust, 0, &CutsceneAdjust),
    QR_SLOT_METHOD(positioner_slot::kRelocate, 0, &CameraPositionerRelocate),
    QR_SLOT_METHOD(positioner_slot::kHoldsOrientation, 0, &CutsceneHolds),
    // Entry 7 here looks from an eye at a point, with one more argument than the follow
    // positioner's method there (kAfterPlacement); only the follow positioner's is called.
    {positioner_slot::kAfterPlacement, 0, QR_CLASS_METHOD(&CutsceneLookAt)},
};
}  // namespace
// The address given here must be the one the constructor stores in rig.table, or calls through the
// rig would not find these slots.
QR_CLASS_TABLE(GameCameraRig, qr::guest::kGameCameraRigMethods, kGameCameraRigSlots);
QR_CLASS_TABLE(CutsceneCameraRig, qr::guest::kCutsceneCameraRigMethods, kCutsceneCameraRigSlots);
QR_CLASS_TABLE(CutscenePositioner, qr::guest::kCutscenePositionerMethods, kCutscenePositionerSlots);

QR_RETAIL_PORT(0x0027AD50, GameCameraRig::Construct);
QR_RETAIL_PORT(0x0027E718, GameCameraRigPrepare);
QR_RETAIL_PORT(0x0027E7A0, CutsceneCameraRig::Construct);
