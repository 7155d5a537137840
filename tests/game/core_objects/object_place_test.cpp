// ObjectPlace: the staleness protocol and the moves and turns that keep both forms in step.
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/testkit/qtest.h"

namespace {
// Checks a place that holds its transform twice, as position and quaternion and as a matrix, with
// low flag bits telling which form is newer. Bit value 1 marks the position, 2 the quaternion and
// 4 the matrix. Moves and turns change the first form; RotateAndTranslate carries that into the
// matrix, and FUN_0019ab68 goes the other way. NewPlace fills the shared default box before
// creating a place.
bool Near(f32 a, f32 b, f32 tol) { return gm::Abs(a - b) <= tol; }
void InitBox() {
  f32* box = reinterpret_cast<f32*>(qr::guest::DefaultBbox());
  const f32 b[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  for (int i = 0; i < 8; ++i) box[i] = b[i];
}
ObjectPlace* NewPlace() {
  InitBox();
  return static_cast<ObjectPlace*>(FUN_0018d318(nullptr, kPlaceTypeId));
}
}  // namespace

QT_TEST(ObjectPlace, CreatedInStep) {
  ObjectPlace* p = NewPlace();
  QT_ASSERT_TRUE(p != nullptr);
  QT_EXPECT_EQ(p->flags & 15u, 0u);
  QT_EXPECT_EQ(p->position.w, 1.0f);
  QT_EXPECT_EQ(p->rotation.w, 1.0f);
  QT_EXPECT_EQ(p->matrix.m[0], 1.0f);
  QT_EXPECT_EQ(p->matrix.m[15], 1.0f);
  QT_EXPECT_TRUE(FUN_0018d318(nullptr, kPlaceVectorTypeId) != nullptr);
  // An unknown type id yields null instead of a place.
  QT_EXPECT_TRUE(FUN_0018d318(nullptr, 1) == nullptr);
  u32 builder[2] = {0, 0};
  FUN_0018d2e8(builder, 0);
  QT_EXPECT_EQ(builder[0], qr::guest::kBuilderBaseFunctions);
}

QT_TEST(ObjectPlace, MovesIgnoreNearZeroVectors) {
  ObjectPlace* p = NewPlace();
  p->flags |= 0xF0;  // other bits are kept
  // Components of magnitude 5e-5 count as no move: the call returns 0 and marks nothing. 6e-5 in
  // one component is enough to move.
  const Vector4 tiny = {5e-5f, -5e-5f, 0, 0};
  QT_EXPECT_EQ(FUN_0019abc0(p, &tiny), 0);
  QT_EXPECT_EQ(p->flags, 0xF0ull);
  const Vector4 step = {6e-5f, 0, 0, 0};
  QT_EXPECT_EQ(FUN_0019abc0(p, &step), 1);
  QT_EXPECT_EQ(p->flags, 0xF1ull);
  QT_EXPECT_TRUE(p->position.x > 5e-5f);
  // Moving in the place's own frame: turned a quarter about Z, +X goes to +Y.
  const s32 quarter = 16384;
  QT_EXPECT_EQ(FUN_0019b088(p, &quarter), 1);
  const Vector4 forward = {2, 0, 0, 0};
  // The step is turned by the matrix, which the quarter turn left out of date, so the move first
  // has to rebuild the matrix rotation. That clears 2 and leaves 1 for the position.
  FUN_0019abc0(p, &forward);
  QT_EXPECT_TRUE(Near(p->position.y, 2.0f, 1e-5f));
  QT_EXPECT_EQ(p->flags & 15u, 1u);  // the move rebuilt the matrix rotation
}

QT_TEST(ObjectPlace, TurnsMarkTheQuaternionNewer) {
  ObjectPlace* p = NewPlace();
  const s32 zero = 0, angle = 4000;
  QT_EXPECT_EQ(FUN_0019af18(p, &zero), 0);
  QT_EXPECT_EQ(p->flags & 15u, 0u);
  p->flags |= kPlaceMatrixNewer;
  QT_EXPECT_EQ(FUN_0019afd0(p, &angle), 1);
  // The turn settles the pending matrix mark, so 4 is gone and 2 alone remains.
  QT_EXPECT_EQ(p->flags & 15u, 2u);
  Vector4 q;
  RotationFromYaw(&q, &angle);
  QT_EXPECT_TRUE(Near(p->rotation.y, q.y, 1e-6f) && Near(p->rotation.w, q.w, 1e-6f));
  FUN_0018de40(&q, &zero);
  QT_EXPECT_EQ(q.w, 1.0f);
  QT_EXPECT_EQ(q.z, 0.0f);
  RotateAndTranslate(p);
  QT_EXPECT_EQ(p->flags & 15u, 0u);
  Matrix4x4 ry;
  MatrixAboutY(&ry, &angle);
  // Elements 0 to 10 cover the rotation part; the translation in 12 to 14 is left out.
  for (int k = 0; k < 11; ++k) QT_EXPECT_TRUE(Near(p->matrix.m[k], ry.m[k], 2e-6f));
}

QT_TEST(ObjectPlace, RotateByAQuaternion) {
  ObjectPlace* p = NewPlace();
  // w = 1 and w = -1 both stand for no rotation and are ignored. w = 2 is the same rotation but is
  // not recognised as such, so it marks the quaternion newer.
  const Vector4 none = {0, 0, 0, 1}, flipped = {0, 0, 0, -1}, big = {0, 0, 0, 2};
  QT_EXPECT_EQ(Rotate(p, &none), 0);
  QT_EXPECT_EQ(Rotate(p, &flipped), 0);
  QT_EXPECT_EQ(p->flags & 15u, 0u);
  QT_EXPECT_EQ(Rotate(p, &big), 1);  // turns, then renormalises
  QT_EXPECT_EQ(p->rotation.w, 1.0f);
  QT_EXPECT_EQ(p->flags & 15u, 2u);
  const Vector4 zero = {0, 0, 0, 0};
  QT_EXPECT_EQ(Rotate(p, &zero), 1);  // a degenerate product becomes all zeros
  QT_EXPECT_EQ(p->rotation.w, 0.0f);
}

QT_TEST(ObjectPlace, SettingFromAMatrix) {
  ObjectPlace* p = NewPlace();
  Matrix4x4 m;
  for (int k = 0; k < 16; ++k) m.m[k] = 0.0f;
  m.m[0] = m.m[5] = m.m[10] = 1.0f;
  m.m[12] = 3, m.m[13] = 4, m.m[14] = 5, m.m[15] = 7;
  p->flags |= kPlacePositionNewer | kPlaceRotationNewer;
  QT_EXPECT_EQ(SetPlaceMatrix(p, &m), 1);
  // 12 is 4 + 8: the new matrix overrides the pending position and quaternion marks, which are
  // dropped.
  QT_EXPECT_EQ(p->flags & 15u, 12u);
  // Neither 1 nor 2 is set, so the older position cannot overwrite the matrix just given.
  RotateAndTranslate(p);  // nothing to do
  QT_EXPECT_EQ(p->matrix.m[12], 3.0f);
  QT_EXPECT_EQ(p->flags & 15u, 12u);
  QT_EXPECT_EQ(FUN_0019ab68(p), p);
  QT_EXPECT_EQ(p->position.x, 3.0f);
  QT_EXPECT_EQ(p->position.w, 7.0f);  // w too
  QT_EXPECT_EQ(p->flags & 15u, 8u);   // bit 3 stays
  // With the position newer, the translation takes its w as well.
  p->position.w = 9.0f;
  // Plain assignment also drops the leftover 8, leaving the position as the one pending change.
  p->flags = kPlacePositionNewer;
  RotateAndTranslate(p);
  QT_EXPECT_EQ(p->matrix.m[15], 9.0f);
  ObjectPlace copy;
  CopyObjectPlace(&copy, p);
  QT_EXPECT_EQ(copy.matrix.m[15], 9.0f);
  QT_EXPECT_EQ(copy.flags, p->flags);
}
