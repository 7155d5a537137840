// The fuzz entry of the stored hull reader (tests/fuzz/stored_hull_module_fuzz.cpp feeds it): the
// input is a stored hull as model data holds it (its header, size and block); a hull the reader
// keeps is then tried against a box in two placements and a point is tested against it. Outside a
// fuzz run the input is empty and nothing is read.
#include "game/core/math/matrix.h"
#include "game/testkit/fuzz_input.h"
#include "game/world/collision_hull.h"
#include "game/world/hull_intersection.h"
#include "tests/game/world/world_shapes.h"

QT_TEST(ReaderFuzz, StoredHull) {
  BinaryReader* reader = qt::FuzzInputReader();
  if (reader == nullptr) return;
  CollisionHull hull;
  InitHull(&hull);
  ReadModelCollisionData(&hull, reader);
  if (hull.data == 0) return;
  const CollisionHull* box = wt::BoxHull(wt::P(-1, -1, -1), wt::P(1, 1, 1));
  Matrix4x4 here, there;
  InitIdentityMatrix(&here);
  InitIdentityMatrix(&there);
  there.m[12] = 0.5f;
  HullsTouch(&hull, &here, box, &there);
  HullsTouch(box, &there, &hull, &here);
  const Vector4 point = wt::P(0.25f, 0.5f, 0.75f);
  IsPointInsideHull(&hull, &point);
}
