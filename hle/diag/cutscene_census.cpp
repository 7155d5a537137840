// The script census ("cutscene census" hook): the script table's fingerprint at every boundary,
// and, once a changed table has stayed still for 30 boundaries, the starters and behaviour graphs
// not printed before as JSON lines, a summary and the chunk lines. Also the runner array of the
// state lines.
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "engine/base/bytes.h"
#include "engine/base/notice.h"
#include "game/guest_map.h"
#include "hle/diag/cutscenes.h"
#include "hle/diag/guest_read.h"

namespace qr::cutscenes {
namespace {

using diag::F32;
using diag::Follow;
using diag::Has;
using diag::U16;
using diag::U32;
using diag::U8;

// Each fingerprint change restarts this wait, so a table still being filled is not printed half
// done. A change at boundary 100 with none after it prints at 130.
constexpr uint32_t kSettleBoundaries = 30;
// These caps bound the loops over guest data, so a wrong count, or a body or command chain that
// links back to itself, still ends.
constexpr uint32_t kMaxAssigners = 7;
constexpr uint32_t kMaxBodies = 64;
constexpr uint32_t kMaxCommands = 255;
constexpr uint32_t kMaxGivenFields = 32;
constexpr uint32_t kBodyBytes = 20;
constexpr uint32_t kConditionBytes = 20;
constexpr uint32_t kCommandBytes = 12;
constexpr uint32_t kPacketBytes = 12;
// The class table of command 180, QueueObjectVideo (its first payload word is the video queued).
constexpr uint32_t kQueueObjectVideoMethods = 0x2FF318u;

std::string Num(uint64_t v) { return std::to_string(v); }
std::string Signed(int64_t v) { return std::to_string(v); }

std::string G(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", double(value));
  return buffer;
}

// The script table's array when the table is usable: its address and entry count.
bool ScriptArray(uint32_t* array, uint32_t* count) {
  const uint32_t table = U32(guest::kScriptTable, 0);
  if (table == 0) return false;
  const uint32_t n = U32(table, 0) & 0x3FFFu;
  const uint32_t entries = U32(table, 4);
  // The end is computed in 64 bits because a 32-bit sum could wrap: entries 0xFFFFFFF0 with n = 8
  // would end at 0x10 and pass. ScriptFingerprint loads straight from this range and relies on the
  // check.
  if (entries == 0 || uint64_t(entries) + 4ull * n > GuestMemorySize()) return false;
  *array = entries;
  *count = n;
  return true;
}

std::string StarterJson(uint32_t script) {
  std::string out = "{\"st\":" + Num(U16(script, 8)) + ",\"prio\":" + Num((U32(script, 8) >> 16) & 0xFF) +
                    ",\"a\":[";
  const uint32_t assigners = std::min<uint32_t>(U8(script, 28), kMaxAssigners);
  for (uint32_t k = 0; k < assigners; ++k) {
    const uint32_t assigner = U32(script, 32 + 4 * k);
    // The word sits behind the assigner's first pointer, hence two reads. 0x00120003 prints as 3
    // (low four bits) and 18 (high half), followed by the graph id.
    const uint32_t w = U32(U32(assigner, 0), 0);
    const uint32_t graph = U32(assigner, 4);
    const int32_t id = Has(graph, kGraphBytes) ? int32_t(U16(graph, 0)) : -1;
    if (k != 0) out += ',';
    out += "[" + Num(w & 15) + "," + Num(w >> 16) + "," + Signed(id) + "]";
  }
  return out + "]}";
}

std::string PacketJson(uint32_t packet) {
  // Flags 0x8000200A give m 1, sp 2, tr 1, ro 0 and st 1. "set" repeats the whole word, so bits
  // without a key of their own are kept.
  const uint32_t flags = U32(packet, 4);
  std::string out = "{\"m\":" + Num((flags >> 3) & 15) + ",\"sp\":" + Num(flags & 7) +
                    ",\"tr\":" + Num((flags >> 13) & 1) + ",\"ro\":" + Num((flags >> 14) & 1) +
                    ",\"st\":" + Num(flags >> 31) + ",\"set\":" + Num(flags) + ",\"given\":\"";
  const uint32_t fields = std::min<uint32_t>(U8(packet, 0), kMaxGivenFields);
  const uint32_t data = U32(packet, 8);
  if (data != 0) {
    // The data block begins with literal words, counted by packet byte 1, and the selector bytes
    // follow: with 3 words, field j has its selector at offset 12 + j.
    const uint64_t selectors = 4ull * U8(packet, 1);
    for (uint32_t j = 0; j < fields; ++j) {
      const uint8_t selector = U8(data, selectors + j);
      // 255 marks a field that is not given. Selectors 0, 255, 130 print as "0f 2p ": a value
      // below 128 is the index of a literal, 128 to 254 is not.
      if (selector == 255) continue;
      out += Num(j) + (selector < 128 ? "f " : "p ");
    }
  }
  out += "\"";
  const struct {
    const char* key;
    uint32_t field;
  } literals[] = {{"delay", 10}, {"dur", 11}, {"speed", 2}};
  for (const auto& l : literals) {
    float value = 0;
    if (PacketValue(packet, l.field, &value)) out += std::string(",\"") + l.key + "\":" + G(value);
  }
  return out + "}";
}

std::string BodyJson(uint32_t body, const std::vector<uint32_t>& states) {
  const uint32_t flags = U32(body, 0);
  std::string out = "{";
  const uint32_t condition = U32(body, 4);
  if ((flags & (1u << 9)) != 0 && Has(condition, kConditionBytes)) {
    // 0x00030005 gives c 5, inv 1 and p 1.
    const uint32_t word = U32(condition, 0);
    out += "\"c\":" + Num(word & 0xFFFF) + ",\"inv\":" + Num((word >> 16) & 1) + ",\"p\":" +
           Num(word >> 17) + ",\"t\":" + G(F32(condition, 8)) + ",\"w\":" + G(F32(condition, 12)) + ",";
  }
  // The jump pointer becomes a position in the "s" array of the same graph, which is why the state
  // list is handed down from GraphJson. -1 means the body has no jump.
  const int32_t jump = (flags & (1u << 10)) != 0 ? StateIndex(states, U32(body, 8)) : -1;
  out += "\"j\":" + Signed(jump) + ",\"r\":" + Num((flags >> 8) & 1);
  std::string classes, payloads, videos;
  uint32_t command = U32(body, 12);
  // Bit 24 of a command's first word says that +4 leads to another command. "x" and "xa" gain one
  // entry per command, so equal positions belong together.
  for (uint32_t n = 0; n < kMaxCommands && Has(command, kCommandBytes); ++n) {
    const uint32_t methods = U32(command, 8);
    if (n != 0) classes += ',', payloads += ',';
    classes += Num(methods);
    payloads += "[" + Num(U32(command, 12)) + "," + Num(U32(command, 16)) + "]";
    if (methods == kQueueObjectVideoMethods) {
      if (!videos.empty()) videos += ',';
      videos += Signed(diag::S32(command, 12));
    }
    if ((U32(command, 0) & (1u << 24)) == 0) break;
    command = U32(command, 4);
  }
  out += ",\"x\":[" + classes + "],\"xa\":[" + payloads + "]";
  if (!videos.empty()) out += ",\"v\":[" + videos + "]";
  return out + "}";
}

std::string StateJson(uint32_t state, const std::vector<uint32_t>& states) {
  const uint32_t word = U32(state, 0);
  std::string out = "{\"f\":" + Num(word & 0xFFFF) + ",\"child\":" + Num(word >> 16);
  const uint32_t packet = Follow(state, 4, kPacketBytes);
  if (packet != 0) out += ",\"pk\":" + PacketJson(packet);
  out += ",\"b\":[";
  uint32_t body = U32(state, 8);
  for (uint32_t n = 0; n < kMaxBodies && Has(body, kBodyBytes); ++n) {
    if (n != 0) out += ',';
    out += BodyJson(body, states);
    if ((U32(body, 0) & (1u << 11)) == 0) break;
    body = U32(body, 16);
  }
  return out + "]}";
}

// What the hook remembers between boundaries. `last` starts at 0, the fingerprint of an unusable
// table, so nothing is pending before a usable one appears.
struct Census {
  uint32_t last = 0;
  uint64_t changed_at = 0;
  bool pending = false;
  std::set<std::pair<uint32_t, uint32_t>> printed;  // (script address, id), never emptied
};

void PrintNewScripts(Census& census, uint64_t b) {
  uint32_t array = 0, count = 0;
  if (!ScriptArray(&array, &count)) return;
  uint32_t graphs = 0, starters = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t script = U32(array, 4ull * i);
    if (!Has(script, kScriptBytes)) continue;
    const uint32_t methods = U32(script, 24);
    // The pair is recorded before the class is looked at, so scripts of other classes enter the
    // set too. A new id at a known address prints again; the same id back at its old address does
    // not.
    if (!census.printed.emplace(script, U16(script, 8)).second) continue;
    if (methods == guest::kHeaderScriptMethods) {
      orvo::notice::WriteWhole("[cs.starter] " + StarterJson(script));
      ++starters;
    } else if (methods == guest::kMajorScriptMethods) {
      const uint32_t graph = Follow(script, 28, kGraphBytes);
      if (graph == 0) continue;
      orvo::notice::WriteWhole("[cs.graph] " + GraphJson(graph));
      ++graphs;
    }
  }
  orvo::notice::Printf("[cs.census] b %llu: %u new graphs, %u new starters\n",
                       (unsigned long long)b, graphs, starters);
  LogChunks(b);
}

}  // namespace

// Hashes slots and addresses with the 32-bit FNV-1a constants, a word at a time. It reacts to
// entries added, removed or moved, not to changes inside a script that keeps its address. An
// unusable table gives 0, a usable one without entries 0x811C9DC5.
uint32_t ScriptFingerprint(uint32_t* count) {
  uint32_t array = 0, n = 0, used = 0, hash = 0;
  if (ScriptArray(&array, &n)) {
    hash = 0x811C9DC5u;
    const uint8_t* entries = GuestRange(array, 4ull * n);
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t entry = orvo::bytes::Load32(entries + 4ull * j);
      if (entry == 0) continue;
      // j is below 2^14, so the shift by 18 loses no bits, and the same address in another slot
      // changes the hash.
      hash = (hash ^ (j << 18) ^ entry) * 0x01000193u;
      ++used;
    }
  }
  if (count != nullptr) *count = used;
  return hash;
}

bool PacketValue(uint32_t packet, uint32_t field, float* value) {
  // Succeeds only for a literal; otherwise *value is left untouched. With 3 literal words, field 2
  // has its selector at offset 14, and selector 1 reads the float at offset 4.
  if (field >= U8(packet, 0)) return false;
  const uint32_t data = U32(packet, 8);
  if (data == 0) return false;
  const uint8_t selector = U8(data, 4ull * U8(packet, 1) + field);
  if (selector >= 128) return false;
  *value = F32(data, 4ull * selector);
  return true;
}

std::string GraphJson(uint32_t graph) {
  const std::vector<uint32_t> states = StateList(graph);
  std::string out = "{\"g\":" + Num(U16(graph, 0)) + ",\"name\":\"" + GuestText(graph + 8) +
                    "\",\"start\":" + Signed(StateIndex(states, U32(graph, 4))) + ",\"s\":[";
  for (size_t i = 0; i < states.size(); ++i) {
    if (i != 0) out += ',';
    out += StateJson(states[i], states);
  }
  return out + "]}";
}

std::string RunnerJson(uint32_t runner) {
  if (!Has(runner, kRunnerBytes) || U32(runner, 20) == 0) return "0";
  std::string out = "[";
  // The byte at +40 is the last level, not a count: 0 gives one entry, 2 gives three.
  const uint32_t depth = std::min<uint32_t>(U8(runner, 40), kMaxLevels - 1);
  for (uint32_t level = 0; level <= depth; ++level) {
    const uint32_t execution = U32(runner, 44 + 4 * level);
    // An unreadable execution state ends the list, while a missing graph prints -1 and keeps its
    // place, so an entry's position is its level.
    if (!Has(execution, kExecutionStateBytes)) break;
    const uint32_t graph = Follow(execution, 0, kGraphBytes);
    const int32_t id = graph != 0 ? int32_t(U16(graph, 0)) : -1;
    const int32_t state = graph != 0 ? StateIndex(StateList(graph), U32(execution, 4)) : -1;
    if (level != 0) out += ',';
    out += "[" + Signed(id) + "," + Signed(state) + "," + Num((U32(execution, 24) >> 8) & 1) + "]";
  }
  return out + "]";
}

Hook CensusHook() {
  auto census = std::make_shared<Census>();
  return [census](uint64_t b) {
    uint32_t count = 0;
    const uint32_t fingerprint = ScriptFingerprint(&count);
    if (fingerprint != census->last) {
      census->last = fingerprint;
      census->changed_at = b;
      // A table that has become empty cancels a print still waiting.
      census->pending = count != 0;
      return;
    }
    if (!census->pending || b - census->changed_at < kSettleBoundaries) return;
    census->pending = false;
    PrintNewScripts(*census, b);
  };
}

}  // namespace qr::cutscenes
