// Recording fakes of the path queries (built with the camera and path code). A kit path is a record
// of two vectors: the nearest point the query gives, then the direction:
//   "NearestPointOnPath" (path, position, out)   writes the first vector; answers the parameter the
//                                                test queued (qt::F32Answer), 0 when none
//   "PathDirectionAt" (path, out, parameter)     writes the second vector
#include "game/camera/paths.h"
#include "game/testkit/qtest.h"

f32 NearestPointOnPath(CameraPath* path, const Vector4* position, Vector4* out) {
  *out = reinterpret_cast<const Vector4*>(path)[0];
  const u64 bits = qt::NeighbourCall("NearestPointOnPath", 0, path, position, out);
  return __builtin_bit_cast(f32, static_cast<u32>(bits));
}

void PathDirectionAt(CameraPath* path, Vector4* out, f32 parameter) {
  *out = reinterpret_cast<const Vector4*>(path)[1];
  qt::NeighbourCall("PathDirectionAt", 0, path, out, __builtin_bit_cast(u32, parameter));
}
