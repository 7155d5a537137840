#include "engine/gs/draw_ir.h"

namespace orvo::gs {

DrawIr MakeBuildTemplate(float origin_x, float origin_y) {
  DrawIr ir;
  ir.prim = kPrimTriangleStrip;
  ir.iip = 1;
  ir.ofx = origin_x;
  ir.ofy = origin_y;
  return ir;
}

}  // namespace orvo::gs
