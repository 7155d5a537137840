/*
 * Parses the three diagnostic switches once and prints one text line for a draw the caller hands
 * in. ReadSubmitDiagnostics fills a single process-wide record under a mutex and returns a
 * reference to it; ResetSubmitLines puts that record back to unread. The printing functions do not
 * consult the record, so picking the pictures and keeping to the line limit is the caller's work.
 * They take the vertex count from DrawVertices and the box from DrawBounds, except that the XD2
 * line asks the device for a mesh's box.
 */
#include "hle/gfx/submit_lines.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"

namespace qr::gfx {

namespace {

struct Lines {
  std::mutex mutex;  // guards the switches' first reading against tests' resets
  SubmitDiagnostics diag;
};

Lines& L() {
  static Lines lines;
  return lines;
}

// "N[,M[,K]]": the numbers in order, -1 for those not given.
void ParseNumbers(const std::string& text, int64_t* first, int64_t* second,
                  int64_t* third = nullptr) {
  *first = *second = -1;
  if (third != nullptr) *third = -1;
  // An unset switch arrives here as empty text too, so its numbers stay -1 and it counts as not
  // given.
  if (text.empty()) return;
  char* end = nullptr;
  *first = std::strtoll(text.c_str(), &end, 10);
  // A further number is read only when a comma directly follows the digits: "5,20" gives 5 and 20,
  // "5 20" gives 5 and -1.
  if (end == nullptr || *end != ',') return;
  *second = std::strtoll(end + 1, &end, 10);
  if (third != nullptr && end != nullptr && *end == ',') {
    *third = std::strtoll(end + 1, nullptr, 10);
  }
}

// FNV-1a over the state's fields in order, the byte fields as bytes.
uint32_t StateHash(const orve_draw_state& s) {
  // Each field takes one xor and one multiply with its whole 32-bit value, so the result depends
  // on the order of the fields. Adding, dropping or moving one changes the hashes, and logs
  // written before and after can no longer be compared by them.
  uint32_t h = 2166136261u;
  auto mix = [&h](uint32_t v) { h = (h ^ v) * 16777619u; };
  for (int32_t v : {s.texture, s.gouraud, s.depth_test, s.depth_write, s.blend}) mix(uint32_t(v));
  for (uint8_t v : {s.blend_a, s.blend_b, s.blend_c, s.blend_d, s.blend_fixed}) mix(v);
  mix(uint32_t(s.alpha_test));
  mix(uint32_t(s.alpha_method));
  mix(s.alpha_ref);
  for (int32_t v : {s.alpha_fail, s.linear_filter, s.clamp_s, s.clamp_t, s.texture_function,
                    s.texture_alpha, s.scissor_x0, s.scissor_y0, s.scissor_x1, s.scissor_y1,
                    s.no_colour, s.stencil_role, s.frame_alpha, s.receivers_only,
                    s.mip_max_level, s.lod_k, s.lod_l, s.minify_filter}) {
    mix(uint32_t(v));
  }
  return h;
}

}  // namespace

const SubmitDiagnostics& ReadSubmitDiagnostics() {
  Lines& g = L();
  std::lock_guard<std::mutex> lock(g.mutex);
  // The flag marks the reading as done, since -1 in the numbers is also a valid result of it.
  if (!g.diag.read) {
    g.diag.read = true;
    ParseNumbers(orvo::env::Text("QR_GFX_DIAG_SUBMITS").value_or(""), &g.diag.submits_picture,
                 &g.diag.submits_limit);
    ParseNumbers(orvo::env::Text("QR_GFX_DRAWLOG").value_or(""), &g.diag.drawlog_first,
                 &g.diag.drawlog_last);
    // A lone first picture becomes a range of one: "300" gives 300 to 300.
    if (g.diag.drawlog_first >= 0 && g.diag.drawlog_last < 0) {
      g.diag.drawlog_last = g.diag.drawlog_first;
    }
    ParseNumbers(orvo::env::Text("QR_GFX_DRAWLOG2").value_or(""), &g.diag.drawlog2_first,
                 &g.diag.drawlog2_last, &g.diag.drawlog2_every);
    if (g.diag.drawlog2_first >= 0 && g.diag.drawlog2_last < 0) {
      g.diag.drawlog2_last = g.diag.drawlog2_first;
    }
    // This also turns the -1 of a step not given into 1, so the step is never zero or negative.
    if (g.diag.drawlog2_every < 2) g.diag.drawlog2_every = 1;
  }
  return g.diag;
}

DrawBox DrawBounds(const Draw& d) {
  // The box starts inside out, each minimum above its maximum, so that the first vertex sets both
  // ends. A draw without vertices returns it that way.
  DrawBox b;
  uint32_t n = 0;
  const orve_draw_vertex* v = DrawVertices(d, &n);
  for (uint32_t i = 0; i < n; ++i) {
    b.x0 = std::min(b.x0, v[i].x);
    b.y0 = std::min(b.y0, v[i].y);
    b.x1 = std::max(b.x1, v[i].x);
    b.y1 = std::max(b.y1, v[i].y);
    b.z0 = std::min(b.z0, v[i].z);
    b.z1 = std::max(b.z1, v[i].z);
    // Channels are unpacked from the low byte up: a colour of 0x80402010 adds 16, 32, 64 and 128.
    for (int c = 0; c < 4; ++c) b.rgba[c] += double((v[i].colour >> (8 * c)) & 0xFF);
  }
  // The sums become means here; without the test an empty draw would divide 0 by 0 and print NaN.
  for (double& c : b.rgba) c = n > 0 ? c / double(n) : 0.0;
  return b;
}

void DrawLogLine(uint64_t picture, uint32_t row, uint32_t index, const Draw& d) {
  const DrawBox b = DrawBounds(d);
  uint32_t n = 0;
  DrawVertices(d, &n);
  const orve_draw_state& s = d.state;
  orvo::notice::Printf(
      "XD %ld %d %u t%u bl%d(%d%d%d%d) zt%d zw%d at%d m%u v%u box %.0f %.0f %.0f %.0f\n",
      long(picture), int(row), index, uint32_t(s.texture), s.blend, s.blend_a, s.blend_b,
      s.blend_c, s.blend_d, s.depth_test, s.depth_write, s.alpha_test, d.mesh_id, n, b.x0, b.y0,
      b.x1, b.y1);
}

void DrawLog2Line(orve_draw* device, uint64_t picture, uint32_t row, uint32_t index,
                  const Draw& d) {
  uint32_t n = 0;
  DrawVertices(d, &n);
  const orve_draw_state& s = d.state;
  // Parameters held outside the draw win over the ones stored in it.
  const orve_draw_mesh_params* params =
      d.external_mesh_params != nullptr ? d.external_mesh_params : &d.mesh_params;
  // The order of the tests decides: a copy with a mesh id is still C, and a mesh with a stencil
  // role is M, its role showing only in the later field.
  const char kind = d.copy != 0 ? 'C' : d.mesh_id != 0 ? 'M' : s.stencil_role != 0 ? 'S' : 'R';
  // These limits stay for a draw with neither mesh nor vertices, which so prints as unbounded.
  float box[4] = {-1e30f, -1e30f, 1e30f, 1e30f};
  if (d.mesh_id != 0) {
    // Zeros replace the limits first, so a device call that writes no box prints as zeros, not as
    // unbounded.
    box[0] = box[1] = box[2] = box[3] = 0.0f;
    orve_draw_mesh_screen_box(device, d.mesh_id, params, box);
  } else if (n > 0) {
    const DrawBox b = DrawBounds(d);
    // The box is widened by one on each side: x from 10 to 20 prints as 9 to 21.
    box[0] = b.x0 - 1;
    box[1] = b.y0 - 1;
    box[2] = b.x1 + 1;
    box[3] = b.y1 + 1;
  }
  const bool scissor = s.scissor_x0 != 0 || s.scissor_y0 != 0 || s.scissor_x1 != 0 ||
                       s.scissor_y1 != 0;
  // The lit field is -1 for draws that are not meshes. The hash also covers fields the line leaves
  // out, such as the scissor edges and lod values, so draws alike in the printed fields can still
  // be told apart.
  orvo::notice::Printf(
      "XD2 %ld %d %u %c %u %u %d %08x %u %d.%d%d%d%d.%d %d %d %d.%d.%d.%d %d %d %d %d %d %d %d %d "
      "%d %d %d %g %g %g %g\n",
      long(picture), int(row), index, kind, d.mesh_id, n, d.mesh_id != 0 ? params->lit : -1,
      StateHash(s), uint32_t(s.texture), s.blend, s.blend_a, s.blend_b, s.blend_c, s.blend_d,
      s.blend_fixed, s.depth_test, s.depth_write, s.alpha_test, s.alpha_method, s.alpha_ref,
      s.alpha_fail, s.texture_function, s.texture_alpha, s.frame_alpha, s.no_colour,
      s.stencil_role, scissor ? 1 : 0, s.linear_filter, s.clamp_s, s.clamp_t, s.gouraud,
      s.mip_max_level, double(box[0]), double(box[1]), double(box[2]), double(box[3]));
}

// For a draw without vertices the box prints from 1000000000 to -1000000000, with a mean colour of
// zero.
void SubmitLine(int64_t picture, uint64_t index, uint32_t row, const Draw& d) {
  const DrawBox b = DrawBounds(d);
  uint32_t n = 0;
  DrawVertices(d, &n);
  const orve_draw_state& s = d.state;
  orvo::notice::Printf(
      "[qr.gfx.submit] present %ld #%ld bucket %d verts %lu tex %u gouraud %d ztest %d zwrite %d "
      "blend %d(%d %d %d %d fix %d) atest %d(m%d ref %d fail %d) tfx %d tcc %d nocol %d stencil "
      "%d scissor (%d %d)-(%d %d) box (%.0f %.0f)-(%.0f %.0f) z %.3g..%.3g rgba (%.0f %.0f %.0f "
      "%.0f)\n",
      long(picture), long(index), int(row), static_cast<unsigned long>(n), uint32_t(s.texture),
      s.gouraud, s.depth_test, s.depth_write, s.blend, s.blend_a, s.blend_b, s.blend_c, s.blend_d,
      s.blend_fixed, s.alpha_test, s.alpha_method, s.alpha_ref, s.alpha_fail, s.texture_function,
      s.texture_alpha, s.no_colour, s.stencil_role, s.scissor_x0, s.scissor_y0, s.scissor_x1,
      s.scissor_y1, b.x0, b.y0, b.x1, b.y1, double(b.z0), double(b.z1), b.rgba[0], b.rgba[1],
      b.rgba[2], b.rgba[3]);
}

void ResetSubmitLines() {
  Lines& g = L();
  std::lock_guard<std::mutex> lock(g.mutex);
  // References handed out earlier stay valid but now show the defaults until ReadSubmitDiagnostics
  // is called again.
  g.diag = SubmitDiagnostics{};
}

}  // namespace qr::gfx
