// Volumes the contact tests build by hand: an axis-aligned box in a list of the global set (its six
// planes through the product's own plane array), and small vectors.
#pragma once

#include "game/physics/contact_set.h"

namespace ct {

inline Vector4 P(f32 x, f32 y, f32 z) { return Vector4{x, y, z, 1.0f}; }

// Appends to `list` the box between the corners as a volume of `kind`: planes -x, +x, -y, +y, -z,
// +z.
inline ContactVolume* AddBoxTo(VolumeList* list, Vector4 lo, Vector4 hi, u32 kind, u32 owner = 0) {
  ContactVolume* v = &list->volumes[list->count];
  ReallocateVolumePlanes(v, 6);
  Vector4* p = VolumePlanes(v);
  p[0] = Vector4{-1, 0, 0, lo.x};
  p[1] = Vector4{1, 0, 0, -hi.x};
  p[2] = Vector4{0, -1, 0, lo.y};
  p[3] = Vector4{0, 1, 0, -hi.y};
  p[4] = Vector4{0, 0, -1, lo.z};
  p[5] = Vector4{0, 0, 1, -hi.z};
  v->kind = kind;
  v->owner = owner;
  v->remembered = -1;
  list->count += 1;
  return v;
}

// The same box in list A.
inline ContactVolume* AddBox(ContactSet* set, Vector4 lo, Vector4 hi, u32 kind, u32 owner = 0) {
  return AddBoxTo(&set->a, lo, hi, kind, owner);
}

// A sphere volume of a moving body in list A.
inline ContactVolume* AddSphere(ContactSet* set, Vector4 centre, f32 radius, u32 owner = 0) {
  ContactVolume* v = &set->a.volumes[set->a.count];
  ReallocateVolumePlanes(v, 0);
  v->kind = kVolumeSphere | kVolumeHull;
  v->owner = owner;
  v->centre[0] = centre.x;
  v->centre[1] = centre.y;
  v->centre[2] = centre.z;
  v->radius = radius;
  v->half_push = P(0, 0, 0);
  set->a.count += 1;
  return v;
}

// The global set started for a pass, every slot without planes.
inline ContactSet* FreshSet() {
  FUN_00288930();
  return BeginContacts();
}

}  // namespace ct
