// The autopilot: pad 0 played from a text plan (`--autopilot PLAN`), so that a headless run can walk
// the hero through a level without a recorded pad log. Load reads the plan into steps and installs
// the pads service's override sampler; from then on, at every boundary at which the service samples
// port 0, slot 0, the step machine reads the game through the probes, advances its current step and
// answers the sample: the left stick steered toward a target as seen from the camera, the right
// stick turning the camera, buttons for jumps, spins and held combinations. Steps also wait for
// conditions (a chunk, a game state, an instance's position or flags, a script graph), print the
// probes' dumps and ask test requests. Decisions depend only on the boundary number and guest
// state, so a plan replays identically in deterministic runs. Progress goes to standard error as
// "[autopilot] " lines. The autopilot never ends the run: after its plan pad 0 stays neutral.
//
// The plan is outside input: the file is read whole within a cap, every number is read whole and
// within its type's range, and the first bad line fails the load with its path, line and text,
// installing nothing. Guest data is read only through the probes' guarded reads.
//
// Game thread only (start-up and the pads service's hook). No lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hle/diag/probe.h"
#include "hle/diag/test_requests.h"
#include "hle/pads/pads.h"

namespace qr::autopilot {

enum Kind : uint32_t {
  kGoto = 0,
  kGotoJump = 1,
  kDash = 2,
  kJump = 3,
  kSpin = 4,
  kHold = 5,
  kLook = 6,
  kWait = 7,
  kIdle = 8,
  kAt = 9,
  kUntilChunk = 10,
  kUntilGameState = 11,
  kInstances = 12,
  kTables = 13,
  kUntilInstance = 14,
  kUntilAir = 15,
  kUntilFlag = 16,
  kWatch = 17,
  kHulls = 18,
  kUntilGraph = 19,
  kTestRequest = 20,
  kStop = 21,
};

struct Step {
  uint32_t kind = kGoto;
  float x = 0, z = 0;              // target (goto, gotoj, dash) or direction (look)
  float radius = 1.5f;             // arrival radius, or the look's tolerance in degrees (4)
  uint64_t max_frames = 0;         // boundaries before giving up, 0 none; "at": the boundary
  uint16_t hold_buttons = 0;
  uint32_t mask = 0;               // until-flag
  uint8_t hold_sticks[4] = {128, 128, 128, 128};  // lx, ly, rx, ry of "hold"
  uint32_t count = 0;              // N boundaries, or the game state of until-gstate
  uint32_t first_jump = 8;         // dash: boundaries of the first jump
  uint32_t release = 6;            // dash: boundaries between the jumps
  uint32_t second_jump = 8;        // dash: boundaries of the second jump
  int32_t jump_delay = 0;          // dash: the first jump's boundary from the step's start
  uint16_t dash_buttons = 0;       // dash: pressed around the jump
  bool edge_given = false;         // dash: jump at the edge position instead
  float edge_x = 0, edge_z = 0;
  uint64_t edge_boundary = 0;      // dash, at run time: when the edge was reached, 0 not yet
  std::string name;                // instance, chunk or graph owner
  std::string field;               // until-inst
  bool wanted = true;              // until-flag: set; until-inst: "<"
  float value = 0;                 // until-inst
  int32_t graph = 0;               // until-graph
  int32_t graph_state = -1;        // until-graph, -1 any
  test_requests::Request request;  // the test request step's request
  std::string text;                // the line without its comment, trimmed
  uint32_t line = 0;               // from 1
};

// The most steps a plan holds (each step is a few hundred bytes in memory).
inline constexpr size_t kMaxSteps = 250000;

// Reads plan text (the file at `path`, named in the errors as "<path>:<line>: ..."). On failure
// `steps` is untouched and `error` (may be null) holds the one line.
[[nodiscard]] bool ParsePlan(std::string_view text, const std::string& path, std::vector<Step>* steps,
                             std::string* error);
// Reads the plan file and installs the sampler; false with `error` (may be null) and nothing
// installed when the file cannot be read or a line is bad.
[[nodiscard]] bool Load(const std::string& path, std::string* error);
// True once the plan is complete or a "stop" step ran.
bool Done();

// The override sampler: port 0, slot 0 from the plan at the clock's boundary; any other pad reads
// as not connected.
Pads::Sample Sample(unsigned port, unsigned slot);

// Sets the left stick to push the hero along (dx, dz) as the camera looking along (look_x, look_z)
// sees it; a direction shorter than 0.0001 leaves the sample as it is.
void Steer(float look_x, float look_z, float dx, float dz, Pads::Sample* sample);
// The right stick x that turns the camera by `angle` radians (positive: toward 255).
uint8_t TurnStick(float angle);
// An instance's field for until-inst and the watch line: "x", "y", "z", "xmin".."zmax", and
// anything else the distance in x and z from the player.
float InstField(const probe::Instance& instance, const probe::State& player, std::string_view field);

namespace testing {
// Forgets the plan and the run state.
void Reset();
const std::vector<Step>& Steps();
}  // namespace testing

}  // namespace qr::autopilot
