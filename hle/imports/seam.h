// The crossing counter: one plain u32 that every counting import entry adds 1 to before it calls its
// host function. Starts at 1 (a zero-filled cache entry never matches until it wraps), wraps at 2^32,
// never reset, game thread only.
#pragma once

#include <cstdint>

extern "C" uint32_t qr_seam_epoch;
