// The stream records of the camera subtypes (their Read, class-table +48). Every record is checked
// against the bytes the stream still holds before anything is read: a record the stream cannot
// hold whole is not read (the stream is put at its end) and its Read answers 0.
#include "game/camera/camera_subtypes.h"
#include "game/camera/spline_cameras.h"
#include "game/core/checked_alloc.h"
#include "game/loading/stream.h"

namespace {

// Whether `bytes` are still in the stream; when not the stream is put at its end.
bool Holds(Stream* s, u64 bytes) {
  if (bytes <= StreamBytesLeft(s)) return true;
  StreamSetEOF(s);
  return false;
}

// The u32 `offset` bytes ahead of the position, the position left where it was; false when the
// stream ends first.
bool PeekUInt(Stream* s, u32 offset, u32* out) {
  if (u64{offset} + 4 > StreamBytesLeft(s)) return false;
  StreamMovePositionBy(s, static_cast<s32>(offset));
  StreamReadUInt(s, out);
  StreamMovePositionBy(s, -static_cast<s32>(offset + 4));
  return true;
}

void ReadBlock(Stream* s, void* destination, u32 bytes) {
  StreamReadBytes(s, destination, bytes, 1);
}

void ReadBase(CameraSubtypeBase* c, Stream* s) {
  ReadBlock(s, &c->follow_mode, 4);
  StreamReadFloat(s, &c->follow_rate);
  StreamReadFloat(s, &c->lead);
}

constexpr u32 kBaseBytes = 12;

// The bytes of a path record at the position: u32 count, count points, u32 n, n x 8 bytes.
bool PathRecordBytes(Stream* s, u32 offset, u64* bytes) {
  u32 points = 0, values = 0;
  if (!PeekUInt(s, offset, &points)) return false;
  const u64 values_at = u64{offset} + 4 + u64{points} * 16;
  if (values_at > 0x7FFFFFF0u || !PeekUInt(s, static_cast<u32>(values_at), &values)) return false;
  *bytes = values_at - offset + 4 + u64{values} * 8;
  return true;
}

// The bytes of a key-spline record: u32 count, f32 span, count + 1 keys of 32, count x 8.
bool SplineRecordBytes(Stream* s, u32 offset, u64* bytes) {
  u32 count = 0;
  if (!PeekUInt(s, offset, &count)) return false;
  *bytes = 8 + (u64{count} + 1) * 32 + u64{count} * 8;
  return true;
}

}  // namespace

u32 ReadBaseSubtypeCamera(CameraSubtypeBase* c, Stream* s) {
  if (!Holds(s, kBaseBytes)) return 0;
  ReadBase(c, s);
  return 1;
}

u32 ReadCameraPoint(CameraPoint* c, Stream* s) {
  if (!Holds(s, kBaseBytes + 16)) return 0;
  ReadBase(&c->base, s);
  ReadBlock(s, &c->point, 16);
  return 1;
}

u32 ReadCameraLine(CameraLine* c, Stream* s) {
  if (!Holds(s, kBaseBytes + 32)) return 0;
  ReadBase(&c->base, s);
  ReadBlock(s, &c->start, 16);
  ReadBlock(s, &c->end, 16);
  return 1;
}

u32 ReadCameraPath(CameraPath* c, Stream* s) {
  u64 path_bytes = 0;
  if (!PathRecordBytes(s, kBaseBytes, &path_bytes) || !Holds(s, kBaseBytes + path_bytes)) {
    StreamSetEOF(s);
    return 0;
  }
  ReadBase(&c->base, s);
  ReadPath(&c->path, s);
  return 1;
}

u32 ReadBossCamera(BossCamera* c, Stream* s) {
  if (!Holds(s, 174)) return 0;
  ReadBlock(s, &c->base.follow_mode, 4);
  StreamReadFloat(s, &c->base.follow_rate);
  StreamReadFloat(s, &c->base.lead);
  ReadBlock(s, &c->arena, 64);
  ReadBlock(s, &c->back, 64);
  ReadBlock(s, &c->max_height, 16);
  StreamReadByte(s, &c->curved);
  StreamReadFloat(s, &c->radius_pull);
  StreamReadFloat(s, &c->centre_height);
  StreamReadFloat(s, &c->edge_height);
  StreamReadFloat(s, &c->turn_speed);
  StreamReadByte(s, &c->height_in_radius);
  return 1;
}

u32 ReadCameraSpline(CameraSplineCamera* c, Stream* s) {
  u64 spline_bytes = 0;
  if (!SplineRecordBytes(s, kBaseBytes, &spline_bytes) ||
      !Holds(s, kBaseBytes + spline_bytes + 2)) {
    StreamSetEOF(s);
    return 0;
  }
  ReadBase(&c->base, s);
  auto* spline =
      static_cast<HermiteSpline*>(QR_ALLOCATE(sizeof(HermiteSpline), "ReadCameraSpline"));
  if (spline == nullptr) {
    StreamMovePositionBy(s, static_cast<s32>(spline_bytes + 2));
    return 0;
  }
  InitHermiteSpline(spline);
  c->spline = GuestAddress(spline);
  ReadHermiteSpline(spline, s);
  StreamReadShort(s, &c->spline_flags);
  return 1;
}

u32 ReadCameraPoint2(CameraPoint2* c, Stream* s) {
  if (!Holds(s, kBaseBytes + 21)) return 0;
  ReadBase(&c->base, s);
  ReadBlock(s, &c->point, 16);
  StreamReadFloat(s, &c->amount);
  u8 mode = 0;
  StreamReadByte(s, &mode);
  c->mode = mode;
  return 1;
}

// OrbitCamera's Read: its follow mode only; its maker sets the rest.
u32 ReadOrbitCamera(OrbitCamera* c, Stream* s) {
  if (!Holds(s, 4)) return 0;
  ReadBlock(s, &c->base.follow_mode, 4);
  return 1;
}

u32 ReadCameraLine2(CameraLine2* c, Stream* s) {
  if (!Holds(s, kBaseBytes + 40)) return 0;
  ReadBase(&c->base, s);
  ReadBlock(s, &c->start, 16);
  ReadBlock(s, &c->end, 16);
  StreamReadFloat(s, &c->near_distance);
  StreamReadFloat(s, &c->far_distance);
  return 1;
}

u32 ReadCameraZone(CameraZone* c, Stream* s) {
  if (!Holds(s, 160)) return 0;
  ReadBlock(s, &c->camera_box, sizeof(ZoneBox));
  ReadBlock(s, &c->subject_box, sizeof(ZoneBox));
  return 1;
}
