/*
 * Draws one model instance from its guest record. DrawInstance checks the record, finds the
 * decoded model and passes each part to an InstanceDraw that lives for that one call. A part's
 * material gives one to four passes, and each pass is tried on the part's native mesh first, then
 * built on the CPU, either posted to the build pool or emitted at once. The immediate path shares
 * one set of scratch buffers without a lock, so it must stay on one thread and finish a pass
 * before the next begins.
 */
#include "hle/gfx/instance_draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/floor_split.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/material_slots.h"
#include "hle/gfx/materials.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/native_meshes.h"
#include "hle/gfx/part_meshes.h"
#include "hle/gfx/renderer_record.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/textures.h"
#include "hle/gfx/vertex_sinks.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

namespace geo = title::MeshGeometry;

constexpr uint32_t kImmediateRefusalLines = 8;
constexpr uint32_t kMaxPasses = 4;

// The values are read once and kept, so a later change of the environment has no effect until
// testing::ResetInstanceDraw clears `read`.
struct DrawSwitches {
  bool read = false;
  bool native_scrolled = true;  // QR_GFX_NATIVE_SCROLLED
  bool has_mesh = false;        // QR_GFX_DIAG_MESH
  uint32_t mesh = 0;
};

// State kept between draws so that the buffers' storage is reused. What `lit` and the two scratch
// meshes hold is valid only until the next pass that fills them.
struct GameThread {
  DrawSwitches switches;
  uint32_t refusals = 0;
  Emitter emitter;
  std::vector<uint32_t> lit;
  ScreenCopyScratch screen_copy, environment;
};

GameThread& G() {
  static GameThread g;
  return g;
}

const DrawSwitches& ReadSwitches() {
  DrawSwitches& s = G().switches;
  if (s.read) return s;
  s.read = true;
  s.native_scrolled = orvo::env::DefaultOn("QR_GFX_NATIVE_SCROLLED");
  if (const auto text = orvo::env::Text("QR_GFX_DIAG_MESH")) {
    char* end = nullptr;
    // Base 0 takes the number's base from its prefix: "0x20" is 32, "020" is 16 and "20" is 20.
    // When no digits are found `end` stays at the start, and no mesh is chosen.
    const unsigned long v = std::strtoul(text->c_str(), &end, 0);
    s.has_mesh = end != text->c_str();
    s.mesh = uint32_t(v);
  }
  return s;
}

float F32(const uint8_t* p) {
  float f;
  // Copied by bytes, since a guest address need not be aligned for a float and a cast pointer
  // would break the aliasing rules.
  std::memcpy(&f, p, 4);
  return f;
}

// Shader kinds a pass after the first draws (12 and 15 need a valid eye).
bool PassKindDrawn(uint32_t kind, bool eye) {
  // Kinds that are not listed, such as 3 or 11, leave out that pass only. DrawPass does not ask
  // for the first pass, which is drawn whatever its kind.
  switch (kind) {
    case 0: case 1: case 2: case 4: case 10: case 13: case 14: case 16: case 17: case 18:
    case 19: case 21: case 22: case 25: case 27: case 30:
      return true;
    case 12: case 15:
      return eye;
    default:
      return false;
  }
}

// The material address of part k from the part table, 0 when none.
uint32_t MaterialOf(const uint8_t* table, uint32_t k) {
  if (table == nullptr) return 0;
  // Two steps: word k of the table is the guest address of a 12-byte record, and the record's last
  // word is the material's address. For k = 3 the table is read at byte 12, so the caller must
  // have checked the table for more than k entries.
  const uint32_t entry = orvo::bytes::Load32(table + 4 * k);
  if (entry == 0) return 0;
  const uint8_t* record = GuestRange(entry, 12);
  return record != nullptr ? orvo::bytes::Load32(record + 8) : 0;
}

// Copies the part's strips with screen-copy distortion coordinates from their normals.
bool PrepareScreenCopy(const Part& part, const geo::View& view, float scale,
                       ScreenCopyScratch& scratch) {
  scratch.mesh.resize(part.strips.size());
  // The strips are copied because their texture coordinates are overwritten below, while the
  // part's own strips serve other passes and instances.
  for (size_t s = 0; s < part.strips.size(); ++s) scratch.mesh[s] = part.strips[s];
  for (size_t s = 0; s < scratch.mesh.size(); ++s) {
    geo::Strip& strip = scratch.mesh[s];
    // Normals are used only when the strip has one for each vertex. Otherwise the coordinates stay
    // 0, and no index runs past the normals.
    const bool normals = s < part.normals.size() && part.normals[s].size() == strip.size();
    for (size_t i = 0; i < strip.size(); ++i) {
      float st[2] = {0, 0};
      if (normals) {
        const auto& n = part.normals[s][i];
        for (int c = 0; c < 2; ++c) {
          // The normal goes through the first three rows of the clip matrix, without the
          // translation row, and only x and y are kept. With an identity matrix and scale 0.5, the
          // normal (0.6, 0, 0.8) gives (0.3, 0).
          const float v = (n[0] * view.clip[0][c] + n[1] * view.clip[1][c] + n[2] * view.clip[2][c]) * scale;
          st[c] = std::isfinite(v) ? v : 0.0f;
        }
      }
      strip[i].texture[0] = st[0];
      strip[i].texture[1] = st[1];
      // With q at 1, a division by q leaves s and t as set above.
      strip[i].texture[2] = 1.0f;
    }
  }
  return geo::Prepare(scratch.mesh, scratch.prepared) == geo::Result::Ok;
}

void FillMeshParams(orve_draw_mesh_params& p, const geo::View& view, float ox, float oy,
                    float scroll_s, float scroll_t, const Lights* lights, uint32_t first,
                    uint32_t count) {
  std::memcpy(p.screen, view.screen, sizeof p.screen);
  p.shift[0] = ox;
  p.shift[1] = oy;
  p.shift[2] = scroll_s;
  p.shift[3] = scroll_t;
  p.screen_box[0] = p.screen_box[1] = -1e9f;
  p.screen_box[2] = p.screen_box[3] = 1e9f;
  p.first_vertex = int32_t(first);
  p.vertex_count = int32_t(count);
  p.lit = lights != nullptr ? 1 : 0;
  // The light fields are written only for a lit draw. Otherwise `lit` is 0 and they are left as
  // they were.
  if (lights != nullptr) LightValues(*lights, p.light_dir, p.light_colour, p.ambient);
}

// What one pass hands to its drawing methods. `view` is the pass's own view and `material` the
// part's first one. Both point at locals of DrawPass and DrawPart, so a PassInfo must not be kept
// beyond its pass; Defer copies the fields it needs.
struct PassInfo {
  uint32_t part = 0, parts = 0, pass = 0, row = 0, kind = 0;
  float scroll_s = 0, scroll_t = 0;
  bool screen_copy = false, environment = false, floors = false;
  const MaterialView* view = nullptr;
  const MaterialView* material = nullptr;
};

void DiagLines(uint32_t model, const Part& part, const PassInfo& p, const orve_draw_state& st,
               const geo::View& view, bool placed, uint64_t triangles, const BoxAccumulator& box) {
  const double n = double(box.vertices);
  // A pass that emitted no vertices has a count of 0, so the mean is given as 0 rather than
  // divided.
  const auto mean = [&](double v) { return box.vertices != 0 ? v / n : 0.0; };
  orvo::notice::Printf(
      "[qr.gfx.diag] present %ld %s model %#x part %u/%u pass %u %s bucket %u shader %#x tex %u "
      "tfx %d tcc %d blend %d(%u %u %u %u fix %u) atest %d(m%d ref %u fail %d) ztest %d zwrite %d "
      "tris %zu box (%.0f %.0f)-(%.0f %.0f) rgba (%.0f %.0f %.0f %.0f) n %zu scroll (%g %g)%s\n",
      long(TheScene().presents + 1), placed ? "placed" : "rigid", model, p.part, p.parts, p.pass,
      view.clipped ? "clipped" : "UNCLIPPED", p.row, p.kind, uint32_t(st.texture),
      st.texture_function, st.texture_alpha, st.blend, st.blend_a, st.blend_b, st.blend_c,
      st.blend_d, st.blend_fixed, st.alpha_test, st.alpha_method, st.alpha_ref, st.alpha_fail,
      st.depth_test, st.depth_write, size_t(triangles), double(box.min_x), double(box.min_y),
      double(box.max_x), double(box.max_y), mean(box.red), mean(box.green), mean(box.blue),
      mean(box.alpha), size_t(box.vertices), double(p.scroll_s), double(p.scroll_t),
      p.screen_copy ? " SCREEN-COPY" : p.environment ? " ENV-MAP" : p.floors ? " FLOORS" : "");
  // The lines below describe the part and its whole material, not the pass, so they are printed
  // with the first pass only.
  if (p.pass != 0) return;
  size_t dark = 0, mid = 0, bright = 0, total = 0;
  // The bounds start inside out, so the first vertex sets both ends. A part without vertices
  // prints these start values.
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (const geo::Strip& s : part.strips) {
    for (const geo::Vertex& v : s) {
      const int sum = v.colour[0] + v.colour[1] + v.colour[2];
      // The limits are for the sum of three channels: 48 is an average of 16, and 192 an average
      // of 64. A colour (20, 20, 7) sums to 47 and is dark, while (64, 64, 64) sums to 192 and is
      // bright.
      ++(sum < 48 ? dark : sum < 192 ? mid : bright);
      ++total;
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], v.position[c]);
        hi[c] = std::max(hi[c], v.position[c]);
      }
    }
  }
  orvo::notice::Printf("[qr.gfx.diag]   colours of %zu vertices: dark(<16) %zu mid(<64) %zu bright %zu\n",
                       total, dark, mid, bright);
  std::string shaders;
  const uint8_t* m = p.material != nullptr ? p.material->material : nullptr;
  const uint32_t count = m != nullptr ? orvo::bytes::Load32(m + 12) : 0;
  // The loop stops at four shaders, whatever count the guest record holds; the line below prints
  // the record's own count. Shader i has its address at byte 16 + 4 * i of the material.
  for (uint32_t i = 0; i < count && i < 4; ++i) {
    const uint8_t* sh = GuestRange(orvo::bytes::Load32(m + 16 + 4 * i), 120);
    if (sh == nullptr) {
      shaders += " [null]";
      continue;
    }
    uint64_t settings;
    std::memcpy(&settings, sh + 8, 8);
    char buf[160];
    std::snprintf(buf, sizeof buf, " [type %#x settings %#llx tex %u @%#x colour %u %u %u %u]",
                  orvo::bytes::Load32(sh + 4), static_cast<unsigned long long>(settings),
                  p.material->handle, orvo::bytes::Load32(sh + 20), sh[24], sh[25], sh[26], sh[27]);
    shaders += buf;
  }
  const bool has_normals = !part.normals.empty() && !part.normals.front().empty();
  const bool has_colours = !part.colours.empty() && !part.colours.front().empty();
  const geo::Vertex* v0 = !part.strips.empty() && !part.strips[0].empty() ? &part.strips[0][0] : nullptr;
  orvo::notice::Printf(
      "[qr.gfx.diag]   streams: normals %d colours8 %d, strips %zu, strip0 v0 colour %u %u %u %u "
      "stq %g %g %g; material kind %u bucket %u shaders %u:%s\n",
      int(has_normals), int(has_colours), part.strips.size(), v0 ? v0->colour[0] : 0u,
      v0 ? v0->colour[1] : 0u, v0 ? v0->colour[2] : 0u, v0 ? v0->colour[3] : 0u,
      v0 ? double(v0->texture[0]) : 0.0, v0 ? double(v0->texture[1]) : 0.0,
      v0 ? double(v0->texture[2]) : 0.0, m != nullptr ? orvo::bytes::Load32(m + 4) : 0u,
      p.material != nullptr ? p.material->row : 0u, count, shaders.c_str());
  orvo::notice::Printf("[qr.gfx.diag]   model box (%g %g %g)-(%g %g %g)\n", double(lo[0]),
                       double(lo[1]), double(lo[2]), double(hi[0]), double(hi[1]), double(hi[2]));
}

void MeshLines(const Part& part, uint32_t index) {
  for (size_t s = 0; s < part.strips.size(); ++s) {
    for (size_t i = 0; i < part.strips[s].size(); ++i) {
      const geo::Vertex& v = part.strips[s][i];
      orvo::notice::Printf(
          "[qr.gfx.mesh] part %u strip %zu v %zu%s pos (%g %g %g) stq (%g %g %g) rgba %u %u %u "
          "%u\n",
          index, s, i, v.adc ? " RESTART" : "", double(v.position[0]), double(v.position[1]),
          double(v.position[2]), double(v.texture[0]), double(v.texture[1]),
          double(v.texture[2]), v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
    }
  }
}

}  // namespace

bool NativeScrolled() { return ReadSwitches().native_scrolled; }

// True when all eight corners of the box have a positive w and a depth from 0 up to 2^31. Before
// the division, each condition is linear in the position, so what holds at the corners holds for
// each point of the box, and a mesh inside it needs no clipping at those limits.
bool BoxInFront(const float (&b)[6], const float (&m)[4][4]) {
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of `corner` choose the low or high end on each axis. Corner 5, binary 101, takes
    // b[3], b[1] and b[5]: high x, low y, high z.
    const float p[3] = {b[(corner & 1) ? 3 : 0], b[(corner & 2) ? 4 : 1], b[(corner & 4) ? 5 : 2]};
    float z = m[3][2], w = m[3][3];
    for (int k = 0; k < 3; ++k) {
      z += p[k] * m[k][2];
      w += p[k] * m[k][3];
    }
    // Written as a negation so that a NaN fails as well. This test must come before the division
    // by w.
    if (!(w > 0.0f)) return false;
    const float depth = z / w;
    if (!(depth >= 0.0f && depth < 2147483648.0f)) return false;
  }
  return true;
}

namespace {

// One instance's draw: its model's parts, each part's material passes, and each pass on the
// native mesh path or built on the CPU (deferred to the build pool, or emitted at once).
class InstanceDraw {
 public:
  // The view, state, model and materials are kept by reference, so they must outlive the object.
  // The diagnostic and deferring choices are taken once and hold for all parts of the instance.
  InstanceDraw(const geo::View& view, const InstanceState& state, bool placed, bool fast,
               uint32_t model_address, Model& model, Materials& materials)
      : options_(Options()), scene_(TheScene()), sw_(ReadSwitches()), diag_(Diag::Get()),
        diag_present_(Diag::Logging()), fast_(fast), placed_(placed), view_(view), state_(state),
        model_address_(model_address), model_(model), materials_(materials), ox_(GsOriginX()),
        oy_(GsOriginY()), draw_template_(orvo::gs::MakeBuildTemplate(ox_, oy_)),
        deferring_pool_(DeferringBuilds()), g_(G()) {}

  void DrawPart(uint32_t k, uint32_t parts, const uint8_t* table) {
    Part& part = model_.parts[k];
    if (!part.drawable) return;
    // Done before the passes, because DrawNative decides by the part's mesh state and id.
    if (part.mesh_state == 3) ResolveMeshBatches();
    const uint32_t material_address = MaterialOf(table, k);
    MaterialView material_view;
    orve_draw_state material_state;
    // Both ways give the first pass's view and state: the slots answer them together, while the
    // other way reads the material and derives the state from it.
    if (fast_) {
      const SlotLookup look = FrontSlots().Lookup(materials_, material_address);
      material_view = look.view;
      material_state = look.state;
    } else {
      material_view = materials_.ReadMaterial(material_address);
      material_state = StateOf(material_view);
    }
    uint32_t passes = 1;
    if (!options_.no_passes && material_view.material != nullptr) {
      // A stored count of 0 still gives one pass, and a count of 9 gives four. A part without a
      // readable material keeps its single pass.
      passes = std::clamp<uint32_t>(orvo::bytes::Load32(material_view.material + 12), 1, kMaxPasses);
    }
    for (uint32_t p = 0; p < passes; ++p) DrawPass(part, k, parts, p, material_view, material_state);
  }

 private:
  void DrawPass(Part& part, uint32_t k, uint32_t parts, uint32_t p, const MaterialView& material_view,
                const orve_draw_state& material_state) {
    // Working copies: a later pass or a screen copy changes them, while the part's first view and
    // state must stay intact for the passes that follow.
    MaterialView pass_view = material_view;
    orve_draw_state pass_state = material_state;
    if (p > 0) {
      pass_view = materials_.ShaderView(material_view, p);
      // This ends only the current pass; DrawPart goes on with the next one.
      if (pass_view.shader == nullptr) return;
      const uint32_t kind = orvo::bytes::Load32(pass_view.shader + 4);
      if (kind > 30 || !PassKindDrawn(kind, state_.eye_valid != 0)) return;
      pass_state = StateOf(pass_view);
    }
    PassInfo info;
    info.part = k;
    info.parts = parts;
    info.pass = p;
    info.view = &pass_view;
    info.material = &material_view;
    info.row = pass_view.material != nullptr ? pass_view.row : 2;
    const uint8_t* shader = pass_view.shader;
    info.kind = shader != nullptr ? orvo::bytes::Load32(shader + 4) : 0;
    const uint32_t kind = info.kind;
    bool lit = false;
    if (state_.lights != nullptr && shader != nullptr) {
      // Kinds 2, 16 and 22 are lit in any pass, but 12 and 15 only after the first. An instance
      // without lights has no lit pass.
      lit = kind == 2 || kind == 16 || kind == 22 || (p > 0 && (kind == 12 || kind == 15));
    }
    info.environment = p > 0 && shader != nullptr && (kind == 12 || kind == 15) && state_.eye_valid;
    if (shader != nullptr) {
      info.scroll_s = F32(shader + 36);
      info.scroll_t = F32(shader + 40);
      // One bad value clears both scrolls, so no NaN or infinity reaches the vertices' texture
      // coordinates.
      if (!std::isfinite(info.scroll_s) || !std::isfinite(info.scroll_t)) info.scroll_s = info.scroll_t = 0;
    }
    info.screen_copy = shader != nullptr && (kind == 16 || kind == 17);
    // The material's texture gives way to the screen copy, clamped in both directions. This has to
    // come before the split test and the drawing calls, which all read pass_state.
    if (info.screen_copy) {
      pass_state.texture = kScreenCopyTexture;
      pass_state.clamp_s = 1;
      pass_state.clamp_t = 1;
      pass_state.texture_function = 0;
      pass_state.texture_alpha = 1;
    }
    if (SkipsBucket(int(info.row))) return;
    const FloorSplit* split = SplitWanted(pass_state) ? SplitOf(k) : nullptr;
    info.floors = split != nullptr;
    // A false answer means that nothing was recorded, so the CPU path can take the whole pass
    // without drawing it twice.
    if (DrawNative(part, info, pass_state, split, lit ? state_.lights : nullptr)) return;
    BuildOnCpu(part, info, pass_state, split, lit, shader);
  }

  // The part's floor split, judged once per instance whether its world stands upright.
  const FloorSplit* SplitOf(uint32_t k) {
    // Worked out at the first part that wants a split and shared by the rest. The caller's world
    // matrix is preferred; otherwise one is derived from the screen matrix into derived_. When
    // neither is there, the matrix stays null and the instance counts as not upright.
    if (!upright_known_) {
      upright_known_ = true;
      if (state_.world != nullptr) {
        upright_matrix_ = state_.world;
      } else if (WorldOfScreen(&view_.screen[0][0], derived_)) {
        upright_matrix_ = derived_;
      }
      upright_ = upright_matrix_ != nullptr && Upright(upright_matrix_);
    }
    return SplitFor(model_, k, model_address_, upright_, upright_matrix_);
  }

  // The pass recorded on the part's native mesh; false when it takes the CPU path.
  bool DrawNative(Part& part, const PassInfo& info, const orve_draw_state& pass_state,
                  const FloorSplit* split, const Lights* lights) {
    // Environment and screen-copy passes need coordinates computed for each vertex, and the
    // diagnostics need the CPU's figures, so these stay off the native path. A blended scrolling
    // pass depends on its switch. A clipped view also needs a mesh already made and its box wholly
    // in front.
    const bool native_ok =
        !diag_present_ && !info.environment && !info.screen_copy && !diag_.flat &&
        !(pass_state.blend != 0 && (info.scroll_s != 0 || info.scroll_t != 0) && !sw_.native_scrolled) &&
        NativeMeshes() && (!view_.clipped || (part.mesh_id != 0 && BoxInFront(part.bounds, view_.screen)));
    if (!native_ok) return false;
    if (part.mesh_state == 0) QueuePartMesh(model_address_, info.part, part);
    // The id is tested after the request above. While it is 0, the pass is built on the CPU, so
    // the part is drawn without waiting for its mesh.
    if (part.mesh_id == 0) return false;
    if (split != nullptr) {
      const orve_draw_state floor_state = FloorState(pass_state, false);
      // Each run becomes its own draw over its own vertex range, in the order of the runs. Only
      // the floor runs take the floor state.
      for (const FloorSplit::Run& run : split->runs) {
        orve_draw_mesh_params& mp =
            RecordMeshInPlace(info.row, run.floor ? floor_state : pass_state, part.mesh_id);
        FillMeshParams(mp, view_, ox_, oy_, info.scroll_s, info.scroll_t, lights, run.first, run.count);
      }
    } else {
      orve_draw_mesh_params& mp = RecordMeshInPlace(info.row, pass_state, part.mesh_id);
      FillMeshParams(mp, view_, ox_, oy_, info.scroll_s, info.scroll_t, lights, 0, 0);
    }
    // Counted once for the pass, even when a split records several runs.
    ++scene_.native_draws;
    if (info.pass > 0) ++scene_.extra_passes;
    return true;
  }

  // The pass's triangles built on the CPU: posted to the build pool when it defers, else emitted.
  void BuildOnCpu(Part& part, const PassInfo& info, const orve_draw_state& pass_state,
                  const FloorSplit* split, bool lit, const uint8_t* shader) {
    // A copy, since the scroll and the floor classes belong to this pass while view_ serves the
    // whole instance.
    geo::View pass_geo = view_;
    pass_geo.texture_offset[0] = info.scroll_s;
    pass_geo.texture_offset[1] = info.scroll_t;
    // A screen copy is prepared in shared scratch that the next such pass overwrites, and the
    // diagnostics read their figures straight after the build, so neither can be deferred.
    const bool deferring = deferring_pool_ && !info.screen_copy && !diag_present_ && !diag_.flat;
    if (split != nullptr) {
      // Only the pointer is stored, and Defer copies it along with the view, so the split's flags
      // must stay in place until a deferred build has run.
      pass_geo.classes = split->flags.data();
      pass_geo.classed = deferring ? &Collector::Classed : &Emitter::Classed;
    }
    // The lit colours go into shared scratch, which only an immediate build may use. A deferred
    // build takes a copy of the lights instead.
    if (lit && !deferring) LitColours(part, *state_.lights, g_.lit);
    const geo::Prepared* source = &part.prepared;
    if (info.screen_copy) {
      // `shader` is not null here, because DrawPass sets screen_copy only when there is one.
      const float scale = F32(shader + 88);
      if (!PrepareScreenCopy(part, view_, scale, g_.screen_copy)) return;
      source = &g_.screen_copy.prepared;
    }
    if (info.environment && !deferring) {
      // When the mesh cannot be prepared, the pass ends before anything has been emitted or
      // counted.
      if (!PrepareEnvMesh(part, view_.clip, state_.eye, g_.environment)) return;
      source = &g_.environment.prepared;
    }
    orve_draw_state sink_state = pass_state;
    const bool marked = diag_.Marks(info.row);
    // Flat drawing and a marked row both remove the texture, blending and the alpha test, leaving
    // plain vertex colours.
    if (diag_.flat || marked) {
      sink_state.texture = 0;
      sink_state.blend = 0;
      sink_state.alpha_test = 0;
    }
    if (marked) sink_state.texture_function = 0;
    const bool textured = sink_state.texture != 0 && !marked;
    const orve_draw_state state_b = split != nullptr ? FloorState(pass_state, true) : pass_state;
    if (deferring) {
      Defer(part, info, pass_geo, sink_state, state_b, split != nullptr, lit, textured);
      return;
    }
    // The emitter is shared by all immediate passes, so each field below is set every time. A
    // field left out would keep the value of the pass before.
    Emitter& e = g_.emitter;
    e.row = info.row;
    e.state = sink_state;
    e.textured = textured ? 1 : 0;
    e.screen_copy_uv = e.force_new = info.screen_copy && textured ? 1 : 0;
    e.scroll_s = info.scroll_s;
    e.scroll_t = info.scroll_t;
    e.flat_class = view_.clipped ? 1 : 0;
    e.state_a = pass_state;
    e.state_b = state_b;
    e.paint = 0;
    BoxAccumulator box;
    e.box = diag_present_ ? &box : nullptr;
    geo::Result result = geo::Result::Ok;
    const uint64_t built = e.BuildFrom(*source, pass_geo, lit ? g_.lit.data() : nullptr, &result);
    // `box` is a local, so the shared emitter must not keep its address after this build.
    e.box = nullptr;
    if (result != geo::Result::Ok) {
      // The count goes on rising after the eighth line, so later refusals are silent. A refused
      // pass adds nothing to the triangle or pass counts.
      if (g_.refusals++ < kImmediateRefusalLines) {
        orvo::notice::Printf("[qr.gfx] model %#x part %u pass %u: Build refused (%d)\n", model_address_,
                             info.part, info.pass, int(result));
      }
      return;
    }
    scene_.triangles += built;
    if (info.pass > 0) ++scene_.extra_passes;
    if (diag_present_) {
      DiagLines(model_address_, part, info, sink_state, view_, placed_, built, box);
      if (sw_.has_mesh && sw_.mesh == model_address_) MeshLines(part, info.part);
    }
  }

  void Defer(Part& part, const PassInfo& info, const geo::View& pass_geo, const orve_draw_state& sink_state,
             const orve_draw_state& state_b, bool split, bool lit, bool textured) {
    // The entry is reserved in its row now and filled by the build later, so its place does not
    // depend on when a worker finishes.
    DeferredBuild& slot = ReserveDeferred(info.row, sink_state);
    if (split) slot.alt_state = state_b;
    InstanceBuild b;
    b.slot = &slot;
    // The part is passed by address, not copied, so the model must keep it in place until the
    // build has run.
    b.part = &part;
    b.view = pass_geo;
    if (lit) {
      // The lights, and the eye below, are copied by value: state_ belongs to DrawInstance's
      // caller and may be gone when the build runs.
      b.lights = *state_.lights;
      b.lit = 1;
    }
    if (info.environment) {
      std::memcpy(b.eye, state_.eye, sizeof b.eye);
      b.environment = 1;
    }
    b.draw_template = draw_template_;
    b.textured = textured ? 1 : 0;
    b.model = model_address_;
    b.part_index = info.part;
    b.pass = info.pass;
    PostInstanceBuild(b);
    if (info.pass > 0) ++scene_.extra_passes;
  }

  const SceneOptions& options_;
  Scene& scene_;
  const DrawSwitches& sw_;
  const Diag& diag_;
  const bool diag_present_;
  const bool fast_;
  const bool placed_;
  const geo::View& view_;
  const InstanceState& state_;
  const uint32_t model_address_;
  Model& model_;
  Materials& materials_;
  // These must stay declared before draw_template_. Members are initialised in the order of
  // declaration, and the template is made from both values.
  const float ox_, oy_;
  const orvo::gs::DrawIr draw_template_;
  const bool deferring_pool_;
  GameThread& g_;
  bool upright_known_ = false, upright_ = false;
  float derived_[16];
  const float* upright_matrix_ = nullptr;
};

}  // namespace

void DrawInstance(uint32_t rigid, const geo::View& view, const InstanceState& state,
                  uint64_t& counter) {
  const SceneOptions& options = Options();
  Scene& scene = TheScene();
  const bool fast = GameCpuFast();
  // Deferred builds are not counted when they are posted, so their triangles are collected here.
  // The exchange reads the total and sets it to 0 in one step, so no triangle is lost or counted
  // twice.
  if (!fast) scene.triangles += DeferredTriangles().exchange(0);
  if (options.no_draw) return;
  const uint8_t* r = GuestRange(rigid, kRigidBytes);
  if (r == nullptr) return;
  const uint32_t model_address = orvo::bytes::Load32(r + kRigidModel);
  const uint8_t* model_record = model_address != 0 ? GuestRange(model_address, kModelRecordBytes) : nullptr;
  if (model_record == nullptr) return;
  Model* model = nullptr;
  if (fast) {
    model = FindModel(model_address);
  } else {
    const auto it = Models().find(model_address);
    if (it != Models().end()) model = &it->second;
  }
  if (model == nullptr) {
    // Only a readable model record without a decoded model is counted here. An unreadable instance
    // or model record returns above without a trace.
    ++scene.models_not_loaded;
    return;
  }
  Materials* materials = FrontMaterials();
  if (materials == nullptr) return;
  // The smallest count wins: with 6 parts in the model record, 4 in the instance and 5 decoded, 4
  // are drawn. This keeps k within both the decoded parts and the instance's table.
  const uint32_t n =
      std::min({orvo::bytes::Load32(model_record + kModelPartCountOffset),
                orvo::bytes::Load32(r + kRigidPartCount), uint32_t(model->parts.size())});
  // The size is computed in 64 bits, so a large count cannot wrap to a small range. With a null
  // table the parts are still drawn, with material address 0.
  const uint8_t* table =
      n > 0 ? GuestRange(orvo::bytes::Load32(r + kRigidPartTable), uint64_t(n) * 4) : nullptr;
  // The kind of instance is told by the address of the counter, so a caller must pass scene.placed
  // itself and not a copy. It only changes the word in the diagnostic line.
  InstanceDraw draw(view, state, &counter == &scene.placed, fast, model_address, *model, *materials);
  for (uint32_t k = 0; k < n; ++k) draw.DrawPart(k, n, table);
  // Counts the instance once it has got this far, even when it has no parts or all of them were
  // skipped.
  ++counter;
}

namespace testing {
void ResetInstanceDraw() {
  // The next ReadSwitches call reads the environment again. The emitter and the scratch buffers
  // are left alone, since each pass sets what it uses.
  G().switches = DrawSwitches{};
  G().refusals = 0;
}
}  // namespace testing

}  // namespace qr::gfx
