/*
 * Maps a picture number to its field; a NaN rate also gives 2n.
 */
#include "hle/movie/due_field.h"

#include <cmath>

namespace qr::movie {

uint64_t DueField(uint64_t n, double fps, uint32_t hz) {
  if (!(fps > 0.0) || hz == 0) return 2 * n;
  return uint64_t(std::floor(double(n) * double(hz) / fps + 0.000000001));
}

}  // namespace qr::movie
