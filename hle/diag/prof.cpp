#include "hle/diag/prof.h"

namespace qr::prof {
namespace {
thread_local int t_slot = -1;
uint16_t g_current[kSlots] = {};
}  // namespace

uint16_t g_seam_id[kSeamCount] = {};
uint32_t g_seam_calls[kSeamCount] = {};

bool Active() { return false; }
uint16_t Register(const char*) { return 0; }
int ThreadSlot() { return t_slot; }
void BindThread(int slot) { t_slot = slot >= 0 && slot < kSlots ? slot : -1; }
uint16_t* CurrentSection(int slot) { return slot >= 0 && slot < kSlots ? &g_current[slot] : nullptr; }
void NoteThread(const char*) {}
void TickBegin(uint64_t) {}
const char* TickTopSection(uint64_t) { return nullptr; }
std::string TickSections(uint64_t, int) { return {}; }
void PictureBegin(uint64_t) {}
std::string PictureTopSection(uint64_t) { return {}; }
void OnPresent(uint64_t) {}
std::string CpuCensus(uint64_t) { return {}; }
bool DrawBenchWanted() { return false; }
void DrawBench(orve_draw*) {}

SectionScope::SectionScope(uint16_t section) {
  if (section == 0) return;
  entry_ = CurrentSection(ThreadSlot());
  if (!entry_) return;
  previous_ = *entry_;
  *entry_ = section;
}

SectionScope::~SectionScope() {
  if (entry_) *entry_ = previous_;
}

SeamScope::SeamScope(int family, bool count) : scope_(g_seam_id[family]) {
  if (count && g_seam_id[family] != 0) ++g_seam_calls[family];
}

}  // namespace qr::prof
