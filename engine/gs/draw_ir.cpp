/*
 * Builds the template record and checks other records against a freshly built one, so both
 * functions follow the same defaults.
 */
#include "engine/gs/draw_ir.h"

namespace orvo::gs {

DrawIr MakeBuildTemplate(float origin_x, float origin_y) {
  DrawIr ir;
  // Only these four fields are set; the rest keep their member defaults, such as texa_alpha 128
  // and a zero scissor.
  ir.prim = kPrimTriangleStrip;
  ir.iip = 1;
  ir.ofx = origin_x;
  ir.ofy = origin_y;
  return ir;
}

bool IsBuildTemplate(const DrawIr& a) {
  // Passing the record's own origin means any origin is accepted.
  const DrawIr b = MakeBuildTemplate(a.ofx, a.ofy);
  // The fields are listed by hand, so a state field added to DrawIr is ignored here until it gets
  // its own comparison.
  return a.prim == b.prim && a.iip == b.iip && a.fge == b.fge && a.abe == b.abe &&
         a.scanmsk == b.scanmsk && a.textured == b.textured && a.tex_width == b.tex_width &&
         a.tex_psm == b.tex_psm && a.tw == b.tw && a.th == b.th && a.tcc == b.tcc &&
         a.tfx == b.tfx && a.fst == b.fst && a.mmag == b.mmag && a.mmin == b.mmin &&
         a.wms == b.wms && a.wmt == b.wmt && a.texa_alpha == b.texa_alpha && a.fbp == b.fbp &&
         a.fbw == b.fbw && a.psm == b.psm && a.fbmsk == b.fbmsk && a.zbp == b.zbp &&
         a.zpsm == b.zpsm && a.zmsk == b.zmsk && a.ate == b.ate && a.atst == b.atst &&
         a.aref == b.aref && a.afail == b.afail && a.date == b.date && a.datm == b.datm &&
         a.zte == b.zte && a.ztst == b.ztst && a.blend_a == b.blend_a && a.blend_b == b.blend_b &&
         a.blend_c == b.blend_c && a.blend_d == b.blend_d && a.fix == b.fix &&
         a.sc_x0 == b.sc_x0 && a.sc_y0 == b.sc_y0 && a.sc_x1 == b.sc_x1 && a.sc_y1 == b.sc_y1 &&
         a.colclamp == b.colclamp && a.pabe == b.pabe && a.fba == b.fba && a.fog_r == b.fog_r &&
         a.fog_g == b.fog_g && a.fog_b == b.fog_b && a.dthe == b.dthe && a.dimx_lo == b.dimx_lo &&
         a.dimx_hi == b.dimx_hi;
}

}  // namespace orvo::gs
