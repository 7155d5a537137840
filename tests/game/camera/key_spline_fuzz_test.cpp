// The fuzz entry of the key spline reader (tests/fuzz/key_spline_module_fuzz.cpp feeds it): the
// input is a key spline record as a chunk stream holds it (count, span, keys, lengths, steps); a
// spline the reader keeps is then searched for the nearest point of three targets and walked at
// a few global parameters. Outside a fuzz run the input is empty and nothing is read.
#include "game/camera/hermite_spline.h"
#include "game/camera/nearest_search.h"
#include "game/testkit/fuzz_input.h"
#include "tests/game/camera/camera_test.h"

QT_TEST(ReaderFuzz, KeySpline) {
  BinaryReader* reader = qt::FuzzInputReader();
  if (reader == nullptr) return;
  HermiteSpline* spline = camera_test::NewSpline();
  ReadHermiteSpline(spline, AsStream(reader));
  const Vector4 targets[3] = {{0, 0, 0, 1}, {3, 1, -2, 1}, {-50, 20, 7, 1}};
  for (const Vector4& target : targets) {
    NearestPointResult r = EmptyNearestResult();
    SplineFindNearest(spline, &target, &r);
    SplineNearestParameter(spline, &r);
  }
  const f32 places[4] = {-1.0f, 0.5f, 1.5f, 1e9f};
  for (f32 x : places) {
    f32 local = 0.0f;
    SplineSegmentAt(spline, &local, x);
  }
}
