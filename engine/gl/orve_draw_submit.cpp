// Draw submission: an orve_draw_state with screen-space triangles becomes one GS draw record and
// its texture source, with the draw parameters of the current target and the stencil state of
// its role; movie handles and the shadow-pass roles are routed apart.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gl/orve_draw_device.h"

namespace orvo::orve {

using render::DrawParams;
using render::StencilState;

namespace {

// Movie handles have 01 in the top two bits, as orve_draw_movie_create builds them: 0x40000005 is
// a movie, plain 5 a texture.
constexpr uint32_t kMovieTagMask = 0xC0000000u;
constexpr uint32_t kMovieTag = 0x40000000u;

bool IsMovie(int32_t handle) { return (uint32_t(handle) & kMovieTagMask) == kMovieTag; }

bool FiniteQ(float q) {
  uint32_t bits = 0;
  std::memcpy(&bits, &q, 4);
  return (bits & 0x7F800000u) != 0x7F800000u;
}

// Looks in a cache of one entry per slot, then in the map, then asks the resolver for a texture
// whose handle was issued but has no entry. The slot keeps a pointer to the map's element, so
// whoever erases an element must clear its slot first, as orve_draw_texture_destroy does. A failed
// lookup is not cached, so the next draw asks the resolver again.
orve_draw::Texture* FindTexture(orve_draw& d, uint32_t handle) {
  ++d.texture_lookups;
  const int slot = int(handle % orve_draw::kTextureSlots);
  if (d.texture_slot_id[slot] == handle && d.texture_slot[slot] != nullptr)
    return d.texture_slot[slot];
  ++d.texture_misses;
  auto it = d.textures.find(handle);
  if (it == d.textures.end() && d.resolver != nullptr &&
      handle < d.next_texture.load(std::memory_order_acquire) &&
      d.resolver(d.resolver_user, handle) != 0)
    it = d.textures.find(handle);
  if (it == d.textures.end()) return nullptr;
  d.texture_slot_id[slot] = handle;
  d.texture_slot[slot] = &it->second;
  return &it->second;
}

StencilState RoleStencil(const orve_draw_state& s) {
  StencilState st;
  switch (s.stencil_role) {
    case 0: return st;
    case 3:
      st.enabled = 1, st.func = 1, st.ref = 16, st.read_mask = 16, st.write_mask = 0;
      return st;
    default:
      st.enabled = 1;
      // With receivers_only, bits 5 and 6 are compared with 0, so pixels marked 32 or 64 take no
      // shadow count.
      if (s.receivers_only) {
        st.func = 1, st.ref = 0, st.read_mask = 0x60;
      } else {
        st.func = 0, st.ref = 0, st.read_mask = 0xFF;
      }
      // Volumes count in bits 0 to 4, from the 15 of the pass start: one net increment gives 16
      // and turns on bit 4, which role 3 tests; one net decrement gives 14 and leaves it off. Net
      // counts from -15 to 16 fit; beyond that the five bits wrap and bit 4 no longer tells the
      // sign.
      st.write_mask = 0x1F;
      st.depth_fail_op = s.stencil_role == 1 ? render::kStencilIncrWrap : render::kStencilDecrWrap;
      return st;
  }
}

// Adds half the cross product of two edges per triangle, made absolute so that either winding
// counts. The unit is frame pixels, and parts off the screen or overlapping count too. Corners
// (0,0), (10,0) and (0,10) give 50.
double TriangleArea(const orve_draw_vertex* v, int32_t count) {
  double area = 0;
  for (int32_t i = 0; i + 2 < count; i += 3) {
    const double ax = v[i + 1].x - v[i].x, ay = v[i + 1].y - v[i].y;
    const double bx = v[i + 2].x - v[i].x, by = v[i + 2].y - v[i].y;
    area += std::fabs(ax * by - ay * bx) * 0.5;
  }
  return area;
}

int32_t DrawMovie(orve_draw& d, const orve_draw_state& state, const orve_draw_vertex* v,
                  int32_t count) {
  d.mesh_repeatable = false;
  auto it = d.movies.find(uint32_t(state.texture));
  if (it == d.movies.end()) {
    ++d.draws_refused;
    return -2;
  }
  const orve_draw::Movie& m = it->second;
  // A movie with no picture shown is skipped with 0, not an error code; it raises movie_refused
  // but not draws_refused.
  if (m.shown < 0) {
    ++d.movie_refused;
    return 0;
  }
  render::Backend::MoviePicture pic;
  pic.colour_target = d.colour, pic.depth_target = d.depth;
  pic.frame_width = d.frame_width, pic.frame_height = d.frame_height;
  pic.scale = uint8_t(d.factor);
  pic.screen_box = render::ScreenBox{1e30f, 1e30f, -1e30f, -1e30f};
  float tex[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  for (int32_t i = 0; i < count; ++i) {
    pic.screen_box.x0 = std::min(pic.screen_box.x0, v[i].x);
    pic.screen_box.y0 = std::min(pic.screen_box.y0, v[i].y);
    pic.screen_box.x1 = std::max(pic.screen_box.x1, v[i].x);
    pic.screen_box.y1 = std::max(pic.screen_box.y1, v[i].y);
    tex[0] = std::min(tex[0], v[i].s), tex[1] = std::min(tex[1], v[i].t);
    tex[2] = std::max(tex[2], v[i].s), tex[3] = std::max(tex[3], v[i].t);
  }
  std::copy(tex, tex + 4, pic.tex_box);
  pic.plane_layout = m.format == 1 ? 1 : 0;
  // Surfaces lie picture by picture: picture 2 of a three-plane movie uses entries 6, 7 and 8.
  for (int32_t k = 0; k < m.planes && k < 3; ++k)
    pic.planes[k] = m.surfaces[size_t(m.shown) * size_t(m.planes) + size_t(k)];
  pic.bilinear = d.applied_filter == 1 ? 0 : d.applied_filter == 2 ? 1 : state.linear_filter != 0;
  if (d.backend->DrawMoviePicture(pic)) {
    ++d.movie_drawn, ++d.draws_issued;
    d.triangles += 2;
    return 2;
  }
  ++d.movie_refused, ++d.draws_refused;
  return -2;
}

}  // namespace

// Rounds log2 to the nearest whole number; squaring both sides of side >= 2^(k + 0.5) keeps the
// test in integers. 90 squared is 8100, below 2^13 = 8192, so 90 gives 6; 91 squared is 8281, so
// 91 gives 7. Sides below 2 give 0.
uint32_t NearLog2(int32_t side) {
  if (side < 2) return 0;
  uint32_t k = 0;
  while (k < 30 && (int64_t(1) << (k + 1)) <= side) ++k;
  const uint64_t w = uint64_t(side);
  return w * w >= (uint64_t(1) << (2 * k + 1)) ? k + 1 : k;
}

namespace {

// The draw's state in the record: primitive, blending, alpha and depth tests, frame and scissor
// (the whole frame where the state gives none).
void SetDrawState(const orve_draw& d, const orve_draw_state& s, gs::DrawIr& r) {
  r.prim = gs::kPrimTriangleList;
  r.iip = s.gouraud != 0;
  r.abe = s.blend != 0;
  r.fbw = uint32_t(d.frame_width);
  r.fbmsk = s.no_colour ? 0xFFFFFFFFu : 0;
  r.zbp = uint32_t(d.frame_width) * uint32_t(d.frame_height) * 4;
  r.zmsk = s.depth_write == 0;
  r.ate = s.alpha_test != 0;
  r.atst = uint8_t(std::clamp(s.alpha_method, 0, 7));
  r.aref = s.alpha_ref;
  r.afail = uint8_t(std::clamp(s.alpha_fail, 0, 3));
  r.zte = 1;
  r.ztst = uint8_t(std::clamp(s.depth_test, 0, 3));
  r.blend_a = s.blend_a & 3, r.blend_b = s.blend_b & 3;
  r.blend_c = s.blend_c & 3, r.blend_d = s.blend_d & 3;
  r.fix = s.blend_fixed;
  r.colclamp = 1;
  r.fba = s.blend ? 0 : s.frame_alpha != 0;
  // Four zeros stand for no scissor, the rule FirstComposite follows too. The GS scissor is
  // inclusive, so a frame 640 wide ends at 639.
  if (s.scissor_x0 == 0 && s.scissor_y0 == 0 && s.scissor_x1 == 0 && s.scissor_y1 == 0) {
    r.sc_x0 = 0, r.sc_y0 = 0;
    r.sc_x1 = uint16_t(d.frame_width - 1), r.sc_y1 = uint16_t(d.frame_height - 1);
  } else {
    r.sc_x0 = uint16_t(std::clamp(s.scissor_x0, 0, d.frame_width - 1));
    r.sc_y0 = uint16_t(std::clamp(s.scissor_y0, 0, d.frame_height - 1));
    r.sc_x1 = uint16_t(std::clamp(s.scissor_x1, 0, d.frame_width - 1));
    r.sc_y1 = uint16_t(std::clamp(s.scissor_y1, 0, d.frame_height - 1));
  }
}

// The record's and the texture source's texture state for a bound surface of `width` by
// `height` with `mips` levels, the applied filter overriding the draw's.
void SetTexture(const orve_draw& d, const orve_draw_state& s, render::SurfaceId surface,
                int32_t width, int32_t height, int32_t mips, gs::DrawIr& r,
                gs::TextureSource* tex) {
  r.textured = 1;
  r.tfx = uint32_t(std::clamp(s.texture_function, 0, 3));
  r.tcc = s.texture_alpha != 0;
  r.tex_psm = 0;
  r.tex_width = uint32_t(width);
  r.tw = NearLog2(width), r.th = NearLog2(height);
  // The record keeps the draw's own filter and the texture source gets the applied one; the mip
  // branch below overwrites the minify mode in both.
  r.mmag = r.mmin = s.linear_filter != 0;
  r.wms = s.clamp_s != 0, r.wmt = s.clamp_t != 0;
  tex->kind = gs::kTexTexture;
  tex->surface = surface;
  tex->enhance = 1, tex->present = 1;
  tex->width = tex->st_width = width;
  tex->height = tex->st_height = height;
  const uint8_t linear = d.applied_filter == 1 ? 0 : d.applied_filter == 2 ? 1
                                                                           : s.linear_filter != 0;
  tex->mag_linear = linear, tex->min_mode = linear;
  tex->wrap_s = s.clamp_s != 0, tex->wrap_t = s.clamp_t != 0;
  tex->valid = 1;
  const int32_t levels = std::min(mips, s.mip_max_level);
  if (levels >= 1 && s.minify_filter >= 2 && s.minify_filter <= 5) {
    tex->levels = uint8_t(mips);
    tex->mip_max = uint8_t(levels);
    tex->mip_lcm = 0;
    // The 12-bit value is signed: 0xFF0 is 4080, which is not below 0x800, so 4096 comes off and
    // leaves -16.
    const int32_t k12 = s.lod_k & 0xFFF;
    tex->lod_k = int16_t(k12 >= 0x800 ? k12 - 0x1000 : k12);
    tex->lod_l = uint8_t(s.lod_l & 3);
    // Modes 2 and 4 both pick the nearest mip level, sampled nearest or bilinear, so an applied
    // filter of 1 or 2 also ends blending between levels.
    const int32_t mode = d.applied_filter == 1 ? 2 : d.applied_filter == 2 ? 4 : s.minify_filter;
    tex->min_mode = uint8_t(mode);
    r.mmin = uint8_t(mode);
  }
}

}  // namespace

// Returns 0, or -2 when the texture cannot be had. It counts that refusal itself, so
// SubmitTriangles returns without counting again.
int32_t PrepareRecord(orve_draw& d, const orve_draw_state& s, gs::TextureSource* tex) {
  gs::DrawIr& r = d.record;
  // The vertex storage is moved out before the reset and back after it, so the record returns to
  // defaults without giving up its allocation.
  std::vector<gs::VertexRec> keep = std::move(r.vertices);
  keep.clear();
  r = gs::DrawIr{};
  r.vertices = std::move(keep);
  SetDrawState(d, s, r);
  if (s.texture == 0) return 0;
  render::SurfaceId surface = 0;
  int32_t width = 0, height = 0, mips = 0;
  if (s.texture == kFrameCopyTexture) {
    if (!d.copied || d.copy_surface == 0) {
      ++d.draws_refused;
      return -2;
    }
    surface = d.copy_surface;
    width = d.frame_width * d.factor, height = d.frame_height * d.factor;
  } else {
    const orve_draw::Texture* t = FindTexture(d, uint32_t(s.texture));
    if (t == nullptr) {
      ++d.draws_refused;
      return -2;
    }
    surface = t->surface, width = t->width, height = t->height, mips = t->mip_levels;
  }
  SetTexture(d, s, surface, width, height, mips, r, tex);
  return 0;
}

DrawParams TargetParams(orve_draw& d, const orve_draw_state& state) {
  DrawParams p;
  p.target = d.colour, p.depth = d.depth;
  p.width = p.clip_width = uint32_t(d.frame_width);
  p.height = p.clip_height = uint32_t(d.frame_height);
  p.scale = uint8_t(d.factor);
  p.reserved = 1;
  p.copy_state = &d.copy_state;
  // An open pass has its own targets at scale 1 and its own copy state; width and height stay
  // those of the frame.
  if (d.pass_open) {
    p.target = d.pass_colour, p.depth = d.pass_depth;
    p.scale = 1;
    p.copy_state = &d.pass_copy_state;
  }
  p.zsrc_scale = 1;
  p.stencil = RoleStencil(state);
  p.stencil.read_mask = state.stencil_role == 0 ? 255 : p.stencil.read_mask;
  if (state.stencil_role == 0) p.stencil.write_mask = 255;
  return p;
}

int32_t SubmitTriangles(orve_draw& d, const orve_draw_state& s, const orve_draw_vertex* v,
                        int32_t count) {
  gs::TextureSource tex;
  tex.s_scale = 1.0f, tex.present = 1;
  if (PrepareRecord(d, s, &tex) != 0) return -2;
  DrawParams p = TargetParams(d, s);
  if (d.pass_open) ++d.pass_draws;
  // Probed before the draw, so the histogram shows the volume counts as the composite will test
  // them. Diagnostics keep region_active off at the pass start, so composites do come through
  // here.
  if (s.stencil_role == 3 && d.stencil_diagnostics) StencilProbe(d, "composite");
  const int32_t n = count - count % 3;
  render::Backend& b = *d.backend;
  bool raw = b.DrawsRaw(d.record, tex, p);
  // DrawRaw gets the caller's array as it stands, so a single q of infinity or NaN sends the whole
  // draw to the copying path, where q can be replaced.
  for (int32_t i = 0; raw && i < std::max(n, 1); ++i) raw = FiniteQ(v[i].q);
  render::DrawOutcome o;
  if (raw) {
    d.record.vertices.clear();
    d.record.vertex_count = uint32_t(n);
    // The cast needs orve_draw_vertex and RawVertex to share one layout; change them together.
    o = b.DrawRaw(d.record, tex, p, reinterpret_cast<const render::RawVertex*>(v), size_t(n),
                  render::kUnknownScreenBox);
  } else {
    d.record.vertices.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      gs::VertexRec& r = d.record.vertices[size_t(i)];
      r = gs::VertexRec{};
      r.x = v[i].x, r.y = v[i].y, r.z = v[i].z, r.s = v[i].s, r.t = v[i].t;
      // Texture coordinates are divided by q, so 0 or a non-finite value becomes 1, which leaves s
      // and t as given.
      r.q = (v[i].q == 0.0f || !FiniteQ(v[i].q)) ? 1.0f : v[i].q;
      std::memcpy(r.rgba, &v[i].colour, 4);
      r.fog = 0, r.kick = 1;
    }
    d.record.vertex_count = uint32_t(n);
    o = b.Draw(d.record, tex, p);
  }
  ++d.draws_issued;
  if (o.drawn) {
    d.triangles += uint64_t(n / 3);
    return n / 3;
  }
  ++d.draws_refused;
  return -3;
}

}  // namespace orvo::orve

using namespace orvo::orve;
using namespace orvo;

int32_t orve_draw_submit(orve_draw* device, const orve_draw_state* state,
                         const orve_draw_vertex* vertices, int32_t count) {
  // These checks come before the roles, so even a role 4 draw, whose vertices ShadowPassStart does
  // not take, must bring at least three.
  if (device == nullptr || state == nullptr || vertices == nullptr || count < 3) {
    if (device) ++device->draws_refused;
    return -1;
  }
  orve_draw& d = *device;
  if (!d.backend) {
    ++d.draws_refused;
    return -1;
  }
  if (!d.frame_begun) orve_draw_begin_frame(device, nullptr);
  const bool movie = IsMovie(state->texture);
  // Shadow roles and movies work on the main targets, so an open pass is closed first;
  // TargetParams would otherwise choose the pass's targets.
  if (d.pass_open && (state->stencil_role != 0 || movie)) ClosePass(d);
  if (movie) return DrawMovie(d, *state, vertices, count);
  if ((state->stencil_role == 3 && d.region_active) || state->stencil_role == 4) {
    if (state->stencil_role == 4) return ShadowPassStart(d);
    return FirstComposite(d, *state, vertices, count);
  }
  // TriangleArea walks the whole vertex array for the fill figure, so it runs only while timers
  // are on. Factor squared turns frame area into target pixels.
  if (d.gpu_timers_on && state->stencil_role != 0) {
    const int32_t phase = state->stencil_role == 3 ? kPhaseComposite : kPhaseVolumes;
    MarkPhase(d, phase);
    NoteFill(d, phase, double(d.factor) * d.factor * TriangleArea(vertices, count));
  }
  return SubmitTriangles(d, *state, vertices, count);
}

int32_t orve_draw_submit_finite(orve_draw* device, const orve_draw_state* state,
                                const orve_draw_vertex* vertices, int32_t count) {
  return orve_draw_submit(device, state, vertices, count);
}

orve_draw_vertex* orve_draw_reserve_vertices(orve_draw*, int32_t) { return nullptr; }
