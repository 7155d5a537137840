/*
 * Decides, for each draw that asks for a copy of the frame, whether a new copy is needed or the
 * last one still serves. CopiesBeginFrame starts the frame; CopyWanted is then asked at each copy
 * draw, in draw order, and CopiesBucketEnd closes each bucket's draw list. Between copies, the
 * screen boxes of the draws are collected and compared with the region the next copy's samplers
 * read. Wherever an extent cannot be worked out, the answer falls back to taking the copy.
 * Counters gathered on the way feed CopyCensusLine.
 */
#include "hle/gfx/screen_copies.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"

namespace qr::gfx {

namespace {

// The texture value by which a draw says that it samples the frame copy.
constexpr int32_t kFrameCopy = -16;
// Bounds the list that each decision may walk; a frame needing more boxes is treated as written
// all over.
constexpr size_t kMostBoxes = 2048;

// In frame pixels, with the edges counted as inside. A stored box may reach beyond the frame.
struct Box {
  float x0, y0, x1, y1;
};

struct Census {
  uint64_t frames = 0, frames_with_copies = 0, copy_draws = 0, taken = 0, reasons[5] = {};
  uint64_t coalesced = 0, coalesced_clean = 0, region_copies = 0, draws_noted = 0;
  uint64_t boxes_tested = 0, samplers = 0, orphans = 0;
  double pixels = 0.0, seconds = 0.0;
};

// mode, region and disabled outlive the frame; CopiesBeginFrame resets the tracking of copies and
// boxes. range_start is the first draw of the current bucket not yet noted, and remaining counts
// the frame's copy draws still to come.
struct State {
  int mode = -1;  // -1 unread, 0 every copy, 1 coalesced, 2 forced off after the first copy
  std::string mode_text;
  bool disabled = false;
  bool region = true;
  orve_draw* device = nullptr;
  float width = 512.0f, height = 512.0f;
  bool taken = false, all_dirty = false;
  std::vector<Box> dirty;
  uint32_t range_start = 0;
  int64_t remaining = 0;
  // marks is the census as it stood at the last CopyCensusLine, so that each line covers only what
  // came after.
  Census census, marks;
};

State& S() {
  static State s;
  return s;
}

// An unset or empty QR_GFX_COPY_COALESCE, or one beginning with "1", coalesces; "force" selects
// mode 2 and other text, such as "0" or "yes", mode 0. The region switch is on unless its value
// begins with "0".
void ReadModes(State& s) {
  const std::optional<std::string> coalesce = orvo::env::Text("QR_GFX_COPY_COALESCE");
  s.mode_text = coalesce.value_or("");
  if (s.mode_text.empty() || s.mode_text[0] == '1') {
    s.mode = 1;
  } else {
    s.mode = s.mode_text == "force" ? 2 : 0;
  }
  const std::optional<std::string> region = orvo::env::Text("QR_GFX_COPY_REGION");
  s.region = !(region && !region->empty() && (*region)[0] == '0');
  static const char* const kModeLines[] = {
      "every copy draw takes its copy (as before)",
      "coalesced -- a copy draw's copy is skipped when no draw since the frame's last copy "
      "touched the region its draws sample (the same texels, by construction)",
      "FORCED off after the frame's first copy (diagnosis: NOT picture-identical)"};
  orvo::notice::Printf("[qr.gfx] screen copies (QR_GFX_COPY_COALESCE=%s): %s\n",
                       s.mode_text.c_str(), kModeLines[s.mode]);
  orvo::notice::Printf(
      "[qr.gfx] screen copies (QR_GFX_COPY_REGION=%s): %s\n", region.value_or("").c_str(),
      s.region ? "a frame's later copies ask for the box of the draws since its last copy only "
                 "(the texture equals the frame outside it)"
               : "every copy asks for the whole frame");
}

// Once the whole frame counts as written, single boxes add nothing, so the list is dropped.
void MakeAllDirty(State& s) {
  s.all_dirty = true;
  s.dirty.clear();
}

void AddBox(State& s, Box b) {
  // A box wholly outside the frame cannot change a pixel of it.
  if (b.x1 < 0.0f || b.y1 < 0.0f || b.x0 > s.width || b.y0 > s.height) return;
  if (s.dirty.size() >= kMostBoxes) return MakeAllDirty(s);
  s.dirty.push_back(b);
}

void NoteDraw(State& s, const Draw& d) {
  // A draw that writes no colour leaves the copied picture as it was.
  if (d.state.no_colour != 0) return;
  ++s.census.draws_noted;
  if (d.mesh_id != 0) {
    // No box is worked out for a mesh with joints, so it counts as touching everything, as does a
    // mesh whose box the device cannot give.
    if (d.joints != 0) return MakeAllDirty(s);
    float box[4];
    const orve_draw_mesh_params* params =
        d.external_mesh_params != nullptr ? d.external_mesh_params : &d.mesh_params;
    if (orve_draw_mesh_screen_box(s.device, d.mesh_id, params, box) == 0) return MakeAllDirty(s);
    return AddBox(s, {box[0], box[1], box[2], box[3]});
  }
  uint32_t n = 0;
  const orve_draw_vertex* v = DrawVertices(d, &n);
  // Fewer than three vertices make no triangle, so nothing is written.
  if (n < 3 || v == nullptr) return;
  Box b{v[0].x, v[0].y, v[0].x, v[0].y};
  for (uint32_t i = 0; i < n; ++i) {
    // A comparison with NaN is false, so such a vertex could slip through min and max and leave
    // the box too small.
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return MakeAllDirty(s);
    b.x0 = std::min(b.x0, v[i].x);
    b.y0 = std::min(b.y0, v[i].y);
    b.x1 = std::max(b.x1, v[i].x);
    b.y1 = std::max(b.y1, v[i].y);
  }
  // One pixel of margin covers rounding at the edges: vertices from x 10 to 20 are noted as 9 to
  // 21.
  AddBox(s, {b.x0 - 1.0f, b.y0 - 1.0f, b.x1 + 1.0f, b.y1 + 1.0f});
}

void NoteRange(State& s, const Draw* const* draws, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to && !s.all_dirty; ++i) NoteDraw(s, *draws[i]);
}

// The box the copy group's samplers read; 0 none, 1 a box, 2 unknown (a copy is due).
int SampledBox(State& s, const Draw* const* draws, uint32_t count, uint32_t index, Box* out) {
  bool any = false;
  float s0 = 0, s1 = 0, t0 = 0, t1 = 0;
  for (uint32_t k = index; k < count; ++k) {
    // A copy serves the draws from its own up to the next copy draw, so the search ends there or
    // at the end of the bucket.
    if (k > index && draws[k]->copy != 0) break;
    const Draw& d = *draws[k];
    if (d.state.texture != kFrameCopy) continue;
    ++s.census.samplers;
    if (d.mesh_id != 0) return 2;
    uint32_t n = 0;
    const orve_draw_vertex* v = DrawVertices(d, &n);
    // Only whole triangles count; leftover vertices would widen the region for nothing.
    n -= n % 3;
    for (uint32_t i = 0; i < n; ++i) {
      if (!std::isfinite(v[i].s) || !std::isfinite(v[i].t)) return 2;
      if (!any) {
        s0 = s1 = v[i].s;
        t0 = t1 = v[i].t;
        any = true;
      }
      s0 = std::min(s0, v[i].s);
      s1 = std::max(s1, v[i].s);
      t0 = std::min(t0, v[i].t);
      t1 = std::max(t1, v[i].t);
    }
  }
  if (!any) return 0;
  // Texture coordinates outside 0 to 1 count as the nearest edge. The box is widened by 2 pixels
  // for neighbouring texels: s from 0.25 to 0.5 on a width of 512 gives x 126 to 258.
  auto clamp01 = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
  *out = {clamp01(s0) * s.width - 2.0f, clamp01(t0) * s.height - 2.0f,
          clamp01(s1) * s.width + 2.0f, clamp01(t1) * s.height + 2.0f};
  return 1;
}

bool Overlaps(const Box& a, const Box& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The decision's reason (0 first, 1 dirty over the region, 2 all dirty, 3 unknown region, 4 off)
// or -1 to skip; `clean` is set when the skip had nothing written since the last copy.
int Decide(State& s, const Draw* const* draws, uint32_t count, uint32_t index, bool* clean) {
  if (s.mode == 0 || s.disabled) return 4;
  // Notes the draws before this copy draw but not the draw itself, which comes after its copy and
  // so belongs to the next range. This must precede the tests below, which rely on an up-to-date
  // list.
  NoteRange(s, draws, s.range_start, index);
  s.range_start = index;
  // Until a copy is taken in this frame there is none to reuse, whatever the list says.
  if (!s.taken) return 0;
  if (s.mode == 2) return -1;
  if (s.all_dirty) return 2;
  if (s.dirty.empty()) {
    *clean = true;
    return -1;
  }
  Box sampled;
  const int found = SampledBox(s, draws, count, index, &sampled);
  if (found == 2) return 3;
  // Nothing in the group samples the copy, so none is needed; the boxes stay listed for a later
  // copy draw.
  if (found == 0) return -1;
  for (const Box& b : s.dirty) {
    ++s.census.boxes_tested;
    if (Overlaps(sampled, b)) return 1;
  }
  return -1;
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Call before the frame's first bucket. copy_draws must count the frame's copy draws, since
// CopiesBucketEnd stops noting when none are left. The device is kept for measuring meshes, and a
// size below 1 is raised to 1.
void CopiesBeginFrame(orve_draw* device, int32_t copy_draws, int32_t width, int32_t height) {
  State& s = S();
  if (s.mode < 0) {
    ReadModes(s);
    s.dirty.reserve(256);
  }
  s.device = device;
  s.width = float(std::max(width, 1));
  s.height = float(std::max(height, 1));
  s.taken = false;
  s.all_dirty = false;
  s.dirty.clear();
  s.range_start = 0;
  s.remaining = std::max(copy_draws, 0);
  ++s.census.frames;
  if (copy_draws > 0) ++s.census.frames_with_copies;
}

// Returns true when the copy must be made and then fills box; on false, box is left untouched. An
// index outside the list takes a full copy.
bool CopyWanted(const Draw* const* draws, uint32_t count, uint32_t index, float box[4]) {
  State& s = S();
  const double t0 = Seconds();
  ++s.census.copy_draws;
  if (s.remaining > 0) --s.remaining;
  bool clean = false;
  const int reason = index < count ? Decide(s, draws, count, index, &clean) : 4;
  if (reason < 0) {
    ++s.census.coalesced;
    if (clean) ++s.census.coalesced_clean;
    s.census.seconds += Seconds() - t0;
    return false;
  }
  // Asks for the union of everything written since the last copy, not just the sampled part. The
  // list is emptied afterwards, so a write left out here would be forgotten and a later copy draw
  // could reuse stale pixels. Boxes 10,10 to 50,50 and 100,20 to 140,60 give 10,10 to 140,60, or
  // 6500 pixels.
  if (s.region && (reason >= 1 && reason <= 3) && !s.all_dirty && !s.dirty.empty()) {
    Box u = s.dirty[0];
    for (const Box& b : s.dirty) {
      u = {std::min(u.x0, b.x0), std::min(u.y0, b.y0), std::max(u.x1, b.x1), std::max(u.y1, b.y1)};
    }
    u = {std::max(u.x0, 0.0f), std::max(u.y0, 0.0f), std::min(u.x1, s.width),
         std::min(u.y1, s.height)};
    box[0] = u.x0;
    box[1] = u.y0;
    box[2] = u.x1;
    box[3] = u.y1;
    ++s.census.region_copies;
    s.census.pixels += double(u.x1 - u.x0) * double(u.y1 - u.y0);
  } else {
    // An inverted box, with its left edge beyond its right, stands for the whole frame.
    box[0] = box[1] = 1.0f;
    box[2] = box[3] = 0.0f;
    s.census.pixels += double(s.width) * double(s.height);
  }
  ++s.census.taken;
  ++s.census.reasons[reason];
  s.taken = true;
  s.dirty.clear();
  s.census.seconds += Seconds() - t0;
  return true;
}

// Looks at the draws ahead of the bucket's first copy draw. One that samples the frame copy there
// is beyond the reach of SampledBox, which sees a single bucket, so a skip could miss it;
// coalescing then stays off for later frames too.
void CopiesBucketEnd(const Draw* const* draws, uint32_t count) {
  State& s = S();
  const double t0 = Seconds();
  if (s.mode != 0 && !s.disabled && s.taken && count > 0) {
    for (uint32_t i = 0; i < count && draws[i]->copy == 0; ++i) {
      if (draws[i]->state.texture != kFrameCopy) continue;
      s.disabled = true;
      ++s.census.orphans;
      orvo::notice::Printf(
          "[qr.gfx] screen copies: a frame-copy sampler is the first of its bucket (its copy is "
          "an earlier bucket's): the coalescing is OFF from now on\n");
      break;
    }
  }
  // Noting is only worth its cost if a copy exists and another copy draw may still reuse it. The
  // next bucket has its own list, so its range starts again at 0.
  if (!s.all_dirty && s.taken && s.remaining > 0) NoteRange(s, draws, s.range_start, count);
  s.range_start = 0;
  s.census.seconds += Seconds() - t0;
}

void CopiesDirtyAll() {
  State& s = S();
  // Before the first copy there is nothing to invalidate, as that copy takes the whole frame
  // anyway.
  if (s.taken) MakeAllDirty(s);
}

// Averages over the frames since the previous call, or an empty string if there were no frames or
// no copy draws. The marks move on either way, so a quiet stretch does not dilute the next line.
// The orphan count alone is a running total.
std::string CopyCensusLine(uint64_t first_present, uint64_t last_present) {
  State& s = S();
  const Census& c = s.census;
  const Census& m = s.marks;
  const uint64_t frames = c.frames - m.frames;
  if (frames == 0 || c.copy_draws == m.copy_draws) {
    s.marks = c;
    return {};
  }
  const double n = double(frames);
  auto per = [n](uint64_t now, uint64_t was) { return double(now - was) / n; };
  const char* mode = s.mode == 0   ? "off"
                     : s.mode == 2 ? "force"
                     : s.disabled  ? "on (OFF: an orphan sampler)"
                                   : "on";
  char line[1024];
  std::snprintf(
      line, sizeof line,
      "[qr.gfx] screen copies per frame (presents %llu-%llu; QR_GFX_COPY_COALESCE %s): copy "
      "draws %.2f, copies TAKEN %.2f (%s %.2f, %s %.2f, %s %.2f, %s %.2f, %s %.2f), coalesced "
      "%.2f (%.2f with nothing written since the last copy); asked as the draws' box since the "
      "last copy %.2f, pixels asked %.1f K a frame; %.0f%% of the frames with copy draws; draws "
      "noted %.1f, boxes tested %.1f, samplers %.2f, orphan samplers %llu; %.1f us a frame",
      static_cast<unsigned long long>(first_present), static_cast<unsigned long long>(last_present),
      mode, per(c.copy_draws, m.copy_draws), per(c.taken, m.taken), "the frame's first",
      per(c.reasons[0], m.reasons[0]), "a draw since the last copy over the sampled region",
      per(c.reasons[1], m.reasons[1]), "a draw of unknown extent since the last copy",
      per(c.reasons[2], m.reasons[2]), "a sampler of unknown region",
      per(c.reasons[3], m.reasons[3]), "off", per(c.reasons[4], m.reasons[4]),
      per(c.coalesced, m.coalesced), per(c.coalesced_clean, m.coalesced_clean),
      per(c.region_copies, m.region_copies), (c.pixels - m.pixels) / n / 1000.0,
      100.0 * per(c.frames_with_copies, m.frames_with_copies), per(c.draws_noted, m.draws_noted),
      per(c.boxes_tested, m.boxes_tested), per(c.samplers, m.samplers),
      static_cast<unsigned long long>(c.orphans), (c.seconds - m.seconds) / n * 1e6);
  s.marks = c;
  return line;
}

int InstancePlanSetting() { return 0; }
std::string InstancePlanArmName() { return {}; }
int InstancePlanMode() { return 0; }
int BatchCensusFrame() { return 0; }
int PlanBucket() { return 0; }
void NotePlannedFrame() {}
std::string BatchCensusLine() { return {}; }

namespace testing {
// The mode returns to unread as well, so the next CopiesBeginFrame reads the environment again.
void ResetCopies() { S() = State{}; }
}  // namespace testing

}  // namespace qr::gfx
