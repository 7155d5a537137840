/*
 * Plays one picture's recorded draws to the device, row by row. SubmitBuckets readies the copies
 * and the frame, then a Walk takes the rows in ascending order and is ended once. In each row the
 * built vertices are expanded, pointers to the live draws are gathered, and DrawAt steps through
 * them: it settles whether a held sky must be drawn first, then Submit chooses between a mesh, a
 * grouped volume run and a plain draw. What belongs to one picture lives in the Walk; switches,
 * counters and timing sums are shared by all pictures, and the switches keep their first reading
 * until ResetSubmission.
 */
#include "hle/gfx/submission.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "engine/render/gl_census.h"
#include "hle/diag/prof.h"
#include "hle/gfx/expand_bucket.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/packet_lowering.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/screen_copies.h"
#include "hle/gfx/shadow_regions.h"
#include "hle/gfx/sky_move.h"
#include "hle/gfx/submit_lines.h"

namespace qr::gfx {

namespace {

constexpr int kMostVolumeGroups = 4;

// A steady clock, so setting the system time does not disturb the measured differences.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Shared {
  LeverSwitch shadow_region{"QR_GFX_SHADOW_REGION"};
  LeverSwitch sky_last{"QR_GFX_SKY_LAST"};
  int particle_mode = -1;  // -1 unread, 0 frame, 1 title, 2 A/B
  uint64_t particle_period = 600;
  // The A/B side last printed; -1 matches neither side, so the first A/B picture prints its own.
  int particle_last = -1;
};

Shared& G() {
  static Shared s;
  return s;
}

SubmitCounters g_counters;

// The draw-timing census (QR_GFX_DRAW_TIMING): sampled draws by class, their count and time.
enum TimedClass { kPlain, kStencil, kVolumes, kMeshDrawn, kMeshNotDrawn, kTimedClasses };
// Relaxed order is enough for these: each is a sum of its own and no other data is published
// through it.
struct DrawTiming {
  std::atomic<uint64_t> counter{0};  // draws seen by the sampler
  std::atomic<uint64_t> sampled[kTimedClasses] = {};
  std::atomic<uint64_t> ns[kTimedClasses] = {};
};
DrawTiming g_timing;

// The difference is held at zero or above before the cast, as a negative one would become a huge
// unsigned time.
void NoteTimed(TimedClass c, int64_t t0_ns) {
  const int64_t ns = std::max<int64_t>(0, NowNs() - t0_ns);
  g_timing.sampled[c].fetch_add(1, std::memory_order_relaxed);
  g_timing.ns[c].fetch_add(uint64_t(ns), std::memory_order_relaxed);
}

// Reused from picture to picture.
struct VolumeGroup {
  orve_draw_state state{};
  std::vector<orve_draw_vertex> vertices;
};
// Pointers into the current row's bucket, refilled for each row; the bucket's draws must not move
// while the row is walked.
thread_local std::vector<const Draw*> t_desk;
// Entries past the running group count are left from earlier runs and are overwritten when a group
// opens, which keeps their vertex storage for reuse.
thread_local std::vector<VolumeGroup> t_groups;

// A draw that may open or continue a grouped run of shadow-volume faces.
bool VolumeDraw(const Draw& d) {
  // VolumeRun changes the order of what passes here, so meshes, copies and states that write
  // colour or depth are kept out, as is a draw with less than one triangle.
  uint32_t n = 0;
  DrawVertices(d, &n);
  return d.mesh_id == 0 && d.copy == 0 && (d.state.stencil_role == 1 || d.state.stencil_role == 2) &&
         d.state.no_colour == 1 && d.state.depth_write == 0 && n >= 3;
}

// Gives the GPU timer phase of a row. Row 21 must be tested before the range up to 23, or it would
// fall into phase 3: rows 6 to 20, 22 and 23 give 3, and 24 on gives 7.
int RowPhase(uint32_t row) {
  if (row <= 1) return 1;
  if (row <= 5) return 2;
  if (row == 21) return 4;
  if (row <= 23) return 3;
  return 7;
}

// One picture's walk over the rows.
class Walk {
 public:
  Walk(orve_draw* device, Bucket* rows, int32_t width, int32_t height, bool counted)
      : device_(device), rows_(rows), width_(width), height_(height) {
    const SubmitDiagnostics& diag = ReadSubmitDiagnostics();
    // The picture being drawn is not presented yet: after 99 presents this is picture 100, the
    // number the diagnostics are compared with.
    picture_ = PresentCount() + 1;
    diag_ = counted && diag.submits_picture >= 0 && uint64_t(diag.submits_picture) == picture_;
    limit_ = diag_ ? diag.submits_limit : -1;
    drawlog_ = diag.drawlog_first >= 0 && int64_t(picture_) >= diag.drawlog_first &&
               int64_t(picture_) <= diag.drawlog_last;
    // With first 100, last 200 and every 25, pictures 100, 125, 150, 175 and 200 are logged.
    drawlog2_ = diag.drawlog2_first >= 0 && int64_t(picture_) >= diag.drawlog2_first &&
                int64_t(picture_) <= diag.drawlog2_last &&
                (int64_t(picture_) - diag.drawlog2_first) % diag.drawlog2_every == 0;
    // In the picture whose submits are listed, the particle pass, shadow regions, held sky and
    // grouping are all off, so each draw is submitted by itself in recorded order and the listed
    // index counts single draws.
    particles_ = !diag_ && ParticleScale::Title();
    shadows_ = !diag_ && G().shadow_region.On();
    sky_ = !diag_ && G().sky_last.On();
    group_ = !diag_ && FrontSwitches().group_volumes;
    timers_ = orve_draw_gpu_timers_on(device) != 0;
    timing_ = FrontSwitches().draw_timing;
    timing_mask_ = FrontSwitches().draw_timing_mask;
    sky_diag_.Begin(counted, picture_);
  }

  void Row(uint32_t r) {
    // Row 21 is looked at ahead of its turn: its shadow regions are prepared before the first draw
    // of row 6.
    if (r == 6 && rows_[21].live > 0) {
      PrepareShadowRegions(device_, rows_, width_, height_, shadows_, timers_);
    }
    {
      static const uint16_t section = prof::Register("rt expand (copy built vertices)");
      prof::SectionScope mark(section);
      Phase(9);
      // Must come before the pointers are gathered, since it works on the bucket those pointers
      // lead into.
      ExpandBucket(rows_[r], r);
    }
    const Bucket& b = rows_[r];
    Phase(RowPhase(r));
    t_desk.clear();
    // The vector can be longer than the live count, so the loop stops at whichever ends first;
    // entries past the live count are not part of this picture.
    for (uint32_t i = 0; i < b.live && i < b.draws.size(); ++i) t_desk.push_back(&b.draws[i]);
    const uint32_t n = uint32_t(t_desk.size());
    if (drawlog_) {
      for (uint32_t k = 0; k < n; ++k) DrawLogLine(picture_, r, k, *t_desk[k]);
    }
    if (drawlog2_) {
      for (uint32_t k = 0; k < n; ++k) DrawLog2Line(device_, picture_, r, k, *t_desk[k]);
    }
    // A sky can be held from row 0 alone. sky_moved_ keeps the answer after a flush has ended the
    // hold, for the marks in the diagnostics.
    if (r == 0 && sky_ && n > 0) {
      if (!SkyCheck(sky_move_, t_desk.data(), n, width_, height_)) sky_diag_.NoPattern(n);
      sky_moved_ = sky_move_.active;
    }
    for (uint32_t k = 0; k < n;) k += DrawAt(r, k, n);
    // A particle pass does not cross rows: one left open by the last draw is closed before the
    // row's copy step.
    EndPass();
    sky_diag_.EndRow(sky_move_, r);
    CopiesBucketEnd(t_desk.data(), n);
  }

  // If no later draw forced the held sky out, it is still undrawn here and would be missing from
  // the picture. The triangle count is stored last so that it can include this flush.
  void End() {
    if (sky_move_.active) {
      sky_diag_.EndPicture(sky_move_);
      Phase(1);
      FlushSky(sky_move_, device_, kSkyFrameEnd, triangles_);
    }
    g_counters.last_triangles = triangles_;
  }

 private:
  void Phase(int phase) {
    if (timers_) orve_draw_gpu_phase(device_, phase);
  }

  // The flag makes repeated calls harmless, so callers need not know whether a pass is open.
  void EndPass() {
    if (!pass_open_) return;
    orve_draw_particle_pass_end(device_);
    pass_open_ = false;
  }

  void Counted(int32_t result, uint32_t vertices) {
    if (result < 0) AddSubmissionFailure();
    triangles_ += vertices / 3;
  }

  // Submits draw k of row r and notes its sky mark; returns how many draws it took (a volume
  // run takes several).
  uint32_t DrawAt(uint32_t r, uint32_t k, uint32_t n) {
    // While the sky is held, the first count draws of row 0 are its layers; they are passed over
    // here and drawn later by FlushSky.
    if (r == 0 && sky_move_.active && k < sky_move_.count) {
      sky_diag_.Note(*t_desk[k], r, k, 'L', -1, -2);
      return 1;  // a held layer: no index, nothing drawn now
    }
    // Marks for the sky diagnostics: L a held layer, R the rest of row 0, A a draw after the sky
    // was flushed, O one drawn with the sky still held, S the one that forced the flush, and a
    // dash when no sky was held.
    char mark = r == 0 ? (sky_moved_ ? 'R' : '-') : (sky_moved_ ? 'A' : '-');
    int reason = -1;
    int32_t above = -2;
    if (r > 0 && sky_move_.active) {
      // A negative result lets the sky stay held. Otherwise it must be drawn before this draw,
      // outside any particle pass and under phase 1, after which the row's own phase is set again.
      reason = SkyHoldTest(sky_move_, device_, *t_desk[k], &above);
      mark = reason < 0 ? 'O' : 'S';
      if (reason >= 0) {
        EndPass();
        Phase(1);
        FlushSky(sky_move_, device_, reason, triangles_);
        Phase(RowPhase(r));
      }
    }
    const uint32_t taken = Submit(r, k, n);
    // A volume run is noted draw by draw. Just its first draw can carry S; the others follow the
    // flush and get A.
    for (uint32_t j = k; j < k + taken; ++j) {
      sky_diag_.Note(*t_desk[j], r, j, j == k ? mark : (mark == 'S' ? 'A' : mark), reason, above);
    }
    return taken;
  }

  uint32_t Submit(uint32_t r, uint32_t k, uint32_t n) {
    const Draw& d = *t_desk[k];
    const bool particle =
        particles_ && d.mesh_id == 0 && d.particle != 0 && AdditiveParticleState(d.state);
    // Neighbouring particles share one pass; any other draw closes it first.
    if (!particle) EndPass();
    // An untextured, depth-tested first draw of six vertices, one quad, is timed as the clear in
    // phase 0. The second draw sets phase 1 again, so later ones need no test.
    if (r == 0 && timers_ && k <= 1) {
      uint32_t count = 0;
      DrawVertices(d, &count);
      const bool clear = d.mesh_id == 0 && d.state.texture == 0 && d.state.depth_test == 1 &&
                         count == 6;
      Phase(k == 0 && clear ? 0 : 1);
    }
    if (diag_) SubmitLine(int64_t(picture_), index_, r, d);
    // The index still advances past the limit: with a limit of 10, draws 0 to 9 are submitted and
    // the rest are listed but not drawn.
    if (limit_ >= 0 && int64_t(index_) >= limit_) {
      ++index_;
      return 1;
    }
    if (r == 21 && shadows_ && d.state.stencil_role == 4) SetShadowPassRegion(device_, d);
    if (d.copy != 0) {
      // The frame copy is made before the draw itself, which is still submitted below. A rectangle
      // whose first value exceeds its third is passed on as null.
      float rect[4];
      if (CopyWanted(t_desk.data(), n, k, rect)) {
        orve_draw_copy_frame_region(device_, rect[0] <= rect[2] ? rect : nullptr);
      }
    }
    // fetch_add returns the old value, hence the + 1: with a mask of 31 the 32nd, 64th and 96th
    // draws are timed. The counter runs on from picture to picture.
    const bool sampled =
        timing_ && ((g_timing.counter.fetch_add(1, std::memory_order_relaxed) + 1) & timing_mask_) == 0;
    const int64_t t0 = sampled ? NowNs() : 0;
    // If the pass cannot be opened the flag stays false: the draw is submitted all the same, and
    // the next particle tries again.
    if (particle && !pass_open_) pass_open_ = orve_draw_particle_pass_begin(device_) != 0;
    if (d.mesh_id != 0) {
      const orve_draw_mesh_params* params =
          d.external_mesh_params != nullptr ? d.external_mesh_params : &d.mesh_params;
      // A mesh submit can return without issuing a GL draw, so the census count from before the
      // call is compared with the one after it to choose the timing class.
      const uint64_t calls = orvo::render::g_gl_census.draw_calls.load(std::memory_order_relaxed);
      const int32_t result = d.joints != 0 ? orve_draw_submit_skin(device_)
                                           : orve_draw_submit_mesh(device_, &d.state, d.mesh_id,
                                                                   params);
      if (result < 0) AddSubmissionFailure();
      if (sampled) {
        const bool drawn =
            orvo::render::g_gl_census.draw_calls.load(std::memory_order_relaxed) != calls;
        NoteTimed(drawn ? kMeshDrawn : kMeshNotDrawn, t0);
      }
      ++index_;
      return 1;
    }
    if (group_ && VolumeDraw(d)) {
      uint32_t end = k + 1;
      while (end < n && VolumeDraw(*t_desk[end])) ++end;
      // A lone volume draw gains nothing from grouping and falls through to the plain path. A run
      // advances the index by its number of draws, so numbering matches an ungrouped picture.
      if (end - k >= 2) {
        VolumeRun(k, end);
        if (sampled) NoteTimed(kVolumes, t0);
        index_ += end - k;
        return end - k;
      }
    }
    uint32_t count = 0;
    const orve_draw_vertex* v = DrawVertices(d, &count);
    Counted(orve_draw_submit(device_, &d.state, v, int32_t(count)), count);
    if (sampled) NoteTimed(d.state.stencil_role == 0 ? kPlain : kStencil, t0);
    ++index_;
    return 1;
  }

  // Submits the first groups entries in the order they were opened. Clearing the vertices keeps
  // their storage for the next run.
  void FlushGroups(size_t groups) {
    for (size_t g = 0; g < groups; ++g) {
      VolumeGroup& group = t_groups[g];
      const uint32_t count = uint32_t(group.vertices.size());
      Counted(orve_draw_submit(device_, &group.state, group.vertices.data(), int32_t(count)),
              count);
      ++g_counters.volume_submissions;
      group.vertices.clear();
    }
  }

  // Draws [k, end) of the row, grouped by state, at most four groups at a time.
  void VolumeRun(uint32_t k, uint32_t end) {
    // All boxes of the run are noted before its first submit, and the flag around the submits says
    // they were given. It must be reset at the end, or later draws would be submitted under it.
    for (uint32_t i = k; i < end; ++i) {
      const DrawBox b = DrawBounds(*t_desk[i]);
      const float box[4] = {b.x0, b.y0, b.x1, b.y1};
      orve_draw_note_volume_box(device_, box);
    }
    orve_draw_set_volume_boxes_given(device_, 1);
    size_t groups = 0;
    for (uint32_t i = k; i < end; ++i) {
      const Draw& d = *t_desk[i];
      // The states are compared as raw bytes, so a difference in padding can at worst open another
      // group, not merge two different states.
      size_t g = 0;
      while (g < groups && std::memcmp(&t_groups[g].state, &d.state, sizeof d.state) != 0) ++g;
      if (g == groups) {
        // With states A, B, C, D and then E, the first four groups are submitted at E, and E
        // becomes group 0 of a new set.
        if (groups == kMostVolumeGroups) {
          FlushGroups(groups);
          groups = 0;
          g = 0;
        }
        if (t_groups.size() <= groups) t_groups.emplace_back();
        t_groups[groups].state = d.state;
        t_groups[groups].vertices.clear();
        ++groups;
      }
      uint32_t count = 0;
      const orve_draw_vertex* v = DrawVertices(d, &count);
      // A draw of 8 vertices gives 6. Leftover vertices would shift the triangles of every draw
      // appended after it in the group.
      count -= count % 3;
      t_groups[g].vertices.insert(t_groups[g].vertices.end(), v, v + count);
    }
    FlushGroups(groups);
    orve_draw_set_volume_boxes_given(device_, 0);
    g_counters.grouped_volume_draws += end - k;
  }

  orve_draw* device_;
  Bucket* rows_;
  int32_t width_, height_;
  SkyMove sky_move_;
  bool sky_moved_ = false;  // the picture's sky was held (flushed or not)
  SkyDiag sky_diag_;
  uint64_t picture_ = 0;
  bool diag_ = false, drawlog_ = false, drawlog2_ = false, particles_ = false, shadows_ = false, sky_ = false;
  bool group_ = false, timers_ = false, pass_open_ = false, timing_ = false;
  uint64_t timing_mask_ = 31;
  int64_t limit_ = -1;
  uint64_t index_ = 0;
  uint64_t triangles_ = 0;
};

// Reads an A/B value "ab[N]": the period (default 600, at least `least`).
uint64_t AbPeriod(const std::string& v, uint64_t least) {
  // "ab" gives 600 and "ab50" gives 50; "ab0" or "abx" gives `least`. Callers pass 1, so the
  // period they divide by is not zero.
  const long n = v.size() > 2 ? std::atol(v.c_str() + 2) : 0;
  return v.size() > 2 ? std::max<uint64_t>(n > 0 ? uint64_t(n) : 0, least) : 600;
}

}  // namespace

bool LeverSwitch::On() {
  // The variable is read at the first call and the answer kept. Unset or empty means on, a leading
  // 0 means off, and other text that does not start with "ab" means on.
  if (state_ < 0) {
    const std::string v = orvo::env::Text(name_).value_or("");
    if (v.empty()) {
      state_ = 1;
    } else if (v.rfind("ab", 0) == 0) {
      state_ = 2;
      period_ = AbPeriod(v, 1);
    } else {
      state_ = v[0] == '0' ? 0 : 1;
    }
  }
  if (state_ != 2) return state_ == 1;
  const uint64_t presents = PresentCount();
  // With a period of 600, presents 0 to 599 are on, 600 to 1199 off, and so on. The notice is
  // printed when the side changes, not at each call.
  const int on = (presents / period_) % 2 == 0 ? 1 : 0;
  if (on != last_) {
    last_ = on;
    orvo::notice::Printf("[qr.gfx] %s A/B: present %llu: %s\n", name_,
                         static_cast<unsigned long long>(presents), on ? "on" : "off");
  }
  return on == 1;
}

bool ParticleScale::Title() {
  Shared& g = G();
  // Unlike the lever switches, an unset variable here means off, the frame's scale. Unknown text
  // gives the same after one notice, as the mode is then stored.
  if (g.particle_mode < 0) {
    const std::string v = orvo::env::Text("QR_GFX_PARTICLE_SCALE").value_or("");
    if (v.empty() || v == "frame") {
      g.particle_mode = 0;
    } else if (v == "title") {
      g.particle_mode = 1;
    } else if (v.rfind("ab", 0) == 0) {
      g.particle_mode = 2;
      g.particle_period = AbPeriod(v, 1);
    } else {
      g.particle_mode = 0;
      orvo::notice::Printf(
          "[qr.gfx] QR_GFX_PARTICLE_SCALE=%s: not title, frame or abN: the particles at the "
          "frame's scale\n",
          v.c_str());
    }
  }
  if (g.particle_mode != 2) return g.particle_mode == 1;
  const uint64_t presents = PresentCount();
  const int on = (presents / g.particle_period) % 2 == 0 ? 1 : 0;
  if (on != g.particle_last) {
    g.particle_last = on;
    orvo::notice::Printf("[qr.gfx] QR_GFX_PARTICLE_SCALE A/B: present %llu: %s\n",
                         static_cast<unsigned long long>(presents), on ? "title" : "frame");
  }
  return on == 1;
}

bool ParticleScale::TitleOrAb() {
  // Called for its side effect of reading the variable, so that the mode tested below is no longer
  // -1.
  Title();
  return G().particle_mode >= 1;
}

SubmitCounters& Submissions() { return g_counters; }

bool SkyLastOn() { return G().sky_last.On(); }

std::string DrawTimingLine(uint64_t presents) {
  uint64_t sampled[kTimedClasses], ns[kTimedClasses], any = 0;
  for (int c = 0; c < kTimedClasses; ++c) {
    // Taking each sum and zeroing it in one step makes every line cover the time since the last
    // one, and loses no sample added in between.
    sampled[c] = g_timing.sampled[c].exchange(0, std::memory_order_relaxed);
    ns[c] = g_timing.ns[c].exchange(0, std::memory_order_relaxed);
    any += sampled[c];
  }
  if (any == 0 || presents == 0) return std::string();
  const double p = double(presents);
  // Mean microseconds per sampled draw; a class without samples gives 0 instead of a division by
  // zero.
  auto us = [&](int c) { return sampled[c] > 0 ? double(ns[c]) / 1000.0 / double(sampled[c]) : 0.0; };
  char line[512];
  // The counts are samples per present, not all draws: 96 plain samples over 60 presents print as
  // 1.6. A mask of 31 prints as one draw in 32.
  std::snprintf(line, sizeof line,
                "[qr.gfx] draw timing per present (QR_GFX_DRAW_TIMING, one draw in %llu): plain "
                "%.1f sampled (%.2f us each), stencil %.1f (%.2f us), grouped volume runs %.1f "
                "(%.2f us), meshes drawn %.1f (%.2f us), meshes not drawn %.1f (%.2f us)\n",
                static_cast<unsigned long long>(FrontSwitches().draw_timing_mask + 1),
                double(sampled[kPlain]) / p, us(kPlain), double(sampled[kStencil]) / p,
                us(kStencil), double(sampled[kVolumes]) / p, us(kVolumes),
                double(sampled[kMeshDrawn]) / p, us(kMeshDrawn),
                double(sampled[kMeshNotDrawn]) / p, us(kMeshNotDrawn));
  return line;
}

void SubmitBuckets(Bucket* rows, int32_t width, int32_t height, bool counted) {
  orve_draw* device = State().device;
  if (device == nullptr || rows == nullptr) return;
  // Copies are counted over all rows beforehand, because CopiesBeginFrame needs the picture's
  // total before the first draw.
  int32_t copies = 0;
  uint64_t draws = 0;
  for (uint32_t r = 0; r < kRows; ++r) {
    const Bucket& b = rows[r];
    draws += b.live;
    for (uint32_t i = 0; i < b.live && i < b.draws.size(); ++i) copies += b.draws[i].copy != 0;
  }
  CopiesBeginFrame(device, copies, width, height);
  int32_t fw = 0, fh = 0;
  orve_draw_frame_size(device, &fw, &fh);
  // Until a frame start has been latched, the frame keeps the size it has, whatever size was
  // passed.
  if (State().frame_latched.load(std::memory_order_acquire) && (fw != width || fh != height)) {
    orve_draw_resize_frame(device, width, height);
  }
  orve_draw_begin_frame(device, nullptr);
  if (draws != 0 && counted) {
    ++g_counters.pictures_with_draws;
    ++State().counters.presents_with_draws;
  }
  g_counters.last_draws = draws;
  // A picture submitted again by the paced presents is counted once.
  if (counted) g_counters.total_draws += draws;
  Walk walk(device, rows, width, height, counted);
  for (uint32_t r = 0; r < kRows; ++r) walk.Row(r);
  walk.End();
}

namespace testing {
void ResetSubmission() {
  Shared& g = G();
  ResetSubmitLines();
  // A fresh switch is unread, so the next query reads the environment again.
  g.shadow_region = LeverSwitch("QR_GFX_SHADOW_REGION");
  g.sky_last = LeverSwitch("QR_GFX_SKY_LAST");
  testing::ResetSkyDiag();
  g.particle_mode = -1;
  g.particle_last = -1;
  g_counters.last_draws = g_counters.last_triangles = 0;
  g_counters.total_draws = g_counters.pictures_with_draws = 0;
  g_counters.grouped_volume_draws = g_counters.volume_submissions = 0;
  g_timing.counter = 0;
  // Called to zero the timing sums; the text it returns is dropped.
  DrawTimingLine(1);
}
}  // namespace testing

}  // namespace qr::gfx
