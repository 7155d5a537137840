// ObjectPlace moves and turns: what counts as a change (w ignored by MoveTo, NaN always a change,
// -0.0 equal to +0.0) and the staleness bits each sets and clears.
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/testkit/qtest.h"
#include "tests/game/world/world_shapes.h"

namespace {
ObjectPlace* NewPlace() {
  f32* origin = reinterpret_cast<f32*>(qr::guest::DefaultBbox());
  origin[3] = 1.0f;
  return ConstructTransGeoPoint(static_cast<ObjectPlace*>(MemoryAllocate(sizeof(ObjectPlace))));
}
}  // namespace

QT_TEST(ObjectPlaceMoves, MoveToComparesXyzOnly) {
  ObjectPlace* p = NewPlace();
  p->flags |= 0xF0;  // other bits are kept
  const Vector4 same_w{0, 0, 0, 5};
  QT_EXPECT_FALSE(p->MoveTo(&same_w));
  QT_EXPECT_EQ(p->position.w, 1.0f);
  QT_EXPECT_EQ(p->flags, 0xF0ull);
  const Vector4 negative_zero{-0.0f, 0, 0, 1};
  QT_EXPECT_FALSE(p->MoveTo(&negative_zero));
  const Vector4 step{2, 3, 4, 7};
  QT_EXPECT_TRUE(p->MoveTo(&step));
  QT_EXPECT_EQ(p->position.z, 4.0f);
  QT_EXPECT_EQ(p->position.w, 7.0f);  // all four words copied
  QT_EXPECT_EQ(p->flags, 0xF1ull);
  const Vector4 nan{gm::Bits(0x7FC00000u), 3, 4, 1};
  QT_EXPECT_TRUE(p->MoveTo(&nan));
  QT_EXPECT_TRUE(p->MoveTo(&nan));  // NaN never equals
}

QT_TEST(ObjectPlaceMoves, MoveToAfterAMatrix) {
  ObjectPlace* p = NewPlace();
  Matrix4x4 m = wt::Translation(5, 0, 0);
  QT_EXPECT_EQ(SetPlaceMatrix(p, &m), 1);
  QT_EXPECT_EQ(p->flags & 15u, 12u);
  const Vector4 to{1, 2, 3, 1};
  QT_EXPECT_TRUE(p->MoveTo(&to));
  QT_EXPECT_EQ(p->flags & 15u, 9u);  // bit 0 set, bit 2 clear, bit 3 still set
  RotateAndTranslate(p);
  QT_EXPECT_EQ(p->matrix.m[13], 2.0f);
  QT_EXPECT_EQ(p->flags & 15u, 8u);
}

QT_TEST(ObjectPlaceMoves, TurnToComparesAllFour) {
  ObjectPlace* p = NewPlace();
  p->flags = kPlaceMatrixNewer;
  const Vector4 identity_signed{-0.0f, 0, -0.0f, 1};
  QT_EXPECT_FALSE(p->TurnTo(&identity_signed));  // -0.0 equals +0.0
  QT_EXPECT_EQ(p->flags, u64{kPlaceMatrixNewer});
  const Vector4 half{0, 0, 0, 0.5f};
  QT_EXPECT_TRUE(p->TurnTo(&half));
  QT_EXPECT_EQ(p->rotation.w, 0.5f);  // stored as given, not normalised
  QT_EXPECT_EQ(p->flags & 15u, 2u);
  QT_EXPECT_FALSE(p->TurnTo(&half));
  QT_EXPECT_EQ(p->flags & 15u, 2u);  // stays set until the matrix is rebuilt
  const Vector4 nan{0, gm::Bits(0x7FC00000u), 0, 1};
  QT_EXPECT_TRUE(p->TurnTo(&nan));
  QT_EXPECT_TRUE(p->TurnTo(&nan));
  p->rotation = Vector4{0, 0, 0, 2};
  RotateAndTranslate(p);
  QT_EXPECT_EQ(p->rotation.w, 1.0f);
  QT_EXPECT_EQ(p->flags & 15u, 0u);
}
