// The chunk lines ("[cs.chunk]", after the census summary) and the link lines ("[cs.links]", the
// "cutscene links" hook): one JSON line per chunk record of the chunk walk.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/base/notice.h"
#include "hle/diag/cutscenes.h"
#include "hle/diag/guest_read.h"
#include "hle/diag/harness.h"

namespace qr::cutscenes {
namespace {

using diag::F32;
using diag::Follow;
using diag::Has;
using diag::U16;
using diag::U32;

constexpr uint32_t kTargetSlots = 35;
constexpr uint32_t kMaxLinked = 16;
constexpr uint32_t kAttachmentBytes = 100;
constexpr uint32_t kGridBytes = 3076;
// One u32 chain head per cell: 769 * 4 = 3076, the kGridBytes checked before the grid is read. The
// two must change together.
constexpr uint32_t kGridCells = 769;
constexpr uint64_t kLinksDelay = 60;
constexpr uint32_t kStartingPlay = 11, kPlaying = 12;

std::string Num(uint64_t v) { return std::to_string(v); }

// `format` must take exactly three doubles; the callers choose two or four decimals through it.
std::string Vec(const char* format, float x, float y, float z) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, double(x), double(y), double(z));
  return buffer;
}
std::string Vec(const char* format, const Position& p) { return Vec(format, p.x, p.y, p.z); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The place position of the InstanceContext at `node` +0.
Position ContextPosition(uint32_t node) {
  const uint32_t context = Follow(node, 0, kContextBytes);
  return context != 0 ? PlacePosition(U32(context, 8)) : Position{};
}

std::string FourWords(uint32_t node) {
  std::string out = "[";
  for (uint32_t k = 0; k < 4; ++k) out += (k ? "," : "") + Num(U16(node, 386 + 2 * k));
  return out + "]";
}

// "[a,b,...]" of count u32 (or u16) entries read by `item`.
template <typename F>
std::string Array(uint32_t count, F item) {
  std::string out = "[";
  for (uint32_t k = 0; k < count; ++k) out += (k ? "," : "") + item(k);
  return out + "]";
}

std::string ChunkInstance(uint32_t node) {
  const uint32_t context = U32(node, 0);
  const uint32_t object = Follow(node, 120, kObjectBytes);
  // The fallbacks are all ones in the width of the value: 65535 for the u16 id here, 4294967295
  // for the u32 "ob" below.
  const uint32_t id = Has(context, 344) ? U16(context, 340) : 65535;
  const uint64_t ob = object != 0 ? U32(object, 4) : 4294967295ull;
  // Without an object both counts are 0, so the item functions below do not run and `beh` and
  // `trig` are not used as addresses.
  const uint32_t behaviours = object != 0 ? std::min<uint32_t>(U32(object, 76), kMaxTriggers) : 0;
  const uint32_t triggers = object != 0 ? std::min<uint32_t>(U32(object, 52), kMaxTriggers) : 0;
  const uint32_t beh = U32(object, 72), trig = U32(object, 48);
  return "{\"id\":" + Num(id) + ",\"ob\":" + Num(ob) + ",\"n\":" + Quoted(ObjectName(node)) +
         ",\"beh\":" + Array(behaviours, [&](uint32_t k) { return Num(U16(beh, 2ull * k)); }) +
         ",\"trig\":" + Array(triggers, [&](uint32_t k) {
           // The low 10 bits and the 14 above them: 0xC05 prints as [5,3].
           const uint32_t w = U32(trig, 4ull * k);
           return "[" + Num(w & 0x3FF) + "," + Num((w >> 10) & 0x3FFF) + "]";
         }) +
         "}";
}

std::string ChunkTrigger(uint32_t node) {
  std::string targets;
  // Tries all 35 slots and skips those without a readable context, so a position in "to" is not a
  // slot number. LinkTrigger instead trusts the count in the node's bits and keeps slot order. A
  // context whose name cannot be reached prints as "?".
  for (uint32_t k = 0; k < kTargetSlots; ++k) {
    const uint32_t context = U32(node, 228 + 4 * k);
    if (!Has(context, kContextBytes)) continue;
    const uint32_t named = Follow(context, 220, kNameNodeBytes);
    const uint32_t object = Follow(named, 120, kObjectBytes);
    if (!targets.empty()) targets += ',';
    targets += Quoted(named != 0 && object != 0 ? GuestText(object + 20) : "?");
  }
  return "{\"p\":" + Vec("[%.2f,%.2f,%.2f]", ContextPosition(node)) + ",\"m\":" + FourWords(node) +
         ",\"to\":[" + targets + "]}";
}

std::string ChunkLine(uint64_t b, uint32_t record) {
  const uint32_t chunk = LoadedChunk(record);
  const uint32_t lists = InstanceLists(chunk);
  const uint32_t list = U32(record, 24);
  // The list's first word is its length and the entries start at +4. A record without a list
  // prints an empty "o".
  const uint32_t words = list != 0 ? std::min<uint32_t>(U32(list, 0), kMaxNodes) : 0;
  std::string out = "{\"b\":" + Num(b) + ",\"chunk\":" + Quoted(GuestText(record)) +
                    ",\"index\":" + Num(U16(record, 12)) + ",\"loaded\":" + (chunk ? "1" : "0") +
                    ",\"o\":" + Array(words, [&](uint32_t k) { return Num(U32(list, 4 + 4ull * k)); }) +
                    ",\"i\":[";
  bool first = true;
  for (const uint32_t node : ObjectNodes(lists, kNameNodeBytes)) {
    out += (first ? "" : ",") + ChunkInstance(node);
    first = false;
  }
  out += "]";
  // A chunk that is not loaded has no "t" key at all, which sets it apart from a loaded chunk with
  // no triggers ("t":[]).
  if (chunk == 0) return out + "}";
  out += ",\"t\":[";
  first = true;
  for (const uint32_t node : ListNodes(lists, 36, kTriggerNodeBytes, kMaxTriggerNodes)) {
    out += (first ? "" : ",") + ChunkTrigger(node);
    first = false;
  }
  return out + "]}";
}

// A node collected for a link line, with its source: `static_list` is set for nodes found through
// the context chain at the head of the lists, and prints as "sl":1.
struct Gathered {
  uint32_t node;
  bool static_list;
};

std::string LinkInstance(const Gathered& g) {
  const uint32_t context = Follow(g.node, 0, kContextBytes);
  const uint32_t block = U32(g.node, 128);
  std::string out = "{\"n\":" + Quoted(ObjectName(g.node)) + ",\"p\":" +
                    Vec("[%.4f,%.4f,%.4f]", ContextPosition(g.node)) + ",\"st\":" + Num(U32(block, 0));
  if (g.static_list) out += ",\"sl\":1";
  const uint32_t attachment = Follow(context, 240, kAttachmentBytes);
  // The field is five bits wide and can say up to 31, but no more than 16 names are read: a count
  // of 20 prints 16.
  const uint32_t linked = std::min<uint32_t>(U32(attachment, 24) & 31, kMaxLinked);
  return out + ",\"ln\":" + Array(linked, [&](uint32_t k) {
           return Quoted(InstanceName(U32(attachment, 32 + 4 * k)));
         }) + "}";
}

std::string LinkTrigger(const Gathered& g) {
  const uint32_t bits = U32(g.node, 24);
  std::string out = "{\"p\":" + Vec("[%.4f,%.4f,%.4f]", ContextPosition(g.node)) + ",\"box\":" +
                    Vec("[%.4f,%.4f,%.4f]", F32(g.node, 192), F32(g.node, 196), F32(g.node, 200)) +
                    ",\"bits\":" + Num(bits);
  if (g.static_list) out += ",\"sl\":1";
  // Bits 8 to 15 hold the target count: bits of 0x0300 give three names, read from +228, +232 and
  // +236. The cap keeps the reads inside the 35 slots.
  const uint32_t targets = std::min<uint32_t>((bits >> 8) & 0xFF, kTargetSlots);
  return out + ",\"m\":" + FourWords(g.node) + ",\"to\":" + Array(targets, [&](uint32_t k) {
           return Quoted(InstanceName(U32(g.node, 228 + 4 * k)));
         }) + "}";
}

// A context chain from `first` through `next` (contexts of 352 bytes, at most 4,096).
template <typename F>
void ForEachContext(uint32_t first, uint32_t next, F visit) {
  // `next` is the byte offset of the link inside a context, so one context can lie on two chains:
  // LinkLine follows +324 for the static list and +332 for a grid cell. The count limit ends a
  // chain that loops.
  uint32_t context = first;
  for (uint32_t n = 0; n < kMaxNodes && Has(context, kContextBytes); ++n) {
    visit(context);
    context = U32(context, next);
  }
}

std::string LinkLine(uint64_t b, uint32_t record, uint32_t chunk, uint32_t lists) {
  std::vector<Gathered> instances, triggers;
  for (const uint32_t node : ObjectNodes(lists, kRunnerNodeBytes)) instances.push_back({node, false});
  for (const uint32_t node : ListNodes(lists, 36, kTriggerNodeBytes, kMaxTriggerNodes)) {
    triggers.push_back({node, false});
  }
  ForEachContext(U32(lists, 0), 324, [&](uint32_t context) {
    // One context can yield both an instance and a trigger, so the two pointers are tested
    // separately.
    const uint32_t object = U32(context, 220), trigger = U32(context, 244);
    if (Has(object, kRunnerNodeBytes)) instances.push_back({object, true});
    if (Has(trigger, kTriggerNodeBytes)) triggers.push_back({trigger, true});
  });
  if (const uint32_t grid = Follow(chunk, 352, kGridBytes)) {
    for (uint32_t cell = 0; cell < kGridCells; ++cell) {
      ForEachContext(U32(grid, 4 * cell), 332, [&](uint32_t context) {
        const uint32_t trigger = U32(context, 244);
        if (!Has(trigger, kTriggerNodeBytes)) return;
        // A trigger may be reached from several cells or be gathered already, so it is added only
        // if unknown. The first entry stays, with its flag; walking the grid before the static
        // list would let a static trigger lose its "sl" mark.
        const bool known = std::any_of(triggers.begin(), triggers.end(),
                                       [&](const Gathered& g) { return g.node == trigger; });
        if (!known) triggers.push_back({trigger, false});
      });
    }
  }
  std::string out = "{\"b\":" + Num(b) + ",\"chunk\":" + Quoted(GuestText(record)) + ",\"i\":[";
  for (size_t k = 0; k < instances.size(); ++k) out += (k ? "," : "") + LinkInstance(instances[k]);
  out += "],\"t\":[";
  for (size_t k = 0; k < triggers.size(); ++k) out += (k ? "," : "") + LinkTrigger(triggers[k]);
  return out + "]}";
}

}  // namespace

void LogChunks(uint64_t boundary) {
  // Covers every record of the walk, loaded or not; LogLinks below skips those without a loaded
  // chunk or without instance lists.
  for (const uint32_t record : ChunkRecords(ChunkTable())) {
    orvo::notice::WriteWhole("[cs.chunk] " + ChunkLine(boundary, record));
  }
}

void LogLinks(uint64_t boundary) {
  for (const uint32_t record : ChunkRecords(ChunkTable())) {
    const uint32_t chunk = LoadedChunk(record);
    const uint32_t lists = InstanceLists(chunk);
    if (chunk == 0 || lists == 0) continue;
    orvo::notice::WriteWhole("[cs.links] " + LinkLine(boundary, record, chunk, lists));
  }
}

Hook LinksHook(const LinksArgs& args) {
  struct Play {
    uint32_t state = UINT32_MAX;  // none yet
    uint64_t due = 0;
  };
  // The state lives behind a shared pointer, so copies of the returned hook see the same
  // remembered game state and due boundary.
  auto play = std::make_shared<Play>();
  return [args, play](uint64_t b) {
    if (!args.play) {
      // With a fixed list of boundaries the game state is not read. A boundary listed twice prints
      // twice.
      for (const uint64_t at : args.boundaries) {
        if (at == b) LogLinks(b);
      }
      return;
    }
    uint32_t state = 0;
    // A failed read leaves the remembered state as it was, so StartingPlay before the gap and
    // Playing after it still count as a start of play.
    if (!harness::ReadGameState(&state, nullptr, nullptr)) return;
    // Only the direct step from StartingPlay to Playing sets the timer; a return to Playing from
    // another state does not. A step at boundary 500 makes the lines due at 560.
    if (state == kPlaying && play->state == kStartingPlay) {
      play->due = b + kLinksDelay;
      play->state = kPlaying;
      return;
    }
    play->state = state;
    // 0 means nothing is due. Leaving Playing during the wait does not cancel the lines, but a new
    // start of play moves them to its own due boundary.
    if (play->due != 0 && play->due == b) {
      play->due = 0;
      LogLinks(b);
    }
  };
}

}  // namespace qr::cutscenes
