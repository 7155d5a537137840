// The host profiler's section marks, as its users call them.
//
// So far the profiler never runs: Active is false, no section is registered, no thread has a slot,
// and the tick queries return nothing. The sampling profiler (QR_PROF) comes with its own issue;
// these calls keep their meaning then.
#pragma once

#include <cstdint>
#include <string>

struct orve_draw;

namespace qr::prof {

inline constexpr int kSlots = 9;

bool Active();
// A section id for `name` (the same id for the same name, from 1024 up); 0 while off.
uint16_t Register(const char* name);
// The calling thread's slot 0..8, negative when it has none.
int ThreadSlot();
void BindThread(int slot);
// The current-section entry of a slot (a caller stores its section id there for the duration of
// its work and puts the previous value back); null for a slot outside 0..8.
uint16_t* CurrentSection(int slot);
void NoteThread(const char* name);
void TickBegin(uint64_t tick);
// The tick's top section name, or null when the profiler does not run.
const char* TickTopSection(uint64_t tick);
// The text of the tick's top `n` sections; empty when the profiler does not run.
std::string TickSections(uint64_t tick, int n);

// The pictures the render thread draws: the start of picture `picture`, the text of its four
// largest sections (empty while off), the periodic report at presents and the CPU census (empty).
void PictureBegin(uint64_t picture);
std::string PictureTopSection(uint64_t picture);
void OnPresent(uint64_t present);
std::string CpuCensus(uint64_t present);
// Whether a draw bench was asked for (QR_PROF_BENCH beginning "2"; never while off), and the bench
// itself, which does nothing while off.
bool DrawBenchWanted();
void DrawBench(orve_draw* device);

// Marks a section on the calling thread for the lifetime of the object (nothing without a slot or
// with section 0) and puts the previous one back.
// The seam families of host calls from the game, in this order; each has a section id (0 while the
// profiler is off, so nothing is marked) and a call count that its host functions add to.
enum Seam : int {
  kSeamRays, kSeamCollision, kSeamCulling, kSeamModels, kSeamSkins, kSeamJoints, kSeamVu0Matrices,
  kSeamBounds, kSeamShadowMeshes, kSeamParticleViews, kSeamDecals, kSeamSky, kSeamCount
};
extern uint16_t g_seam_id[kSeamCount];
extern uint32_t g_seam_calls[kSeamCount];

class SectionScope {
 public:
  explicit SectionScope(uint16_t section);
  ~SectionScope();
  SectionScope(const SectionScope&) = delete;
  SectionScope& operator=(const SectionScope&) = delete;

 private:
  uint16_t* entry_ = nullptr;
  uint16_t previous_ = 0;
};

// A host call of seam `family`: while the seam has a section id, the section is current for the
// scope and, when `count` is set, the call is added to the seam's count.
class SeamScope {
 public:
  explicit SeamScope(int family, bool count = true);

 private:
  SectionScope scope_;
};

}  // namespace qr::prof
