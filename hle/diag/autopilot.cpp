// The autopilot's step machine over the pads service's override sampler.
#include "hle/diag/autopilot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "engine/base/whole_file.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/diag/cutscenes.h"

namespace qr::autopilot {
namespace {

// Plans over 16 MiB (16 << 20 = 16777216 bytes) are refused while being read, before any parsing.
constexpr uint64_t kMaxPlanBytes = uint64_t{16} << 20;
// The game state numbers are the ones tick_lock.h lists for Playing and Paused.
constexpr uint32_t kPlaying = 12;
constexpr uint32_t kPaused = 15;
constexpr uint16_t kCross = 0x4000;
constexpr uint16_t kSquare = 0x8000;
constexpr float kPi = 3.14159265358979f;

// Everything the step machine remembers between samples. Begin resets the per-step fields, while
// watched, last_watch and paused carry over from step to step. Load and Reset replace the whole
// object.
struct Run {
  std::vector<Step> steps;
  bool begun = false, done = false, paused = false;
  size_t index = 0;
  uint64_t start = 0;          // the step's start boundary (moved on by waiting kinds' pauses)
  uint64_t last_progress = 0;  // the last boundary a goto came 0.25 nearer
  uint64_t jump_until = 0, detour_until = 0;  // 0 when none
  uint32_t stuck = 0;
  float best = 1e9f;           // the goto's best distance
  uint32_t start_chunk = 0;    // the character's chunk at the step's start, 0 without one
  uint64_t aligned = 0;        // the look's first aligned boundary, 0 not yet
  std::string watched;
  uint64_t last_watch = 0;
};

// The one run, built on first use. A reference to it stays valid for the life of the program, but
// a reference to one of its steps does not survive Load or Reset, which replace the vector.
Run& TheRun() {
  static Run run;
  return run;
}

// Plan text and names read from the guest go through here before they are logged, so a control
// character in them cannot break up a log line.
std::string Shown(const std::string& text) { return orvo::text::EscapeControls(text); }

// A connected pad with nothing pressed. It differs from a default Pads::Sample, which Sample
// returns for the other pads.
Pads::Sample Neutral() {
  Pads::Sample s;
  s.connected = 1;
  return s;
}

// The kinds that advance only while the game is Playing.
bool Waits(uint32_t kind) {
  // Compute asks this before running a step. A new kind falls into the default and so stands still
  // outside Playing; it needs a case here if it must also run in menus or cutscenes, as hold and
  // until-gstate do.
  switch (kind) {
    case kHold:
    case kIdle:
    case kAt:
    case kUntilGameState:
    case kInstances:
    case kTables:
    case kWatch:
    case kHulls:
    case kStop:
      return false;
    default:
      return true;
  }
}

// The clamp comes before the rounding so that the narrowing cast cannot wrap: 255.4 gives 255, and
// a negative value gives 0.
uint8_t Stick(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f))); }

// Makes the step at run.index current from boundary b. Next also calls it after the last step,
// when only the run fields are reset and nothing is logged.
void Begin(uint64_t b) {
  Run& run = TheRun();
  run.best = 1e9f;
  run.start = b;
  run.last_progress = b;
  run.jump_until = run.detour_until = run.aligned = 0;
  run.stuck = 0;
  if (run.index >= run.steps.size()) return;
  Step& step = run.steps[run.index];
  // The edge mark lives in the step itself rather than in the run, so it has to be cleared here
  // before a dash starts.
  step.edge_boundary = 0;
  probe::State s;
  const bool ok = probe::Read(&s);
  // 0 turns off the chunk check in Goto when the character could not be read at the step's start.
  run.start_chunk = ok ? s.chunk : 0;
  std::string line = "[autopilot] @" + std::to_string(b) + " step " + std::to_string(run.index) + " (line " +
                     std::to_string(step.line) + "): " + Shown(step.text);
  if (ok) {
    char at[96];
    std::snprintf(at, sizeof at, "  [at (%.2f %.2f %.2f) chunk ", s.position[0], s.position[1], s.position[2]);
    line += at + Shown(s.chunk_name) + "]";
  }
  orvo::notice::Write(line);
}

// Logs why the current step ended, moves to the following one and starts it at the same boundary
// b. The run is marked done once the index passes the last step.
void Next(uint64_t b, const char* reason) {
  Run& run = TheRun();
  probe::State s;
  probe::Read(&s);
  // Clamped at 0, because the unsigned difference would wrap if pauses had moved start beyond b.
  const uint64_t frames = b >= run.start ? b - run.start : 0;
  orvo::notice::Printf("[autopilot] @%llu step %zu done (%s) after %llu frames at (%.2f %.2f %.2f)\n",
                       (unsigned long long)b, run.index, reason, (unsigned long long)frames,
                       s.position[0], s.position[1], s.position[2]);
  run.index += 1;
  Begin(b);
  if (run.index < run.steps.size()) return;
  run.done = true;
  orvo::notice::Printf("[autopilot] @%llu plan complete\n", (unsigned long long)b);
}

// Logs the watched instance at most once in ten boundaries. Compute calls it whatever the current
// step is, so a watch goes on through later steps until another replaces it or the run is done.
void Watch(uint64_t b, const probe::State& s) {
  Run& run = TheRun();
  if (run.watched.empty() || b < run.last_watch + 10) return;
  // Set before the lookup, so an instance that is not found is also looked for only every tenth
  // boundary.
  run.last_watch = b;
  probe::Instance i;
  if (!probe::FindInstance(run.watched, &i)) return;
  orvo::notice::Printf(
      "[autopilot] @%llu watch '%s' at (%.2f %.2f %.2f) box (%.2f %.2f %.2f)-(%.2f %.2f %.2f) flags 0x%05X "
      "dist %.1f\n",
      (unsigned long long)b, Shown(run.watched).c_str(), i.position[0], i.position[1], i.position[2],
      i.box_min[0], i.box_min[1], i.box_min[2], i.box_max[0], i.box_max[1], i.box_max[2], i.flags,
      InstField(i, s, "dist"));
}

// A waiting step's boundary while the game is not Playing: its clocks move on with the pause.
void Pause(uint64_t b, uint32_t game_state, Pads::Sample* sample) {
  Run& run = TheRun();
  // Cross is down for 3 boundaries in every 40 and up for the other 37, so the pause screen gets
  // separate presses rather than one long hold.
  if (game_state == kPaused && b % 40 < 3) sample->buttons |= kCross;
  // Step time is b - start, so moving start along with b freezes it. A "wait 60" begun at 100 and
  // paused for 30 boundaries has start 130 and ends at 190.
  run.start += 1;
  run.last_progress += 1;
  if (run.jump_until != 0) run.jump_until += 1;
  if (run.detour_until != 0) run.detour_until += 1;
  // Logged once per pause; Compute clears the flag when it next runs a step.
  if (run.paused) return;
  run.paused = true;
  orvo::notice::Printf("[autopilot] @%llu paused (gstate %u)\n", (unsigned long long)b, game_state);
}

// goto and gotoj: steer to the target, jump on a rhythm (gotoj) or when stuck (goto).
const char* Goto(const Step& step, uint64_t b, uint64_t d, const probe::State& s, Pads::Sample* sample) {
  Run& run = TheRun();
  // Leaving the starting chunk ends the step as an arrival would. Without this the hero would keep
  // steering for a target given in the chunk he has left.
  if (run.start_chunk != 0 && s.chunk != run.start_chunk) return "chunk changed";
  const float dx = step.x - s.position[0], dz = step.z - s.position[2];
  // Height plays no part: a target directly above or below the character counts as reached.
  const float dist = std::sqrt(dx * dx + dz * dz);
  if (dist <= step.radius) return "arrived";
  // Only a gain of more than 0.25 over the best distance counts as progress, so jitter against a
  // wall does not hold off the stuck check. The first distance always counts, as best starts at
  // 1e9.
  if (dist < run.best - 0.25f) {
    run.best = dist;
    run.last_progress = b;
  }
  // A detour walks at right angles to the target, to its right when stuck is odd and to its left
  // when even. It returns before the stuck check, so the count cannot rise while a detour lasts.
  if (run.detour_until > b) {
    const float side = run.stuck % 2 == 1 ? 1.0f : -1.0f;
    Steer(s.look[0], s.look[1], dz * side, -dx * side, sample);
    if (run.jump_until > b) sample->buttons |= kCross;
    return nullptr;
  }
  Steer(s.look[0], s.look[1], dx, dz, sample);
  if (step.kind == kGotoJump) {
    // Ten boundaries down and fourteen up, over and over. gotoj returns here and so never reaches
    // the stuck handling below.
    if (d % 24 < 10) sample->buttons |= kCross;
    return nullptr;
  }
  if (run.jump_until > b) {
    sample->buttons |= kCross;
    return nullptr;
  }
  // Stuck means 46 boundaries without progress.
  if (b < run.last_progress + 46) return nullptr;
  run.stuck += 1;
  run.jump_until = b + 10;
  // Detours grow with the count, and every third attempt from the first is a jump alone. Stuck 1
  // only jumps, stuck 2 detours until b + 40, stuck 3 until b + 50, stuck 4 only jumps again.
  run.detour_until = run.stuck % 3 == 1 ? b : b + 10 * uint64_t(run.stuck) + 20;
  run.last_progress = b;
  orvo::notice::Printf("[autopilot] @%llu stuck at (%.2f %.2f %.2f) %.1f from (%.1f, %.1f): jump %u%s\n",
                       (unsigned long long)b, s.position[0], s.position[1], s.position[2], dist, step.x, step.z,
                       run.stuck, run.detour_until > b ? " + detour" : "");
  sample->buttons |= kCross;
  return nullptr;
}

// Runs toward the target for count boundaries while playing a timed double jump. The jump is timed
// from the step's start, or from the boundary at which the edge was reached.
const char* Dash(Step& step, uint64_t b, uint64_t d, const probe::State& s, Pads::Sample* sample) {
  Run& run = TheRun();
  if (d >= step.count) return "dashed";
  const float px = s.position[0], pz = s.position[2];
  Steer(s.look[0], s.look[1], step.x - px, step.z - pz, sample);
  int64_t h = step.jump_delay;
  if (step.edge_given) {
    const float ex = step.edge_x, ez = step.edge_z;
    if (step.edge_boundary == 0) {
      const bool near = std::fabs(ex - px) <= 0.6f && std::fabs(ez - pz) <= 0.6f;
      // The dot product turns negative once the character is beyond the line through the edge,
      // square to the run. With the edge at (10, 0), the target at (14, 0) and the character at
      // (10.7, 0) it is -0.7 * 4 = -2.8. This catches a fast character who steps over the 0.6 box
      // between two boundaries.
      const bool passed = (ex - px) * (step.x - ex) + (ez - pz) * (step.z - ez) < 0;
      if (!near && !passed) return nullptr;
      step.edge_boundary = b;
      orvo::notice::Printf(
          "[autopilot] @%llu dash: jump at the edge (%.1f, %.1f), character at (%.2f %.2f %.2f) vel (%.2f %.2f "
          "%.2f)\n",
          (unsigned long long)b, ex, ez, px, s.position[1], pz, s.velocity[0], s.velocity[1], s.velocity[2]);
    }
    h = int64_t(step.edge_boundary) - int64_t(run.start);
  }
  const int64_t at = int64_t(d);
  // k counts boundaries from the jump's start h. Signed arithmetic is needed, as k is negative
  // before the jump and the delay may be negative too.
  const int64_t k = at - h, j1 = step.first_jump, r = step.release, j2 = step.second_jump;
  // With the defaults 8, 6, 8 and a delay of 10, cross is down for d 10 to 17, up for 18 to 23 and
  // down again for 24 to 31. A delay of -3 starts at k = 3, which leaves only 5 boundaries of the
  // first jump.
  if (at >= h && (k < j1 || (k >= j1 + r && k < j1 + r + j2))) sample->buttons |= kCross;
  // Held from 8 boundaries before the jump to 2 after its start. An edge dash gets only the last
  // three of these, since nothing is pressed until the edge is reached.
  if (step.dash_buttons != 0 && at + 8 >= h && at < h + 3) sample->buttons |= step.dash_buttons;
  return nullptr;
}

const char* Look(const Step& step, uint64_t b, const probe::State& s, Pads::Sample* sample) {
  Run& run = TheRun();
  float a = std::atan2(step.z, step.x) - std::atan2(s.look[1], s.look[0]);
  // Brings the difference into (-pi, pi] so that the camera turns the short way: a target at 170
  // degrees seen from -170 gives 340, which becomes -20.
  if (a > kPi) a -= 2 * kPi;
  if (a <= -kPi) a += 2 * kPi;
  const float tol = step.radius * kPi / 180;
  if (std::fabs(a) <= tol && run.aligned == 0) {
    run.aligned = b;
    orvo::notice::Printf(
        "[autopilot] @%llu look: within %.1f deg of (%.2f, %.2f), the camera looks (%.2f %.2f) from (%.1f %.1f "
        "%.1f)\n",
        (unsigned long long)b, step.radius, step.x, step.z, s.look[0], s.look[1], s.camera[0], s.camera[1],
        s.camera[2]);
  }
  // The count runs from the first alignment and does not restart if the camera drifts off; the
  // line below still corrects the drift. A count of 0 ends the step on the boundary that aligns.
  if (run.aligned != 0 && b >= run.aligned + step.count) return "looking";
  if (std::fabs(a) > tol) sample->rx = TurnStick(a);
  return nullptr;
}

// The conditions on an instance of the character's chunk.
const char* UntilInstance(const Step& step, uint64_t b, const probe::State& s) {
  probe::Instance i;
  // An instance that is not found meets no condition, not even "clear", so the step goes on
  // waiting.
  if (!probe::FindInstance(step.name, &i)) return nullptr;
  if (step.kind == kUntilFlag) {
    // "Set" needs just one bit of the mask, while "clear" needs all of them to be 0. With mask
    // 0x6, flags 0x4 count as set.
    if (((i.flags & step.mask) != 0) != step.wanted) return nullptr;
    orvo::notice::Printf("[autopilot] @%llu until-flag: '%s' flags 0x%05X (mask 0x%X %s)\n", (unsigned long long)b,
                         Shown(step.name).c_str(), i.flags, step.mask, step.wanted ? "set" : "clear");
    return "flag condition";
  }
  const float v = InstField(i, s, step.field);
  // Here wanted selects "<" over ">". The negated comparisons keep a NaN waiting, where plain
  // opposite ones would let it finish the step.
  if (step.wanted ? !(v < step.value) : !(v > step.value)) return nullptr;
  orvo::notice::Printf("[autopilot] @%llu until-inst: '%s' %s = %.2f (box (%.2f %.2f %.2f)-(%.2f %.2f %.2f))\n",
                       (unsigned long long)b, Shown(step.name).c_str(), step.field.c_str(), v, i.box_min[0],
                       i.box_min[1], i.box_min[2], i.box_max[0], i.box_max[1], i.box_max[2]);
  return "instance condition";
}

// The steps that only wait for something or act at once.
const char* Condition(const Step& step, uint64_t b, uint64_t d, bool ok, const probe::State& s) {
  switch (step.kind) {
    case kWait:
    case kIdle:
      // Both kinds count alike; they differ only through Waits, which stops a wait's clock outside
      // Playing but lets an idle's run on.
      return d >= step.count ? "waited" : nullptr;
    case kUntilChunk:
      // A part of the chunk's name is enough.
      return ok && s.chunk_name.find(step.name) != std::string::npos ? "chunk reached" : nullptr;
    case kUntilGameState:
      return s.game_state == step.count ? "state reached" : nullptr;
    case kInstances:
      probe::DumpInstances(b);
      return "listed";
    case kTables:
      probe::DumpTextureTable(b);
      return "listed";
    case kHulls:
      probe::DumpHulls(step.name, b);
      return "dumped";
    case kUntilInstance:
    case kUntilFlag:
      return ok ? UntilInstance(step, b, s) : nullptr;
    case kUntilAir:
      if (!ok || !(s.velocity[1] > 5.0f)) return nullptr;
      orvo::notice::Printf("[autopilot] @%llu until-air: vy %.2f at (%.2f %.2f %.2f)\n", (unsigned long long)b,
                           s.velocity[1], s.position[0], s.position[1], s.position[2]);
      return "airborne";
    case kWatch:
      TheRun().watched = step.name;
      // Clears the ten-boundary limit left by an earlier watch, so the new name is not held back
      // by it.
      TheRun().last_watch = 0;
      return "watching";
    case kUntilGraph:
      if (!cutscenes::RunsGraph(step.name, step.graph, step.graph_state)) return nullptr;
      orvo::notice::Printf("[autopilot] @%llu until-graph: '%s' runs %d%s\n", (unsigned long long)b,
                           Shown(step.name).c_str(), step.graph,
                           step.graph_state >= 0 ? (" at s" + std::to_string(step.graph_state)).c_str() : "");
      return "graph running";
    case kTestRequest:
      test_requests::Ask(step.request, b);
      return "asked";
    default:
      return nullptr;
  }
}

// The step's rule for boundary b (d boundaries into the step): the reason it finished, or nullptr
// with the sample set.
const char* Rule(Step& step, uint64_t b, uint64_t d, bool ok, const probe::State& s, Pads::Sample* sample) {
  switch (step.kind) {
    case kGoto:
    case kGotoJump:
      return ok ? Goto(step, b, d, s, sample) : nullptr;
    case kDash:
      return ok ? Dash(step, b, d, s, sample) : nullptr;
    case kLook:
      return ok ? Look(step, b, s, sample) : nullptr;
    case kJump:
      // Cross is down for d 0 to 9, ten boundaries; the spin below holds square for six.
      if (d > 9) return "jumped";
      sample->buttons |= kCross;
      return nullptr;
    case kSpin:
      if (d > 5) return "spun";
      sample->buttons |= kSquare;
      return nullptr;
    case kHold:
      if (d >= step.count) return "held";
      sample->buttons = step.hold_buttons;
      sample->lx = step.hold_sticks[0];
      sample->ly = step.hold_sticks[1];
      sample->rx = step.hold_sticks[2];
      sample->ry = step.hold_sticks[3];
      return nullptr;
    case kStop:
      // Returning nullptr leaves the index on this step. Compute then hands back the neutral
      // sample, and the done flag keeps it neutral from then on.
      TheRun().done = true;
      orvo::notice::Printf("[autopilot] @%llu stop\n", (unsigned long long)b);
      return nullptr;
    default:
      return Condition(step, b, d, ok, s);
  }
}

// The sample for boundary b. A step that finishes hands the same boundary to the next one, in a
// loop rather than by recursion, so that any number of instant steps runs in one boundary.
Pads::Sample Compute(uint64_t b) {
  Run& run = TheRun();
  if (!run.begun) {
    run.begun = true;
    Begin(b);
    if (run.steps.empty()) run.done = true;
  }
  for (;;) {
    // Built anew on each pass, so buttons set by a step that has just finished do not leak into
    // the next step's sample.
    Pads::Sample sample = Neutral();
    if (run.done || run.index >= run.steps.size()) return sample;
    probe::State s;
    const bool ok = probe::Read(&s);
    if (ok) Watch(b, s);
    Step& step = run.steps[run.index];
    // Comes before the limit check below, so a paused step neither runs nor uses up its
    // max_frames.
    if (Waits(step.kind) && s.game_state != kPlaying) {
      Pause(b, s.game_state, &sample);
      return sample;
    }
    if (run.paused) {
      run.paused = false;
      orvo::notice::Printf("[autopilot] @%llu resumed\n", (unsigned long long)b);
    }
    const char* reason = nullptr;
    const uint64_t d = b >= run.start ? b - run.start : 0;
    // For "at", max_frames is an absolute boundary rather than a duration, so a boundary already
    // past ends the step at once.
    if (step.kind == kAt) {
      if (b < step.max_frames) return sample;
      reason = "boundary reached";
    } else if (step.max_frames != 0 && d >= step.max_frames) {
      reason = "max frames";
    } else {
      // Reached only within the limit: a max_frames of 100 gives the rule d 0 to 99, and at 100
      // the step ends without its rule being run.
      reason = Rule(step, b, d, ok, s, &sample);
    }
    if (reason == nullptr) return sample;
    // Each pass either returns or raises the index by one, so the loop ends after at most the
    // remaining steps.
    Next(b, reason);
  }
}

}  // namespace

bool Load(const std::string& path, std::string* error) {
  std::string text, why;
  orvo::file::ReadFault fault = orvo::file::ReadFault::kNone;
  if (!orvo::file::ReadWhole(path, kMaxPlanBytes, &text, &why, &fault)) {
    // A file that could not be opened gets a fixed message with its path; other read faults keep
    // the reader's own text.
    const bool unopened = fault == orvo::file::ReadFault::kMissing || fault == orvo::file::ReadFault::kCannotOpen ||
                          fault == orvo::file::ReadFault::kNotRegular;
    if (error) *error = unopened ? "cannot open " + path : why;
    return false;
  }
  std::vector<Step> steps;
  // Nothing global has changed up to here, so a bad plan leaves an earlier plan and its progress
  // as they were.
  if (!ParsePlan(text, path, &steps, error)) return false;
  Run fresh;
  fresh.steps = std::move(steps);
  // The run is put in place before the sampler is installed, so the first sample already finds the
  // plan. Loading again starts from the first step.
  TheRun() = std::move(fresh);
  Services::Get().pads().SetOverrideSampler(&Sample);
  orvo::notice::Printf("[autopilot] plan %s: %zu steps\n", Shown(path).c_str(), TheRun().steps.size());
  return true;
}

bool Done() { return TheRun().done; }

Pads::Sample Sample(unsigned port, unsigned slot) {
  if (port != 0 || slot != 0) return Pads::Sample{};
  return Compute(Services::Get().clock().boundary_count());
}

// Splits the wanted direction into parts along and across the camera's view and writes them as
// stick values. Forward is a low ly and right is a high lx.
void Steer(float look_x, float look_z, float dx, float dz, Pads::Sample* sample) {
  const float length = std::sqrt(dx * dx + dz * dz);
  if (length < 0.0001f) return;
  const float ux = dx / length, uz = dz / length;
  // Without a usable camera direction the view is taken to be along +z.
  float cx = 0, cz = 1;
  const float camera = std::sqrt(look_x * look_x + look_z * look_z);
  if (camera >= 0.0001f) cx = look_x / camera, cz = look_z / camera;
  float forward = ux * cx + uz * cz;
  float side = ux * cz - uz * cx;
  // Scales the larger part to full deflection, so diagonals reach the stick's corner. With the
  // camera along (0, 1) and a direction of (1, 1), both parts go from 0.71 to 1, giving lx 255 and
  // ly 1.
  const float larger = std::max(std::fabs(forward), std::fabs(side));
  if (larger > 0.0001f) {
    forward /= larger;
    side /= larger;
  }
  sample->lx = Stick(side * 127 + 128);
  sample->ly = Stick(128 - forward * 127);
}

uint8_t TurnStick(float angle) {
  const float s = angle > 0 ? 1.0f : -1.0f;
  // Deflection is full from 30 degrees (0.5235988 rad) up and never less than half, so small
  // angles still turn the camera: 0.1 rad gives 128 + 63.5, rounded to 192. An angle of 0 also
  // gives half deflection, so Look calls this only outside its tolerance.
  return Stick(128 + s * 127 * std::min(std::max(std::fabs(angle) / 0.5235988f, 0.5f), 1.0f));
}

float InstField(const probe::Instance& i, const probe::State& player, std::string_view field) {
  const struct {
    std::string_view name;
    float value;
  } kFields[] = {{"x", i.position[0]},   {"y", i.position[1]},   {"z", i.position[2]},
                 {"xmin", i.box_min[0]}, {"ymin", i.box_min[1]}, {"zmin", i.box_min[2]},
                 {"xmax", i.box_max[0]}, {"ymax", i.box_max[1]}, {"zmax", i.box_max[2]}};
  for (const auto& f : kFields) {
    if (f.name == field) return f.value;
  }
  // Reached by "dist" and by any name not in the table. The plan parser refuses unknown field
  // names, so a typo in a plan does not end up here as a distance.
  const float dx = i.position[0] - player.position[0], dz = i.position[2] - player.position[2];
  return std::sqrt(dx * dx + dz * dz);
}

namespace testing {
// The sampler stays installed; with no steps left, the next sample marks the run done and is
// neutral.
void Reset() { TheRun() = Run{}; }
const std::vector<Step>& Steps() { return TheRun().steps; }
}  // namespace testing

}  // namespace qr::autopilot
