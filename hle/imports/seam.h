// The crossing counter: one plain u32 that every counting import entry adds 1 to before it calls its
// host function. Starts at 1 (a zero-filled cache entry never matches until it wraps), wraps at 2^32,
// never reset, game thread only.
#pragma once

#include <cstdint>

extern "C" uint32_t qr_seam_epoch;

// The crossing rule of an entry, by the import list's crossing column: C counts, N does not.
#define QR_SEAM_CROSS_C ++qr_seam_epoch;
#define QR_SEAM_CROSS_N
