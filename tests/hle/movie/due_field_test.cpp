#include "hle/movie/due_field.h"

#include <gtest/gtest.h>

namespace qr::movie {
namespace {

TEST(DueField, FieldsOfPictures) {
  struct Case {
    uint64_t n;
    double fps;
    uint32_t hz;
    uint64_t field;
  } cases[] = {
      {1, 25, 50, 2},           {3, 25, 60, 7},     {100, 30000.0 / 1001, 60, 200},
      {400, 24000.0 / 1001, 60, 1001},              {0, 25, 60, 0},
      {9, 0, 60, 18},           {9, 25, 0, 18},     {9, -1, 60, 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DueField(c.n, c.fps, c.hz), c.field) << c.n << " at " << c.fps << " fps, " << c.hz;
  }
}

TEST(DueField, TwentyFivePicturesOnSixtyFields) {
  // Picture n is due at floor(2.4 n): the gaps alternate between two and three fields.
  const uint64_t due[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24};
  for (uint64_t n = 0; n < sizeof due / sizeof due[0]; ++n) EXPECT_EQ(DueField(n, 25, 60), due[n]) << n;
}

}  // namespace
}  // namespace qr::movie
