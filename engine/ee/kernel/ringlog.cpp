/*
 * Stamps events into per-thread rings and later reads those rings, possibly while they are still
 * being written, into a binary dump or lines of text. EmitV and RecordManualDispatch test the
 * enabled mask and SampleGauges the armed mask before calling Record, which uses the thread's ring
 * or registers one in the global table. Dumps walk that table and rely on two counters per ring:
 * begun moves before an event's words are stored and head after them, so a reader can tell which
 * slots were touched while it read. Settings belong before the first registration, since a ring's
 * capacity is fixed when it is created.
 */
#include "engine/ee/kernel/ringlog.h"

#include <sys/mman.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <memory>

#include "engine/base/bytes.h"
#include "engine/base/notice.h"
#include "engine/log/logger.h"
#include "engine/platform/host.h"

namespace orvo::ringlog {

// Events are kept as three 64-bit words each, written and read as relaxed atomics, so a dump may
// read a ring while its writer goes on.
struct RingLog::Ring {
  // Who still holds the ring: the table and its thread at first. A ring stays in the table (its
  // events dumped) after its thread ends; the second of the two to let go frees it, which only
  // ResetForTest's forgetting lets happen.
  enum Holders : uint32_t { kBoth = 0, kTableOnly = 1, kThreadOnly = 2 };
  std::atomic<uint32_t> holders{kBoth};
  std::unique_ptr<uint64_t[]> words;  // capacity * 3, zero-filled
  // A power of two, set before the ring is published and not changed afterwards. Readers and the
  // writer find a slot with seq & (capacity - 1), which works for powers of two alone.
  uint32_t capacity = 0;
  std::atomic<uint64_t> name[2] = {};  // up to 15 characters and a terminator
  std::atomic<uint64_t> head{0};       // events ever written
  std::atomic<uint64_t> begun{0};      // events whose writing has begun (head, or head + 1)
};

namespace {

// Descriptions for readers of a dump; Record takes a tag and channel without consulting this
// table, so an unlisted tag is still stored and shows as UNKNOWN_TAG in the text tail. The value
// strings give the packing: "prev_case<<32|cur_case" with cases 3 and 7 is 0x0000000300000007.
constexpr TagInfo kTags[] = {
    {0x0101, kEe, "BOOT_SM_EDGE", "prev_case<<32|cur_case", "state word0 (raw u64)"},
    {0x0102, kEe, "MANUAL_DISPATCH", "dispatcher EE addr", "a0_reg<<32|ra_reg"},
    {0x0103, kEe, "INDIRECT_JUMP", "jump target EE addr", "source func EE addr (innermost)"},
    {0x0104, kEe, "FMV_PEND_EDGE", "state word0 BEFORE (raw u64)", "state word0 AFTER (raw u64)"},
    {0x0105, kEe, "FMV_OPEN", "movie name chars8", "pstate_pre16<<48|pstate_post16<<32|ret32"},
    {0x0106, kEe, "FMV_ADV_ARGS", "fmv_idx<<32|skip_flag", "v0 return value"},
    {0x0201, kGfx, "TSIG", "FRAME.FBP byte addr (0xFFFFFFFF=overflow slot)", "DrawBatch count this frame"},
    {0x0202, kGfx, "DISPFB_FLIP", "new DISPFB fb byte addr", "flip sequence number"},
    {0x0203, kGfx, "FRAME_PRESENT", "cumulative live draw count", "render queue depth at present"},
    {0x0204, kGfx, "CLUT_TEX_MINT", "cache key (tbp/csa-derived)", "CLUT-tex cache size after insert"},
    {0x0205, kGfx, "TEX_MINT", "cache key (tbp-derived)", "tex cache size after insert"},
    {0x0301, kInput, "INLAT_T1", "t_us (steady clock)", "old_buttons16<<16|new_buttons16"},
    {0x0302, kInput, "INLAT_T2", "t_us (steady clock)", "syncv32<<32|old_wire16<<16|new_wire16"},
    {0x0303, kInput, "INLAT_T3", "t_us (steady clock)", "syncv32<<32|old_served16<<16|new_served16"},
    {0x0304, kInput, "INLAT_T5", "t_us (steady clock)", "ee_frame the reaction belongs to"},
    {0x0305, kInput, "INLAT_RATE", "site (1=input_frame 3=padread)", "syncv32<<32|calls_per_s32"},
    {0x0306, kInput, "INLAT_T4G", "t_us (steady clock)", "ee_frame_armed32<<32|prev_served16<<16|served16"},
    {0x0401, kPerf, "FRAME_TIME", "t_us at present (steady clock)", "frame_interval_us (delta to prev present)"},
    {0x0402, kPerf, "REGIME_CENSUS", "inj_presents_1s<<32|dispfb_flips_1s", "ee_pushes_1s<<32|vblank_tick_idx32"},
    {0x0403, kPerf, "MTVU_SYNC_SITE", "site id (vu1 worker sync_site order)", "hits_1s<<32|blocked_1s"},
    {0x0404, kPerf, "DEFER_CENSUS", "bnd_enq_1s<<32|bnd_del_1s", "fence_1s<<32|wbusy_ms_x10_1s"},
    {0x0405, kPerf, "MTVU_BACKPRESSURE", "pipeline bytes at engage", "wait_ns spent in the drain loop"},
    {0x0406, kPerf, "RUNAHEAD_DEPTH", "ee vsync pushes (EE frames declared)",
     "ee frames processed (presented); depth-in-frames = a0-a1"},
    {0x0408, kPerf, "RUNAHEAD_ALARM", "episode peak depth_frames", "cap_frames<<32|overrun_presents"},
    {0x0407, kPerf, "SLOWSPOT", "window_p50_us<<32|window_p95_us", "threshold_us<<32|window_presents"},
    {0x0501, kMem, "MEM_GAUGE", "gauge_id (see ringlog::GaugeId)", "bytes held (u64)"},
    {0x0502, kMem, "MEM_GAUGE_COUNT", "gauge_id", "entry count (u64)"},
    {0x0503, kMem, "RSS_SAMPLE", "phys_footprint bytes", "resident_size bytes"},
    {0x0001, kPerf, "TEST_EVENT", "test-defined", "test-defined"},
};

constexpr char kDefaultLogDir[] = "logs";

std::atomic<uint32_t> g_capacity{RingLog::kDefaultCapacity};
// A plain buffer, not an atomic, so Configure must not change it while another thread builds a
// path from it.
char g_log_dir[512] = "logs";
std::atomic<bool*> g_generated_gate{nullptr};
std::atomic<uint64_t> g_gauge_bytes[kGauges];
std::atomic<uint64_t> g_gauge_count[kGauges];
std::atomic<void*> g_last_dispatch{nullptr};
std::atomic<RingLog::ContextDumper> g_dumper{nullptr};

std::atomic<uint32_t> g_ring_count{0};
// Counts refused registrations, not dropped events: a refused thread adds one and then drops its
// records silently.
std::atomic<uint32_t> g_slots_exhausted{0};
std::atomic<RingLog::Ring*> g_rings[RingLog::kMaxRings];
// Set after the matching g_rings entry. A slot is claimed by raising g_ring_count before its ring
// exists, so the count alone does not tell whether the pointer can be used.
std::atomic<bool> g_ready[RingLog::kMaxRings];

// Gives up one holder's hold on a ring, `left` being the other: the second to let go frees it.
// True when it did.
bool LetGo(RingLog::Ring* ring, RingLog::Ring::Holders left) {
  // The exchange makes the decision in one step, so two holders letting go at once cannot both
  // free the ring or both leave it. When the thread ends first, holders goes from kBoth to
  // kTableOnly and nothing is freed; a later exchange by the table returns kTableOnly, and the
  // ring is deleted.
  if (ring == nullptr || ring->holders.exchange(left) == RingLog::Ring::kBoth) return false;
  delete ring;
  return true;
}

// The thread's own ring, let go when the thread ends. While the table still holds it, the
// pointer stays: code that runs later in the thread's end (an exit handler) records into it.
struct ThreadRing {
  RingLog::Ring* ring = nullptr;
  ~ThreadRing() {
    if (LetGo(ring, RingLog::Ring::kTableOnly)) ring = nullptr;
  }
};

thread_local ThreadRing t_ring;
thread_local bool t_refused = false;  // registration failed: this thread records nothing

// g_mask[1] already lies within the armed mask when set through Configure, so testing this one
// alone is enough for EmitV.
uint32_t EnabledMask() { return RingLog::g_mask[1].load(std::memory_order_relaxed); }
uint32_t ArmedMask() { return RingLog::g_mask[0].load(std::memory_order_relaxed); }

void StoreGate() {
  // Refreshes the bound flag from the enabled mask. Code that stores into g_mask directly does not
  // pass through here, so the flag keeps its former value until Configure or BindGeneratedGate
  // runs.
  if (bool* gate = g_generated_gate.load()) *gate = (EnabledMask() & ChannelBit(kEe)) != 0;
}

void SetName(RingLog::Ring* ring, const char* name) {
  char bytes[16] = {};
  // Copies at most 15 characters into a zeroed buffer, so the sixteenth byte stays a terminator
  // and longer names are cut.
  std::strncpy(bytes, name, 15);
  uint64_t words[2];
  std::memcpy(words, bytes, sizeof words);
  // The halves are stored separately, so a dump running during a rename may combine the start of
  // one name with the end of another; GetName still ends the result.
  ring->name[0].store(words[0], std::memory_order_relaxed);
  ring->name[1].store(words[1], std::memory_order_relaxed);
}

// The ring's name into `out` (16 bytes); its length.
uint32_t GetName(const RingLog::Ring* ring, char* out) {
  const uint64_t words[2] = {ring->name[0].load(std::memory_order_relaxed),
                             ring->name[1].load(std::memory_order_relaxed)};
  std::memcpy(out, words, 16);
  out[15] = '\0';
  return uint32_t(std::strlen(out));
}

Event ReadEvent(const RingLog::Ring* ring, uint64_t seq) {
  // Sequence numbers grow without bound and the mask folds them onto slots: with capacity 65536,
  // event 65541 is in slot 5, words 15 to 17. Each word is loaded atomically but the three are not
  // loaded as a unit, so the caller must check begun afterwards before using the event.
  uint64_t* w = ring->words.get() + (seq & (ring->capacity - 1)) * 3;
  const uint64_t words[3] = {std::atomic_ref<uint64_t>(w[0]).load(std::memory_order_relaxed),
                             std::atomic_ref<uint64_t>(w[1]).load(std::memory_order_relaxed),
                             std::atomic_ref<uint64_t>(w[2]).load(std::memory_order_relaxed)};
  Event event;
  std::memcpy(&event, words, sizeof event);
  return event;
}

// The oldest sequence number a copy of the events from h1 - retained to h1 - 1 holds whole when,
// after the copy, `begun` events had been started: the writer may have been rewriting the slots of
// every sequence number below begun - capacity.
uint64_t FirstWhole(uint64_t h1, uint64_t retained, uint64_t begun, uint64_t capacity) {
  const uint64_t first = h1 - retained;
  // With capacity 1024, h1 5000 and 1024 retained, the copy starts at 3976. If begun is 5010
  // afterwards, everything below 3986 may be torn, which leaves 3986 to 4999, or 1014 events.
  const uint64_t overwritten_below = begun > capacity ? begun - capacity : 0;
  // Capped at h1 for a writer that went round the whole ring during the copy: begun 7000 would
  // give 5976, beyond the end, and the cap turns that into an empty range.
  return std::min(h1, std::max(first, overwritten_below));
}

void WriteAll(int fd, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const int64_t n = orvo::host::FdWrite(fd, p, length);
    // A write may take only part of the data, so the loop continues with the rest. An error or a
    // zero result ends it without a report to the caller.
    if (n <= 0) return;
    p += n;
    length -= size_t(n);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// One ring's copy for a dump: the whole events from sequence `first` to `head` - 1.
struct RingCopy {
  const RingLog::Ring* ring = nullptr;
  uint64_t head = 0;
  uint64_t first = 0;
  Event* base = nullptr;  // the mapped copy of the retained events
  uint64_t base_seq = 0;  // the sequence number of base[0]
  size_t mapped = 0;      // bytes mapped

  uint64_t kept() const { return head - first; }
  // The copy begins at base_seq while first may have moved up past overwritten events: base_seq
  // 3976 and first 3986 give base + 10.
  const Event* events() const { return base != nullptr ? base + (first - base_seq) : nullptr; }
};

// Copies the retained events into pages of their own, then keeps those the writer did not reach
// meanwhile. The pages come from the system, not the heap: the fatal report dumps after a failure.
void CopyRing(const RingLog::Ring* ring, RingCopy* copy) {
  *copy = RingCopy{};
  copy->ring = ring;
  // Pairs with the release store of head in Record, so the words of every event below h1 are
  // visible to this thread.
  const uint64_t h1 = ring->head.load(std::memory_order_acquire);
  const uint64_t retained = std::min<uint64_t>(h1, ring->capacity);
  // Equal head and first mean no events kept. That state stands if the ring is empty or the
  // mapping fails, and in the second case the dump counts all the ring's events as lost.
  copy->head = copy->first = h1;
  if (retained == 0) return;
  const size_t bytes = size_t(retained) * sizeof(Event);
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return;  // nothing copied: the ring is written without events
  copy->base = static_cast<Event*>(map);
  copy->base_seq = h1 - retained;
  copy->mapped = bytes;
  for (uint64_t i = 0; i < retained; ++i) copy->base[i] = ReadEvent(ring, copy->base_seq + i);
  // Keeps the load of begun after the loads of the events, and pairs with the release fence in
  // Record. Without it an old begun could be read and a half-overwritten event accepted.
  std::atomic_thread_fence(std::memory_order_acquire);
  copy->first = FirstWhole(h1, retained, ring->begun.load(std::memory_order_relaxed), ring->capacity);
}

void ReleaseCopy(RingCopy* copy) {
  if (copy->base != nullptr) munmap(copy->base, copy->mapped);
  copy->base = nullptr;
}

uint32_t ReadyRings(const RingLog::Ring** rings) {
  // The caller's array needs room for kMaxRings pointers. Slots claimed but not yet ready are
  // skipped, so the result is packed and may be shorter than the count.
  const uint32_t n = std::min(g_ring_count.load(std::memory_order_acquire), RingLog::kMaxRings);
  uint32_t ready = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (g_ready[i].load(std::memory_order_acquire)) rings[ready++] = g_rings[i].load(std::memory_order_acquire);
  }
  return ready;
}

// "<dir>/<file>" within the 599 characters the paths are built with.
void LogPath(const char* file, char* out, size_t size) { std::snprintf(out, size, "%s/%s", g_log_dir, file); }

void WriteReport(int fd, uint32_t pc, const char* rlog_path) {
  char line[800];
  std::snprintf(line, sizeof line,
                "\n[FATAL-NOJUMP] could-not-jump pc=0x%" PRIx32 " vf=%" PRIu32
                "\n[FATAL-NOJUMP] ring dump: %s (decode with ring_decode)\n",
                pc, RingLog::g_frame.load(std::memory_order_relaxed), rlog_path);
  WriteText(fd, line);
  void* context = g_last_dispatch.load();
  RingLog::ContextDumper dumper = g_dumper.load();
  // The dumper is called only when a context has been recorded and a dumper installed; otherwise
  // the report says that none was captured and goes on to the event tail.
  if (context != nullptr && dumper != nullptr) {
    WriteText(fd, "[FATAL-NOJUMP] guest GPRs (last dispatch ctx):\n");
    dumper(fd, context);
  } else {
    WriteText(fd, "[FATAL-NOJUMP] no guest ctx captured\n");
  }
  RingLog::DumpTextTailFd(fd, 48);
}

}  // namespace

// Index 0 is the armed mask, index 1 the enabled one. Until the enabled mask is set, EmitV records
// nothing, while SampleGauges already does because it tests the armed mask.
std::atomic<uint32_t> RingLog::g_mask[2] = {kAllChannels, 0};
std::atomic<uint32_t> RingLog::g_frame{0};

const TagInfo* TagTable(size_t* count) {
  if (count != nullptr) *count = std::size(kTags);
  return kTags;
}

const TagInfo* FindTag(uint16_t tag) {
  for (const TagInfo& info : kTags) {
    if (info.tag == tag) return &info;
  }
  return nullptr;
}

void RingLog::Configure(uint32_t armed, uint32_t enabled, uint32_t capacity, const char* dir) {
  g_mask[0].store(armed & kAllChannels, std::memory_order_relaxed);
  // Enabling a channel that is not armed has no effect: armed 0x06 with enabled 0x03 gives 0x02.
  g_mask[1].store(armed & kAllChannels & enabled, std::memory_order_relaxed);
  if (capacity >= kMinCapacity && capacity <= kMaxCapacity) {
    // Doubles from the minimum until the request fits, so 5000 becomes 8192. The upper limit is
    // itself a power of two, so rounding cannot exceed it. Rings already registered keep their
    // size.
    uint32_t power = kMinCapacity;
    while (power < capacity) power <<= 1;
    g_capacity.store(power);
  }
  if (dir != nullptr && dir[0] != '\0') std::snprintf(g_log_dir, sizeof g_log_dir, "%s", dir);
  StoreGate();
}

uint32_t RingLog::ParseChannelList(const char* text, uint32_t fallback) {
  if (text == nullptr || text[0] == '\0') return fallback;
  // These words count only as the whole text. In a list such as "all,ee" the first token is an
  // unknown channel and the result is the ee bit alone.
  if (std::strcmp(text, "all") == 0 || std::strcmp(text, "ALL") == 0) return kAllChannels;
  if (std::strcmp(text, "none") == 0 || std::strcmp(text, "NONE") == 0 || std::strcmp(text, "0") == 0) return 0;
  static constexpr struct {
    const char* name;
    Channel channel;
  } kNames[] = {{"ee", kEe}, {"gfx", kGfx}, {"mem", kMem}, {"perf", kPerf}, {"input", kInput}};
  uint32_t mask = 0;
  for (const char* token = text;;) {
    const char* comma = std::strchr(token, ',');
    const size_t length = comma != nullptr ? size_t(comma - token) : std::strlen(token);
    // An empty token, as in "ee,,gfx" or after a trailing comma, is passed over without a message.
    // Spaces are not trimmed, so " gfx" is unknown.
    bool known = length == 0;
    for (const auto& n : kNames) {
      // Lengths are compared first so that a mere prefix such as "e" or a longer word such as
      // "eex" does not match "ee".
      if (length == std::strlen(n.name) && orvo::host::StrNCaseCmp(token, n.name, length) == 0) {
        mask |= ChannelBit(n.channel);
        known = true;
      }
    }
    if (!known) orvo::notice::Printf("ringlog: unknown channel token: %.*s\n", int(length), token);
    if (comma == nullptr) break;
    token = comma + 1;
  }
  return mask;
}

// Stores the current state into the flag at once, so binding may come before or after Configure.
// The pointer is kept and written again later, so the flag must outlive the binding; null unbinds
// it.
void RingLog::BindGeneratedGate(bool* gate) {
  g_generated_gate.store(gate);
  StoreGate();
}

RingLog::Ring* RingLog::RegisterThread(const char* name) {
  if (name == nullptr) name = "?";
  if (t_ring.ring != nullptr) {
    SetName(t_ring.ring, name);
    return t_ring.ring;
  }
  // The count stops at 32, so no number of refused attempts can wrap it back into the table.
  uint32_t index = g_ring_count.load();
  // A failed exchange reloads index, so the limit is tested again against the newest count before
  // each new try.
  do {
    if (index >= kMaxRings) {
      g_slots_exhausted.fetch_add(1);
      t_refused = true;  // its records are dropped without asking again
      return nullptr;
    }
  } while (!g_ring_count.compare_exchange_weak(index, index + 1));
  auto* ring = new Ring;
  ring->capacity = g_capacity.load();
  ring->words = std::make_unique<uint64_t[]>(size_t(ring->capacity) * 3);
  SetName(ring, name);
  // The ring is complete before its pointer is published, and the pointer before its ready flag. A
  // dump that sees the flag therefore finds a ring with its words, capacity and name in place.
  g_rings[index].store(ring, std::memory_order_release);
  g_ready[index].store(true, std::memory_order_release);
  t_ring.ring = ring;
  // An explicit RegisterThread may succeed after an earlier refusal, once ResetForTest has emptied
  // the table; clearing this lets Record work again.
  t_refused = false;
  return ring;
}

RingLog::Ring* RingLog::RegisterThreadAuto() {
  char name[16];
  std::snprintf(name, sizeof name, "t%" PRIu32, g_ring_count.load());
  return RegisterThread(name);
}

void RingLog::Record(Channel channel, uint16_t tag, uint64_t a, uint64_t b, uint8_t flags) {
  Ring* ring = t_ring.ring;
  if (ring == nullptr) {
    if (t_refused) return;
    ring = RegisterThreadAuto();
    if (ring == nullptr) return;
  }
  // Relaxed is enough here because only this thread advances its ring's head.
  const uint64_t h = ring->head.load(std::memory_order_relaxed);
  uint64_t* w = ring->words.get() + (h & (ring->capacity - 1)) * 3;
  // Announces the event before its words: a dump that reads any of them then also reads the
  // announcement, and leaves out the older event whose slot this one takes.
  ring->begun.store(h + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  // Packs the first eight bytes of Event in its little-endian layout: tag in bits 0 to 15, then
  // channel, flags and frame. Tag 0x0102 on channel 1 with flags 1 in frame 7 gives
  // 0x0000000701010102.
  const uint64_t word0 = uint64_t(tag) | uint64_t(channel) << 16 | uint64_t(flags) << 24 |
                         uint64_t(g_frame.load(std::memory_order_relaxed)) << 32;
  std::atomic_ref<uint64_t>(w[0]).store(word0, std::memory_order_relaxed);
  std::atomic_ref<uint64_t>(w[1]).store(a, std::memory_order_relaxed);
  std::atomic_ref<uint64_t>(w[2]).store(b, std::memory_order_relaxed);
  // Released last, so a reader that sees the new head also sees the three words.
  ring->head.store(h + 1, std::memory_order_release);
}

void RingLog::EmitV(Channel channel, uint16_t tag, uint64_t a, uint64_t b) {
  if ((EnabledMask() & ChannelBit(channel)) == 0) return;
  Record(channel, tag, a, b, 1);
}

void RingLog::RecordManualDispatch(uint32_t dispatcher, void* context, uint32_t a0, uint32_t ra) {
  // Saved before the mask test, so the fatal report has a context even with the EE channel off.
  // Only the pointer is kept, and it must still be valid when the dumper receives it.
  g_last_dispatch.store(context);
  if ((EnabledMask() & ChannelBit(kEe)) == 0) return;
  Record(kEe, kManualDispatch, dispatcher, uint64_t(a0) << 32 | ra, 1);
}

void RingLog::SetGuestContextDumper(ContextDumper dumper) { g_dumper.store(dumper); }

void RingLog::GaugeSet(GaugeId id, uint64_t bytes, uint64_t count) {
  // Ids outside the arrays are ignored.
  if (id >= kGauges) return;
  g_gauge_bytes[id].store(bytes, std::memory_order_relaxed);
  g_gauge_count[id].store(count, std::memory_order_relaxed);
}

void RingLog::GaugeAdd(GaugeId id, int64_t bytes_delta, int64_t count_delta) {
  if (id >= kGauges) return;
  // A negative delta becomes a large unsigned value and the addition wraps to the right result:
  // 300 plus -100 gives 200.
  g_gauge_bytes[id].fetch_add(uint64_t(bytes_delta), std::memory_order_relaxed);
  g_gauge_count[id].fetch_add(uint64_t(count_delta), std::memory_order_relaxed);
}

void RingLog::SampleGauges(uint64_t footprint_bytes, uint64_t resident_bytes) {
  auto armed = [] { return (ArmedMask() & ChannelBit(kMem)) != 0; };
  // Starts at 1, so gauge 0 can be set but is not sampled.
  for (GaugeId id = 1; id < kGauges; ++id) {
    const uint64_t bytes = g_gauge_bytes[id].load(std::memory_order_relaxed);
    const uint64_t count = g_gauge_count[id].load(std::memory_order_relaxed);
    // Untouched gauges take no ring space. A gauge that falls back to zero in both values also
    // stops appearing, so its last events are not followed by a zero.
    if (bytes == 0 && count == 0) continue;
    if (armed()) Record(kMem, kMemGauge, id, bytes, 0);
    if (armed()) Record(kMem, kMemGaugeCount, id, count, 0);
  }
  if (armed()) Record(kMem, kRssSample, footprint_bytes, resident_bytes, 0);
}

void RingLog::DumpAllFd(int fd, uint32_t reason) {
  if (fd < 0) return;
  const Ring* rings[kMaxRings];
  const uint32_t count = ReadyRings(rings);
  RingCopy copies[kMaxRings];
  uint64_t lost = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // All rings are copied before anything is written: the header carries the total lost, and slow
    // output would give the writers time to overwrite more.
    CopyRing(rings[i], &copies[i]);
    // Counts every event written but not in the dump, including those overwritten long before. A
    // ring with 100000 events and capacity 65536 adds at least 34464.
    lost += copies[i].head - copies[i].kept();
  }
  uint8_t header[48] = {};
  std::memcpy(header, "ZIDUROR1", 8);
  orvo::bytes::Store32(header + 8, 1);
  orvo::bytes::Store32(header + 12, sizeof(Event));
  orvo::bytes::Store32(header + 16, count);
  orvo::bytes::Store32(header + 20, reason);
  orvo::bytes::Store32(header + 24, g_frame.load(std::memory_order_relaxed));
  orvo::bytes::Store32(header + 28, g_slots_exhausted.load());
  // Whole seconds expressed in milliseconds, so the last three decimal digits are zero.
  orvo::bytes::Store64(header + 32, uint64_t(std::time(nullptr)) * 1000);
  orvo::bytes::Store64(header + 40, lost);
  WriteAll(fd, header, sizeof header);
  for (uint32_t i = 0; i < count; ++i) {
    char name[16];
    const uint32_t name_length = GetName(copies[i].ring, name);
    uint8_t section[16];
    orvo::bytes::Store32(section, name_length);
    orvo::bytes::Store32(section + 4, uint32_t(copies[i].kept()));
    // The total ever written, not the number stored: with the kept count it gives the first stored
    // sequence number, head - kept.
    orvo::bytes::Store64(section + 8, copies[i].head);
    WriteAll(fd, section, sizeof section);
    WriteAll(fd, name, name_length);
    // The events go out as they lie in memory, so the layout of Event is also the file format.
    if (copies[i].kept() > 0) WriteAll(fd, copies[i].events(), size_t(copies[i].kept()) * sizeof(Event));
    ReleaseCopy(&copies[i]);
  }
}

bool RingLog::DumpAllToPath(const char* path, uint32_t reason) {
  const int fd = orvo::host::FdOpen(path, orvo::host::kFdWriteNew);
  if (fd < 0) return false;
  DumpAllFd(fd, reason);
  orvo::host::FdSync(fd);
  orvo::host::FdClose(fd);
  // True says that the file could be opened; WriteAll passes no write errors up.
  return true;
}

bool RingLog::ExitDump() {
  char path[600];
  LogPath("ring_exit.rlog", path, sizeof path);
  return DumpAllToPath(path, kExit);
}

void RingLog::DumpTextTailFd(int fd, uint32_t events_per_ring) {
  if (fd < 0) return;
  char line[512];
  std::snprintf(line, sizeof line, "[RINGLOG] tail (last %" PRIu32 " events/ring; full record in the .rlog dump)\n",
                events_per_ring);
  WriteText(fd, line);
  const Ring* rings[kMaxRings];
  const uint32_t count = ReadyRings(rings);
  for (uint32_t i = 0; i < count; ++i) {
    const Ring* ring = rings[i];
    char name[16];
    GetName(ring, name);
    const uint64_t head = ring->head.load(std::memory_order_acquire);
    // Bounded by the ring as well as by the request, since older events no longer have slots.
    // Events skipped below are still part of this number.
    const uint64_t shown = std::min<uint64_t>({head, ring->capacity, events_per_ring});
    std::snprintf(line, sizeof line, "[RINGLOG] ring=%s emitted=%" PRIu64 " showing=%" PRIu64 "\n", name, head, shown);
    WriteText(fd, line);
    for (uint64_t j = head - shown; j < head; ++j) {
      const Event event = ReadEvent(ring, j);
      // Left out when the writer has come round to its slot meanwhile (the copy may be torn).
      std::atomic_thread_fence(std::memory_order_acquire);
      // The slot of event j is next used by j + capacity. With capacity 1024, event 10 is lost
      // once event 1034 starts, which sets begun to 1035.
      if (j + ring->capacity < ring->begun.load(std::memory_order_relaxed)) continue;
      const TagInfo* tag = FindTag(event.tag);
      std::snprintf(line, sizeof line,
                    "RL f=%" PRIu32 " %s %s %s seq=%" PRIu64 " a0=0x%" PRIx64 " a1=0x%" PRIx64 "\n", event.frame,
                    name, RingDecoder::ChannelName(event.channel), tag != nullptr ? tag->name : "UNKNOWN_TAG", j,
                    event.a, event.b);
      WriteText(fd, line);
    }
  }
}

void RingLog::FatalNoJumpReport(uint32_t pc) {
  // Pending log output is flushed before the report is written.
  orvo::log::Logger::Instance().Flush();
  char rlog_path[600];
  char report_path[600];
  LogPath("ring_crash.rlog", rlog_path, sizeof rlog_path);
  LogPath("crash_report.txt", report_path, sizeof report_path);
  // The dump comes first because the report names its path. A failure here does not stop the text
  // report.
  static_cast<void>(DumpAllToPath(rlog_path, kFatalNoJump));
  const int report = orvo::host::FdOpen(report_path, orvo::host::kFdAppendNew);
  // Standard error gets the report whether or not the report file opened. The tail is read anew
  // for each output, so the two can differ if other threads are still recording.
  WriteReport(2, pc, rlog_path);
  if (report >= 0) {
    WriteReport(report, pc, rlog_path);
    orvo::host::FdSync(report);
    orvo::host::FdClose(report);
  }
}

// The size for rings registered from now on; existing rings may have another.
uint32_t RingLog::Capacity() { return g_capacity.load(); }
uint32_t RingLog::RingCount() { return std::min(g_ring_count.load(), kMaxRings); }
uint32_t RingLog::SlotsExhausted() { return g_slots_exhausted.load(); }
const char* RingLog::LogDir() { return g_log_dir; }

void RingLog::ResetForTest() {
  // The caller gives up its own hold first, so the table's release in the loop below is the second
  // one and frees the ring at once. Clearing the pointer makes the next Record register afresh.
  LetGo(t_ring.ring, Ring::kTableOnly);
  t_ring.ring = nullptr;
  for (uint32_t i = 0; i < kMaxRings; ++i) {
    // Cleared before the pointer is taken out, the reverse of the order in RegisterThread. Another
    // living thread keeps its forgotten ring, so its later events reach no dump.
    g_ready[i].store(false);
    // Freed now when its thread has ended, else when that thread ends.
    LetGo(g_rings[i].exchange(nullptr), Ring::kThreadOnly);
  }
  g_ring_count.store(0);
  g_slots_exhausted.store(0);
  t_refused = false;
  g_mask[0].store(kAllChannels);
  g_mask[1].store(0);
  g_frame.store(0);
  g_capacity.store(kDefaultCapacity);
  std::snprintf(g_log_dir, sizeof g_log_dir, "%s", kDefaultLogDir);
  g_generated_gate.store(nullptr);
  g_last_dispatch.store(nullptr);
  g_dumper.store(nullptr);
  for (uint32_t id = 0; id < kGauges; ++id) {
    g_gauge_bytes[id].store(0);
    g_gauge_count[id].store(0);
  }
}

}  // namespace orvo::ringlog
