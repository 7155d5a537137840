// The skin draws: the per-draw inputs from guest memory, the submodels' materials, the plain skin
// and blend skin imports, built at once into the bucket rows or as deferred build jobs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/materials.h"
#include "hle/gfx/model_lights.h"
#include "hle/gfx/renderer_record.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/skins.h"
#include "hle/gfx/textures.h"
#include "hle/gfx/vertex_sinks.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

namespace sg = title::SkinGeometry;
using Clock = std::chrono::steady_clock;

// The record sizes are what each range check covers before fields are loaded at fixed offsets. A
// blend part's last field read here is the word at 36, which ends exactly at byte 40, so reading a
// later field means raising the size too.
constexpr uint32_t kSkinRecordBytes = 36, kBlendRecordBytes = 24;
constexpr uint32_t kBlendSubmodelBytes = 8, kBlendPartBytes = 40;
constexpr uint32_t kMaxBones = 100, kMaxEntries = 64, kMaxSubmodels = 4096;
constexpr uint32_t kRefusalLines = 8, kBlendFailureLines = 16;
constexpr uint32_t kDefaultRow = 2;

// Shadow of the job side's results: workers add triangles here when a build ends, and the next
// plain skin draw moves the sum into the summary counters with exchange(0), so no worker touches
// those counters.
std::atomic<uint64_t> g_job_triangles{0};
std::atomic<uint32_t> g_job_refusals{0}, g_blend_job_refusals{0};

// Log-line budgets of the game thread's immediate path. The jobs have atomics of their own because
// several workers may refuse at once.
struct DrawCounts {
  uint32_t refusals = 0, blend_refusals = 0, blend_failures = 0;
};
DrawCounts& Counts() {
  static DrawCounts counts;
  return counts;
}

// Every exit of the two draw imports after the clock starts goes through here, so refused draws
// count in the skin time too. Time spent inside jobs is not part of it.
void AddElapsed(Clock::time_point start) {
  State().counters.skin_ms +=
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The state as the diagnostic switches leave it: flat pictures and marked rows draw untextured
// and unblended.
orve_draw_state DiagState(orve_draw_state state, uint32_t row) {
  const Diag& diag = Diag::Get();
  if (diag.flat || diag.Marks(row)) {
    state.texture = 0;
    state.blend = 0;
    state.alpha_test = 0;
  }
  if (diag.Marks(row)) state.texture_function = 0;
  return state;
}

// Logging needs the triangles and the screen box as soon as the submodel is drawn, which a job
// could not give yet. Flat pictures also build at once, since in these draws only the immediate
// path's emitter passes its state through DiagState.
bool BuildNow() { return Diag::Logging() || Diag::Get().flat || !DeferringBuilds(); }

// The U and V offsets of the material's first shader record (0 without one or when not finite).
void TextureOffset(const MaterialView& view, float (&offset)[2]) {
  offset[0] = offset[1] = 0.0f;
  if (view.shader == nullptr) return;
  float u, v;
  std::memcpy(&u, view.shader + 36, 4);
  std::memcpy(&v, view.shader + 40, 4);
  if (!std::isfinite(u) || !std::isfinite(v)) return;
  offset[0] = u;
  offset[1] = v;
}

// All that a worker needs for one part. The geometry is a bare pointer into the skin or blend
// store, so the store drains the builds before it changes or erases an entry. The inputs are
// shared and stay alive as long as a job holds them.
struct SkinJob {
  DeferredBuild* slot = nullptr;
  const sg::Part* part = nullptr;
  std::shared_ptr<const sg::Inputs> inputs;
  orvo::gs::DrawIr draw_template;
  uint8_t textured = 0;
  uint32_t skin = 0, submodel = 0, part_index = 0;
  bool blend = false;
  // Filled and read only when `blend` is set.
  sg::BlendInputs blend_inputs;
};

// Runs on the build pool: builds the part into a list owned by the thread, then appends the result
// to the job's own slot. A refused build appends nothing, so its slot gets no vertices from here.
void RunSkinJob(const SkinJob& job) {
  static const uint16_t plain = prof::Register("skin build");
  static const uint16_t clipped = prof::Register("skin build (clipped)");
  static const uint16_t blended = prof::Register("blend skin build");
  prof::SectionScope scope(job.blend ? blended : job.inputs->clipped ? clipped : plain);
  // Kept per thread so its capacity is reused from job to job. It must be cleared first, as it
  // still holds the previous job's draws.
  thread_local std::vector<orvo::gs::DrawIr> draws;
  draws.clear();
  const sg::Result r = job.blend ? sg::BuildBlend(*job.part, *job.inputs, job.blend_inputs,
                                                  job.draw_template, draws)
                                 : sg::Build(*job.part, *job.inputs, job.draw_template, draws);
  if (r != sg::Result::Ok) {
    std::atomic<uint32_t>& lines = job.blend ? g_blend_job_refusals : g_job_refusals;
    // fetch_add returns the count before this refusal, so values 0 to 7 print and the ninth
    // refusal onward returns silently, even with several workers refusing together.
    if (lines.fetch_add(1) >= kRefusalLines) return;
    if (job.blend) {
      orvo::notice::Printf(
          "[qr.gfx] blend skin %#x submodel %u part %u: BuildBlend refused (%d)\n", job.skin,
          job.submodel, job.part_index, int(r));
    } else {
      orvo::notice::Printf("[qr.gfx] skin %#x part %u: Build refused (%d)\n", job.skin,
                           job.submodel, int(r));
    }
    return;
  }
  Collector collector;
  collector.target = job.slot;
  collector.textured = job.textured;
  for (const orvo::gs::DrawIr& d : draws) {
    collector.Append(d.vertices.data(), uint32_t(d.vertices.size()));
  }
  // Added once per job after the last append, so the shared atomic is touched only once however
  // many draws the part gave.
  g_job_triangles.fetch_add(collector.triangles);
}

// What one draw call shares between its submodels.
struct DrawContext {
  uint32_t address = 0;  // the Skin or BlendSkin record
  const char* what = "skin";
  sg::Inputs inputs;
  std::shared_ptr<const sg::Inputs> shared;  // the deferred jobs' copy
  std::vector<orvo::gs::DrawIr> draws;       // the immediate path's list, reused
};

// The immediate path's emitter, loaded for one submodel.
Emitter& LoadEmitter(Emitter& e, uint32_t row, const orve_draw_state& state, bool clipped,
                     BoxAccumulator* box) {
  // The emitter is a static reused across submodels, so what the last one set is overwritten here.
  // Its triangle count is not reset, and callers take the difference before and after. The box
  // belongs to the caller's frame and serves only the appends of this submodel.
  e.row = row;
  e.state = DiagState(state, row);
  // Taken from the state after DiagState, so a flat or marked row is also emitted as untextured.
  e.textured = e.state.texture != 0;
  e.flat_class = clipped ? 1 : 0;
  e.screen_copy_uv = 0;
  e.force_new = 0;
  e.paint = 0;
  e.box = box;
  return e;
}

void DiagLine(const char* what, uint32_t address, uint32_t i, uint32_t limit, const DrawContext& c,
              uint32_t row, const MaterialView& view, const orve_draw_state& state, int result,
              uint64_t triangles, const BoxAccumulator& box) {
  const double n = double(box.vertices);
  // With no vertices emitted the mean is given as 0 instead of dividing by zero.
  const auto mean = [&](double sum) { return box.vertices != 0 ? sum / n : 0.0; };
  const uint32_t shader_type = view.shader != nullptr ? orvo::bytes::Load32(view.shader + 4) : 0;
  orvo::notice::Printf(
      "[qr.gfx.diag] present %ld %s %#x part %u/%u %s joints %zu bucket %u shader %#x tex %u "
      "tfx %d blend %d atest %d ztest %d zwrite %d result %d tris %zu box (%.0f %.0f)-(%.0f "
      "%.0f) rgba (%.0f %.0f %.0f %.0f) n %zu\n",
      long(TheScene().presents + 1), what, address, i, limit,
      c.inputs.clipped ? "clipped" : "UNCLIPPED", c.inputs.bones.size() / 4, row, shader_type,
      uint32_t(state.texture), state.texture_function, state.blend, state.alpha_test,
      state.depth_test, state.depth_write, result, size_t(triangles), double(box.min_x),
      double(box.min_y), double(box.max_x), double(box.max_y), mean(box.red), mean(box.green),
      mean(box.blue), mean(box.alpha), size_t(box.vertices));
}

// Gives the jobs of one draw call a frozen copy of the inputs, made only when there is none yet or
// the texture offset has changed. With submodel offsets 0, 0, 0.5 the first two share one copy
// with its bones and the third gets a new one. Only the offset is compared, so the imports must
// reset `shared` before they load new bones, matrices or lights.
std::shared_ptr<const sg::Inputs> SharedInputs(DrawContext& c) {
  if (!c.shared || c.shared->texture_offset[0] != c.inputs.texture_offset[0] ||
      c.shared->texture_offset[1] != c.inputs.texture_offset[1]) {
    // Replacing the pointer does not disturb jobs posted earlier: they hold references to the old
    // copy, which is freed with the last of them.
    c.shared = std::make_shared<const sg::Inputs>(c.inputs);
  }
  return c.shared;
}

// Reserves the slot on the calling thread, in draw order, and only then posts the work. The draw
// template is also taken here, so that the job carries the one in force at the draw and not
// whatever is current when it runs.
void PostSkinJob(SkinJob job, uint32_t row, const orve_draw_state& state) {
  DeferredBuild& slot = ReserveDeferred(row, state);
  job.slot = &slot;
  job.draw_template = BuildTemplate();
  // The closure owns the job, and with it the reference to the shared inputs, because this
  // function has returned by the time a worker may run it.
  PostBuild(slot, [job = std::move(job)]() { RunSkinJob(job); });
}

// Draws one decoded plain submodel at once or as a job.
void DrawSubmodel(DrawContext& c, const sg::Part& part, uint32_t i, uint32_t limit, uint32_t row,
                  const orve_draw_state& state, const MaterialView& view) {
  if (!BuildNow()) {
    SkinJob job;
    // This points into the stored model. LoadSkinPart and ReleaseSkin drain the builds before they
    // touch it.
    job.part = &part;
    job.inputs = SharedInputs(c);
    job.textured = state.texture != 0;
    job.skin = c.address;
    job.submodel = i;
    PostSkinJob(std::move(job), row, state);
    return;
  }
  c.draws.clear();
  const sg::Result r = sg::Build(part, c.inputs, BuildTemplate(), c.draws);
  if (r != sg::Result::Ok) {
    if (Counts().refusals < kRefusalLines) {
      ++Counts().refusals;
      orvo::notice::Printf("[qr.gfx] skin %#x part %u: Build refused (%d)\n", c.address, i,
                           int(r));
    }
    return;
  }
  static Emitter emitter;
  // Starts inverted, with the minimum above the maximum, so the first vertex sets all four edges.
  BoxAccumulator box{1e9f, 1e9f, -1e9f, -1e9f};
  const bool logging = Diag::Logging();
  Emitter& e = LoadEmitter(emitter, row, state, c.inputs.clipped, logging ? &box : nullptr);
  const uint64_t before = e.triangles;
  for (const orvo::gs::DrawIr& d : c.draws) e.Append(d.vertices.data(), uint32_t(d.vertices.size()));
  const uint64_t triangles = e.triangles - before;
  State().counters.skin_triangles += triangles;
  if (logging) DiagLine("skin", c.address, i, limit, c, row, view, e.state, 0, triangles, box);
}

// A blend part's packet decoded on its first meeting; the failure is logged and dumped once.
void FirstMeeting(BlendPartGeo& geo, uint32_t record, uint32_t i, uint32_t j, uint32_t packet,
                  uint32_t size) {
  // Set before anything can fail, so a bad packet is tried, counted and dumped once and not on
  // each frame. The mark lasts until the blend skin is released or the store is cleared.
  geo.attempted = true;
  const uint8_t* bytes = GuestRange(packet, size);
  int code = int(sg::Result::Malformed);
  if (bytes != nullptr) code = int(sg::DecodePart(bytes, size, 0, geo.geometry));
  if (code == 0) {
    geo.decoded = true;
    ++State().counters.skins_decoded;
    return;
  }
  ++State().counters.skins_refused;
  if (Counts().blend_failures < kBlendFailureLines) {
    ++Counts().blend_failures;
    orvo::notice::Printf(
        "[qr.gfx] blend skin %#x submodel %u part %u: packet not decoded (%d; %u bytes)\n", record,
        i, j, code, size);
  }
  char name[64];
  std::snprintf(name, sizeof name, "blend_%08x_%u_%u.bin", record, i, j);
  DumpRefusedPacket(name, bytes, bytes != nullptr ? size : 0);
}

// The draw's weighted shapes for one part; false when an entry does not pass (the part is then
// skipped for this call).
bool Shapes(const uint8_t* part, uint32_t entries, const uint8_t* weights, const uint8_t* indices,
            std::vector<sg::Shape>& shapes) {
  shapes.clear();
  // No entries is a valid draw: the part is built with an empty shape list, and the weight and
  // index pointers, null in that case, are not read.
  if (entries == 0) return true;
  // The count is a single byte, so a part has at most 255 shapes.
  const uint32_t count = part[16];
  if (count == 0) return false;
  const uint8_t* addresses = GuestRange(orvo::bytes::Load32(part), uint64_t(count) * 4);
  const uint8_t* sizes = GuestRange(orvo::bytes::Load32(part + 8), uint64_t(count) * 4);
  if (addresses == nullptr || sizes == nullptr) return false;
  for (uint32_t k = 0; k < entries; ++k) {
    const int32_t index = int32_t(orvo::bytes::Load32(indices + 4 * size_t(k)));
    if (index < 0 || uint32_t(index) >= count) return false;
    const uint32_t words = orvo::bytes::Load32(sizes + 4 * size_t(index));
    const uint8_t* data =
        words != 0
            ? GuestRange(orvo::bytes::Load32(addresses + 4 * size_t(index)), uint64_t(words) * 4)
            : nullptr;
    if (data == nullptr) return false;
    float weight;
    std::memcpy(&weight, weights + 4 * size_t(k), 4);
    // The shape holds a pointer to the guest data, not a copy, with its length in 4-byte words.
    shapes.push_back({weight, data, words});
  }
  return true;
}

// What a blend draw call reads once from guest memory.
struct BlendCall {
  uint32_t record = 0;
  const uint8_t* rec = nullptr;
  uint32_t entries = 0;
  const uint8_t* weights = nullptr;
  const uint8_t* indices = nullptr;
  const uint8_t* submodels = nullptr;  // the submodel table
  uint32_t count = 0;                  // submodels
  uint64_t id = 0;
};

// Draws the parts of blend submodel i.
void DrawBlendSubmodel(DrawContext& c, const BlendCall& call, uint32_t i,
                       std::unordered_map<uint32_t, BlendPartGeo>& parts) {
  const uint8_t* sub =
      GuestRange(orvo::bytes::Load32(call.submodels + 4 * size_t(i)), kBlendSubmodelBytes);
  if (sub == nullptr) return;
  const uint32_t part_count = orvo::bytes::Load32(sub + 4);
  const uint8_t* table = part_count >= 1 && part_count <= kMaxSubmodels
                             ? GuestRange(orvo::bytes::Load32(sub), uint64_t(part_count) * 4)
                             : nullptr;
  if (table == nullptr) return;
  orve_draw_state state;
  uint32_t row;
  MaterialView view;
  SkinMaterial(orvo::bytes::Load32(call.rec + 8), call.count, i, state, row, &view);
  TextureOffset(view, c.inputs.texture_offset);
  // The scale of all the parts comes from the first part's record, so that record must be readable
  // even if its own packet is then skipped.
  const uint8_t* first = GuestRange(orvo::bytes::Load32(table), kBlendPartBytes);
  if (first == nullptr) return;
  sg::BlendInputs blend;
  std::memcpy(blend.scale, first + 20, 12);
  State().rows.SetDrawTag(orvo::orve::InterpTag{call.id, i, 2, 0}, nullptr, nullptr);
  static Emitter emitter;
  BoxAccumulator box{1e9f, 1e9f, -1e9f, -1e9f};
  const bool logging = Diag::Logging();
  Emitter& e = LoadEmitter(emitter, row, state, c.inputs.clipped, logging ? &box : nullptr);
  const uint64_t before = e.triangles;
  int last = 0;
  for (uint32_t j = 0; j < part_count; ++j) {
    const uint8_t* part = GuestRange(orvo::bytes::Load32(table + 4 * size_t(j)), kBlendPartBytes);
    if (part == nullptr) continue;
    const uint32_t packet = orvo::bytes::Load32(part + 12), size = orvo::bytes::Load32(part + 36);
    if (packet == 0 || size == 0) continue;
    // Keyed by packet address, so parts that share a packet decode it once. Inserting further
    // packets does not move the map's existing values, so the geometry pointers given to jobs
    // earlier in the loop stay valid.
    BlendPartGeo& geo = parts[packet];
    if (!geo.attempted) FirstMeeting(geo, call.record, i, j, packet, size);
    // The shape list is refilled for each part because every part has its own tables. A part that
    // fails here is tried again on the next call, unlike one whose packet failed to decode.
    if (!geo.decoded || !Shapes(part, call.entries, call.weights, call.indices, blend.shapes)) {
      continue;
    }
    if (!BuildNow()) {
      SkinJob job;
      job.part = &geo.geometry;
      job.inputs = SharedInputs(c);
      job.textured = state.texture != 0;
      job.skin = call.record;
      job.submodel = i;
      job.part_index = j;
      job.blend = true;
      // Copied, since the next part overwrites `blend.shapes` while this job may still be waiting.
      job.blend_inputs = blend;
      PostSkinJob(std::move(job), row, state);
      continue;
    }
    c.draws.clear();
    const sg::Result r = sg::BuildBlend(geo.geometry, c.inputs, blend, BuildTemplate(), c.draws);
    last = int(r);
    if (r != sg::Result::Ok) {
      if (Counts().blend_refusals < kRefusalLines) {
        ++Counts().blend_refusals;
        orvo::notice::Printf(
            "[qr.gfx] blend skin %#x submodel %u part %u: BuildBlend refused (%d)\n",
            call.record, i, j, int(r));
      }
      continue;
    }
    for (const orvo::gs::DrawIr& d : c.draws) {
      e.Append(d.vertices.data(), uint32_t(d.vertices.size()));
    }
  }
  // Stays 0 when the parts went out as jobs: those report through the atomic instead.
  const uint64_t triangles = e.triangles - before;
  if (logging) {
    DiagLine("blendskin", call.record, i, call.count, c, row, view, e.state, last, triangles, box);
  }
  State().counters.skin_triangles += triangles;
}

}  // namespace

// Fills the inputs common to all submodels of a draw. False means the draw must be dropped, and
// `in` may then be partly overwritten. A bone is 64 bytes and takes four elements of `bones`, so 3
// bones give 192 bytes and 12 elements.
bool SkinInputs(uint32_t bones, uint32_t bone_count, uint32_t world, uint32_t lights,
                uint32_t flags, sg::Inputs& in) {
  const uint8_t* record = RendererRecord();
  const uint8_t* w = GuestRange(world, 64);
  if (record == nullptr || w == nullptr || bone_count < 1 || bone_count > kMaxBones) return false;
  const uint8_t* b = GuestRange(bones, uint64_t(bone_count) * 64);
  if (b == nullptr) return false;
  in.bones.resize(size_t(bone_count) * 4);
  std::memcpy(in.bones.data(), b, size_t(bone_count) * 64);
  float wm[16], m[16];
  ReadMatrix(w, wm);
  ReadMatrix(record + kRendererScreen, m);
  // World times screen takes model space to the screen in one step. A product that is not finite
  // refuses the draw before any vertex is built with it.
  MultiplyMatrices(wm, m, &in.screen[0][0]);
  if (!Finite(&in.screen[0][0])) return false;
  // Only the exact value 1 turns clipping off; 0 or any other value keeps it on.
  in.clipped = flags != 1;
  // The context is reused between draws, so an unclipped draw must clear what an earlier clipped
  // one left here.
  std::memset(in.clip, 0, sizeof in.clip);
  std::memset(in.clip_scale, 0, sizeof in.clip_scale);
  if (in.clipped) {
    ReadMatrix(record + kRendererClip, m);
    MultiplyMatrices(wm, m, &in.clip[0][0]);
    if (!Finite(&in.clip[0][0])) return false;
    std::memcpy(in.clip_scale, record + kRendererClipScale, 16);
  }
  const MainMemory* memory = Env().main;
  const std::optional<Lights> read =
      memory != nullptr ? ReadModelLights(*memory, lights) : std::nullopt;
  if (read) {
    // The lights are brought into the model's own frame once, through the world matrix, before
    // they go into the inputs.
    const Lights l = InModelFrame(*read, wm);
    for (int k = 0; k < 3; ++k) {
      std::memcpy(in.light_directions[k], l.direction[k].data(), 16);
      std::memcpy(in.light_colours[k], l.colour[k].data(), 16);
    }
    std::memcpy(in.ambient, l.ambient.data(), 16);
  } else {
    // Without readable lights the model is still drawn: no directional light and an ambient of 1
    // in all four components.
    std::memset(in.light_directions, 0, sizeof in.light_directions);
    std::memset(in.light_colours, 0, sizeof in.light_colours);
    for (float& a : in.ambient) a = 1.0f;
  }
  in.texture_offset[0] = in.texture_offset[1] = 0.0f;
  return true;
}

// Follows the table entry to a resource and takes the material address at its offset 8. Any break
// in that chain leaves the address 0 rather than failing, so the outputs are always set; a view
// without a material goes to the default row 2.
void SkinMaterial(uint32_t table, uint32_t count, uint32_t index, orve_draw_state& state,
                  uint32_t& row, MaterialView* view_out) {
  uint32_t material = 0;
  const uint8_t* t = count != 0 ? GuestRange(table, uint64_t(count) * 4) : nullptr;
  if (t != nullptr && index < count) {
    const uint32_t resource = orvo::bytes::Load32(t + 4 * size_t(index));
    const uint8_t* r = resource != 0 ? GuestRange(resource, 12) : nullptr;
    if (r != nullptr) material = orvo::bytes::Load32(r + 8);
  }
  MaterialView view;
  if (Materials* m = FrontMaterials()) view = m->ReadMaterial(material);
  state = StateOf(view);
  row = view.material != nullptr ? view.row : kDefaultRow;
  if (view_out != nullptr) *view_out = view;
}

namespace testing {
void ResetSkinDraws() {
  Counts() = {};
  g_job_triangles = 0;
  g_job_refusals = 0;
  g_blend_job_refusals = 0;
}
}  // namespace testing

}  // namespace qr::gfx

namespace qr {

// Checks the record, the device and the stored model, loads the shared inputs, then draws the
// submodels in order. Nothing is drawn for a skin whose parts were not loaded first; that is only
// counted as missing.
void orve_graphics_draw_skin(u32 skin, u32 bones, u32 bone_count, u32 world, u32 lights,
                             u32 flags) {
  using namespace gfx;
  prof::SeamScope seam(prof::kSeamSkins);
  ++g_seamCalls[kDrawSkin];
  if (Options().no_draw) return;
  const Clock::time_point start = Clock::now();
  const uint8_t* record = GuestRange(skin, kSkinRecordBytes);
  if (record == nullptr || !EnsureDevice()) return AddElapsed(start);
  SkinModel* model = FindSkin(skin);
  if (model == nullptr) {
    ++State().counters.models_missing;
    return AddElapsed(start);
  }
  static DrawContext c;
  c.address = skin;
  // Must come before SkinInputs: SharedInputs compares only texture offsets and would otherwise
  // hand out the previous draw's bones.
  c.shared.reset();
  if (!SkinInputs(bones, bone_count, world, lights, flags, c.inputs)) return AddElapsed(start);
  // Collects triangles of jobs finished since the last plain skin draw, from blend skins as well,
  // so the counter trails the draws.
  State().counters.skin_triangles += g_job_triangles.exchange(0);
  // The address fills the upper half and the low half is 0 for plain skins. The blend import adds
  // 1, so a skin and a blend skin at the same address have different keys.
  const uint64_t id = OrdinalId(uint64_t(skin) << 32);
  const uint32_t table = orvo::bytes::Load32(record + 8), count = orvo::bytes::Load32(record + 20);
  // A submodel needs both a stored part and a material entry: with 5 parts and a table of 3, only
  // the first 3 are drawn.
  const uint32_t limit = std::min(uint32_t(model->parts.size()), count);
  for (uint32_t i = 0; i < limit; ++i) {
    const SkinPart& part = model->parts[i];
    // Skipped parts still use up their index, so materials and tags keep matching the submodel
    // number.
    if (!part.decoded) continue;
    orve_draw_state state;
    uint32_t row;
    MaterialView view;
    SkinMaterial(table, count, i, state, row, &view);
    TextureOffset(view, c.inputs.texture_offset);
    State().rows.SetDrawTag(orvo::orve::InterpTag{id, i, 2, 0}, nullptr, nullptr);
    DrawSubmodel(c, part.geometry, i, limit, row, state, view);
  }
  c.shared.reset();
  // Drops the last submodel's tag so that records added after this call do not carry it.
  State().rows.ClearDrawTag();
  ++State().counters.skins;
  AddElapsed(start);
}

}  // namespace qr

namespace qr {

// Same course as the plain skin, but the geometry is found from the guest record at draw time and
// decoded on first use, so no load call has to come before it. More than 64 entries, an unreadable
// weight or index array, or a submodel count outside 1 to 4096 drops the whole draw.
void orve_graphics_draw_blend_skin(u32 record, u32 bones, u32 bone_count, u32 world, u32 lights,
                                   u32 weights, u32 indices, u32 entries, u32 flags) {
  using namespace gfx;
  prof::SeamScope seam(prof::kSeamSkins);
  ++g_seamCalls[kDrawBlendSkin];
  if (Options().no_draw) return;
  const Clock::time_point start = Clock::now();
  BlendCall call;
  call.record = record;
  call.rec = GuestRange(record, kBlendRecordBytes);
  if (call.rec == nullptr || !EnsureDevice()) return AddElapsed(start);
  static DrawContext c;
  c.address = record;
  c.shared.reset();
  if (!SkinInputs(bones, bone_count, world, lights, flags, c.inputs) ||
      int32_t(entries) < 0 || entries > kMaxEntries) {
    return AddElapsed(start);
  }
  call.entries = entries;
  if (entries != 0) {
    call.weights = GuestRange(weights, uint64_t(entries) * 4);
    call.indices = GuestRange(indices, uint64_t(entries) * 4);
    if (call.weights == nullptr || call.indices == nullptr) return AddElapsed(start);
  }
  call.count = orvo::bytes::Load32(call.rec + 16);
  call.submodels = call.count >= 1 && call.count <= kMaxSubmodels
                       ? GuestRange(orvo::bytes::Load32(call.rec + 12), uint64_t(call.count) * 4)
                       : nullptr;
  if (call.submodels == nullptr) return AddElapsed(start);
  // Fetched only after all checks, so a refused record leaves no empty entry in the store.
  std::unordered_map<uint32_t, BlendPartGeo>& parts = BlendSkinParts(record);
  call.id = OrdinalId((uint64_t(record) << 32) + 1);
  for (uint32_t i = 0; i < call.count; ++i) DrawBlendSubmodel(c, call, i, parts);
  c.shared.reset();
  State().rows.ClearDrawTag();
  ++State().counters.blend_skins;
  AddElapsed(start);
}

}  // namespace qr
