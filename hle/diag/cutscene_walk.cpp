// The cutscene tools' shared readers, walks and lookups, their argument grammars, installation and
// the "cutscene start" hook.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/diag/cutscenes.h"
#include "hle/diag/guest_read.h"
#include "hle/diag/harness.h"

namespace qr::cutscenes {
namespace {

using diag::Follow;
using diag::Has;
using diag::U16;
using diag::U32;
using diag::U8;

// A longer guest string reads as empty and is not cut short, so two names never match on a
// truncated beginning.
constexpr uint32_t kMaxTextBytes = 200;
constexpr uint32_t kPlaying = 12;

// An unsigned decimal number at `at`: blanks, an optional sign, digits; false without digits.
// A "-" negates modulo 2^64, as the C library's reader does.
bool ReadNumber(std::string_view text, size_t* at, uint64_t* value) {
  // The scan moves a local copy, so a failed read leaves both outputs as they were; ParseState
  // counts on that to keep its defaults and its place in the text.
  size_t i = *at;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits = i;
  uint64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t d = uint64_t(text[i] - '0');
    // The division tests for overflow before the multiplication. With n at 1844674407370955161 a 5
    // still fits and gives UINT64_MAX exactly, while a 6 saturates; further digits are then
    // consumed without changing the value.
    n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
  }
  if (i == digits) return false;
  *value = negative ? uint64_t(0) - n : n;
  *at = i;
  return true;
}

uint64_t NumberOr(std::string_view text, uint64_t fallback) {
  size_t at = 0;
  uint64_t value = 0;
  return ReadNumber(text, &at, &value) ? value : fallback;
}

Clock& ClockOf(Clock* clock) { return clock != nullptr ? *clock : Services::Get().clock(); }

// The InstanceContext of the active playable character, 0 without one.
uint32_t PlayerContext() {
  const uint32_t player = Follow(guest::kPlayableCharacter, 0, kPlayerBytes);
  return player != 0 ? U32(player, 0) : 0;
}

// Whether the object name `object` answers to `name`: equal, or equal to its part after the last "|".
bool NameMatches(const std::string& object, const std::string& name) {
  if (object == name) return true;
  // Only the last bar counts: "a|b|door" answers to "door" and to its whole text, but not to
  // "b|door".
  const size_t bar = object.rfind('|');
  return bar != std::string::npos && object.compare(bar + 1, std::string::npos, name) == 0;
}

// The level of a runner that runs `graph` (and is in state `state` when >= 0).
bool RunnerRunsGraph(uint32_t runner, int graph, int state) {
  if (!Has(runner, kRunnerBytes) || U32(runner, 20) == 0) return false;
  // The byte at 40 is the index of the deepest level, not a count: 2 means the words at 44, 48 and
  // 52 are read. With the clamp to 7 the last word read is at 72, inside the runner's 96 bytes.
  const uint32_t depth = std::min<uint32_t>(U8(runner, 40), kMaxLevels - 1);
  for (uint32_t level = 0; level <= depth; ++level) {
    const uint32_t execution = U32(runner, 44 + 4 * level);
    // A missing execution record ends the search, while a level with another graph is merely
    // passed over.
    if (!Has(execution, kExecutionStateBytes)) return false;
    const uint32_t g = U32(execution, 0);
    if (!Has(g, kGraphBytes) || U16(g, 0) != uint32_t(graph)) continue;
    if (state < 0) return true;
    if (StateIndex(StateList(g), U32(execution, 4)) == state) return true;
  }
  return false;
}

}  // namespace

// "30@100-500" gives period 30, first 100 and last 500. A missing or zero period becomes 60, and a
// bound without digits keeps its default, so "30@100" has no upper end.
StateArgs ParseState(std::string_view value) {
  StateArgs args;
  const uint64_t period = NumberOr(value, 0);
  args.period = period == 0 ? 60 : uint32_t(period);
  const size_t at = value.find('@');
  if (at == std::string_view::npos) return args;
  size_t i = at + 1;
  uint64_t number = 0;
  if (ReadNumber(value, &i, &number)) args.first = number;
  if (i < value.size() && value[i] == '-') {
    ++i;
    if (ReadNumber(value, &i, &number)) args.last = number;
  }
  return args;
}

// Suffixes are cut from the right, the boundary before the message, so the name may hold earlier
// colons when a message is given. "gate|door:90@600" gives boundary 600, message 90 and name
// "gate|door". The default message 87 needs the colon to be absent: "door:" asks for message 0.
StartArgs ParseStart(std::string_view value) {
  StartArgs args;
  const size_t at = value.rfind('@');
  if (at != std::string_view::npos) {
    args.boundary = NumberOr(value.substr(at + 1), 0);
    value = value.substr(0, at);
  }
  const size_t colon = value.rfind(':');
  if (colon != std::string_view::npos) {
    args.message = uint32_t(NumberOr(value.substr(colon + 1), 0));
    value = value.substr(0, colon);
  }
  args.name = std::string(value);
  return args;
}

LinksArgs ParseLinks(std::string_view value) {
  LinksArgs args;
  if (value.substr(0, 4) == "play") {
    args.play = true;
    return args;
  }
  size_t i = 0;
  uint64_t number = 0;
  // Reading stops at the first piece that does not start with a number, so "10,20,x,30" gives 10
  // and 20, and "10,,20" gives 10 alone.
  while (ReadNumber(value, &i, &number)) {
    args.boundaries.push_back(number);
    if (i < value.size() && value[i] == ',') ++i;
  }
  return args;
}

std::string GuestText(uint32_t address) {
  const uint32_t text = U32(address, 0);
  const uint32_t length = U32(address, 4);
  if (text == 0 || length == 0 || length > kMaxTextBytes || !Has(text, length)) return {};
  const uint8_t* bytes = GuestRange(text, length);
  std::string out;
  out.reserve(length + 8);
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t c = bytes[i];
    // Since the escapes are part of the result, a name holding a quote or a backslash is matched
    // in its escaped form.
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c < 32 || c > 126 ? '?' : char(c));
  }
  return out;
}

Position PlacePosition(uint32_t place) {
  if (!Has(place, kPlaceBytes)) return {};
  // Bit 2 of the byte at 96 chooses which of the record's two positions is read; both lie inside
  // the size checked above.
  const uint32_t at = (U8(place, 96) & 4) != 0 ? 48 : 64;
  return {diag::F32(place, at), diag::F32(place, at + 4), diag::F32(place, at + 8)};
}

std::string ObjectName(uint32_t node) {
  const uint32_t object = Follow(node, 120, kObjectBytes);
  return object != 0 ? GuestText(object + 20) : std::string();
}

std::string InstanceName(uint32_t context) {
  if (!Has(context, kContextBytes)) return {};
  const uint32_t node = Follow(context, 220, kNameNodeBytes);
  return node != 0 ? ObjectName(node) : std::string();
}

std::vector<uint32_t> StateList(uint32_t graph) {
  std::vector<uint32_t> states;
  uint32_t state = U32(graph, 20);
  while (states.size() < kMaxStates && Has(state, kGraphStateBytes)) {
    states.push_back(state);
    // Bit 15 of a state's first word says that another state follows; without it the word at 12 is
    // not taken as a link. A chain that loops back ends at kMaxStates with repeated entries, and
    // StateIndex then returns the first of them.
    if ((U32(state, 0) & 0x8000u) == 0) break;
    state = U32(state, 12);
  }
  return states;
}

int32_t StateIndex(const std::vector<uint32_t>& states, uint32_t state) {
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i] == state) return int32_t(i);
  }
  return -1;
}

uint32_t ChunkTable() {
  const uint32_t table = U32(guest::kChunkManagerForLoading, 0);
  return Has(table, kChunkTableBytes) ? table : 0;
}

std::vector<uint32_t> ChunkRecords(uint32_t table) {
  std::vector<uint32_t> records;
  if (table == 0) return records;
  const uint32_t count = std::min<uint32_t>(U16(table, 0), kMaxChunks);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = U32(table, 4 + 4 * i);
    // Unusable records are dropped, so a position in the result is not necessarily the record's
    // slot in the table.
    if (Has(record, kChunkRecordBytes)) records.push_back(record);
  }
  return records;
}

// Takes two hops, record to reference to data, and gives 0 when either is missing. A zero base
// reads as 0 throughout these helpers, which lets FindObjectNode nest them without a test between
// the calls.
uint32_t LoadedChunk(uint32_t record) {
  const uint32_t reference = Follow(record, 20, kChunkReferenceBytes);
  return reference != 0 ? Follow(reference, 0, kChunkDataBytes) : 0;
}

uint32_t InstanceLists(uint32_t chunk_data) { return Follow(chunk_data, 348, kInstanceListsBytes); }

std::vector<uint32_t> ListNodes(uint32_t lists, uint32_t offset, uint32_t bytes, uint32_t max) {
  std::vector<uint32_t> nodes;
  if (lists == 0) return nodes;
  uint32_t node = U32(lists, offset);
  // An unusable node ends the list, because its own link would be needed to go past it. The `max`
  // bound also ends a list that loops.
  while (nodes.size() < max && Has(node, bytes)) {
    nodes.push_back(node);
    node = U32(node, 16);
  }
  return nodes;
}

std::vector<uint32_t> ObjectNodes(uint32_t lists, uint32_t bytes) {
  return ListNodes(lists, 12, bytes, kMaxNodes);
}

// Walks the chunks in table order and the nodes in list order on each call, so among equal names
// the earliest wins. Nothing is cached: a returned address describes guest memory at the time of
// the call.
uint32_t FindObjectNode(const std::string& name) {
  for (const uint32_t record : ChunkRecords(ChunkTable())) {
    for (const uint32_t node : ObjectNodes(InstanceLists(LoadedChunk(record)), kRunnerNodeBytes)) {
      if (NameMatches(ObjectName(node), name)) return node;
    }
  }
  return 0;
}

uint32_t FindInstance(const std::string& name) {
  const uint32_t node = FindObjectNode(name);
  return node != 0 ? U32(node, 0) : 0;
}

bool RunsGraph(const std::string& name, int graph, int state) {
  const uint32_t node = FindObjectNode(name);
  if (node == 0) return false;
  return RunnerRunsGraph(U32(node, 160), graph, state) || RunnerRunsGraph(U32(node, 164), graph, state);
}

// Acts at most once, at the first boundary from args.boundary on where the game is playing. The
// flag is held by a shared pointer because a std::function can be copied, and the copies must
// agree that the start has been spent.
Hook StartHook(const StartArgs& args) {
  auto done = std::make_shared<bool>(false);
  return [args, done](uint64_t b) {
    if (*done || b < args.boundary) return;
    uint32_t state = 0;
    if (!harness::ReadGameState(&state, nullptr, nullptr) || state != kPlaying) return;
    *done = true;
    // The flag is already set here, so a missing instance, trigger or runner is reported once and
    // not tried again at later boundaries.
    const char* name = args.name.c_str();
    const unsigned long long at = b;
    const uint32_t node = FindObjectNode(args.name);
    const uint32_t object = Follow(node, 120, kObjectBytes);
    if (node == 0 || object == 0) {
      orvo::notice::Printf("[cs.start] b %llu: no loaded instance of %s\n", at, name);
      return;
    }
    const uint32_t triggers = U32(object, 48);
    const uint32_t count = std::min<uint32_t>(U32(object, 52), kMaxTriggers);
    const uint8_t* entry = nullptr;
    for (uint32_t i = 0; i < count && entry == nullptr; ++i) {
      const uint8_t* p = triggers != 0 ? diag::FieldAt(triggers, 4 * i, 4) : nullptr;
      // The message number is the entry's low ten bits, so a requested message above 1023 matches
      // nothing. The first matching entry is used.
      if (p != nullptr && (orvo::bytes::Load32(p) & 0x3FFu) == args.message) entry = p;
    }
    if (entry == nullptr) {
      orvo::notice::Printf("[cs.start] b %llu: %s has no trigger behaviour for message %u\n", at,
                           name, args.message);
      return;
    }
    // One word packs the message in bits 0 to 9, the starter's index in bits 10 to 23 and the
    // runner in bit 24. For example 16782423 is message 87, starter 5, runner 1, whose address is
    // the node's word at 164.
    const uint32_t word = orvo::bytes::Load32(entry);
    const uint32_t index = (word >> 10) & 0x3FFFu;
    const uint32_t which = (word >> 24) & 1u;
    const uint32_t scripts = U32(U32(guest::kScriptTable, 0), 4);
    const uint32_t starter = U32(scripts, 4ull * index);
    const uint32_t runner = U32(node, 160 + 4 * which);
    // Both records are checked before the first write, so the runner gets both words or neither. A
    // zero anywhere in the table reads above ends up as a zero starter and takes the other branch.
    if (Has(runner, kRunnerBytes) && Has(starter, kScriptBytes)) {
      const uint32_t sender = PlayerContext();
      std::memcpy(GuestRange(runner + 24, 4), &starter, 4);
      std::memcpy(GuestRange(runner + 28, 4), &sender, 4);
      orvo::notice::Printf("[cs.start] b %llu: %s given starter %u (message %u's) on runner %u\n",
                           at, name, index, args.message, which);
    } else {
      orvo::notice::Printf("[cs.start] b %llu: %s has no runner %u for message %u's starter %u\n",
                           at, name, which, args.message, index);
    }
  };
}

void InstallCensus(Clock* clock) {
  ClockOf(clock).AddBoundaryHook("cutscene census", CensusHook());
  orvo::notice::Write(
      "[cs.census] on: the scripts' table logged whenever it settles (QR_CUTSCENE_CENSUS)");
}

void InstallState(std::string_view value, Clock* clock) {
  const StateArgs args = ParseState(value);
  ClockOf(clock).AddBoundaryHook("cutscene state", StateHook(args));
  orvo::notice::Printf(
      "[cs.state] on: a state line every %u boundaries of play and at each Watching / "
      "StartingPlay / Playing change\n",
      args.period);
}

// The hook prints its own outcome when it acts, so nothing is logged here.
void InstallStart(std::string_view value, Clock* clock) {
  ClockOf(clock).AddBoundaryHook("cutscene start", StartHook(ParseStart(value)));
}

void InstallLinks(std::string_view value, Clock* clock) {
  const LinksArgs args = ParseLinks(value);
  ClockOf(clock).AddBoundaryHook("cutscene links", LinksHook(args));
  orvo::notice::Printf("[cs.links] on: the loaded chunks' links %s (QR_CUTSCENE_LINKS)\n",
                       args.play ? "60 boundaries into each play" : "at the boundaries given");
}

void InstallStarts(Clock* clock) {
  ClockOf(clock).AddBoundaryHook("cutscene starts", StartsHook());
  orvo::notice::Write(
      "[cs.starts] on: every behaviour started, with its originator (QR_CUTSCENE_STARTS)");
}

// The switches are independent, and those that are set add their hooks in the order of these
// lines.
void InstallFromEnvironment(Clock* clock) {
  namespace env = orvo::env;
  if (env::IsSet("QR_CUTSCENE_CENSUS")) InstallCensus(clock);
  if (const auto value = env::Text("QR_CUTSCENE_STATE")) InstallState(*value, clock);
  if (const auto value = env::Text("QR_CUTSCENE_START")) InstallStart(*value, clock);
  if (const auto value = env::Text("QR_CUTSCENE_LINKS")) InstallLinks(*value, clock);
  if (env::IsSet("QR_CUTSCENE_STARTS")) InstallStarts(clock);
}

}  // namespace qr::cutscenes
