/*
 * Watches the game's chunk loaders from clock boundary hooks that read guest memory and never
 * write it. Step walks the focus loader's links, works out which linked chunks are not loaded yet
 * and, when that picture has changed, asks the read-ahead for their disc ranges. ChunkLogStep,
 * hooked up only with QR_CHUNK_LOG, compares the loaders with the records it keeps and prints what
 * changed. Both remember their state in function-local statics without a lock, so their calls must
 * not overlap.
 */
#include "hle/disc/link_ahead.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "engine/base/ascii_case.h"
#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "game/guest_map.h"
#include "game/loading/chunk_layout.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/disc/disc.h"
#include "hle/disc/io.h"
#include "hle/disc/read_ahead.h"
#include "hle/module/guest_memory.h"

namespace qr::link_ahead {
namespace {

using namespace chunk_layout;

// RdString reads a GameString's text pointer and, four bytes on, its length.
static_assert(kLoaderNameLength == kLoaderNameText + 4 && kLinkNameLength == kLinkNameText + 4);

// The u32 at a guest address when the whole word lies inside guest memory.
bool Rd32(uint32_t address, uint32_t* value) {
  const uint8_t* memory = GuestMemory();
  // The sum is made in 64 bits: address 0xFFFFFFFE plus 4 is 0x100000002 and is refused, where 32
  // bits would wrap to 2 and pass. On failure `*value` is left alone.
  if (memory == nullptr || uint64_t(address) + 4 > GuestMemorySize()) return false;
  *value = orvo::bytes::Load32(memory + address);
  return true;
}

// Gives 0 for an unreadable word, the same as a null pointer, so the list walks below simply end
// there.
uint32_t Word(uint32_t address) {
  uint32_t value = 0;
  return Rd32(address, &value) ? value : 0;
}

using orvo::ascii::Lower;

// A loader's state: -1 without a loader (or when the word holding it cannot be read), 0 when its
// state word cannot be read.
int LoaderState(uint32_t cell) {
  uint32_t loader = 0;
  if (!Rd32(cell, &loader) || loader == 0) return -1;
  uint32_t state = 0;
  return Rd32(loader + kSubLoaderState, &state) ? int32_t(state) : 0;
}

const char* StateName(int state) {
  static const char* const kNames[] = {"none",    "idle",              "queued",    "waiting to load", "loading",
                                       "loaded",  "waiting to unload", "unloading", "unloaded"};
  // The table is shifted by one because the lowest state is -1: state 4 takes kNames[5], "loaded",
  // and state 7 the last entry.
  return state >= -1 && state <= 7 ? kNames[state + 1] : "?";
}

// A side's state; a side loaded after its file could not be read (the file's own line said why)
// holds nothing, and is not called loaded.
const char* SideName(int state, bool failed) {
  return failed && state == kLoaded ? "failed (its file unread)" : StateName(state);
}

const char* SceneryName(uint32_t scenery) {
  static const char* const kNames[] = {"hidden", "shown", "releasing", "released"};
  return scenery < 4 ? kNames[scenery] : "?";
}

const char* DrawingName(int drawing) {
  static const char* const kNames[] = {"not reached by the drawing", "reached, nothing of it drawn", "drawn"};
  return drawing >= 0 && drawing <= 2 ? kNames[drawing] : "?";
}

std::string DepthText(uint32_t depth) { return depth == 15 ? "-" : std::to_string(depth); }

// One linked chunk to read ahead: its lower-case name, whether its RM2 is needed beside the SM2,
// and whether either side is already waiting to load.
struct Want {
  std::string name;
  bool rm2 = false;
  bool now = false;
};

struct State {
  std::string signature;
  std::vector<std::string> names;
  int lines = 0;
};

// The last values kept for one loader. `shown` is the steadied drawing value, `lower` counts the
// steps in a row with the drawing below it, and `printed` marks a loader the log has already
// named.
struct LoaderRecord {
  uint32_t chunk = 0;
  uint32_t name_pointer = 0;
  int sm2 = 0;
  int rm2 = 0;
  uint32_t failed = 0;  // the loader's failure bits
  uint32_t depth = 0;
  uint32_t keep_depth = 0;
  uint32_t scenery = 0;
  bool in = false;
  int shown = 0;
  int lower = 0;
  bool seen = false;
  bool printed = false;
  std::string name;
};

struct ChunkLog {
  std::vector<LoaderRecord> records;
  bool capped = false;
  uint32_t focus = 0;
  int lines = 0;

  // Prints one line under the shared cap; the first line over it announces the cap once.
  template <typename... Args>
  void Line(const char* format, Args... args) {
    if (lines < kChunkLogLines) {
      lines += 1;
      orvo::notice::Printf(format, args...);
    } else if (!capped) {
      capped = true;
      orvo::notice::Printf("[qr.io] chunk loaders: %d lines logged, the rest not (QR_CHUNK_LOG)\n", kChunkLogLines);
    }
  }
};

State& TheState() {
  static State state;
  return state;
}

ChunkLog& TheLog() {
  static ChunkLog log;
  return log;
}

Sources& TheSources() {
  static Sources sources;
  return sources;
}

const orvo::app::IsoFs* Volume() {
  if (TheSources().volume) return TheSources().volume();
  Disc* disc = Disc::Bound();
  return disc != nullptr && disc->IsOpen() ? &disc->volume() : nullptr;
}

bool FindEntry(const orvo::app::IsoFs* volume, const std::string& name, archive::Entry* entry) {
  if (TheSources().find) return TheSources().find(name, entry);
  return volume != nullptr && archive::Find(*volume, name, entry);
}

// The chunk record named `name` (lower case) in the manager's list, or 0.
uint32_t ChunkByName(uint32_t manager, const std::string& name) {
  uint32_t chunk = Word(manager + kManagerLoaders);
  // The walk stops after kMaxChunks entries, so a list that loops back on itself cannot hang the
  // step.
  for (int i = 0; i < kMaxChunks && chunk != 0; ++i) {
    if (Lower(RdString(chunk + kLoaderNameText)) == name) return chunk;
    chunk = Word(chunk + kLoaderNext);
  }
  return 0;
}

}  // namespace

std::string RdString(uint32_t address) {
  uint32_t pointer = 0, length = 0;
  if (!Rd32(address, &pointer) || !Rd32(address + 4, &length)) return {};
  if (pointer == 0 || length < 1 || length > 255) return {};
  if (uint64_t(pointer) + length > GuestMemorySize()) return {};
  return std::string(reinterpret_cast<const char*>(GuestMemory() + pointer), length);
}

void Step(uint64_t boundary) {
  if (!io::Async() || io::AheadBudget() == 0) return;
  const uint32_t manager = Word(guest::kChunkLoadingManager);
  if (manager == 0) return;
  const uint32_t focus = Word(manager + kManagerFocusLoader);
  if (focus == 0) return;

  std::vector<std::string> names;
  std::vector<Want> wants;
  uint32_t link = Word(focus + kLoaderLinks);
  for (int i = 0; i < kMaxLinks && link != 0; ++i, link = Word(link + kLinkNext)) {
    const std::string name = Lower(RdString(link + kLinkNameText));
    if (name.empty()) continue;
    const bool rm2 = (Word(link + kLinkViewFlags) & kLinkKeepingMask) != 0;
    const uint32_t cell = Word(link + kLinkTarget);
    // A link without a target cell is matched by name. When no chunk is found both sides count as
    // -1, no loader, so the link is still wanted.
    const uint32_t chunk = cell != 0 ? Word(cell) : ChunkByName(manager, name);
    const int sm2_state = chunk != 0 ? LoaderState(chunk + kLoaderSm2) : -1;
    const int rm2_state = chunk != 0 ? LoaderState(chunk + kLoaderRm2) : -1;
    // A side waiting to unload or unloading still counts as loaded, so no read is asked for it in
    // those states.
    const auto loaded = [](int s) { return s == kLoaded || s == kWaitingToUnload || s == kUnloading; };
    if (loaded(sm2_state) && (!rm2 || loaded(rm2_state))) continue;
    // A chunk with a side loading stays in `names`, the list handed to KeepAhead, but not in
    // `wants`, so no new read is asked for it.
    names.push_back(name);
    if (sm2_state != kLoading && rm2_state != kLoading) {
      wants.push_back({name, rm2, sm2_state == kWaitingToLoad || rm2_state == kWaitingToLoad});
    }
  }
  std::sort(names.begin(), names.end());

  // With `a` wanted now together with its RM2 and `b` loading, the text is "a+!;|a;b;". The same
  // text as last time ends the step before any archive lookup.
  std::string signature;
  for (const Want& want : wants) signature += want.name + (want.rm2 ? "+" : "-") + (want.now ? "!" : ".") + ";";
  signature += "|";
  for (const std::string& name : names) signature += name + ";";
  State& state = TheState();
  if (signature == state.signature) return;
  // Stored before the reads are tried, so a chunk that is not found or is refused for lack of room
  // is not asked for again until the signature changes.
  state.signature = signature;
  const std::string focus_name = Lower(RdString(focus + kLoaderNameText));

  if (names != state.names) {
    io::KeepAhead(io::Ahead::LinkedChunk, names);
    state.names = names;
  }
  // Chunks wanted now ask first, while the budget may still have room; the stable sort keeps link
  // order within each group.
  std::stable_sort(wants.begin(), wants.end(), [](const Want& a, const Want& b) { return a.now && !b.now; });

  const orvo::app::IsoFs* volume = Volume();
  for (const Want& want : wants) {
    archive::Entry sm2;
    if (!FindEntry(volume, want.name + ".sm2", &sm2)) continue;
    const uint64_t begin = sm2.offset;
    uint64_t end = sm2.offset + sm2.size;
    bool with_rm2 = false;
    if (want.rm2) {
      archive::Entry rm2;
      // One request covers one unbroken range, so the RM2 joins only when it starts where the SM2
      // ends: an SM2 at 0x1000 of 0x500 bytes needs its RM2 at 0x1500. Otherwise the SM2 is read
      // ahead alone.
      if (FindEntry(volume, want.name + ".rm2", &rm2) && rm2.offset == end) {
        end = rm2.offset + rm2.size;
        with_rm2 = true;
      }
    }
    if (io::AheadHas(volume, begin, end)) continue;
    const bool accepted = io::ReadAhead(volume, begin, end, io::Ahead::LinkedChunk, want.name, 0);
    if (state.lines < kReadAheadLines) {
      state.lines += 1;
      orvo::notice::Printf("[qr.io] %s the linked chunk '%s' (%s, %.1f MB) at boundary %llu: '%s' links to it%s%s\n",
                           accepted ? "reading ahead" : "not reading ahead", want.name.c_str(),
                           with_rm2 ? "SM2 + RM2" : "SM2", double(end - begin) / 1048576.0,
                           (unsigned long long)boundary, focus_name.c_str(), want.now ? " (wanted now)" : "",
                           accepted ? "" : " -- no room in the read-ahead budget");
    }
  }
}

namespace {

// What a chunk loader's chunk shows: its data (0: none), scenery kind, whether it is in, and
// whether it is drawing now (1, 2 with its flag 23) as of `frame` or the frame before.
struct ChunkView {
  uint32_t data = 0;
  uint32_t scenery = 0;
  bool in = false;
  int drawing = 0;
};

ChunkView ReadChunkView(uint32_t chunk, uint32_t frame) {
  ChunkView view;
  const uint32_t loader = Word(chunk + kLoaderSm2);
  const uint32_t cell = loader != 0 ? Word(loader + kSubLoaderChunkHolder) : 0;
  view.data = cell != 0 ? Word(cell) : 0;
  if (view.data != 0) {
    // The scenery kind sits in bits 18 to 21: flags 0x840000 give kind 1, "shown", and, as bit 23
    // is set too, drawing 2 when the stamp is recent.
    const uint32_t flags = Word(view.data + kChunkFlags);
    view.scenery = (flags >> 18) & 15;
    view.in = Word(view.data + kChunkScenery) != 0;
    const uint32_t last = Word(view.data + kChunkDrawingStamp);
    // The stamp of the frame before counts too, so a chunk not yet stamped in the current frame is
    // not taken for undrawn.
    if (view.in && (last == frame || last == frame - 1))
      view.drawing = (flags & (1u << 23)) != 0 ? 2 : 1;
  }
  return view;
}

// The log's record of the loader (made, with `*fresh` set, when it has none yet).
LoaderRecord& RecordOf(ChunkLog& log, uint32_t chunk, uint32_t name_pointer, bool* fresh) {
  // Address and name pointer must both match, so a new loader at an old address with another name
  // pointer gets its own record and the old one is reported gone.
  auto found = std::find_if(log.records.begin(), log.records.end(), [&](const LoaderRecord& r) {
    return r.chunk == chunk && r.name_pointer == name_pointer;
  });
  *fresh = found == log.records.end();
  if (*fresh) {
    // Growing the vector may move the records, so a reference from an earlier call must not be
    // used after this one.
    log.records.push_back(LoaderRecord{});
    found = log.records.end() - 1;
    found->chunk = chunk;
    found->name_pointer = name_pointer;
  }
  return *found;
}

}  // namespace

void ChunkLogStep(uint64_t boundary) {
  const unsigned long long b = boundary;
  const uint32_t manager = Word(guest::kChunkLoadingManager);
  if (manager == 0) return;
  ChunkLog& log = TheLog();
  const uint32_t focus = Word(manager + kManagerFocusLoader);
  if (focus != log.focus) {
    log.focus = focus;
    const std::string name = focus != 0 ? RdString(focus + kLoaderNameText) : "(none)";
    log.Line("[qr.io] chunk loaders @%llu: the focus is '%s'\n", b, name.c_str());
  }
  const uint32_t frame = Word(guest::kFrameCounter);
  // The walk below sets the mark again; records left without it belong to loaders it did not meet
  // and are removed at the end.
  for (LoaderRecord& record : log.records) record.seen = false;

  uint32_t chunk = Word(manager + kManagerLoaders);
  for (int i = 0; i < kMaxChunks && chunk != 0; ++i, chunk = Word(chunk + kLoaderNext)) {
    const uint32_t name_pointer = Word(chunk + kLoaderNameText);
    const int sm2 = LoaderState(chunk + kLoaderSm2);
    const int rm2 = LoaderState(chunk + kLoaderRm2);
    const uint32_t flags = Word(chunk + kLoaderFlags);
    const uint32_t failed = flags & (kLoaderSm2FailedBit | kLoaderRm2FailedBit);
    // The low four bits are the depth, the high four the keep depth: 0xF2 gives depth 2 and keep
    // depth 15, printed as "-".
    const uint32_t depth_byte = flags & 0xFF;
    const uint32_t depth = depth_byte & 15, keep_depth = depth_byte >> 4;
    const ChunkView view = ReadChunkView(chunk, frame);
    const uint32_t data = view.data, scenery = view.scenery;
    const bool in = view.in;
    const int drawing = view.drawing;
    bool fresh = false;
    LoaderRecord& record = RecordOf(log, chunk, name_pointer, &fresh);
    record.seen = true;
    // A rise in drawing shows at once, a fall only after kDrawingFall steps in a row, so flicker
    // does not fill the log. With `shown` at 2, a step at 1 makes `lower` 1 and a step back at 2
    // clears it.
    record.lower = drawing < record.shown ? record.lower + 1 : 0;
    const int shown = drawing > record.shown || record.lower >= kDrawingFall ? drawing : record.shown;
    if (!fresh && sm2 == record.sm2 && rm2 == record.rm2 && failed == record.failed && depth == record.depth &&
        keep_depth == record.keep_depth && scenery == record.scenery && in == record.in && shown == record.shown) {
      continue;
    }
    record.sm2 = sm2;
    record.rm2 = rm2;
    record.failed = failed;
    record.depth = depth;
    record.keep_depth = keep_depth;
    record.scenery = scenery;
    record.in = in;
    record.shown = shown;
    record.lower = 0;
    // A loader no further than queued on both sides and without chunk data is recorded but not
    // printed. Once it has been named, its later changes go to the log even in those states.
    if (sm2 < 2 && rm2 < 2 && data == 0 && !record.printed) continue;
    if (!record.printed) {
      record.printed = true;
      // Copied now because the guest's text may no longer be there when the line for a destroyed
      // loader is printed.
      record.name = RdString(chunk + kLoaderNameText);
    }
    log.Line("[qr.io] chunk loaders @%llu: '%s' SM2 %s, RM2 %s; depth %s, keep depth %s; %s, scenery %s, %s\n", b,
             record.name.c_str(), SideName(sm2, (failed & kLoaderSm2FailedBit) != 0),
             SideName(rm2, (failed & kLoaderRm2FailedBit) != 0), DepthText(depth).c_str(),
             DepthText(keep_depth).c_str(), in ? "in" : "not in", data != 0 ? SceneryName(scenery) : "no chunk data",
             DrawingName(record.shown));
  }
  for (auto it = log.records.begin(); it != log.records.end();) {
    if (it->seen) {
      ++it;
      continue;
    }
    if (it->printed) log.Line("[qr.io] chunk loaders @%llu: '%s' gone (its loader destroyed)\n", b, it->name.c_str());
    it = log.records.erase(it);
  }
}

void Install(Clock* target) {
  State& state = TheState();
  // With the signature empty, the first Step that finds a focus goes through its links' reads
  // afresh.
  state.signature.clear();
  state.names.clear();
  state.lines = 0;
  Clock& clock = target != nullptr ? *target : Services::Get().clock();
  clock.AddBoundaryHook("linked chunks ahead", [](uint64_t b) { Step(b); });
  if (orvo::env::BeginsWith1("QR_CHUNK_LOG")) {
    ChunkLog& log = TheLog();
    log.records.clear();
    log.capped = false;
    log.records.reserve(64);
    clock.AddBoundaryHook("chunk loaders' states", [](uint64_t b) { ChunkLogStep(b); });
    orvo::notice::Printf(
        "[qr.io] chunk loaders: a line at each change of a chunk's files, link depths, scenery and drawing "
        "(QR_CHUNK_LOG)\n");
  }
}

namespace testing {
void SetSources(Sources sources) { TheSources() = std::move(sources); }
// Leaves the sources in place; a test that set them has to clear them through SetSources.
void Reset() {
  TheState() = State{};
  TheLog() = ChunkLog{};
}
}  // namespace testing

}  // namespace qr::link_ahead
