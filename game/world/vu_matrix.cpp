// The VU0 matrix forwarders of the world's drawing and the character's movement, in a file of their
// own so that code which draws nothing can link them.
#include "game/world/scene_drawing.h"

#include "game/platform/imports.h"
#include "game/platform/ports.h"

void VuTransformByRows(const Matrix4x4* m, const Vector4* v, Vector4* out) {
  orve_vu0_transform_by_rows(GuestAddress(m), GuestAddress(v), GuestAddress(out));
}

void VuInvertRigid(Matrix4x4* out, const Matrix4x4* m) {
  orve_vu0_invert_rigid(GuestAddress(out), GuestAddress(m));
}

QR_RETAIL_PORT(0x0018ECC0, VuTransformByRows);
QR_RETAIL_PORT(0x0018EF18, VuInvertRigid);
