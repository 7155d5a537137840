// The framework's profiler of the game thread's tick: exclusive time of eleven named sites between
// two boundaries, marks, loads and chunk events, and, with its census on, a sampler thread that
// records where on the guest call stack an overlong tick spends its time.
//
// Only the thread bound with BindGameThread is profiled; scopes and marks on any other thread do
// nothing, and Take there returns an all-zero sample.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace orvo::ee {

class TickProfile {
 public:
  enum Site : uint8_t {
    kLoader = 0,
    kTex = 1,
    kMesh = 2,
    kShadow = 3,
    kSky = 4,
    kSave = 5,
    kAlloc = 6,
    kGs = 7,
    kBoundary = 8,
    kVu1Wait = 9,
    kGifDrain = 10,
  };
  static constexpr int kSites = 11;
  static constexpr int kMaxTriples = 64;
  static constexpr int kMaxSelf = 64;
  static constexpr int kMaxInclusive = 256;

  // The guest call stack as a provider lays it out: `capacity` frame records of `stride` u32
  // words from `base`, the first word of a record being its frame id, and the current depth.
  struct StackView {
    const uint32_t* base = nullptr;
    uint64_t stride = 0;
    const uint32_t* depth = nullptr;
    uint64_t capacity = 0;
  };
  using StackViewProvider = std::function<bool(StackView& view)>;

  struct Triple {
    uint32_t frames[3] = {0, 0, 0};  // outermost of the three first, the top frame last
    uint32_t count = 0;
    uint32_t late = 0;  // samples past the deadline
  };
  struct FrameCount {
    uint32_t frame = 0;
    uint32_t count = 0;
  };

  struct Sample {
    std::array<uint64_t, kSites> site_us{};
    std::array<uint32_t, kSites> site_count{};
    uint64_t load_bytes = 0;
    uint32_t loads = 0;
    uint32_t chunk_events = 0;
    uint32_t chunk_bits = 0;
    uint32_t triple_count = 0;
    std::array<Triple, kMaxTriples> triples{};
    uint32_t self_count = 0;
    std::array<FrameCount, kMaxSelf> self{};
    uint32_t inclusive_count = 0;
    std::array<FrameCount, kMaxInclusive> inclusive{};
    uint32_t samples = 0;
    uint32_t samples_late = 0;
    uint32_t marks_late = 0;
    uint32_t marks = 0;

    uint64_t Sum() const;
  };

  // Scoped exclusive timing of one site on the game thread: nested scopes are subtracted from
  // the enclosing one, so no time is counted twice.
  class Scope {
   public:
    explicit Scope(Site site);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Site site_;
    bool game_;
    uint64_t start_ns_ = 0;
    uint64_t saved_child_ns_ = 0;
  };

  static const char* Name(int site);  // "?" above 10

  static void BindGameThread();
  static bool IsGameThread();
  static void NoteLoad(uint64_t bytes);
  static void NoteChunkEvent(uint32_t bits);
  static void SetFrameReader(std::function<void()> reader);  // accepted and ignored
  static void SetStackViewProvider(StackViewProvider provider);
  // Switching the census on starts the sampler thread once; it is joined at process exit.
  static void EnableCensus(bool on);
  static bool CensusOn();
  static void ArmOverrun(uint64_t start_ns, uint32_t budget_us);
  static void Mark();
  // The game thread's data since the last Take (then reset); zeros on any other thread.
  static Sample Take();
  static std::string Format(const Sample& sample, uint64_t total_us);

  // One sampler wake-up's work, without the sleep (the sampler thread calls it every 50 us).
  static void SampleOnce();

  // Unbinds the calling thread and clears every process-wide table. Tests only.
  static void ResetForTesting();
};

}  // namespace orvo::ee
