// GPU meshes: prepared vertex blocks, meshes with their model-space boxes, mesh draws with the
// repeat and texture-swap shortcuts, and the depth placement query. The OpenGL back end makes no
// meshes (no native-mesh capability), so with it every creation answers 0.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gl/orve_draw_device.h"

namespace orvo::orve {
namespace {

// Bytes are compared, padding included, so a stray difference in padding can only report
// "different". That costs a shortcut and never reuses a state that has changed.
bool SameState(const orve_draw_state& a, const orve_draw_state& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Only real textures may be exchanged: no texture (0) and the frame copy (-16) both force the full
// path in orve_draw_submit_mesh.
bool Swappable(int32_t texture) { return texture != 0 && texture != kFrameCopyTexture; }

render::MeshDrawParams MeshParams(const orve_draw_mesh_params& p) {
  render::MeshDrawParams m;
  std::memcpy(m.screen, p.screen, sizeof m.screen);
  std::memcpy(m.shift, p.shift, sizeof m.shift);
  m.lit = p.lit != 0;
  std::memcpy(m.light_dir, p.light_dir, sizeof m.light_dir);
  std::memcpy(m.light_colour, p.light_colour, sizeof m.light_colour);
  std::memcpy(m.ambient, p.ambient, sizeof m.ambient);
  std::memcpy(m.screen_box, p.screen_box, sizeof m.screen_box);
  // A negative range value becomes 0 before the unsigned cast; without that, -1 would turn into
  // 4294967295.
  m.first_vertex = uint32_t(std::max(p.first_vertex, 0));
  m.vertex_count = uint32_t(std::max(p.vertex_count, 0));
  return m;
}

// Looks a box up through a direct-mapped cache in front of the map. Meshes 5 and 2053 share slot 5
// (2053 - 2048), so each evicts the other while the map still answers for both. A miss is counted
// even when the mesh has no box at all.
const orve_draw::MeshBounds* FindBounds(orve_draw& d, uint32_t mesh) {
  ++d.mesh_lookups;
  const int slot = int(mesh % orve_draw::kMeshSlots);
  if (d.mesh_slot_id[slot] == mesh && d.mesh_slot[slot]) return d.mesh_slot[slot];
  ++d.mesh_misses;
  auto it = d.mesh_bounds.find(mesh);
  if (it == d.mesh_bounds.end()) return nullptr;
  d.mesh_slot_id[slot] = mesh;
  // The cached pointer stays good as the map grows, because unordered_map never moves its elements
  // on a rehash. Only erasing the entry invalidates it, which is why orve_draw_mesh_destroy clears
  // the slot.
  d.mesh_slot[slot] = &it->second;
  return &it->second;
}

// Call this after draws_issued has counted the draw. The stored count must equal the current one
// at the next mesh draw, or the shortcut is not taken.
void Remember(orve_draw& d, const orve_draw_state& s) {
  d.mesh_repeatable = true;
  d.mesh_state = s;
  d.mesh_draw_count = d.draws_issued;
}

}  // namespace
}  // namespace orvo::orve

using namespace orvo::orve;
using namespace orvo;

// Copies the vertices without touching a device, rounding down to whole triangles: 8 vertices give
// 6. Null or too short input still returns a block, with count 0, which the caller must free and
// which orve_draw_mesh_create_prepared answers with 0.
orve_draw_mesh_block* orve_draw_mesh_prepare(const orve_draw_mesh_vertex* vertices,
                                             int32_t count) {
  auto* block = new orve_draw_mesh_block;
  if (vertices != nullptr && count >= 3) {
    block->count = count - count % 3;
    block->vertices.assign(vertices, vertices + block->count);
  }
  return block;
}

int32_t orve_draw_mesh_prepared_count(const orve_draw_mesh_block* block) {
  return block ? block->count : 0;
}

// Counts the vector's capacity, so this is the memory held, which can exceed count times the
// vertex size.
uint64_t orve_draw_mesh_prepared_bytes(const orve_draw_mesh_block* block) {
  return block ? block->vertices.capacity() * sizeof(orve_draw_mesh_vertex) : 0;
}

void orve_draw_mesh_prepared_free(orve_draw_mesh_block* block) { delete block; }

uint32_t orve_draw_mesh_create_prepared(orve_draw* device, const orve_draw_mesh_block* block) {
  if (device == nullptr || block == nullptr || !device->backend || block->count < 3) return 0;
  return orve_draw_mesh_create(device, block->vertices.data(), block->count);
}

uint32_t orve_draw_mesh_create(orve_draw* device, const orve_draw_mesh_vertex* vertices,
                               int32_t count) {
  if (device == nullptr || count < 3 || vertices == nullptr || !device->backend) return 0;
  const int32_t n = count - count % 3;
  // The cast below hands the caller's vertices over as the back end's type, so the two layouts
  // must change together. This check catches a difference in size, not a reordered field.
  static_assert(sizeof(orve_draw_mesh_vertex) == sizeof(orvo::render::MeshVertex));
  const uint32_t mesh = device->backend->CreateMesh(
      reinterpret_cast<const orvo::render::MeshVertex*>(vertices), size_t(n));
  if (mesh == 0) return 0;
  orve_draw::MeshBounds b;
  // The box starts inside out so that the first vertex sets both ends. Only the n vertices given
  // to the back end count, so a dropped tail cannot widen it.
  for (int i = 0; i < 3; ++i) b.min[i] = 1e30f, b.max[i] = -1e30f;
  for (int32_t i = 0; i < n; ++i) {
    const float p[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
    for (int k = 0; k < 3; ++k) b.min[k] = std::min(b.min[k], p[k]), b.max[k] = std::max(b.max[k], p[k]);
  }
  device->mesh_bounds[mesh] = b;
  return mesh;
}

void orve_draw_mesh_destroy(orve_draw* device, uint32_t mesh) {
  if (device == nullptr) return;
  device->mesh_bounds.erase(mesh);
  // The slot may belong to another mesh with the same remainder, so it is cleared only when its id
  // matches.
  const int slot = int(mesh % orve_draw::kMeshSlots);
  if (device->mesh_slot_id[slot] == mesh)
    device->mesh_slot_id[slot] = 0, device->mesh_slot[slot] = nullptr;
  if (device->backend && mesh != 0) device->backend->DestroyMesh(mesh);
}

// Returns 1 when drawn, -1 for missing arguments or stencil role 4, -2 when PrepareRecord fails
// and -3 when the back end refuses the draw. It tries the cheapest path first: repeat the last
// mesh draw, then change only its texture settings, then set up everything.
int32_t orve_draw_submit_mesh(orve_draw* device, const orve_draw_state* state, uint32_t mesh,
                              const orve_draw_mesh_params* params) {
  if (device == nullptr || state == nullptr || params == nullptr || mesh == 0 ||
      !device->backend) {
    if (device) ++device->draws_refused;
    return -1;
  }
  orve_draw& d = *device;
  if (state->stencil_role == 4) {
    ++d.draws_refused;
    return -1;
  }
  if (!d.frame_begun) orve_draw_begin_frame(device, nullptr);
  // Meshes draw into the frame, so an open particle pass is added to it first; this keeps the
  // submission order.
  if (d.pass_open) {
    ClosePass(d);
    d.mesh_repeatable = false;
  }
  const orvo::render::MeshDrawParams mp = MeshParams(*params);
  orvo::render::Backend& b = *d.backend;
  // The last mesh state is still current only if nothing was drawn since. If it was remembered at
  // draw 41 and another draw made the count 42, the shortcut is skipped.
  if (d.mesh_repeatable && d.draws_issued == d.mesh_draw_count) {
    if (SameState(*state, d.mesh_state)) {
      if (b.DrawMeshAgain(mesh, mp).drawn) {
        ++d.draws_issued;
        d.mesh_draw_count = d.draws_issued;
        return 1;
      }
    } else if (d.mesh_swap_mode != 0 && Swappable(state->texture) &&
               Swappable(d.mesh_state.texture)) {
      // The candidate is the previous state with just the exchangeable fields taken from the new
      // one. If it then equals the new state, nothing else differs. Mode 1 allows the texture
      // alone to change; mode 2 also allows the alpha test, mip and minify fields.
      orve_draw_state candidate = d.mesh_state;
      candidate.texture = state->texture;
      if (d.mesh_swap_mode == 2) {
        candidate.alpha_test = state->alpha_test, candidate.alpha_method = state->alpha_method;
        candidate.alpha_ref = state->alpha_ref, candidate.alpha_fail = state->alpha_fail;
        candidate.mip_max_level = state->mip_max_level, candidate.lod_k = state->lod_k;
        candidate.lod_l = state->lod_l, candidate.minify_filter = state->minify_filter;
      }
      if (SameState(candidate, *state)) {
        orvo::gs::TextureSource tex;
        tex.s_scale = 1.0f, tex.present = 1;
        if (PrepareRecord(d, *state, &tex) != 0) return -2;
        // The record is shared by the device's draws. A mesh brings its own vertices, so any left
        // in the record are dropped.
        d.record.vertices.clear();
        d.record.vertex_count = 0;
        if (b.DrawMeshTexture(d.record, tex, mesh, mp).drawn) {
          ++d.draws_issued;
          Remember(d, *state);
          return 1;
        }
      }
    }
  }
  // Lowered before the full path, so that a return of -2 or -3 leaves no half-applied state for
  // the next mesh to repeat.
  d.mesh_repeatable = false;
  orvo::gs::TextureSource tex;
  tex.s_scale = 1.0f, tex.present = 1;
  if (PrepareRecord(d, *state, &tex) != 0) return -2;
  d.record.vertices.clear();
  d.record.vertex_count = 0;
  const orvo::render::DrawParams p = TargetParams(d, *state);
  if (d.pass_open) ++d.pass_draws;
  if (state->stencil_role == 3 && d.stencil_diagnostics) StencilProbe(d, "composite");
  const bool drawn = b.DrawMesh(d.record, tex, p, mesh, mp).drawn;
  // A draw the back end refuses counts as issued and as refused, so the two totals overlap.
  ++d.draws_issued;
  if (!drawn) {
    ++d.draws_refused;
    return -3;
  }
  Remember(d, *state);
  return 1;
}

int32_t orve_draw_submit_mesh_instances(orve_draw* device, const orve_draw_state* state,
                                        uint32_t mesh, const orve_draw_mesh_params* const* params,
                                        int32_t n) {
  if (params == nullptr || n <= 0) return 0;
  int32_t failed = 0;
  // Each failed submission adds 1, so the result is the number of failures and 0 means that none
  // failed. A null entry in params is refused by orve_draw_submit_mesh and counted here.
  for (int32_t i = 0; i < n; ++i) failed += orve_draw_submit_mesh(device, state, mesh, params[i]) < 0;
  return failed;
}

int32_t orve_draw_submit_mesh_views(orve_draw* device, const orve_draw_state* state,
                                    uint32_t mesh, int32_t, int32_t,
                                    const orve_draw_mesh_params* const* params, int32_t,
                                    int32_t n) {
  return orve_draw_submit_mesh_instances(device, state, mesh, params, n);
}

int32_t orve_draw_mesh_instancing(const orve_draw* device) {
  return device && device->backend ? int32_t(device->backend->InstancedPacketDraws()) : 0;
}

void orve_draw_set_mesh_texture_swap(orve_draw* device, int32_t mode) {
  if (device) device->mesh_swap_mode = std::clamp(mode, 0, 2);
}

// Tells whether the whole box lies at or beyond bound in projected depth: 1 if every corner does,
// 0 if at least one is nearer, -1 if it can't tell. Eight corners are enough because, with w
// positive at all of them, depth over w takes its extremes over the box at corners.
int32_t orve_draw_mesh_depth_far_above(orve_draw* device, uint32_t mesh,
                                       const orve_draw_mesh_params* params, float bound) {
  if (device == nullptr || params == nullptr || mesh == 0) return -1;
  const orve_draw::MeshBounds* b = FindBounds(*device, mesh);
  if (b == nullptr) return -1;
  const auto& m = params->screen;
  int exponent = 0;
  // frexp gives exactly 0.5 for a power of two, for example 0.25 = 0.5 * 2^-1. Scaling w by such a
  // bound changes only its exponent, so the extra comparison below adds no rounding in the normal
  // range.
  const bool pow2 = bound > 0 && std::frexp(bound, &exponent) == 0.5f;
  bool below = false;
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of corner choose the ends: 5 is binary 101, so it takes max x, min y and max z.
    const float x = (corner & 1) ? b->max[0] : b->min[0];
    const float y = (corner & 2) ? b->max[1] : b->min[1];
    const float z = (corner & 4) ? b->max[2] : b->min[2];
    const float w = ((m[3][3] + x * m[0][3]) + y * m[1][3]) + z * m[2][3];
    const float dz = ((m[3][2] + x * m[0][2]) + y * m[1][2]) + z * m[2][2];
    // Written as a negated test so that a NaN w fails too. The loop goes on after a near corner is
    // found, because a later corner at or behind the eye must still turn the answer into -1.
    if (!(w > 1e-6f) || !std::isfinite(dz)) return -1;
    if (!below) {
      const float ratio = dz / w;
      below = pow2 ? (dz < w * bound && ratio < bound) : ratio < bound;
    }
  }
  return below ? 0 : 1;
}

int32_t orve_draw_mesh_screen_box(orve_draw*, uint32_t, const orve_draw_mesh_params*, float*) {
  return 0;
}
int32_t orve_draw_mesh_depth_range(orve_draw*, uint32_t, const orve_draw_mesh_params*, float*) {
  return 0;
}
int32_t orve_draw_skin_depth_far(orve_draw*, uint32_t, float*) { return 0; }
int32_t orve_draw_mesh_bounds(orve_draw*, uint32_t, float*) { return 0; }
int32_t orve_draw_mesh_caster_candidate(orve_draw*, uint32_t) { return 0; }
uint32_t orve_draw_skin_mesh_create(orve_draw*, const void*, int32_t) { return 0; }
int32_t orve_draw_alpha_floor(orve_draw*) { return -1; }

int32_t orve_draw_submit_skin(orve_draw* device) {
  if (device) ++device->draws_refused;
  return -1;
}

void orve_draw_mesh_full_census(orve_draw*, uint64_t out[5], uint64_t* count) {
  if (out) std::fill(out, out + 5, 0);
  if (count) *count = 0;
}

void orve_draw_skin_packet_census(orve_draw*, uint64_t* out) {
  if (out) *out = 0;
}

void orve_draw_mesh_packet_census(orve_draw*, uint64_t* a, uint64_t* b) {
  if (a) *a = 0;
  if (b) *b = 0;
}

void orve_draw_lookup_census(orve_draw* device, uint64_t out[5]) {
  if (out == nullptr) return;
  std::fill(out, out + 5, 0);
  // Only entries 2 and 3 carry counts, those of the texture cache; the others stay 0.
  if (device) out[2] = device->texture_lookups, out[3] = device->texture_misses;
}
