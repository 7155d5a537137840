// The "cutscene state" hook (state lines at changes into or out of StartingPlay, Playing and
// Watching, and every period boundaries while in one of them) and the "cutscene starts" hook (a
// line whenever a runner of a loaded instance starts a new base behaviour graph).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "engine/base/notice.h"
#include "game/guest_map.h"
#include "hle/diag/cutscenes.h"
#include "hle/diag/guest_read.h"
#include "hle/diag/harness.h"

namespace qr::cutscenes {
namespace {

using diag::F32;
using diag::Follow;
using diag::Has;
using diag::S32;
using diag::U16;
using diag::U32;

constexpr uint32_t kSoundSystemBytes = 224;
constexpr uint32_t kStreamBytes = 64;
constexpr uint32_t kSavedBlockBytes = 36;
constexpr uint32_t kCounters = 1000;
constexpr uint32_t kStartingPlay = 11, kPlaying = 12, kWatching = 13;
// Differs from the three followed states, so the first state read counts as a change but prints
// only if it is itself followed.
constexpr uint32_t kNoState = UINT32_MAX;

std::string Num(uint64_t v) { return std::to_string(v); }
std::string Signed(int64_t v) { return std::to_string(v); }
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Vec4f(const Position& p) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "[%.4f,%.4f,%.4f]", double(p.x), double(p.y), double(p.z));
  return buffer;
}

bool Followed(uint32_t state) {
  return state == kStartingPlay || state == kPlaying || state == kWatching;
}

std::string Words(uint32_t block) {
  // 36 bytes are a leading word, which is not printed, and the eight words after it. A missing
  // block prints eight zeros, so the array length stays fixed.
  const bool whole = Has(block, kSavedBlockBytes);
  std::string out = "[";
  for (uint32_t k = 0; k < 8; ++k) out += (k ? "," : "") + Num(whole ? U32(block, 4 + 4 * k) : 0);
  return out + "]";
}

std::string Instance(uint32_t node) {
  const uint32_t context = U32(node, 0);
  const uint32_t record = U32(node, 132);
  const Position place = Has(context, kContextBytes) ? PlacePosition(U32(context, 8)) : Position{};
  // The id needs only the first 344 bytes of the context (340 + 4), so it is tested on its own and
  // not with the full context size used for the place.
  return "{\"id\":" + Signed(Has(context, 344) ? S32(context, 340) : -1) +
         ",\"a\":" + Signed(Has(record, 24) ? int16_t(U16(record, 22)) : -1) +
         ",\"seen\":" + Num(U32(context, 336) & 0xFFFFFFu) + ",\"n\":" + Quoted(ObjectName(node)) +
         ",\"p\":" + Vec4f(place) + ",\"f\":" + Num(U32(context, 4)) + ",\"r\":[" +
         RunnerJson(U32(node, 160)) + "," + RunnerJson(U32(node, 164)) + "]}";
}

std::string Chunk(uint32_t record) {
  // "saved" and "unsaved" come from the record, not from the loaded chunk, so they do not depend
  // on the chunk being loaded.
  std::string out = "{\"c\":" + Quoted(GuestText(record)) + ",\"saved\":" + Words(U32(record, 28)) +
                    ",\"unsaved\":" + Words(U32(record, 32)) + ",\"i\":[";
  const std::vector<uint32_t> nodes = ObjectNodes(InstanceLists(LoadedChunk(record)), kRunnerNodeBytes);
  for (size_t k = 0; k < nodes.size(); ++k) out += (k ? "," : "") + Instance(nodes[k]);
  return out + "]}";
}

std::string ProgressMembers() {
  const uint32_t controller = Follow(guest::kGameContext, 0, kControllerBytes);
  // Like the other three member builders, this returns text that begins with a comma, or nothing
  // at all. StateLine can therefore join the parts without separators, and a missing source drops
  // its keys.
  if (controller == 0) return {};
  std::string out = ",\"counts\":" + Num(U32(controller, 1280)) + ",\"play\":" +
                    Num(U32(controller, 1284)) + ",\"levels\":[";
  for (uint32_t k = 0; k < 16; ++k) out += (k ? "," : "") + Num(U32(controller, 1332 + 4 * k));
  return out + "]";
}

std::string PlayerMembers() {
  const uint32_t player = Follow(guest::kPlayableCharacter, 0, kPlayerBytes);
  const uint32_t context = Follow(player, 0, kContextBytes);
  if (context == 0) return {};
  const uint32_t chunk = Follow(context, 160, kChunkDataBytes);
  std::string out = ",\"player\":{\"p\":" + Vec4f(PlacePosition(U32(context, 8))) + ",\"chunk\":" +
                    Quoted(chunk != 0 ? GuestText(chunk + 312) : "") + ",\"state\":" +
                    Num(U32(player, 112)) + "}";
  // The camera position is read from the player's chunk, so without a chunk the key is left out,
  // while "player" stays with an empty chunk name.
  if (chunk != 0) out += ",\"camera\":" + Vec4f({F32(chunk, 64), F32(chunk, 68), F32(chunk, 72)});
  return out;
}

int64_t StreamWord(uint32_t sound, uint32_t offset) {
  const uint32_t stream = Follow(sound, offset, kStreamBytes);
  // -1 stands for a slot without a stream; a stream whose word is -1 looks the same.
  return stream != 0 ? int64_t(S32(stream, 32)) : -1;
}

std::string MusicMembers() {
  const uint32_t sound = Follow(guest::kSoundSystem, 0, kSoundSystemBytes);
  if (sound == 0) return {};
  std::string out = ",\"music\":[";
  for (uint32_t k = 0; k < 4; ++k) {
    // Each pair takes its first stream from the slots at +16 and its second from those at +0: k =
    // 0 reads +16 and +0, k = 3 reads +28 and +12.
    out += (k ? ",[" : "[") + Signed(StreamWord(sound, 16 + 4 * k)) + "," +
           Signed(StreamWord(sound, 4 * k)) + "]";
  }
  return out + "]";
}

std::string ChunkMembers() {
  const uint32_t table = ChunkTable();
  if (table == 0) return {};
  std::string out = ",\"counters\":{";
  bool first = true;
  for (uint32_t n = 0; n < kCounters; ++n) {
    const int32_t value = S32(table, 4120 + 4 * n);
    // Only counters other than zero are printed, keyed by their number, so a key that is absent
    // means 0. Counter 7 at -2 prints as "7":-2.
    if (value == 0) continue;
    out += (first ? "\"" : ",\"") + Num(n) + "\":" + Signed(value);
    first = false;
  }
  out += "},\"chunks\":[";
  const std::vector<uint32_t> records = ChunkRecords(table);
  for (size_t k = 0; k < records.size(); ++k) out += (k ? "," : "") + Chunk(records[k]);
  return out + "]";
}

}  // namespace

void StateLine(uint64_t boundary, uint32_t game_state) {
  // The object is left open here and closed in the write below.
  const std::string object = "{\"b\":" + Num(boundary) + ",\"gs\":" + Num(game_state) +
                             ",\"clock\":" + Num(U32(guest::kGlobalClock, 4)) + ProgressMembers() +
                             PlayerMembers() + MusicMembers() + ChunkMembers();
  orvo::notice::WriteWhole("[cs.state] " + object + "}");
}

Hook StateHook(const StateArgs& args) {
  struct Tracked {
    uint32_t state = kNoState;  // the remembered game state
    uint64_t next = 0;          // the next boundary of a periodic line
  };
  auto f = std::make_shared<Tracked>();
  return [args, f](uint64_t b) {
    // Boundaries outside the range return before the state is read, so nothing is remembered from
    // them and the first one inside counts as a change.
    if (b < args.first || b > args.last) return;
    uint32_t state = 0;
    if (!harness::ReadGameState(&state, nullptr, nullptr)) return;
    bool print = false;
    if (state != f->state) {
      // One followed side is enough: Playing to a state that is not followed prints a last line,
      // and later changes among such states print nothing.
      print = Followed(state) || Followed(f->state);
      f->state = state;
    } else {
      print = Followed(state) && b >= f->next;
    }
    if (!print) return;
    // Set after every line, so a change line restarts the period too: with a period of 100, a
    // change at 250 puts the next periodic line at 350, not 300.
    f->next = b + args.period;
    StateLine(b, state);
  };
}

Hook StartsHook() {
  // Maps each runner's address to the base graph id it had at the boundary before. It starts
  // empty, so the first call reports every graph already running.
  auto previous = std::make_shared<std::unordered_map<uint32_t, int32_t>>();
  return [previous](uint64_t b) {
    // Built anew at each boundary and then put in place of the old map, so runners of unloaded
    // chunks drop out and are reported again when they return.
    std::unordered_map<uint32_t, int32_t> current;
    for (const uint32_t record : ChunkRecords(ChunkTable())) {
      const std::string chunk = GuestText(record);
      for (const uint32_t node : ObjectNodes(InstanceLists(LoadedChunk(record)), kRunnerNodeBytes)) {
        for (uint32_t which = 0; which < 2; ++which) {
          const uint32_t runner = U32(node, 160 + 4 * which);
          if (!Has(runner, kRunnerBytes)) continue;
          int32_t graph = -1;
          if (U32(runner, 20) != 0) {
            // +44 is level 0 of the array RunnerJson walks, so graphs started on higher levels are
            // not reported.
            const uint32_t execution = Follow(runner, 44, kExecutionStateBytes);
            const uint32_t g = Follow(execution, 0, kGraphBytes);
            if (g != 0) graph = U16(g, 0);
          }
          // Idle runners are stored as -1 as well. Graph 40, idle, then 40 again is therefore
          // reported twice, while 40 at two boundaries in a row is reported once, even if it was
          // restarted in between.
          current[runner] = graph;
          if (graph < 0) continue;
          const auto seen = previous->find(runner);
          if (seen != previous->end() && seen->second == graph) continue;
          const bool has_object = Has(U32(node, 120), kObjectBytes);
          const uint32_t originator = U32(runner, 32);
          orvo::notice::Printf("[cs.starts] b %llu: %s %s r%u runs %d <- %s\n",
                               (unsigned long long)b, chunk.c_str(),
                               has_object ? ObjectName(node).c_str() : "?", which, graph,
                               originator != 0 ? InstanceName(originator).c_str() : "-");
        }
      }
    }
    *previous = std::move(current);
  };
}

}  // namespace qr::cutscenes
