// The move trace ("trace-moves": the played character's health and mode at each change and every
// boundary of a knee slide) and the body trace ("trace-bodies": the physics world's bodies every N
// boundaries, the named instances of QR_TRACE_INSTANCES and the guest words of QR_PROBE_DUMP).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/diag/guest_read.h"
#include "hle/diag/probe.h"
#include "hle/diag/probe_reads.h"

namespace qr::probe {
namespace {

using diag::F32;
using diag::Follow;
using diag::Has;
using diag::S32;
using diag::U32;
using diag::U8;

// Each size must reach past the highest offset its readers use, because a record is checked once
// as a whole and then read field by field. The world's last field here is the word at +16, so 20
// bytes are enough.
constexpr uint32_t kHealthBytes = 64, kSlideBytes = 56, kClockSetBytes = 96;
// Within this unnamed namespace kBodyBytes hides the 32-byte constant of the same name in
// probe_reads.h. In qr::probe outside it, the plain name would be ambiguous.
constexpr uint32_t kWorldBytes = 20, kBodyBytes = 928, kMaxSlots = 200;
// An instance's object node (its node table's class 1) and the node's perception set.
constexpr uint32_t kObjectNodeSlot = 216 + 4 * 1, kObjectNodeBytes = 384;
constexpr uint32_t kPerceptionSetWord = 272, kPerceptionSetBytes = 144;
constexpr float kDegrees = 57.29578f;
// QR_PROBE_DUMP counts stop at guest memory's words, so a mistyped count cannot print for hours.
constexpr uint64_t kMaxDumpWords = uint64_t(guest::kMemorySize) / 4;

// The raw bits of a float, printed beside its decimal form so that two heights that round to the
// same five decimals can still be told apart.
uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

// The TimeClock of the character: its chunk's clock set, else the game clock controller's, at
// the clock number in the top byte of the context's +336 word.
uint32_t CharacterClock(uint32_t context) {
  // Zero stands for no clock set yet, so a missing chunk and a chunk without a readable set both
  // fall through to the controller, whose set begins 8 bytes in. With neither, the result is 0.
  uint32_t set = 0;
  const uint32_t chunk = Follow(context, 160, 352);
  if (chunk != 0) set = Follow(chunk, 340, kClockSetBytes);
  if (set == 0) {
    const uint32_t controller = U32(guest::kGameClockController, 0);
    if (controller == 0) return 0;
    set = controller + 8;
  }
  // Clock entries are 12 bytes apart: a top byte of 2 selects the entry at set + 24.
  return set + 12 * (U32(context, 336) >> 24);
}

// What MoveStep remembers between boundaries. UINT32_MAX is above any key it can build (at most
// 255 * 256 + 16 + 15 = 65311), so the first readable character prints a health line.
struct Moves {
  uint32_t last_key = UINT32_MAX;
  bool sliding = false;
};

// Runs once per boundary and prints up to two lines: health when the key changes, then the slide.
// Without a context or health record it returns before touching the state, so a character that
// comes back unchanged prints no new health line.
void MoveStep(Moves& m, uint64_t b) {
  const uint32_t player = Follow(guest::kPlayableCharacter, 0, kPlayerBytes);
  const uint32_t context = Follow(player, 0, kContextBytes);
  const uint32_t health = Follow(player, 16, kHealthBytes);
  if (context == 0 || health == 0) return;
  const uint32_t hp = (U32(health, 20) >> 6) & 0xFF, invulnerable = (U32(health, 16) >> 10) & 1;
  const uint32_t w = U32(player, 112);
  // The three values occupy separate bits, so equal keys mean equal values: 100 hit points,
  // invulnerable, mode 3 give 25600 + 16 + 3 = 25619. The previous mode, tick count, contact kinds
  // and damage are printed but are not in the key, so a change in those alone prints nothing.
  const uint32_t key = hp * 256 + invulnerable * 16 + ((w >> 4) & 15);
  if (key != m.last_key) {
    m.last_key = key;
    orvo::notice::Printf(
        "[move] @%llu health hp %u invulnerable %u mode %u previous %u modeTicks %d contact kinds 0x%X "
        "damage %u\n",
        (unsigned long long)b, hp, invulnerable, (w >> 4) & 15, w & 15, S32(player, 120), U32(player, 48),
        U8(player, 52));
  }
  const uint32_t slide = Follow(player, 152, kSlideBytes);
  if (slide == 0) return;
  const uint32_t state = U8(slide, 0);
  const bool sliding = state == 5 || state == 6;
  // Tested before the flag is updated, so the first boundary after states 5 and 6 still prints:
  // states 5, 6, 0, 0 give three lines, the third showing the state the slide ended in.
  if (!sliding && !m.sliding) return;
  m.sliding = sliding;
  const uint32_t clock = CharacterClock(context);
  const uint32_t place = Follow(context, 8, 48);
  // Taking the first component over the third puts 0 degrees along the third axis and 90 along the
  // first. The slide direction below uses the same order, so the two angles can be compared
  // directly.
  const float yaw = place != 0 ? std::atan2(F32(place, 32), F32(place, 40)) * kDegrees : 0.0f;
  const float direction = std::atan2(F32(slide, 32), F32(slide, 40)) * kDegrees;
  // Elapsed time is subtracted unsigned and then made signed, so it survives a counter wrap: clock
  // 5 with start 0xFFFFFFFE gives 7.
  orvo::notice::Printf(
      "[move] @%llu slide state %u elapsed %d ticks %d mayJump %u yaw %.3f direction %.3f wantedTurn %d "
      "fade %.3f advance %u\n",
      (unsigned long long)b, state, int32_t(U32(clock, 4) - U32(slide, 8)), S32(slide, 12),
      (U32(slide, 0) >> 10) & 1, yaw, direction, S32(health, 32), F32(slide, 48), U32(clock, 8));
}

// Prints one body on one line. The kind comes from comparing the body's method table address with
// the two known tables; any other address prints as "body".
void BodyLine(uint64_t b, int32_t slot, uint32_t body) {
  const uint32_t methods = U32(body, 20);
  const char* kind = methods == guest::kHullBodyMethods     ? "hull"
                     : methods == guest::kSphereBodyMethods ? "sphere"
                                                            : "body";
  // The owner is used as a context only if a whole one is readable there, but the raw word is
  // printed either way, so a stale owner remains visible in the line.
  const uint32_t owner = U32(body, 740);
  const uint32_t context = Has(owner, kContextBytes) ? owner : 0;
  // Zeroed because PlacePosition leaves it untouched on failure; "place y" then prints 0.
  float place[3] = {};
  PlacePosition(context, place);
  const float y = F32(body, 228);
  char line[2048];
  std::snprintf(
      line, sizeof line,
      "[bodies] @%llu slot %d 0x%08X %s '%s' inst 0x%08X%s pos (%.5f %.5f %.5f) y %08X vel (%.5f %.5f "
      "%.5f) spin (%.5f %.5f %.5f) rot (%.5f %.5f %.5f %.5f) water %.5f buoy %.4f mass %.3f drag "
      "%.4f/%.4f sub %d step (%.4f %.4f %.4f | %.4f %.4f %.4f) force (%.3f %.3f %.3f) box y %.4f..%.4f "
      "place y %.5f flags 0x%X bits 0x%X push (%.5f %.5f %.5f)",
      (unsigned long long)b, slot, body, kind, Shown(ContextName(context)).c_str(), owner,
      (U32(context, 4) & 1) ? " asleep" : "", F32(body, 224), y, F32(body, 232), Bits(y), F32(body, 336),
      F32(body, 340), F32(body, 344), F32(body, 320), F32(body, 324), F32(body, 328), F32(body, 128),
      F32(body, 132), F32(body, 136), F32(body, 140), F32(body, 528), F32(body, 804), F32(body, 28),
      F32(body, 796), F32(body, 800), S32(body, 100), F32(body, 480), F32(body, 484), F32(body, 488),
      F32(body, 496), F32(body, 500), F32(body, 504), F32(body, 448), F32(body, 452), F32(body, 456),
      F32(context, 68), F32(context, 84), place[1], U32(body, 24), U32(body, 736), F32(body, 848),
      F32(body, 852), F32(body, 856));
  orvo::notice::WriteWhole(line);
}

// Returns whether the slots were walked (the instance lines follow only then).
bool BodySample(uint64_t b, bool all) {
  // The world pointer is read again at each sample, so a world that appears, moves or goes away
  // between samples is followed.
  const uint32_t world = U32(guest::kPhysicsWorld, 0);
  if (!Has(world, kWorldBytes)) {
    orvo::notice::Printf("[bodies] @%llu no physics world (0x%08X)\n", (unsigned long long)b, world);
    return false;
  }
  const uint32_t table = U32(world, 0);
  const int32_t slots = S32(world, 4), used = S32(world, 16);
  // The table must be readable for all 200 entries whatever the capacity says, and the capacity
  // must be 1 to 200. Together these let the loop below read any slot's entry without a further
  // check.
  if (!Has(table, 4 * kMaxSlots) || slots < 1 || slots > int32_t(kMaxSlots)) {
    orvo::notice::Printf("[bodies] @%llu physics world 0x%08X: bodies 0x%08X capacity %d used %d\n",
                         (unsigned long long)b, world, table, slots, used);
    return false;
  }
  uint32_t bodies = 0;
  for (int32_t slot = 0; slot < slots; ++slot) {
    const uint32_t body = U32(table, 4ull * uint32_t(slot));
    // Empty and unreadable slots are passed over, so the count in the summary can be lower than
    // both the capacity and the world's own used value.
    if (!Has(body, kBodyBytes)) continue;
    ++bodies;
    // Without `all`, only bodies whose +804 value, printed as "buoy", is above zero get a line,
    // and the closing summary is left out too.
    if (all || F32(body, 804) > 0) BodyLine(b, slot, body);
  }
  if (all) {
    orvo::notice::Printf("[bodies] @%llu world 0x%08X: %u bodies in %d slots (used %d)\n",
                         (unsigned long long)b, world, bodies, slots, used);
  }
  return true;
}

// Matches `text` as a case-sensitive substring of the raw name; escaping is applied only when the
// name is printed, so a filter has to be written against the unescaped form.
void InstanceLines(uint64_t b, const std::string& text) {
  ForEachNamedInstance([&](uint32_t context, const std::string& name) {
    if (name.find(text) == std::string::npos) return;
    float p[3] = {};
    PlacePosition(context, p);
    const uint32_t place = Follow(context, 8, kPlaceBytes);
    orvo::notice::Printf(
        "[inst] @%llu 0x%08X '%s' pos (%.5f %.5f %.5f) y %08X up (%.4f %.4f %.4f) box y %.4f..%.4f flags "
        "0x%05X rigid 0x%08X fwd (%.4f %.4f %.4f)\n",
        (unsigned long long)b, context, Shown(name).c_str(), p[0], p[1], p[2], Bits(p[1]), F32(place, 16),
        F32(place, 20), F32(place, 24), F32(context, 68), F32(context, 84), U32(context, 4),
        U32(context, 236), F32(place, 32), F32(place, 36), F32(place, 40));
    // An agent's perceptions: their count, the first one's value and the sensed direction.
    const uint32_t node = Follow(context, kObjectNodeSlot, kObjectNodeBytes);
    const uint32_t set = Follow(node, kPerceptionSetWord, kPerceptionSetBytes);
    if (set != 0) {
      orvo::notice::Printf("[inst] @%llu 0x%08X '%s' sense %u value %.4f dir (%.4f %.4f %.4f)\n",
                           (unsigned long long)b, context, Shown(name).c_str(), U32(set, 128) & 15u,
                           F32(set, 32), F32(set, 112), F32(set, 116), F32(set, 120));
    }
  });
}

// A number of QR_PROBE_DUMP: decimal, "0x" hexadecimal or octal with a leading 0; false without
// digits.
bool DumpNumber(std::string_view text, size_t* at, uint64_t* value) {
  // Parsing works on a local index and writes the outputs only on success, so a failed call leaves
  // both the caller's position and value as they were.
  size_t i = *at;
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    // The leading 0 is not skipped here, so a lone "0" still counts as a digit and parses as zero.
    // "08" yields 0 and stops at the 8, while "0x" with nothing after it fails.
    base = 8;
  }
  const size_t first = i;
  uint64_t n = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // 99 is above every base, so a character that is no digit at all ends the number just as a
    // digit too large for the base does.
    uint32_t d = 99;
    if (c >= '0' && c <= '9') d = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
    if (d >= base) break;
    // The limit is tested before multiplying, so a number too big for 64 bits sticks at UINT64_MAX
    // instead of wrapping, and its remaining digits are still consumed.
    n = n > (UINT64_MAX - d) / base ? UINT64_MAX : n * base + d;
  }
  if (i == first) return false;
  *value = n;
  *at = i;
  return true;
}

}  // namespace

// Reads entries of the form address:count@boundary, separated by commas without spaces. At
// boundary 30, "0x1000:8@30,0x2000:4@31" prints two rows of four words, from 0x1000 and 0x1010,
// and passes over the second entry. The first malformed entry ends the walk, after any earlier
// matching ones have been printed.
void DumpWords(std::string_view list, uint64_t boundary) {
  size_t i = 0;
  for (;;) {
    uint64_t address = 0, count = 0, at = 0;
    if (!DumpNumber(list, &i, &address) || i >= list.size() || list[i] != ':') return;
    ++i;
    if (!DumpNumber(list, &i, &count) || i >= list.size() || list[i] != '@') return;
    ++i;
    if (!DumpNumber(list, &i, &at)) return;
    if (at == boundary && count > 0) {
      count = std::min(count, kMaxDumpWords);
      for (uint64_t k = 0; k < count; k += 4) {
        const uint64_t first = (address + 4 * k) & 0xFFFFFFFFu;
        char buffer[128];
        // The longest prefix is 46 characters and four words add 36, so a row fits the buffer and
        // the remaining size passed below cannot underflow.
        int n = std::snprintf(buffer, sizeof buffer, "[probe.dump] @%llu 0x%08X:", (unsigned long long)boundary,
                              uint32_t(first));
        for (uint64_t j = k; j < count && j < k + 4; ++j) {
          const uint64_t word = address + 4 * j;
          // A word whose 64-bit address does not fit 32 bits prints as 0.
          const uint32_t value = word <= UINT32_MAX ? diag::Field<uint32_t>(uint32_t(word), 0) : 0;
          n += std::snprintf(buffer + n, sizeof buffer - size_t(n), " %08X", value);
        }
        orvo::notice::Write(buffer);
      }
    }
    if (i >= list.size() || list[i] != ',') return;
    ++i;
  }
}

// The state sits behind a shared pointer, so copies of the returned hook go on using one Moves
// rather than each starting afresh.
Hook MovesHook() {
  auto moves = std::make_shared<Moves>();
  return [moves](uint64_t b) { MoveStep(*moves, b); };
}

// The two text callbacks are called at first need and their answers kept: `instances` after the
// first sample that walks the slots, `dump` at the first boundary.
Hook BodiesHook(uint32_t interval, bool all, std::function<std::string()> instances,
                std::function<std::string()> dump) {
  struct Bodies {
    uint64_t last = 0;
    std::optional<std::string> instances, dump;
  };
  auto state = std::make_shared<Bodies>();
  const uint32_t every = interval == 0 ? 1 : interval;
  return [state, every, all, instances, dump](uint64_t b) {
    // A `last` of 0 means not sampled yet, so the first call samples whatever its number: with
    // interval 10 and a first boundary of 3, samples fall at 3, 13 and 23.
    if (state->last == 0 || b >= state->last + every) {
      state->last = b;
      if (BodySample(b, all)) {
        if (!state->instances) state->instances = instances();
        if (!state->instances->empty()) InstanceLines(b, *state->instances);
      }
    }
    // Outside the interval test, because a dump entry names an exact boundary that could fall
    // between two samples.
    if (!state->dump) state->dump = dump();
    if (!state->dump->empty()) DumpWords(*state->dump, b);
  };
}

void InstallMoves(Clock* clock) {
  (clock != nullptr ? *clock : Services::Get().clock()).AddBoundaryHook("trace-moves", MovesHook());
  orvo::notice::Write("[probe] tracing the played character's knee slide and hit points (QR_TRACE_MOVES)");
}

// The interval is raised from 0 to 1 here as well as in BodiesHook, so the notice states the
// interval really used.
void InstallBodies(uint32_t interval, Clock* clock) {
  const uint32_t every = interval == 0 ? 1 : interval;
  const bool all = orvo::env::BeginsWith1("QR_TRACE_BODIES_ALL");
  // The inner lambda keeps only the name's pointer, which is sound for the string literals passed
  // below. The variable is read when the hook first calls it, not at installation.
  auto text = [](const char* name) { return [name] { return orvo::env::Text(name).value_or(""); }; };
  (clock != nullptr ? *clock : Services::Get().clock())
      .AddBoundaryHook("trace-bodies", BodiesHook(every, all, text("QR_TRACE_INSTANCES"), text("QR_PROBE_DUMP")));
  orvo::notice::Printf("[probe] tracing the physics world's %s bodies every %u boundaries\n",
                       all ? "" : "floating", every);
}

// Zero switches off the player probe and the body trace; the move trace depends on its environment
// variable alone. A null clock is passed along, and the installers here then take the one from
// Services.
void InstallTraces(uint32_t trace_player, const std::string& dump_folder, uint32_t trace_bodies,
                   Clock* clock) {
  if (trace_player != 0) Install(trace_player, dump_folder, clock);
  if (trace_bodies != 0) InstallBodies(trace_bodies, clock);
  if (orvo::env::BeginsWith1("QR_TRACE_MOVES")) InstallMoves(clock);
}

}  // namespace qr::probe
