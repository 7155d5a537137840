// The camera subtype builder, the subtypes' construction and destruction, and their class tables.
#include "game/camera/camera_subtypes.h"
#include "game/camera/main_camera.h"
#include "game/camera/spline_cameras.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/object_builder.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

namespace {

// An id of the subtype builder with the bytes to allocate and the guest address of the class table
// to install. A table of 0 is never installed: the main camera takes the ConstructMainCamera
// branch of MakeCameraSubtype instead.
struct SubtypeClass {
  u32 id;
  u32 bytes;
  u32 table;
};

// The byte counts have to match the guest record sizes, since they are both the allocation and the
// cleared range: CameraPoint is 32 and CameraZone 176, as the header's asserts have them. A count
// too small would let a constructor or At write past the block.
const SubtypeClass kClasses[] = {
    {kBossCameraId, 224, qr::guest::kBossCameraMethods},
    {kCameraPointId, 32, qr::guest::kCameraPointMethods},
    {kCameraLineId, 48, qr::guest::kCameraLineMethods},
    {kCameraPathId, 96, qr::guest::kCameraPathMethods},
    {kMainCameraId, 144, 0},
    {kCameraSplineCameraId, 24, qr::guest::kCameraSplineCameraMethods},
    {kSplineArmCameraId, 112, qr::guest::kSplineArmCameraMethods},
    {kCameraPoint2Id, 48, qr::guest::kCameraPoint2Methods},
    {kOrbitCameraId, 80, qr::guest::kOrbitCameraMethods},
    {kCameraLine2Id, 64, qr::guest::kCameraLine2Methods},
    {kKeyedCameraId, 60, qr::guest::kKeyedCameraMethods},
    {kCameraZoneId, 176, qr::guest::kCameraZoneMethods},
};

// Raw access for classes whose fields are not declared here. The caller keeps the offset inside
// the record and aligned for T.
template <typename T>
T& At(u8* record, u32 offset) {
  return *reinterpret_cast<T*>(record + offset);
}

// The fields each class sets beyond the base ones (all else is zero).
void ConstructOwnFields(u32 id, u8* r) {
  // Runs after the memset and InitCameraSubtypeBase, so a case may replace a base value but must
  // not rely on anything else having been set.
  switch (id) {
    case kCameraPathId:
      InitLayoutPath(&reinterpret_cast<CameraPath*>(r)->path);
      break;
    case kCameraSplineCameraId:
      // Offset 8 is the base's lead, so this replaces the 0 that InitCameraSubtypeBase has just
      // written. Running the two in the other order would lose the 6.
      At<f32>(r, 8) = 6.0f;
      At<u32>(r, 20) = 1;
      break;
    case kSplineArmCameraId:
      // These two fields sit 8 and 12 bytes after the key list word at +16. The keyed camera has
      // the same pair at +28 and +32, because its list starts at +20.
      At<u16>(r, 24) = 64;
      At<u8>(r, 28) = 1;
      InitHermiteSpline(reinterpret_cast<HermiteSpline*>(r + 32));
      break;
    case kCameraPoint2Id:
      // The amount. With the mode left at 0, an unread CameraPoint2 answers the middle between the
      // reference and its own point.
      At<f32>(r, 32) = 0.5f;
      break;
    case kKeyedCameraId:
      At<u16>(r, 28) = 64;
      At<u8>(r, 32) = 1;
      break;
    default:
      break;
  }
}

// The path is embedded at +16, so it has to be torn down before the base destructor may free the
// memory holding it. It gets a fixed 2, and the caller's flags go to the base alone.
void DestroyCameraPath(CameraPath* c, u32 flags) {
  DestroyLayoutPath(&c->path, 2);
  DestroyCameraSubtype(&c->base, flags);
}

// The spline cameras' owned parts: a spline deleted through its class table, a key array, or an
// embedded spline.
void DeleteOwnedSpline(u8* r, u32 offset) {
  // The word is a guest address, with 0 for no spline. It is cleared after the delete, so a second
  // call on the same record does nothing.
  const u32 spline = At<u32>(r, offset);
  if (spline != 0) {
    CallClassTableAt(GuestPointer<void>(spline), HermiteSpline::kTableWord, kDestructorSlot, 3u);
  }
  At<u32>(r, offset) = 0;
}
// Clears the list's address and the word after it, so no stale value outlives the freed array. An
// address of 0 skips the free.
void FreeKeyList(u8* r, u32 offset) {
  if (At<u32>(r, offset) != 0) MemoryDeallocate2_(GuestPointer<void>(At<u32>(r, offset)));
  At<u32>(r, offset) = 0;
  At<u32>(r, offset + 4) = 0;
}

// Owned parts go first, because DestroyCameraSubtype frees the record itself when bit 0 of the
// flags is set.
void DestroyCameraSplineCamera(CameraSubtypeBase* c, u32 flags) {
  DeleteOwnedSpline(reinterpret_cast<u8*>(c), 16);
  DestroyCameraSubtype(c, flags);
}
void DestroySplineArmCamera(CameraSubtypeBase* c, u32 flags) {
  u8* r = reinterpret_cast<u8*>(c);
  // This spline is part of the record rather than a separate allocation, so it is destroyed in
  // place at +32, whereas the other two spline classes delete theirs through a pointer at +16.
  DestroyHermiteSpline(reinterpret_cast<HermiteSpline*>(r + 32), 2);
  FreeKeyList(r, 16);
  DestroyCameraSubtype(c, flags);
}
void DestroyKeyedCamera(CameraSubtypeBase* c, u32 flags) {
  u8* r = reinterpret_cast<u8*>(c);
  DeleteOwnedSpline(r, 16);
  FreeKeyList(r, 20);
  DestroyCameraSubtype(c, flags);
}

// One instantiation per id lets the GetType slot answer without an id stored in the record.
template <u32 kId>
u32 SubtypeType(CameraSubtypeBase*) {
  return kId;
}

// Fills the Prime slot of the classes that keep nothing between steps, so the call needs no test
// for an empty slot.
void PrimeNothing(CameraSubtypeBase*, const Vector4*, const Vector4*, const Vector4*,
                  const Vector4*) {}
// Leaves the output untouched, so a caller must not read it as an answer unless it held a value
// beforehand.
void AtParameterNothing(CameraSubtypeBase*, f32, Vector4*) {}
// A keyed camera runs by itself (KeyedCameraPlay): its At writes nothing.
f32 KeyedCameraAt(CameraSubtypeBase*, const Vector4*, const void*, Vector4*) { return 0.0f; }

void DestroyCameraSubtypeBuilder(ObjectBuilder* builder, u32 flags) {
  DestroyScriptBuilderObject(builder, flags);
}

// The registered builder answers the camera reads only: it is asked before the retail builders,
// and a script read of an id in the subtypes' range must not get a camera subtype for a command.
u32 BuildCameraSubtype(ObjectBuilder* builder, u32 id, s32 kind) {
  return kind == kBuildCameraObject ? MakeCameraSubtype(builder, id, kind) : 0;
}

// The builder is reached only through this table's address in its table word. Build is called at
// class-table byte 16, so the order of the entries matters.
const OwnClassEntry kCameraSubtypeBuilderTable[3] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &DestroyCameraSubtypeBuilder),
    QR_OWN_SLOT_METHOD(kBuilderBuildSlot, &BuildCameraSubtype),
};

}  // namespace

// follow_rate is not written here; it is 0 in a built subtype only because MakeCameraSubtype
// clears the block first. The base table is a placeholder that the caller replaces with the
// class's own.
CameraSubtypeBase* InitCameraSubtypeBase(CameraSubtypeBase* subtype) {
  subtype->table = qr::guest::kCameraSubtypeBaseMethods;
  subtype->follow_mode = 1;
  subtype->lead = 0.0f;
  return subtype;
}
QR_RETAIL_PORT(0x0027CDA8, InitCameraSubtypeBase);  // also known as `FUN_0027cda8`

// Serves directly as the destructor of the classes that own nothing, and as the last step of the
// others. The subtype must not be touched afterwards if bit 0 was set.
void DestroyCameraSubtype(CameraSubtypeBase* subtype, u32 flags) {
  subtype->table = qr::guest::kCameraSubtypeBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate_(subtype);
}

// Lists the exceptions only, so an id the builder does not make also gives true. Ask it about ids
// from kClasses.
bool SubtypeHasRecord(u32 id) {
  return id != kMainCameraId && id != kSplineArmCameraId && id != kKeyedCameraId;
}

u32 MakeCameraSubtype(ObjectBuilder*, u32 id, s32) {
  for (const SubtypeClass& c : kClasses) {
    if (c.id != id) continue;
    u8* r = static_cast<u8*>(QR_ALLOCATE(c.bytes, "MakeCameraSubtype"));
    if (r == nullptr) return 0;
    // The constructors below set only some fields; the rest rely on this clear, among them the
    // owned pointers that the destructors test against 0.
    memset(r, 0, c.bytes);
    if (id == kMainCameraId) {
      ConstructMainCamera(reinterpret_cast<MainCamera*>(r));
    } else {
      // The base constructor writes the base table, and the class's table replaces it at once.
      // Without that, the At slot would be missing.
      InitCameraSubtypeBase(reinterpret_cast<CameraSubtypeBase*>(r))->table = c.table;
      ConstructOwnFields(id, r);
    }
    return GuestAddress(r);
  }
  return 0;
}

bool RegisterCameraSubtypeBuilder() {
  ObjectBuilderList* list = GetObjectBuilderList();
  auto* builder = static_cast<ObjectBuilder*>(QR_ALLOCATE(sizeof(ObjectBuilder), "CameraBuilder"));
  // Both results are tested together, so a builder allocated while there is no list still has to
  // be given back.
  if (list == nullptr || builder == nullptr) {
    if (builder != nullptr) MemoryDeallocate_(builder);
    return false;
  }
  builder->table = GuestAddress(kCameraSubtypeBuilderTable);
  // On success the builder stays allocated for the list to use; on failure nothing refers to it
  // and it is freed here.
  if (RegisterObjectBuilder(list, builder)) return true;
  MemoryDeallocate_(builder);
  return false;
}

namespace {

// The full set of six slots, for classes with their own Prime or with a Read not named after the
// class.
#define QR_SUBTYPE_SLOTS_READ(name, id, destroy, at, at_parameter, prime, read) \
  const ClassTableSlot k##name##Slots[] = {                                      \
      QR_SLOT_METHOD(kSubtypeDestroySlot, 0, &destroy),                          \
      QR_SLOT_METHOD(kSubtypeAtSlot, 0, &at),                                    \
      QR_SLOT_METHOD(kSubtypeAtParameterSlot, 0, &at_parameter),                 \
      QR_SLOT_METHOD(kSubtypePrimeSlot, 0, &prime),                              \
      QR_SLOT_METHOD(kSubtypeGetTypeSlot, 0, &SubtypeType<id>),                  \
      QR_SLOT_METHOD(kSubtypeReadSlot, 0, &read)}
// Pastes Read and the class name together, so the class needs a function of exactly that name.
#define QR_SUBTYPE_SLOTS(name, id, destroy, at, at_parameter) \
  QR_SUBTYPE_SLOTS_READ(name, id, destroy, at, at_parameter, PrimeNothing, Read##name)
// No Read slot: for the two spline classes that SubtypeHasRecord excludes.
#define QR_SUBTYPE_SLOTS_UNREAD(name, id, destroy, at, at_parameter) \
  const ClassTableSlot k##name##Slots[] = {                          \
      QR_SLOT_METHOD(kSubtypeDestroySlot, 0, &destroy),              \
      QR_SLOT_METHOD(kSubtypeAtSlot, 0, &at),                        \
      QR_SLOT_METHOD(kSubtypeAtParameterSlot, 0, &at_parameter),     \
      QR_SLOT_METHOD(kSubtypePrimeSlot, 0, &PrimeNothing),           \
      QR_SLOT_METHOD(kSubtypeGetTypeSlot, 0, &SubtypeType<id>)}

QR_SUBTYPE_SLOTS(CameraPoint, kCameraPointId, DestroyCameraSubtype, CameraPointAt,
                 CameraPointAtParameter);
QR_SUBTYPE_SLOTS(CameraLine, kCameraLineId, DestroyCameraSubtype, CameraLineAt,
                 CameraLineAtParameter);
QR_SUBTYPE_SLOTS(CameraPath, kCameraPathId, DestroyCameraPath, CameraPathAt,
                 CameraPathAtParameter);
// Borrows the AtParameter written for CameraPoint, which works because both records hold their
// point at +16. Moving either field would break it.
QR_SUBTYPE_SLOTS(CameraPoint2, kCameraPoint2Id, DestroyCameraSubtype, CameraPoint2At,
                 CameraPointAtParameter);
QR_SUBTYPE_SLOTS(OrbitCamera, kOrbitCameraId, DestroyCameraSubtype, OrbitCameraAt,
                 AtParameterNothing);
QR_SUBTYPE_SLOTS(CameraLine2, kCameraLine2Id, DestroyCameraSubtype, CameraLine2At,
                 CameraLine2AtParameter);
QR_SUBTYPE_SLOTS(CameraZone, kCameraZoneId, DestroyCameraSubtype, CameraZoneAt,
                 AtParameterNothing);
// The only class here whose Prime does something.
QR_SUBTYPE_SLOTS_READ(BossCamera, kBossCameraId, DestroyCameraSubtype, BossCameraAt,
                      AtParameterNothing, BossCameraPrime, ReadBossCamera);
QR_SUBTYPE_SLOTS_READ(CameraSplineCamera, kCameraSplineCameraId, DestroyCameraSplineCamera,
                      CameraSplineAt, CameraSplineAtParameter, PrimeNothing, ReadCameraSpline);
QR_SUBTYPE_SLOTS_UNREAD(SplineArmCamera, kSplineArmCameraId, DestroySplineArmCamera,
                        SplineArmCameraAt, SplineArmCameraAtParameter);
QR_SUBTYPE_SLOTS_UNREAD(KeyedCamera, kKeyedCameraId, DestroyKeyedCamera, KeyedCameraAt,
                        AtParameterNothing);
// There is no At or GetType here, so a subtype carrying the base table can only be destroyed or
// read.
const ClassTableSlot kCameraSubtypeBaseSlots[] = {
    QR_SLOT_METHOD(kSubtypeDestroySlot, 0, &DestroyCameraSubtype),
    QR_SLOT_METHOD(kSubtypeReadSlot, 0, &ReadBaseSubtypeCamera)};

}  // namespace

// Each address bound from here on has to be the one kClasses stores for that class, or a built
// subtype would be called through the wrong slots.
QR_CLASS_TABLE(CameraSubtypeBase, qr::guest::kCameraSubtypeBaseMethods, kCameraSubtypeBaseSlots);
QR_CLASS_TABLE(CameraPoint, qr::guest::kCameraPointMethods, kCameraPointSlots);
QR_CLASS_TABLE(CameraLine, qr::guest::kCameraLineMethods, kCameraLineSlots);
QR_CLASS_TABLE(CameraPath, qr::guest::kCameraPathMethods, kCameraPathSlots);
QR_CLASS_TABLE(CameraPoint2, qr::guest::kCameraPoint2Methods, kCameraPoint2Slots);
QR_CLASS_TABLE(OrbitCamera, qr::guest::kOrbitCameraMethods, kOrbitCameraSlots);
QR_CLASS_TABLE(CameraLine2, qr::guest::kCameraLine2Methods, kCameraLine2Slots);
QR_CLASS_TABLE(CameraZone, qr::guest::kCameraZoneMethods, kCameraZoneSlots);
QR_CLASS_TABLE(BossCamera, qr::guest::kBossCameraMethods, kBossCameraSlots);
QR_CLASS_TABLE(CameraSplineCamera, qr::guest::kCameraSplineCameraMethods, kCameraSplineCameraSlots);
QR_CLASS_TABLE(SplineArmCamera, qr::guest::kSplineArmCameraMethods, kSplineArmCameraSlots);
QR_CLASS_TABLE(KeyedCamera, qr::guest::kKeyedCameraMethods, kKeyedCameraSlots);
