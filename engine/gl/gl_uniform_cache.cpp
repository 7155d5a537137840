/*
 * Scalar and vector values live in an open-addressed table keyed by location, vec4 arrays in a few
 * linear trackers, and location pairs in a second small hash table. A setter looks up what is
 * held, stops if it is equal, and otherwise records it and sends it to program 0 of programs_,
 * then to the paired location in program 1 when mirroring. Values are keyed by location alone,
 * without the program.
 */
#include "engine/gl/gl_uniform_cache.h"

#include <cstring>

#include "engine/gl/gl_api.h"

namespace orvo::render {
namespace {

// Callers keep the top bits of the product as the table index: a shift by 23 leaves 9 bits for 512
// slots, a shift by 25 leaves 7 bits for 128. Location 1 lands in slot 316 and in mirror slot 79.
// A change of table size needs a matching shift.
uint32_t Hash(int32_t location) { return uint32_t(location) * 0x9E3779B1u; }

// The case numbers are the values of the private enum Kind and must follow its order. Floats
// compare by value, so -0.0f equals 0.0f and a NaN is sent every time.
bool SameValue(uint8_t kind, const int32_t* ia, const float* fa, const int32_t* ib,
               const float* fb) {
  switch (kind) {
    case 1: return ia[0] == ib[0];
    case 5: return ia[0] == ib[0] && ia[1] == ib[1];
    case 2: return fa[0] == fb[0];
    case 3: return fa[0] == fb[0] && fa[1] == fb[1];
    case 4: return fa[0] == fb[0] && fa[1] == fb[1] && fa[2] == fb[2];
    case 6: return fa[0] == fb[0] && fa[1] == fb[1] && fa[2] == fb[2] && fa[3] == fb[3];
    // Kind 0 holds no value and equals nothing, not even another empty one; a newly made slot
    // therefore never counts as a hit.
    default: return false;
  }
}

}  // namespace

bool GlUniformCache::Held::operator==(const Held& o) const {
  return kind == o.kind && SameValue(kind, i, f, o.i, o.f);
}

void GlUniformCache::Reset() {
  for (Slot& s : slots_) s = Slot{};
  occupied_ = 0;
  for (Array& a : arrays_) a = Array{};
  // A default pair would be {0, 0}, and 0 is a valid location, so the empty marker has to be
  // written explicitly.
  for (auto& m : mirror_) m = {-1, -1};
  mirroring_ = false;
  dropped_ = false;
}

// Linear probing from the hashed slot. Stopping at the first empty slot is right because slots are
// never freed singly, only all together. The location must not be negative, since -1 marks an
// empty slot.
int GlUniformCache::Find(int32_t location, bool make) {
  int index = int(Hash(location) >> 23);
  for (int probe = 0; probe < kSlots; ++probe) {
    Slot& s = slots_[index];
    if (s.location == location) return index;
    if (s.location == -1) {
      // The limit of 384 keeps at least 128 slots empty, which ends a search for an absent
      // location early. Locations already in the table are still found when it is full.
      if (!make || occupied_ >= kMaxLocations) return -1;
      s.location = location;
      s.value = Shadow{};
      ++occupied_;
      return index;
    }
    index = (index + 1) % kSlots;
  }
  return -1;
}

void GlUniformCache::SetValue(int32_t location, const Shadow& value) {
  if (location < 0) return;
  const int index = Find(location, true);
  if (index >= 0) {
    Shadow& s = slots_[index].value;
    // The kind takes part in the comparison, so an integer 1 followed by a float 1.0f at the same
    // location is sent again.
    if (s.kind == value.kind && SameValue(value.kind, s.i, s.f, value.i, value.f)) {
      ++hits_;
      return;
    }
    s = value;
  } else {
    dropped_ = true;
  }
  ++changes_;
  // One change may mean two sends. A location without a partner gives -1 from MirrorOf, which Send
  // ignores.
  Send(value, location, 0);
  if (mirroring_) Send(value, MirrorOf(location), 1);
}

void GlUniformCache::Set1i(int32_t location, int32_t v) {
  Shadow s;
  s.kind = kInt, s.i[0] = v;
  SetValue(location, s);
}

void GlUniformCache::Set2i(int32_t location, int32_t v0, int32_t v1) {
  Shadow s;
  s.kind = kIvec2, s.i[0] = v0, s.i[1] = v1;
  SetValue(location, s);
}

void GlUniformCache::Set1f(int32_t location, float v) {
  Shadow s;
  s.kind = kFloat, s.f[0] = v;
  SetValue(location, s);
}

void GlUniformCache::Set2f(int32_t location, float v0, float v1) {
  Shadow s;
  s.kind = kVec2, s.f[0] = v0, s.f[1] = v1;
  SetValue(location, s);
}

void GlUniformCache::Set3f(int32_t location, float v0, float v1, float v2) {
  Shadow s;
  s.kind = kVec3, s.f[0] = v0, s.f[1] = v1, s.f[2] = v2;
  SetValue(location, s);
}

void GlUniformCache::Set4f(int32_t location, float v0, float v1, float v2, float v3) {
  Shadow s;
  s.kind = kVec4, s.f[0] = v0, s.f[1] = v1, s.f[2] = v2, s.f[3] = v3;
  SetValue(location, s);
}

void GlUniformCache::Set4fv(int32_t location, int32_t count, const float* data) {
  if (location < 0 || count < 1 || data == nullptr) return;
  Array* tracker = nullptr;
  // A tracker already used for this location wins over a free one; otherwise the first free one is
  // taken.
  for (Array& a : arrays_)
    if (a.location == location) tracker = &a;
  if (tracker == nullptr)
    for (Array& a : arrays_)
      if (tracker == nullptr && a.location == -1) tracker = &a;
  const size_t bytes = size_t(count) * 4 * sizeof(float);
  if (tracker != nullptr && count <= kMaxArrayCount) {
    // Location and count are tested first so that memcmp reads only elements that were stored. It
    // compares bytes, so unlike in the scalar setters 0.0f and -0.0f differ here.
    if (tracker->location == location && tracker->count == count &&
        std::memcmp(tracker->data, data, bytes) == 0) {
      ++hits_;
      return;
    }
    tracker->location = location;
    tracker->count = count;
    std::memcpy(tracker->data, data, bytes);
  } else {
    dropped_ = true;
  }
  ++changes_;
  SendArray(location, count, data, 0);
  if (mirroring_) SendArray(MirrorOf(location), count, data, 1);
}

// Repeats the probe sequence of Find without making a slot; the shift and the step must stay the
// same as there.
bool GlUniformCache::Holds1i(int32_t location, int32_t v) const {
  if (location < 0) return false;
  int index = int(Hash(location) >> 23);
  for (int probe = 0; probe < kSlots; ++probe) {
    const Slot& s = slots_[index];
    if (s.location == location) return s.value.kind == kInt && s.value.i[0] == v;
    if (s.location == -1) return false;
    index = (index + 1) % kSlots;
  }
  return false;
}

bool GlUniformCache::Get(int32_t location, Held* out) const {
  if (location < 0) return false;
  int index = int(Hash(location) >> 23);
  for (int probe = 0; probe < kSlots; ++probe) {
    const Slot& s = slots_[index];
    if (s.location == location) {
      if (s.value.kind == kNone) return false;
      *out = s.value;
      return true;
    }
    if (s.location == -1) return false;
    index = (index + 1) % kSlots;
  }
  return false;
}

// The pointer leads into the tracker itself, so a later Set4fv to this location or a Clear changes
// what it shows. On null, *count is left untouched.
const float* GlUniformCache::GetArray(int32_t location, int32_t* count) const {
  if (location < 0) return nullptr;
  for (const Array& a : arrays_)
    if (a.location == location) {
      *count = a.count;
      return a.data;
    }
  return nullptr;
}

// Replaces the whole list but sends nothing: a value already held reaches a new partner only when
// it next changes or is set again after Clear.
void GlUniformCache::SetMirror(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  for (auto& m : mirror_) m = {-1, -1};
  int stored = 0;
  for (const auto& [full, fast] : pairs) {
    if (stored >= kMaxMirrorPairs) break;
    if (full < 0 || fast < 0) continue;
    int index = int(Hash(full) >> 25);
    // Ends without a probe limit because at most 96 of the 128 slots are ever filled.
    while (mirror_[index].first != -1 && mirror_[index].first != full)
      index = (index + 1) % kMirrorSlots;
    // A repeated full location overwrites its earlier partner and does not count again towards the
    // limit.
    if (mirror_[index].first == -1) ++stored;
    mirror_[index] = {full, fast};
  }
  mirroring_ = stored > 0;
}

int32_t GlUniformCache::MirrorOf(int32_t location) const {
  if (location < 0 || !mirroring_) return -1;
  int index = int(Hash(location) >> 25);
  for (int probe = 0; probe < kMirrorSlots; ++probe) {
    if (mirror_[index].first == location) return mirror_[index].second;
    if (mirror_[index].first == -1) return -1;
    index = (index + 1) % kMirrorSlots;
  }
  return -1;
}

// Touches only the cache; the uniforms in the GL programs keep their values.
void GlUniformCache::Clear() {
  ++clear_generation_;
  for (Slot& s : slots_) s = Slot{};
  occupied_ = 0;
  for (Array& a : arrays_) a = Array{};
  dropped_ = false;
}

void GlUniformCache::Send(const Shadow& v, int32_t location, int program_index) {
  if (location < 0) return;
  ++sends_;
  SendTo(programs_[program_index], location, v);
}

// A non-zero program is written directly and need not be bound, while 0 writes to the bound one.
// Mirroring thus needs a real name in programs_[1], or the mirrored value lands in the bound
// program. An empty value sends nothing.
void GlUniformCache::SendTo(uint32_t p, int32_t location, const Held& v) {
  if (location < 0) return;
  switch (v.kind) {
    case kInt:
      p ? glProgramUniform1i(p, location, v.i[0]) : glUniform1i(location, v.i[0]);
      break;
    case kIvec2:
      p ? glProgramUniform2i(p, location, v.i[0], v.i[1]) : glUniform2i(location, v.i[0], v.i[1]);
      break;
    case kFloat:
      p ? glProgramUniform1f(p, location, v.f[0]) : glUniform1f(location, v.f[0]);
      break;
    case kVec2:
      p ? glProgramUniform2f(p, location, v.f[0], v.f[1]) : glUniform2f(location, v.f[0], v.f[1]);
      break;
    case kVec3:
      p ? glProgramUniform3f(p, location, v.f[0], v.f[1], v.f[2])
        : glUniform3f(location, v.f[0], v.f[1], v.f[2]);
      break;
    case kVec4:
      p ? glProgramUniform4f(p, location, v.f[0], v.f[1], v.f[2], v.f[3])
        : glUniform4f(location, v.f[0], v.f[1], v.f[2], v.f[3]);
      break;
    default:
      break;
  }
}

void GlUniformCache::SendArray(int32_t location, int32_t count, const float* data,
                               int program_index) {
  if (location < 0) return;
  ++sends_;
  SendArrayTo(programs_[program_index], location, count, data);
}

void GlUniformCache::SendArrayTo(uint32_t p, int32_t location, int32_t count, const float* data) {
  if (location < 0) return;
  p ? glProgramUniform4fv(p, location, count, data) : glUniform4fv(location, count, data);
}

}  // namespace orvo::render
