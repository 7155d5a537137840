/*
 * Walks a packet's register data as a triangle strip into screen-space triangles, and compacts
 * such lists by dropping triangles whose three alphas are at or below a threshold. FilterBlock
 * adds its results to shared atomic counters, and ParticleFillLine turns their growth since the
 * previous line into averages per present. The environment switches are read on first use and kept
 * until ResetParticleCensus forgets them. g_line_mutex is held while CullOn takes g_cull_mutex, so
 * code that needs both must take them in that order.
 */
#include "hle/gfx/packet_lowering.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/gfx/present_census.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {

namespace {

// memcpy keeps the read valid at an address that is not aligned for a float.
float Float(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// s and t are in texels whichever register they came from, so Emit normalises both kinds with the
// same division; x and y already have the origin taken off.
struct StripVertex {
  float x, y, z, s, t;
  uint32_t colour;
};

// left_out and empty_blocks grow with the census off too; the others need it on. Areas are whole
// sixteenths of a pixel, so 12.5 pixels are stored as 200.
struct Counters {
  std::atomic<uint64_t> left_out{0}, empty_blocks{0}, blocks{0}, drawn{0};
  std::atomic<uint64_t> drawn_area{0}, left_out_area{0}, additive_area{0};
};
Counters g_counters;

// What the last census line had counted (the line prints the growth).
struct LineMarks {
  uint64_t presents = 0, left_out = 0, empty_blocks = 0, blocks = 0, drawn = 0;
  uint64_t drawn_area = 0, left_out_area = 0, additive_area = 0;
};
// Guards g_marks, so two callers cannot report the same growth twice.
std::mutex g_line_mutex;
LineMarks g_marks;

std::atomic<int> g_census{-1};  // -1 unread

// Threads that meet here before the first store read the same switch and store the same answer, so
// no lock is needed.
bool CensusOn() {
  int v = g_census.load(std::memory_order_acquire);
  if (v < 0) {
    v = orvo::env::Exactly1("QR_GFX_PARTICLE_CENSUS") ? 1 : 0;
    g_census.store(v, std::memory_order_release);
  }
  return v == 1;
}

// QR_GFX_PARTICLE_CULL: -1 unread, 0 off, 1 on, 2 A/B.
std::mutex g_cull_mutex;
int g_cull_mode = -1;
// Set when the switch is read as "ab"; it must stay at least 1 because CullOn divides by it.
uint64_t g_cull_period = 600;
// The A/B half printed last; -1 makes the first A/B call print.
int g_cull_last = -1;

void Emit(const StripVertex& v, bool textured, float tw, float th,
          std::vector<orve_draw_vertex>* out) {
  orve_draw_vertex o{};
  o.x = v.x;
  o.y = v.y;
  o.z = v.z;
  // An untextured vertex or a zero texture size gives coordinate 0 instead of a division by zero.
  o.s = textured && tw != 0.0f ? v.s / tw : 0.0f;
  o.t = textured && th != 0.0f ? v.t / th : 0.0f;
  o.colour = v.colour;
  o.q = 0.0f;
  out->push_back(o);
}

// One polygon edge pass of the clip: keeps the side where `inside` holds.
template <typename Inside, typename Cut>
std::vector<std::pair<double, double>> ClipPass(const std::vector<std::pair<double, double>>& in,
                                                Inside inside, Cut cut) {
  std::vector<std::pair<double, double>> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const auto& a = in[i];
    const auto& b = in[(i + 1) % in.size()];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    // The edge crosses the border, so its ends differ on the clipped axis and the divisor inside
    // cut is not zero.
    if (ia != ib) out.push_back(cut(a, b));
  }
  return out;
}

// Clips against the four screen borders in turn, then measures what is left. The triangle (-10,0),
// (10,0), (10,20) loses its part left of x = 0 and becomes (0,0), (10,0), (10,20), (0,10): 150 of
// its 200 pixels.
double ClippedArea(const orve_draw_vertex* v, double w, double h) {
  using P = std::pair<double, double>;
  std::vector<P> poly = {{v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y}};
  auto at_x = [](double edge) {
    return [edge](const P& a, const P& b) {
      const double k = (edge - a.first) / (b.first - a.first);
      return P{edge, a.second + k * (b.second - a.second)};
    };
  };
  auto at_y = [](double edge) {
    return [edge](const P& a, const P& b) {
      const double k = (edge - a.second) / (b.second - a.second);
      return P{a.first + k * (b.first - a.first), edge};
    };
  };
  poly = ClipPass(poly, [](const P& p) { return p.first >= 0.0; }, at_x(0.0));
  poly = ClipPass(poly, [w](const P& p) { return p.first <= w; }, at_x(w));
  poly = ClipPass(poly, [](const P& p) { return p.second >= 0.0; }, at_y(0.0));
  poly = ClipPass(poly, [h](const P& p) { return p.second <= h; }, at_y(h));
  // The sign of the shoelace sum depends on the winding, hence the absolute value; a polygon
  // clipped away entirely gives 0.
  double sum = 0.0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const P& a = poly[i];
    const P& b = poly[(i + 1) % poly.size()];
    sum += a.first * b.second - b.first * a.second;
  }
  return std::fabs(sum) * 0.5;
}

uint8_t Alpha(const orve_draw_vertex& v) { return uint8_t(v.colour >> 24); }

}  // namespace

bool LowerPackedPacket(const uint8_t* packet, size_t size, float origin_x, float origin_y,
                       float texture_width, float texture_height, bool textured,
                       std::vector<orve_draw_vertex>* out) {
  if (packet == nullptr || out == nullptr || size < 16) return false;
  const uint32_t low = orvo::bytes::Load32(packet), high = orvo::bytes::Load32(packet + 4);
  const uint32_t loops = low & 0x7FFF;
  if (((high >> 26) & 3) != 0) return false;  // REGLIST or IMAGE
  // Four bits cannot hold 16, so 0 stands for it; the descriptor shift below then reaches at most
  // 60.
  const uint32_t regs = (high >> 28) == 0 ? 16 : (high >> 28);
  uint64_t descriptors;
  std::memcpy(&descriptors, packet + 8, 8);
  // Two loops of three registers need 16 + 2 * 3 * 16 = 112 bytes. Past this check the walk needs
  // no further bounds tests.
  if (uint64_t(size) < 16 + uint64_t(loops) * regs * 16) return false;

  StripVertex window[3] = {};
  uint32_t held = 0;
  bool odd = false;
  // These carry over between loops: a vertex takes the colour and texture coordinates set last, or
  // zeros before the first.
  float s = 0.0f, t = 0.0f;
  uint32_t colour = 0;
  const uint8_t* q = packet + 16;
  for (uint32_t loop = 0; loop < loops; ++loop) {
    // q advances 16 bytes per descriptor, also for those the switch ignores. The breaks inside
    // leave just the switch, so data and descriptors stay in step.
    for (uint32_t r = 0; r < regs; ++r, q += 16) {
      switch ((descriptors >> (4 * r)) & 0xF) {
        case 1:  // RGBAQ
          // Red goes in the low byte and alpha in the top one, where Alpha looks for it: 0x80,
          // 0x40, 0x20, 0x10 pack to 0x10204080.
          colour = (orvo::bytes::Load32(q) & 0xFF) | (orvo::bytes::Load32(q + 4) & 0xFF) << 8 |
                   (orvo::bytes::Load32(q + 8) & 0xFF) << 16 |
                   (orvo::bytes::Load32(q + 12) & 0xFF) << 24;
          break;
        case 2: {  // ST
          const float qq = Float(q + 8);
          // The perspective division happens here, and the result is scaled to texels to match the
          // UV case.
          s = qq == 0.0f ? 0.0f : Float(q) / qq * texture_width;
          t = qq == 0.0f ? 0.0f : Float(q + 4) / qq * texture_height;
          break;
        }
        case 3:  // UV
          // Fourteen bits, four of them fraction: a raw 24 is 1.5 texels.
          s = float(orvo::bytes::Load32(q) & 0x3FFF) / 16.0f;
          t = float(orvo::bytes::Load32(q + 4) & 0x3FFF) / 16.0f;
          break;
        case 5: {  // XYZ2
          // Positions also have four fraction bits: a raw 0x8000 is 2048, which an origin of 2048
          // moves to 0. Large depths are rounded to what a float can hold.
          const StripVertex v{float(orvo::bytes::Load32(q) & 0xFFFF) / 16.0f - origin_x,
                              float(orvo::bytes::Load32(q + 4) & 0xFFFF) / 16.0f - origin_y,
                              float(orvo::bytes::Load32(q + 8)),
                              s,
                              t,
                              colour};
          // A full window drops its oldest vertex, leaving the last three of the strip in order.
          if (held == 3) {
            window[0] = window[1];
            window[1] = window[2];
            window[2] = v;
          } else {
            window[held++] = v;
          }
          // The vertex has already entered the window, so later triangles can still use it; the
          // next one drawn starts again with even parity.
          if ((orvo::bytes::Load32(q + 12) >> 15) & 1) {  // ADC: moves the strip on without drawing
            odd = false;
            break;
          }
          if (held < 3) break;
          // Swapping the first two corners on odd turns keeps one winding along the strip:
          // vertices 0 to 3 give (0,1,2) and then (2,1,3).
          const StripVertex& a = odd ? window[1] : window[0];
          const StripVertex& b = odd ? window[0] : window[1];
          const StripVertex& c = window[2];
          auto same = [](const StripVertex& m, const StripVertex& n) {
            return m.x == n.x && m.y == n.y;
          };
          // Two corners at one screen position cover no area, whatever their depths. The parity
          // still flips below, because the vertex took its turn in the strip.
          if (!same(a, b) && !same(b, c) && !same(a, c)) {
            Emit(a, textured, texture_width, texture_height, out);
            Emit(b, textured, texture_width, texture_height, out);
            Emit(c, textured, texture_width, texture_height, out);
          }
          odd = !odd;
          break;
        }
        default:
          break;
      }
    }
  }
  return true;
}

void FilterBlock(std::vector<orve_draw_vertex>* vertices, int32_t cull_threshold, bool additive,
                 int32_t screen_width, int32_t screen_height) {
  const bool census = CensusOn();
  if (vertices == nullptr || (cull_threshold < 0 && !census)) return;
  std::vector<orve_draw_vertex>& v = *vertices;
  const size_t triangles = v.size() / 3;
  const double w = screen_width, h = screen_height;
  size_t kept = 0;
  uint64_t left_out = 0;
  double drawn_area = 0.0, left_out_area = 0.0;
  for (size_t i = 0; i < triangles; ++i) {
    const orve_draw_vertex* tri = &v[i * 3];
    const int t = cull_threshold;
    // A threshold of 16 drops alphas 16, 3, 0 but keeps 17, 0, 0. A negative one drops nothing,
    // which lets the census measure an unfiltered block.
    const bool drop =
        t >= 0 && Alpha(tri[0]) <= t && Alpha(tri[1]) <= t && Alpha(tri[2]) <= t;
    if (census) (drop ? left_out_area : drawn_area) += ClippedArea(tri, w, h);
    if (drop) {
      ++left_out;
      continue;
    }
    // kept is at most i, so a triangle moves towards the front, over slots already read.
    if (kept != i) std::memmove(&v[kept * 3], tri, 3 * sizeof(orve_draw_vertex));
    ++kept;
  }
  v.resize(kept * 3);
  g_counters.left_out += left_out;
  if (triangles > 0 && kept == 0) ++g_counters.empty_blocks;
  if (!census) return;
  ++g_counters.blocks;
  g_counters.drawn += kept;
  // Rounding once per block instead of per triangle keeps the error within 1/32 of a pixel for the
  // block.
  g_counters.drawn_area += uint64_t(std::llround(drawn_area * 16.0));
  g_counters.left_out_area += uint64_t(std::llround(left_out_area * 16.0));
  if (additive) g_counters.additive_area += uint64_t(std::llround(drawn_area * 16.0));
}

// The lock covers mode, period and last printed half together, so a caller cannot see the A/B mode
// before its period is set.
bool CullOn() {
  std::lock_guard<std::mutex> lock(g_cull_mutex);
  if (g_cull_mode < 0) {
    const std::string v = orvo::env::Text("QR_GFX_PARTICLE_CULL").value_or("");
    if (v.empty()) {
      g_cull_mode = 1;
    } else if (v.rfind("ab", 0) == 0) {
      g_cull_mode = 2;
      const long n = std::atol(v.c_str() + 2);
      // "ab300" gives 300; "ab", "ab0" and "abx" fall back to 600.
      g_cull_period = v.size() > 2 && n >= 1 ? uint64_t(n) : 600;
    } else {
      g_cull_mode = v[0] == '0' ? 0 : 1;
    }
  }
  if (g_cull_mode != 2) return g_cull_mode == 1;
  const uint64_t presents = PresentCount();
  // With a period of 300, presents 0 to 299 are on, 300 to 599 off, and so on.
  const int on = (presents / g_cull_period) % 2 == 0 ? 1 : 0;
  if (on != g_cull_last) {
    g_cull_last = on;
    orvo::notice::Printf("[qr.gfx] QR_GFX_PARTICLE_CULL A/B: present %llu: %s\n",
                         static_cast<unsigned long long>(presents), on ? "on" : "off");
  }
  return on == 1;
}

// The codes are those of the GS blend (A - B) * C + D; a C of 1, the destination alpha, is
// refused.
bool AdditiveParticleState(const orve_draw_state& s) {
  return s.blend != 0 && s.blend_a == 0 && s.blend_b == 2 && (s.blend_c == 0 || s.blend_c == 2) &&
         s.blend_d == 1 && s.depth_write == 0 && s.stencil_role == 0 && s.no_colour == 0 &&
         s.texture != -16;
}

std::string ParticleFillLine(int32_t frame_width, int32_t frame_height, int32_t scale,
                             uint64_t presents) {
  std::lock_guard<std::mutex> lock(g_line_mutex);
  LineMarks now;
  now.presents = presents;
  // The counters are loaded one by one while filters may be running; what arrives after a load is
  // counted in the next line.
  now.left_out = g_counters.left_out.load();
  now.empty_blocks = g_counters.empty_blocks.load();
  now.blocks = g_counters.blocks.load();
  now.drawn = g_counters.drawn.load();
  now.drawn_area = g_counters.drawn_area.load();
  now.left_out_area = g_counters.left_out_area.load();
  now.additive_area = g_counters.additive_area.load();
  const LineMarks was = g_marks;
  // empty_blocks needs no test, since it grows only along with left_out. Returning before g_marks
  // moves means that the next line's averages also span the quiet presents.
  if (now.left_out == was.left_out && now.blocks == was.blocks) return {};
  g_marks = now;
  // Falls back to 1 when the present count stood still or went back, which keeps the divisions
  // below valid.
  const double n = now.presents > was.presents ? double(now.presents - was.presents) : 1.0;
  // In A/B mode this names the half in force now, though the counts may span both.
  const char* cull = CullOn() ? "on" : "off";
  char line[512];
  if (!CensusOn()) {
    std::snprintf(line, sizeof line,
                  "[qr.gfx] particles per present: %.1f triangles left out that draw nothing "
                  "(QR_GFX_PARTICLE_CULL %s), %.1f blocks with none left\n",
                  double(now.left_out - was.left_out) / n, cull,
                  double(now.empty_blocks - was.empty_blocks) / n);
    return line;
  }
  // Areas are in unscaled pixels: 573440 of them on a 640 by 448 frame are 2.00 frames, and at
  // scale 2 they are 573440 * 4 / 1e6 = 2.29 Mpx.
  const double frame = double(std::max(frame_width, 1)) * double(std::max(frame_height, 1));
  const double s2 = double(scale) * double(scale);
  const double drawn = double(now.drawn_area - was.drawn_area) / 16.0 / n;
  const double left = double(now.left_out_area - was.left_out_area) / 16.0 / n;
  const double additive = double(now.additive_area - was.additive_area) / 16.0 / n;
  std::snprintf(line, sizeof line,
                "[qr.gfx] particles per present (QR_GFX_PARTICLE_CENSUS): blocks %.1f, triangles "
                "drawn %.1f covering %.2f frames (%.2f Mpx at %dx; additive %.2f frames), left "
                "out that draw nothing %.1f triangles covering %.2f frames (%.2f Mpx; %.1f blocks "
                "with none left; QR_GFX_PARTICLE_CULL %s)\n",
                double(now.blocks - was.blocks) / n, double(now.drawn - was.drawn) / n,
                drawn / frame, drawn * s2 / 1e6, scale, additive / frame,
                double(now.left_out - was.left_out) / n, left / frame, left * s2 / 1e6,
                double(now.empty_blocks - was.empty_blocks) / n, cull);
  return line;
}

namespace testing {
void ResetParticleCensus() {
  g_counters.left_out = 0;
  g_counters.empty_blocks = 0;
  g_counters.blocks = 0;
  g_counters.drawn = 0;
  g_counters.drawn_area = 0;
  g_counters.left_out_area = 0;
  g_counters.additive_area = 0;
  g_census = -1;
  {
    std::lock_guard<std::mutex> lock(g_line_mutex);
    g_marks = {};
  }
  std::lock_guard<std::mutex> lock(g_cull_mutex);
  // g_cull_period can stay as it is: mode 2, its one user, sets it when the switch is read again.
  g_cull_mode = -1;
  g_cull_last = -1;
}
}  // namespace testing

}  // namespace qr::gfx
