// The probe unit's foundation: the played character's state, instance lookup, the played-character
// trace with its chunk reports, and the collision export as Wavefront OBJ files.
#include "hle/diag/probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/base/notice.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/diag/guest_read.h"
#include "hle/diag/probe_reads.h"

namespace qr::probe {
namespace {

using diag::F32;
using diag::Follow;
using diag::Has;
using diag::U32;
using diag::U64;

// These limits bound what the code below takes on trust from guest memory: a walk stops at its
// count cap, and a length or id above its cap rejects the whole item.
constexpr uint32_t kLinkWallBytes = 144, kCollisionBytes = 40;
constexpr uint32_t kMaxLinks = 32, kMaxTextBytes = 256;
constexpr uint32_t kMaxTriangles = 400000, kMaxDiskId = 5499;
constexpr uint32_t kDiskNodeTable = 0x31B510u;  // inside the DiskManager record: one node per id

// What the trace remembers between boundaries. `Install` sets the interval and folder,
// `ChunkReport` the last chunk and name, `Sample` the last sample's boundary.
struct Trace {
  // 1 samples at every boundary; 0 turns periodic samples off and leaves chunk changes and forced
  // samples.
  uint32_t interval = 1;
  std::string folder;
  // 0 together with an empty name also matches a character that is in no chunk, so that state
  // alone starts no chunk report.
  uint32_t last_chunk = 0;
  std::string last_name;
  uint64_t last_sample = 0;
};
Trace& TraceState() {
  // Allocated once and never freed, so no destructor runs at exit and the reference stays valid
  // for the hook.
  static Trace* trace = new Trace;
  return *trace;
}

// The last path component of a name (after its last "/" or "\").
std::string BaseName(const std::string& name) {
  // Both separators count, so "a/b\cave" gives "cave"; without a separator the name is returned
  // whole.
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string ChunkLabel(uint32_t chunk) {
  // The string at +312 is preferred and the one at +300 is the fallback, so a label is empty when
  // neither can be read.
  std::string label = RdString(chunk + 312);
  return label.empty() ? RdString(chunk + 300) : label;
}

// The data of a disk-data block by id, 0 when its node is missing.
uint32_t DiskData(uint32_t id) {
  // Two hops: the table slot holds the node's address and the node holds the data's address at +4.
  // `DumpCollision` checks the id against `kMaxDiskId` first, because this function does not.
  const uint32_t node = U32(kDiskNodeTable, 4ull * id);
  return U32(node, 4);
}

void PrintLink(uint32_t number, uint32_t link, const std::string& label) {
  const uint32_t flags = U32(link, 0), linked = U32(link, 4), wall = U32(link, 144);
  std::string line;
  char buffer[256];
  // The buffer is reused for each piece and the pieces are gathered in `line`, so the finished
  // line may be longer than 256 characters; a single piece that is too long is cut.
  std::snprintf(buffer, sizeof buffer, "[probe]   link %u -> %s (flags 0x%08X, linked 0x%08X)",
                number, Shown(label).c_str(), flags, linked);
  line = buffer;
  // Without this check an unreadable wall would be printed as a real one with all its corners at
  // zero.
  if (Has(wall, kLinkWallBytes)) {
    float centre[3] = {};
    // The centre is the mean of the four corners, which lie 16 bytes apart with x, y and z in the
    // first 12; for x values 0, 4, 4 and 0 it adds 0 + 1 + 1 + 0 = 2.
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 3; ++i) centre[i] += F32(wall, 16 * c + 4 * i) / 4;
    }
    std::snprintf(buffer, sizeof buffer, " wall centre (%.1f %.1f %.1f) plane (%.2f %.2f %.2f %.1f) corners",
                  centre[0], centre[1], centre[2], F32(wall, 64), F32(wall, 68), F32(wall, 72), F32(wall, 76));
    line += buffer;
    for (int c = 0; c < 4; ++c) {
      std::snprintf(buffer, sizeof buffer, " (%.1f %.1f %.1f)", F32(wall, 16 * c), F32(wall, 16 * c + 4),
                    F32(wall, 16 * c + 8));
      line += buffer;
    }
  }
  orvo::notice::WriteWhole(line);
}

void ChunkReport(uint64_t boundary, const State& state) {
  Trace& trace = TraceState();
  // Remembered before the early return, so that leaving all chunks counts as one change; otherwise
  // `Sample` would see a change again at the next boundary.
  trace.last_chunk = state.chunk;
  trace.last_name = state.chunk_name;
  if (state.chunk == 0) return;
  const uint32_t chunk = state.chunk;
  orvo::notice::Printf("[probe] @%llu chunk 0x%08X '%s' (name '%s', state %u) links:\n",
                       (unsigned long long)boundary, chunk, Shown(state.chunk_name).c_str(),
                       Shown(RdString(chunk + 300)).c_str(), (U32(chunk, 288) >> 18) & 15);
  // Does nothing without a dump folder, so the report can call it unconditionally here and for the
  // linked chunks.
  DumpCollision(chunk, state.chunk_name);
  uint32_t link = U32(chunk, 336);
  // The links form a list chained through +8; the cap ends the walk even if the chain loops back
  // on itself.
  for (uint32_t n = 0; n < kMaxLinks && link != 0; ++n) {
    const uint32_t linked = U32(link, 4);
    // A link with no chunk behind it, or one whose chunk has no readable name, is still printed,
    // with "?" as its label and without a collision dump.
    std::string label = linked != 0 ? ChunkLabel(linked) : std::string();
    if (!label.empty()) DumpCollision(linked, label);
    PrintLink(n, link, label.empty() ? "?" : label);
    link = U32(link, 8);
  }
  DumpInstances(boundary);
}

}  // namespace

std::string RdString(uint32_t address) {
  const uint32_t text = U32(address, 0), length = U32(address, 4);
  // The length is checked before the copy, so a corrupt value can't cause a huge allocation. The
  // text needs no terminator, and zero bytes inside it are kept.
  if (text == 0 || length == 0 || length > kMaxTextBytes || !Has(text, length)) return {};
  return std::string(reinterpret_cast<const char*>(GuestRange(text, length)), length);
}

// The game state, lives and clocks are filled before the character is looked up, so they are set
// even when the result is false; `Sample` prints the game state in that case.
bool Read(State* state) {
  *state = State{};
  const uint32_t controller = U32(guest::kGameContext, 0);
  if (controller != 0) {
    // The state is bits 44 to 49 of the 64-bit word: shift out the lower 44, then keep six, for a
    // range of 0 to 63.
    state->game_state = uint32_t(U64(controller, 8) >> 44) & 63;
    state->lives = (U32(controller, 1280) >> 7) & 127;
  }
  state->clock = U32(guest::kGlobalClock, 4);
  state->frame_time = U32(U32(guest::kGameClockController, 0), 4);
  const uint32_t player = Follow(guest::kPlayableCharacter, 0, kPlayerBytes);
  const uint32_t context = Follow(player, 0, kContextBytes);
  if (context == 0) return false;
  state->present = true;
  state->context = context;
  state->chunk = U32(context, 160);
  state->chunk_name = state->chunk != 0 ? RdString(state->chunk + 312) : std::string();
  // Position and facing both come from the place record, so without one both stay zero while the
  // result is still true.
  if (PlacePosition(context, state->position)) {
    const uint32_t place = U32(context, 8);
    state->facing[0] = F32(place, 32);
    state->facing[1] = F32(place, 40);
  }
  for (int i = 0; i < 3; ++i) state->velocity[i] = F32(player, 96 + 4 * i);
  // One word packs four values: 0x1230 gives mode 3, standing 2, ground 1 and dead 0.
  const uint32_t mode = U32(player, 112);
  state->mode = (mode >> 4) & 15;
  state->standing = (mode >> 8) & 15;
  state->ground = (mode >> 12) & 1;
  state->dead = (mode >> 14) & 1;
  const uint32_t body = Follow(player, 16, kBodyBytes);
  if (body != 0) state->health = (U32(body, 20) >> 6) & 0xFF;
  // The chunk's address is a raw word that may be stale or 0, so its size is checked before the
  // camera fields are read; otherwise they stay zero.
  if (Has(state->chunk, kChunkBytes)) {
    for (int i = 0; i < 3; ++i) state->camera[i] = F32(state->chunk, 64 + 4 * i);
    state->look[0] = F32(state->chunk, 48);
    state->look[1] = F32(state->chunk, 56);
  }
  return true;
}

// The temporary strings made by `Shown` live until the end of the full call, which keeps their
// `c_str()` pointers valid while the line is formatted.
void Print(uint64_t boundary, const State& s) {
  orvo::notice::Printf(
      "[probe] @%llu pos (%.3f %.3f %.3f) vel (%.3f %.3f %.3f) face (%.2f %.2f) mode %u standing %u "
      "ground %u dead %u cam (%.1f %.1f %.1f) look (%.2f %.2f) gstate %u chunk %s clock %u "
      "frame_time %u lives %u health %u\n",
      (unsigned long long)boundary, s.position[0], s.position[1], s.position[2], s.velocity[0],
      s.velocity[1], s.velocity[2], s.facing[0], s.facing[1], s.mode, s.standing, s.ground, s.dead,
      s.camera[0], s.camera[1], s.camera[2], s.look[0], s.look[1], s.game_state,
      s.chunk_name.empty() ? "-" : Shown(s.chunk_name).c_str(), s.clock, s.frame_time, s.lives,
      s.health);
}

bool PlacePosition(uint32_t context, float out[3]) {
  const uint32_t place = Follow(context, 8, kPlaceBytes);
  if (place == 0) return false;
  // Bit 2 of the byte at +96 chooses the source: set takes the translation row of the matrix at
  // +48, clear takes the separate position at +64.
  const uint32_t at = (diag::U8(place, 96) & 4) != 0 ? 48 : 64;
  // `out` is written only on success, so a caller that ignores the result has to initialise it, as
  // the callers here do.
  for (int i = 0; i < 3; ++i) out[i] = F32(place, at + 4 * i);
  return true;
}

// Goes from the context to its name node, on to the object and then to the string at +20. An empty
// result may mean a missing object or an unreadable name.
std::string ContextName(uint32_t context) {
  const uint32_t node = Follow(context, 220, kNameNodeBytes);
  const uint32_t object = Follow(node, 120, kObjectBytes);
  return object != 0 ? RdString(object + 20) : std::string();
}

// Visits the kind 1 list, whose head is at 8 + 4 * 1 = 12 in the lists record. The name may be
// empty, and the visitor has no way to stop the walk.
void ForEachNamedInstance(const std::function<void(uint32_t context, const std::string& name)>& visit) {
  State state;
  if (!Read(&state)) return;
  const uint32_t chunk = Has(state.chunk, kChunkBytes) ? state.chunk : 0;
  const uint32_t lists = Follow(chunk, 348, kListsBytes);
  if (lists == 0) return;
  uint32_t node = U32(lists, 12);
  // The count bounds a list that loops, and `Has` ends the walk at a null or unreadable node.
  for (uint32_t n = 0; n < kMaxNodes && Has(node, kNodeBytes); ++n) {
    const uint32_t context = Follow(node, 0, kContextBytes);
    const uint32_t object = Follow(node, 120, kObjectBytes);
    // Nodes lacking a context or an object are skipped, so visitors may rely on a nonzero context.
    if (context != 0 && object != 0) visit(context, RdString(object + 20));
    node = U32(node, 16);
  }
}

bool FindInstance(std::string_view name, Instance* result) {
  *result = Instance{};
  State player;
  // The result needs no check: without a character `ForEachNamedInstance` visits nothing and the
  // search ends with false.
  Read(&player);
  // "crate@" searches for "crate" and takes the nearest; "crate" takes the first in list order.
  // The match is a case-sensitive substring, so an empty pattern matches every name.
  const bool nearest = !name.empty() && name.back() == '@';
  const std::string pattern(nearest ? name.substr(0, name.size() - 1) : name);
  uint32_t best = 0;
  float best_distance = 1e30f;
  bool done = false;
  ForEachNamedInstance([&](uint32_t context, const std::string& instance_name) {
    // `done` stands in for stopping the walk: once the first match is taken, later visits return
    // at once.
    if (done || instance_name.find(pattern) == std::string::npos) return;
    float p[3] = {};
    PlacePosition(context, p);
    if (!nearest) {
      best = context;
      done = true;
      return;
    }
    // Height is left out, and squared distances suffice for comparing: offsets of 3 and 4 give 25.
    // With the strict comparison below, the earlier of two equal distances wins.
    const float dx = p[0] - player.position[0], dz = p[2] - player.position[2];
    const float distance = dx * dx + dz * dz;
    if (distance < best_distance) best_distance = distance, best = context;
  });
  // 0 can mean "none" because visited contexts are never 0.
  if (best == 0) return false;
  result->found = true;
  PlacePosition(best, result->position);
  for (int i = 0; i < 3; ++i) {
    result->box_min[i] = F32(best, 64 + 4 * i);
    result->box_max[i] = F32(best, 80 + 4 * i);
  }
  result->flags = U32(best, 4);
  return true;
}

void Install(uint32_t interval, std::string dump_folder, Clock* clock) {
  Trace& trace = TraceState();
  trace.interval = interval;
  trace.folder = std::move(dump_folder);
  Clock& c = clock != nullptr ? *clock : Services::Get().clock();
  // The lambda captures nothing; `Sample` reads the settings from the trace state each time, so a
  // later change to them takes effect without a new hook.
  c.AddBoundaryHook("trace-player", [](uint64_t boundary) { Sample(boundary, false); });
  orvo::notice::Printf("[probe] tracing the played character every %u boundaries (and at every chunk change)\n",
                       interval);
}

void SampleNow(uint64_t boundary) { Sample(boundary, true); }

// A missing character leaves the trace state alone, so one that comes back in the same chunk does
// not set off a second chunk report.
void Sample(uint64_t boundary, bool force) {
  Trace& trace = TraceState();
  State state;
  if (!Read(&state)) {
    if (force) {
      orvo::notice::Printf("[probe] @%llu no player character (gstate %u)\n",
                           (unsigned long long)boundary, state.game_state);
    }
    return;
  }
  // The name is compared as well as the address, so a different chunk loaded at the same address
  // is noticed.
  if (state.chunk != trace.last_chunk || state.chunk_name != trace.last_name) {
    // A chunk change restarts the interval, so the next periodic sample comes a full interval
    // after it.
    trace.last_sample = boundary;
    Print(boundary, state);
    PrintModel(boundary, state.context);
    ChunkReport(boundary, state);
    return;
  }
  // With interval 30 and a last sample at 100, boundary 129 is skipped (29 < 30) and 130 is
  // printed.
  if (!force && (trace.interval == 0 || boundary - trace.last_sample < trace.interval)) return;
  trace.last_sample = boundary;
  Print(boundary, state);
  PrintModel(boundary, state.context);
}

void DumpCollision(uint32_t chunk, const std::string& name) {
  const std::string& folder = TraceState().folder;
  if (folder.empty() || !Has(chunk, kChunkBytes)) return;
  const uint32_t collision = Follow(chunk, 444, kCollisionBytes);
  if (collision == 0) return;
  const uint32_t triangles = U32(collision, 12), vertices = U32(collision, 16);
  const uint32_t triangle_id = U32(collision, 28);
  const int32_t vertex_id = diag::S32(collision, 32);
  // The vertex id is signed and a negative one is refused before the cast to unsigned, which would
  // turn it into a huge index.
  if (triangle_id > kMaxDiskId || vertex_id < 0 || vertex_id > int32_t(kMaxDiskId)) return;
  if (triangles == 0 || triangles > kMaxTriangles) return;
  const uint32_t triangle_data = DiskData(triangle_id), vertex_data = DiskData(uint32_t(vertex_id));
  // The sizes are 64-bit products, so a large count can't wrap to a small one that passes. Both
  // loops below rely on this check for their addresses.
  if (!Has(triangle_data, 8ull * triangles) || !Has(vertex_data, 16ull * vertices)) return;
  const std::string path = folder + "/" + BaseName(name) + ".obj";
  // O_EXCL: an existing file (or a link planted in its place) is never touched.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  // An existing file also ends here, so revisiting a chunk writes nothing, and of two chunks with
  // the same base name the first one dumped keeps the file.
  if (fd < 0) return;
  FILE* file = ::fdopen(fd, "w");
  // Until `fdopen` succeeds the descriptor has to be closed by hand; afterwards `fclose` closes
  // both.
  if (file == nullptr) {
    ::close(fd);
    return;
  }
  std::fprintf(file, "# Quillrun collision dump: %s (%u triangles, %u vertices); faces carry the "
                     "surface index as a group\n", Shown(name).c_str(), triangles, vertices);
  for (uint32_t v = 0; v < vertices; ++v) {
    const uint32_t at = vertex_data + 16 * v;
    std::fprintf(file, "v %.4f %.4f %.4f\n", F32(at, 0), F32(at, 4), F32(at, 8));
  }
  for (uint32_t t = 0; t < triangles; ++t) {
    // A triangle is three 18-bit vertex indices with a 10-bit surface above them. Indices 0, 1, 2
    // and surface 5 are written as "f 1 2 3 # s5", since OBJ counts vertices from 1.
    const uint64_t word = U64(triangle_data, 8ull * t);
    const uint32_t a = uint32_t(word & 0x3FFFF), b = uint32_t((word >> 18) & 0x3FFFF);
    const uint32_t c = uint32_t((word >> 36) & 0x3FFFF), surface = uint32_t(word >> 54);
    // A face that points past the vertices is left out, while the counts in the header and the
    // notice remain those of the table.
    if (a >= vertices || b >= vertices || c >= vertices) continue;
    std::fprintf(file, "f %u %u %u # s%u\n", a + 1, b + 1, c + 1, surface);
  }
  std::fclose(file);
  orvo::notice::Printf("[probe] collision of %s written: %s (%u triangles)\n", Shown(name).c_str(),
                       Shown(path).c_str(),
                       triangles);
}

std::string SidecarLines(std::string* level) {
  State state;
  // Cleared before the read, so a failure can't leave the caller with an old level name.
  if (level != nullptr) level->clear();
  if (!Read(&state)) return {};
  if (level != nullptr) *level = Shown(state.chunk_name);
  char place[128];
  std::snprintf(place, sizeof place, "%.3f %.3f %.3f", state.position[0], state.position[1],
                state.position[2]);
  return "level=" + Shown(state.chunk_name) + "\nplace=" + place + "\ngame_state=" +
         std::to_string(state.game_state) + "\n";
}

namespace testing {
// Resets the settings and memory but does not remove a hook already added to a clock.
void Reset() { TraceState() = Trace{}; }
}  // namespace testing

}  // namespace qr::probe
