// The bucket submission's diagnostic lines: the switches QR_GFX_DIAG_SUBMITS ("N[,M]": picture N,
// at most M lines), QR_GFX_DRAWLOG ("first[,last]") and QR_GFX_DRAWLOG2 ("first[,last[,every]]"),
// read once, and the lines they ask for ("[qr.gfx.submit] ...", "XD ...", "XD2 ..."), with the
// bounds of a draw's vertices they print. Drawing thread only.
#pragma once

#include <cstdint>

#include "hle/gfx/draw_buckets.h"

struct orve_draw;

namespace qr::gfx {

// The diagnostic switches of the submission (-1: not given).
struct SubmitDiagnostics {
  bool read = false;
  int64_t submits_picture = -1, submits_limit = -1;  // QR_GFX_DIAG_SUBMITS N[,M]
  int64_t drawlog_first = -1, drawlog_last = -1;     // QR_GFX_DRAWLOG first[,last]
  int64_t drawlog2_first = -1, drawlog2_last = -1, drawlog2_every = 1;  // QR_GFX_DRAWLOG2
};

// The switches, read on first use (a last not given is the first; an every below 2 is 1).
const SubmitDiagnostics& ReadSubmitDiagnostics();
// Forgets the switches read, so the next use reads them again (tests).
void ResetSubmitLines();

// The box of a draw's vertices, their depth range and mean colour channels (red first).
struct DrawBox {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, z0 = 1e38f, z1 = -1e38f;
  double rgba[4] = {};
};
DrawBox DrawBounds(const Draw& d);

// "XD picture row index ...": the draw's state and box.
void DrawLogLine(uint64_t picture, uint32_t row, uint32_t index, const Draw& d);
// "XD2 ...": the draw's kind, mesh, state hash and fields, and its screen box (a mesh's from the
// device).
void DrawLog2Line(orve_draw* device, uint64_t picture, uint32_t row, uint32_t index,
                  const Draw& d);
// "[qr.gfx.submit] present ...": one submitted draw in full.
void SubmitLine(int64_t picture, uint64_t index, uint32_t row, const Draw& d);

}  // namespace qr::gfx
