// The profiler's periodic report: one line per sampled slot, and after the game thread's line its
// seam groups per present. Render thread, once per report period.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/diag/prof_state.h"

namespace qr::prof {
namespace {

constexpr const char* kSeamShortNames[kSeamCount] = {
    "rays",     "collision", "boxes",   "place",     "skins",  "joints",
    "matrices", "bounds",    "shadows", "particles", "decals", "sky",
};

struct Taken {
  uint16_t section;
  uint32_t count;
};

// The slot's non-zero counters, each set to 0 in the same atomic step, most samples first.
std::vector<Taken> TakeCounts(int slot, uint64_t* total) {
  std::vector<Taken> taken;
  *total = 0;
  for (uint16_t s = 0; s < kCountedIds; ++s) {
    std::atomic<uint32_t>& counter = state::g_counts[slot][s];
    if (counter.load(std::memory_order_relaxed) == 0) continue;
    const uint32_t count = counter.exchange(0, std::memory_order_relaxed);
    if (count == 0) continue;
    taken.push_back({s, count});
    *total += count;
  }
  std::stable_sort(taken.begin(), taken.end(),
                   [](const Taken& a, const Taken& b) { return a.count > b.count; });
  return taken;
}

// "name share%" entries: at most `rows`; from the fifth on, none below the minimum share.
std::string Entries(const std::vector<Taken>& taken, uint64_t total, const Settings& settings) {
  std::string text;
  char entry[320];
  for (size_t i = 0; i < taken.size() && i < size_t(settings.rows); ++i) {
    const double share = 100.0 * taken[i].count / double(total);
    if (i >= 4 && share < settings.min_share) break;
    std::snprintf(entry, sizeof entry, "%s%s %.1f%%", i == 0 ? "" : ", ",
                  SectionName(taken[i].section), share);
    text += entry;
  }
  return text;
}

void PrintSeams(state::ReportState& r, uint64_t first, uint64_t presents, double wall_ms,
                const std::vector<Taken>& taken, uint64_t total) {
  const auto samples_of = [&](uint16_t section) -> uint64_t {
    for (const Taken& t : taken)
      if (t.section == section) return t.count;
    return 0;
  };
  const double span = double(presents - r.last_present);
  std::string text;
  double groups_ms = 0;
  char entry[96];
  for (int k = 0; k < kSeamCount; ++k) {
    const uint32_t calls =
        std::atomic_ref<uint32_t>(g_seam_calls[k]).load(std::memory_order_relaxed);
    // A seam without a section (a full registry) has no samples of its own.
    const double ms =
        g_seam_id[k] == 0 ? 0.0 : wall_ms * double(samples_of(g_seam_id[k])) / double(total);
    groups_ms += ms;
    std::snprintf(entry, sizeof entry, "%s%s %.1f (%.2f ms)", k == 0 ? "" : ", ",
                  kSeamShortNames[k], double(uint32_t(calls - r.last_calls[k])) / span, ms);
    text += entry;
  }
  const double own_ms = wall_ms * double(samples_of(0)) / double(total);
  orvo::notice::Printf(
      "[qr.prof] presents %llu-%llu game seams per present (calls, ms of the game thread's %.2f ms "
      "of wall time): %s; the groups %.2f ms, (own code) %.2f ms = the game's code and the other "
      "seams\n",
      (unsigned long long)first, (unsigned long long)presents, wall_ms, text.c_str(), groups_ms,
      own_ms);
}

}  // namespace

void ReportAt(uint64_t presents, uint64_t now_us) {
  if (!Active()) return;
  state::ReportState& r = state::Report();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A present already covered (a repeated number) has nothing new to report.
  if (presents % r.settings.every != 0 || presents <= r.last_present) return;
  const state::HostRounding rounding;
  const uint64_t first = r.last_present + 1;
  const double wall_ms =
      double(now_us - r.last_report_us) / 1000.0 / double(presents - r.last_present);
  r.last_report_us = now_us;
  const uint32_t bound = state::g_bound.load(std::memory_order_relaxed);
  for (int slot = 0; slot < kSlots; ++slot) {
    if ((bound & (1u << slot)) == 0) continue;
    uint64_t total = 0;
    const std::vector<Taken> taken = TakeCounts(slot, &total);
    if (total == 0) continue;
    orvo::notice::Printf("[qr.prof] presents %llu-%llu %s (%llu samples): %s\n",
                         (unsigned long long)first, (unsigned long long)presents, SlotName(slot),
                         (unsigned long long)total, Entries(taken, total, r.settings).c_str());
    if (slot == 0) PrintSeams(r, first, presents, wall_ms, taken, total);
  }
  // The call counts of a period without game samples still belong to that period.
  for (int k = 0; k < kSeamCount; ++k)
    r.last_calls[k] = std::atomic_ref<uint32_t>(g_seam_calls[k]).load(std::memory_order_relaxed);
  r.last_present = presents;
}

void OnPresent(uint64_t presents) {
  if (Active()) ReportAt(presents, state::NowMicros());
}

}  // namespace qr::prof
