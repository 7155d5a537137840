// Camera subtypes: the small objects that answer "where is a camera point for this subject" for a
// camera record's look and position (a point, a point approached from the subject, a segment, a
// path, an orbit, a zone, an arena and the spline cameras), made by one builder from their type id.
// Every subtype begins with CameraSubtypeBase and is called through its class table (+12):
//   +8 destructor(flags)   +16 At(reference, target, out) -> f32   +24 AtParameter(t, out)
//   +32 Prime(p1, p2, p1, p2)   +40 GetType() -> id   +48 Read(stream) -> 1, or 0 when the stream
//   cannot hold the record (nothing read, the stream put at its end)
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/camera/hermite_spline.h"
#include "game/core/virtual_call.h"
#include "game/instances/layout_path.h"
#include "game/world/box_geometry.h"

struct BossCamera;
struct CameraSplineCamera;
struct ObjectBuilder;
struct Stream;

// The type ids (SubtypeTypeId) of the subtypes and of the camera record.
enum SubtypeTypeId : u32 {
  kBossCameraId = 0xA19,
  kCameraPointId = 0x1C02,
  kCameraLineId = 0x1C03,
  kCameraPathId = 0x1C04,
  kMainCameraId = 0x1C05,
  kCameraSplineCameraId = 0x1C06,
  kSplineArmCameraId = 0x1C09,
  kCameraPoint2Id = 0x1C0B,
  kOrbitCameraId = 0x1C0C,
  kCameraLine2Id = 0x1C0D,
  kKeyedCameraId = 0x1C0E,
  kCameraZoneId = 0x1C0F,
};

inline constexpr u32 kSubtypeTableWord = 12;
inline constexpr ClassSlot<8, void(u32)> kSubtypeDestroySlot{};
inline constexpr ClassSlot<16, f32(const Vector4*, const void*, Vector4*)> kSubtypeAtSlot{};
inline constexpr ClassSlot<24, void(f32, Vector4*)> kSubtypeAtParameterSlot{};
inline constexpr ClassSlot<32, void(const Vector4*, const Vector4*, const Vector4*, const Vector4*)>
    kSubtypePrimeSlot{};
inline constexpr ClassSlot<40, u32()> kSubtypeGetTypeSlot{};
inline constexpr ClassSlot<48, u32(Stream*)> kSubtypeReadSlot{};

struct CameraSubtypeBase {
  u32 follow_mode;  // bits 0-1 tell a point follower how to ease: 2 linear, 1 defaults, else snap
  f32 follow_rate;  // the easing rate of mode 2
  f32 lead;         // distance added along the curve before it is evaluated
  u32 table;        // +12 class table
};
static_assert(sizeof(CameraSubtypeBase) == 16);

struct CameraPoint {
  CameraSubtypeBase base;
  Vector4 point;  // +16 P
};
static_assert(sizeof(CameraPoint) == 32);

struct CameraLine {
  CameraSubtypeBase base;
  Vector4 start;  // +16 A
  Vector4 end;    // +32 B
};
static_assert(sizeof(CameraLine) == 48);

struct CameraPath {
  CameraSubtypeBase base;
  LayoutPath path;  // +16
};
static_assert(sizeof(CameraPath) == 96);

struct CameraPoint2 {
  CameraSubtypeBase base;
  Vector4 point;  // +16 P
  f32 amount;     // +32
  u32 mode;       // +36 0 between, 1 toward P, 2 toward P but not past it
  u32 words_40[2];
};
static_assert(offsetof(CameraPoint2, mode) == 36);
static_assert(sizeof(CameraPoint2) == 48);

struct OrbitCamera {
  CameraSubtypeBase base;
  f32 extra_distance;    // +16
  f32 minimum_distance;  // +20
  f32 near_height;       // +24
  f32 far_height;        // +28
  f32 far_distance;      // +32
  f32 near_distance;     // +36
  u32 words_40[2];
  Vector4 centre;        // +48 x and z used
  u8 made;               // +64 set by its maker
  u8 bytes_65[15];
};
static_assert(offsetof(OrbitCamera, near_distance) == 36);
static_assert(offsetof(OrbitCamera, centre) == 48);
static_assert(sizeof(OrbitCamera) == 80);

struct CameraLine2 {
  CameraSubtypeBase base;
  Vector4 start;        // +16 A
  Vector4 end;          // +32 B
  f32 near_distance;    // +48
  f32 far_distance;     // +52
  u32 words_56[2];
};
static_assert(offsetof(CameraLine2, far_distance) == 52);
static_assert(sizeof(CameraLine2) == 64);

// A zone's box: the rectangle (axes at +16 and +32, origin +48, sizes +64 and +68) and 8 bytes.
struct ZoneBox {
  ZoneRectangle rectangle;
  u32 words_72[2];
};
static_assert(sizeof(ZoneBox) == 80);

struct CameraZone {
  CameraSubtypeBase base;
  ZoneBox camera_box;   // +16
  ZoneBox subject_box;  // +96
};
static_assert(offsetof(CameraZone, subject_box) == 96);
static_assert(sizeof(CameraZone) == 176);

// The subject position a subtype reads of the camera target: its framePoint (+64).
const Vector4* CameraTargetSubject(const void* target);

// The base constructor: class table CameraSubtypeBase, follow mode 1, lead 0.
CameraSubtypeBase* InitCameraSubtypeBase(CameraSubtypeBase* subtype);
// The base destructor: the base class table; bit 0 of `flags` frees the subtype.
void DestroyCameraSubtype(CameraSubtypeBase* subtype, u32 flags);

// The segment rule: s = 0 gives A, else B with, unless s = 1, x, y, z = A + (B - A)·s.
void LinePointAt(const Vector4* a, const Vector4* b, f32 s, Vector4* out);
// ((B - A)·(S - A)) / |B - A|² over x, y, z; 0 when the numerator is 0.
f32 NearestLineParameter(const Vector4* a, const Vector4* b, const Vector4* s);

f32 CameraPointAt(CameraPoint* c, const Vector4* reference, const void* target, Vector4* out);
void CameraPointAtParameter(CameraPoint* c, f32 t, Vector4* out);
f32 CameraLineAt(CameraLine* c, const Vector4* reference, const void* target, Vector4* out);
void CameraLineAtParameter(CameraLine* c, f32 t, Vector4* out);
f32 CameraPathAt(CameraPath* c, const Vector4* reference, const void* target, Vector4* out);
void CameraPathAtParameter(CameraPath* c, f32 t, Vector4* out);
f32 CameraPoint2At(CameraPoint2* c, const Vector4* reference, const void* target, Vector4* out);
f32 OrbitCameraAt(OrbitCamera* c, const Vector4* reference, const void* target, Vector4* out);
f32 CameraLine2At(CameraLine2* c, const Vector4* reference, const void* target, Vector4* out);
void CameraLine2AtParameter(CameraLine2* c, f32 t, Vector4* out);
f32 CameraZoneAt(CameraZone* c, const Vector4* reference, const void* target, Vector4* out);

// The subtypes' stream records (Read, class-table +48); SplineArmCamera and KeyedCamera have none.
u32 ReadBaseSubtypeCamera(CameraSubtypeBase* c, Stream* s);
u32 ReadCameraPoint(CameraPoint* c, Stream* s);
u32 ReadCameraLine(CameraLine* c, Stream* s);
u32 ReadCameraPath(CameraPath* c, Stream* s);
u32 ReadBossCamera(BossCamera* c, Stream* s);
u32 ReadCameraSpline(CameraSplineCamera* c, Stream* s);
u32 ReadCameraPoint2(CameraPoint2* c, Stream* s);
u32 ReadOrbitCamera(OrbitCamera* c, Stream* s);
u32 ReadCameraLine2(CameraLine2* c, Stream* s);
u32 ReadCameraZone(CameraZone* c, Stream* s);
// Whether the subtype of `id` has a stream record.
bool SubtypeHasRecord(u32 id);

// The camera subtype builder's Build (class-table byte 16): the subtype of `id` constructed on
// the game heap (its fields zero but for its construction values), 0 for an id it does not make
// (nothing allocated) or when the heap has no room. `kind` is ignored.
u32 MakeCameraSubtype(ObjectBuilder* builder, u32 id, s32 kind);
// A new camera subtype builder registered in the object builder registry; false when the heap has
// no room for it or its registration.
[[nodiscard]] bool RegisterCameraSubtypeBuilder();
