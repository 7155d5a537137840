// The GS programs' uniforms in front of GL: remembers the last value of every location, sends a
// value only when it changed, and mirrors each change to the matching location of the PS2 fast
// program, so the executor can switch between the two programs per draw without re-sending
// anything. Fixed tables (512 slots, at most 384 locations; 4 vec4-array trackers; 96 mirror
// pairs); a full table degrades to uncached sends, never to lost values. Render thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace orvo::render {

class GlUniformCache {
 public:
  static constexpr int kSlots = 512;
  static constexpr int kMaxLocations = 384;
  static constexpr int kArrays = 4;
  static constexpr int kMaxArrayCount = 8;
  static constexpr int kMirrorSlots = 128;
  static constexpr int kMaxMirrorPairs = 96;

  // A value as last set: the kind (0 none) and its integer or float words.
  struct Held {
    uint8_t kind = 0;
    int32_t i[2] = {};
    float f[4] = {};
    bool operator==(const Held& o) const;
  };

  GlUniformCache() { Reset(); }

  // A negative location does nothing.
  void Set1i(int32_t location, int32_t v);
  void Set2i(int32_t location, int32_t v0, int32_t v1);
  void Set1f(int32_t location, float v);
  void Set2f(int32_t location, float v0, float v1);
  void Set3f(int32_t location, float v0, float v1, float v2);
  void Set4f(int32_t location, float v0, float v1, float v2, float v3);
  // `count` vec4 elements.
  void Set4fv(int32_t location, int32_t count, const float* data);

  // True only when the location was last set through Set1i to `v`.
  bool Holds1i(int32_t location, int32_t v) const;

  // The value last set at the location through a scalar setter; false when none is held.
  bool Get(int32_t location, Held* out) const;
  // The vec4 elements last set at the location through Set4fv (count in *count); null when none
  // is held.
  const float* GetArray(int32_t location, int32_t* count) const;
  // True when a value was sent without being held since the last Clear (a full table): what the
  // cache holds is then not every value the programs have.
  bool dropped() const { return dropped_; }
  // Sends a held value or vec4 elements to the location of `program` (0: the bound program).
  static void SendTo(uint32_t program, int32_t location, const Held& value);
  static void SendArrayTo(uint32_t program, int32_t location, int32_t count, const float* data);

  // Full-program location -> fast-program location pairs; pairs with a negative member are
  // skipped, at most 96 are kept. Mirroring is on when any pair was kept.
  void SetMirror(const std::vector<std::pair<int32_t, int32_t>>& pairs);
  int32_t MirrorOf(int32_t location) const;
  bool mirroring() const { return mirroring_; }
  // The programs uniforms are sent to; 0 means the bound program.
  void SetPrograms(uint32_t full, uint32_t fast) {
    programs_[0] = full;
    programs_[1] = fast;
  }
  // Forgets every value (the next set of each location sends); mirror list, programs and
  // counters stay. Bumps the clear generation, which the executor's memos compare.
  void Clear();
  // Uniforms are always sent at once; kept for the device option that asks for deferral.
  void SetDeferred(bool) {}

  uint32_t clear_generation() const { return clear_generation_; }
  uint64_t hits() const { return hits_; }
  uint64_t changes() const { return changes_; }
  uint64_t sends() const { return sends_; }

 private:
  enum Kind : uint8_t { kNone, kInt, kFloat, kVec2, kVec3, kIvec2, kVec4 };
  using Shadow = Held;
  struct Slot {
    int32_t location = -1;
    Shadow value;
  };
  struct Array {
    int32_t location = -1;
    int32_t count = 0;
    float data[kMaxArrayCount * 4] = {};
  };

  void Reset();
  // The slot of the location, made when missing; -1 when the table is full.
  int Find(int32_t location, bool make);
  void SetValue(int32_t location, const Shadow& value);
  void Send(const Shadow& value, int32_t location, int program_index);
  void SendArray(int32_t location, int32_t count, const float* data, int program_index);

  uint32_t programs_[2] = {};
  Slot slots_[kSlots];
  int occupied_ = 0;
  Array arrays_[kArrays];
  std::pair<int32_t, int32_t> mirror_[kMirrorSlots];
  bool mirroring_ = false;
  bool dropped_ = false;
  uint64_t hits_ = 0, changes_ = 0, sends_ = 0;
  uint32_t clear_generation_ = 0;
};

}  // namespace orvo::render
