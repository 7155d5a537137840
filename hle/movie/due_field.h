// When a movie's pictures are due: the field at which picture n (from 0) is shown, for a movie of
// `fps` pictures a second on a display of `hz` fields a second.
#pragma once

#include <cstdint>

namespace qr::movie {

// floor(n x hz / fps + 1e-9) in double precision; 2n when fps or hz is not above 0. The small
// addition lifts quotients such as 1000.9999999999999 (n 400 at 24000/1001 fps, 60 Hz) to the
// whole field they stand for.
uint64_t DueField(uint64_t n, double fps, uint32_t hz);

}  // namespace qr::movie
