// The probes: read-only diagnostics over the game's own records in guest memory. The played
// character's state (`Read`, `Print`), instance lookup by name, the "trace-player" hook of
// --trace-player with chunk reports and Wavefront OBJ collision files for --dump-collision, the
// instance, hull and texture-table dumps, and the "trace-moves" and "trace-bodies" hooks.
// Everything read comes from the game and the disc data and is distrusted: every field is read
// through the guarded reads of hle/diag/guest_read.h (unreadable reads as 0, an address sum that
// would wrap past 2^32 is unreadable), every walk is bounded, sizes are computed in 64 bits, and an
// OBJ file name keeps only the last path component of the chunk's name, so a dump never leaves its
// folder. The probes never write guest memory. Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qr {
class Clock;
}

namespace qr::probe {

// The played character's state, as `Read` fills it.
struct State {
  bool present = false;
  uint32_t game_state = 0;
  float position[3] = {};
  float velocity[3] = {};
  float facing[2] = {};  // x and z of the place matrix's row 2
  uint32_t mode = 0, standing = 0, ground = 0, dead = 0;
  float camera[3] = {};  // translation of the chunk's matrix
  float look[2] = {};    // x and z of the chunk matrix's row 2
  uint32_t chunk = 0;    // guest address of its ChunkData, 0 when none
  uint32_t context = 0;  // guest address of its InstanceContext
  std::string chunk_name;
  uint32_t clock = 0;
  uint32_t frame_time = 0;
  uint32_t lives = 0;
  uint32_t health = 0;  // its body's state word +20, bits 6-13 (0 without a body)
};

// An instance found by name.
struct Instance {
  bool found = false;
  float position[3] = {};
  float box_min[3] = {};
  float box_max[3] = {};
  uint32_t flags = 0;
};

// Fills `state` from guest memory (cleared first); true when the played character is present.
bool Read(State* state);
// One "[probe] @..." sample line.
void Print(uint64_t boundary, const State& state);
// The "[probe] @N model ..." line of the instance context's model node (node class 3): its OGI's
// id and counts, and with an animator its joint nodes, its bound slots, the joint controllers on
// its joint nodes, its posed bit and the newest player of its root joint (animation id, elapsed
// and pass length in ticks, blend weight); nothing without a model node. The trace prints it
// after each sample.
void PrintModel(uint64_t boundary, uint32_t context);
// An instance of the played character's chunk whose name contains `name` (the first, or with a
// final "@" the nearest to the character in x and z); false, `result` all zero, when none.
bool FindInstance(std::string_view name, Instance* result);
// The GameString at `address` (text address, length): 1 to 256 bytes inside guest memory, taken as
// they are; empty otherwise.
std::string RdString(uint32_t address);

// The played-character trace: its hook "trace-player" (on the services' clock when none is given)
// prints a sample every `interval` boundaries and at every chunk change, with a chunk report and,
// with a non-empty `dump_folder`, the chunk's collision as an OBJ file there.
void Install(uint32_t interval, std::string dump_folder, Clock* clock = nullptr);
// One sample at once, whatever the interval; a missing character is reported.
void SampleNow(uint64_t boundary);
// The trace's step, as the hook calls it (force false).
void Sample(uint64_t boundary, bool force);
// Writes one chunk's static collision mesh to <dump folder>/<base name>.obj unless that file
// exists; the trace's folder is used.
void DumpCollision(uint32_t chunk, const std::string& name);

// The dumps of the played character's chunk.
void DumpInstances(uint64_t boundary);
void DumpHulls(std::string_view name, uint64_t boundary);
void DumpTextureTable(uint64_t boundary);

// The move trace ("trace-moves", QR_TRACE_MOVES) and the body trace ("trace-bodies",
// --trace-bodies N; QR_TRACE_BODIES_ALL, QR_TRACE_INSTANCES, QR_PROBE_DUMP).
void InstallMoves(Clock* clock = nullptr);
void InstallBodies(uint32_t interval, Clock* clock = nullptr);
// Start-up's probes, in this order: the played-character trace for --trace-player N (N not 0),
// the body trace for --trace-bodies N (N not 0), the move trace when QR_TRACE_MOVES begins with "1".
void InstallTraces(uint32_t trace_player, const std::string& dump_folder, uint32_t trace_bodies,
                   Clock* clock = nullptr);
using Hook = std::function<void(uint64_t boundary)>;
Hook MovesHook();
// `all` prints every body; `instances` and `dump` are the QR_TRACE_INSTANCES and QR_PROBE_DUMP
// texts (read once by InstallBodies' hook when it first needs them).
Hook BodiesHook(uint32_t interval, bool all, std::function<std::string()> instances,
                std::function<std::string()> dump);
// The QR_PROBE_DUMP words of `list` (ADDR:COUNT@BOUNDARY,...) due at `boundary` ("[probe.dump]" lines).
void DumpWords(std::string_view list, uint64_t boundary);

// The extra lines of a savestate sidecar: "level=", "place=" and "game_state=" when the probe can
// read the played character, else empty; `level` gets the level's name (empty when none).
std::string SidecarLines(std::string* level);

namespace testing {
// Forgets the trace's state (interval, folder, last chunk, last sample).
void Reset();
}  // namespace testing

}  // namespace qr::probe
