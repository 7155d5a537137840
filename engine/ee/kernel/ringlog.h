#pragma once
// orvo::ringlog: a low-cost recorder of timing and control-flow events, read after the fact. Each
// host thread writes fixed 24-byte events into a ring of its own, without locks; the newest events
// of every ring can be dumped to an .rlog file and as a text tail at exit, on a fatal error or on
// demand. RingDecoder reads .rlog files back (outside input: every header, count and field is
// checked against what the file holds before it is used) and writes them as merged text.
//
// Threading: a ring has one writer, its own thread; dumps may run on any thread while writers go
// on, and copy only whole events (an event the writer overwrote during the copy is left out).
// Registration uses atomic counters. Settings are meant to be set before recording starts.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvo::ringlog {

enum Channel : uint8_t { kPerf = 0, kEe = 1, kGfx = 2, kInput = 3, kMem = 4 };
inline constexpr uint32_t kAllChannels = 0x1F;
inline constexpr uint32_t ChannelBit(Channel channel) { return 1u << channel; }

enum Reason : uint32_t { kCrash = 1, kHotkey = 2, kExit = 3, kFatalNoJump = 4, kTest = 5 };

// Gauge ids 0 to 14; what each measures is up to the code that sets it (1 to 14 are sampled).
using GaugeId = uint32_t;
inline constexpr uint32_t kGauges = 15;

// Tags of the table below.
enum Tag : uint16_t {
  kBootSmEdge = 0x0101,
  kManualDispatch = 0x0102,
  kIndirectJump = 0x0103,
  kTestEvent = 0x0001,
  kMemGauge = 0x0501,
  kMemGaugeCount = 0x0502,
  kRssSample = 0x0503,
};

// One event, the same little-endian layout in memory and in .rlog files.
struct Event {
  uint16_t tag = 0;
  uint8_t channel = 0;
  uint8_t flags = 0;  // bit 0: recorded through EmitV (" V" in text)
  uint32_t frame = 0;
  uint64_t a = 0;
  uint64_t b = 0;
};
static_assert(sizeof(Event) == 24, "an event is 24 bytes");

struct TagInfo {
  uint16_t tag;
  Channel channel;
  const char* name;
  const char* a;  // what the first value holds
  const char* b;
};

// The 29 known tags, in table order.
const TagInfo* TagTable(size_t* count);
const TagInfo* FindTag(uint16_t tag);  // null when unknown

class RingLog {
 public:
  static constexpr uint32_t kMaxRings = 32;
  static constexpr uint32_t kDefaultCapacity = 65536;
  static constexpr uint32_t kMinCapacity = 1024;
  static constexpr uint32_t kMaxCapacity = 4194304;

  // The armed mask (initially all channels) and the enabled mask (initially none).
  static std::atomic<uint32_t> g_mask[2];
  // The frame number stamped into each event; only read here.
  static std::atomic<uint32_t> g_frame;

  // armed & 0x1F, enabled within it; a capacity of 1,024 to 4,194,304 rounded up to a power of
  // two (others keep the current one) for rings registered afterwards; a non-empty dir replaces
  // the log folder.
  static void Configure(uint32_t armed, uint32_t enabled, uint32_t capacity, const char* dir);
  // "all"/"ALL", "none"/"NONE"/"0", or comma-separated channel names in any case; an unknown
  // name is reported on standard error and skipped. Null or empty text gives the fallback.
  static uint32_t ParseChannelList(const char* text, uint32_t fallback);
  // A flag generated code can test instead of the mask: the EE bit of the enabled mask.
  static void BindGeneratedGate(bool* gate);

  // The calling thread's ring (renamed when it has one), or null when all 32 are taken.
  struct Ring;
  static Ring* RegisterThread(const char* name);
  static Ring* RegisterThreadAuto();  // named "t" + the registration number

  // Appends to the calling thread's ring (registering it on first use), whatever the masks.
  static void Record(Channel channel, uint16_t tag, uint64_t a, uint64_t b, uint8_t flags);
  // Appends with flags 1 when the channel is enabled.
  static void EmitV(Channel channel, uint16_t tag, uint64_t a, uint64_t b);
  static void RecordManualDispatch(uint32_t dispatcher, void* context, uint32_t a0, uint32_t ra);
  using ContextDumper = void (*)(int fd, void* context);
  static void SetGuestContextDumper(ContextDumper dumper);

  static void GaugeSet(GaugeId id, uint64_t bytes, uint64_t count);
  static void GaugeAdd(GaugeId id, int64_t bytes_delta, int64_t count_delta);
  static void SampleGauges(uint64_t footprint_bytes, uint64_t resident_bytes);

  static void DumpAllFd(int fd, uint32_t reason);
  [[nodiscard]] static bool DumpAllToPath(const char* path, uint32_t reason);
  static bool ExitDump();  // log dir + "/ring_exit.rlog", reason 3
  static void DumpTextTailFd(int fd, uint32_t events_per_ring);
  // Reports a guest address with no jump target on standard error and in the crash report, with
  // every ring dumped; returns (the caller decides what follows).
  static void FatalNoJumpReport(uint32_t pc);

  static uint32_t Capacity();
  static uint32_t RingCount();
  static uint32_t SlotsExhausted();
  static const char* LogDir();

  // Forgets every ring and restores the settings, masks, gauges and hooks. A forgotten ring is
  // freed at once when its thread has ended (or is the caller), else when its thread ends. Only
  // with no other thread recording.
  static void ResetForTest();
};

struct DecodedRing {
  std::string name;
  uint64_t emitted = 0;
  std::vector<Event> events;  // oldest first
};

struct DecodedFile {
  uint32_t version = 0;
  uint32_t event_size = 0;
  uint32_t rings = 0;  // as announced
  uint32_t reason = 0;
  uint32_t frame = 0;
  uint32_t slots_exhausted = 0;
  uint64_t wall_ms = 0;
  uint64_t lost = 0;
  std::vector<DecodedRing> decoded;
};

// One line of the merged listing.
struct Row {
  uint32_t frame = 0;
  uint32_t ring = 0;
  uint64_t seq = 0;
  Event event;
};

class RingDecoder {
 public:
  static const char* ChannelName(uint8_t channel);  // "?" above 4
  static const char* ReasonName(uint32_t reason);   // "unknown" for others
  // The readable form of an event's values, or "" for tags without one; cut to the buffer.
  static void DecodePretty(const Event& event, char* buffer, size_t size);
  // Reads an .rlog file. A damaged ring section stops the reading: its text in `error`, the
  // complete rings before it in `out` (a ring whose events fall short is added empty), and the
  // result `allow_partial` (always false for an implausible ring header).
  [[nodiscard]] static bool ReadRlog(const char* path, DecodedFile* out, std::string* error, bool allow_partial);
  // The merged text (by frame, ring, sequence); the number of event lines.
  static size_t WriteDecodedText(const DecodedFile& file, const char* path, FILE* stream);
  [[nodiscard]] static bool DecodeFileToText(const char* input, const char* output);
};

}  // namespace orvo::ringlog
