/*
 * Answers the game's calls about the mods page by turning row numbers into registry entries and
 * writing text into guest memory. A text call goes through RowMod to the row mapping of page.h and
 * then to the mod's own fields and functions. Choosing a row fills one shared warp target, which
 * orve_system_mod_warp_target reads afterwards, so the choice has to come first.
 */
#include "hle/mods/mod_imports.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/notice.h"
#include "engine/base/bytes.h"
#include "hle/mods/page.h"
#include "hle/mods/registry.h"
#include "hle/module/guest_memory.h"

namespace qr {
namespace {

uint64_t g_refusals = 0;

mods::WarpTarget& LatestTarget() {
  static mods::WarpTarget target;
  return target;
}

// The registry entry of a page row given as a signed mod number, or null.
const mods::Mod* RowMod(uint32_t mod, uint32_t* index = nullptr) {
  // The sign test comes first because a guest -1 arrives as 4294967295.
  if (int32_t(mod) < 0) return nullptr;
  // Past the last row Entry gives kNoEntry, which At turns into null, so callers test one pointer
  // for both cases.
  const uint32_t i = mods::page::Entry(mod);
  if (index) *index = i;
  return mods::At(i);
}

void WriteText(const std::string& text, uint32_t buffer, uint32_t capacity) {
  // Zero and negative capacities end here without counting as a refusal.
  if (int32_t(capacity) <= 0) return;
  uint8_t* out = GuestRange(buffer, capacity);
  if (!out) {
    g_refusals += 1;
    return;
  }
  // One byte is kept for the terminator: a 10-byte name with capacity 8 gives 7 bytes of text and
  // the 0 at out[7].
  const size_t n = text.size() < size_t(capacity) - 1 ? text.size() : size_t(capacity) - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

uint32_t orve_system_mod_count() {
  mods::OnMenuBuild();
  return mods::page::Count();
}

void orve_system_mod_label(uint32_t mod, uint32_t buffer, uint32_t capacity) {
  const mods::Mod* m = RowMod(mod);
  WriteText(m ? m->name : "", buffer, capacity);
}

uint32_t orve_system_mod_enabled(uint32_t mod) {
  return int32_t(mod) >= 0 && mods::page::Shown(mod) ? 1 : 0;
}

uint32_t orve_system_mod_has_switch(uint32_t mod) {
  const mods::Mod* m = RowMod(mod);
  return !m || m->has_switch ? 1 : 0;
}

void orve_system_set_mod_enabled(uint32_t mod, uint32_t on) {
  if (int32_t(mod) >= 0) mods::page::Choose(mod, on != 0);
}

uint32_t orve_system_mod_page_rows(uint32_t mod) {
  const mods::Mod* m = RowMod(mod);
  return m && m->page_rows ? m->page_rows() : 0;
}

void orve_system_mod_page_label(uint32_t mod, uint32_t buffer, uint32_t capacity) {
  const mods::Mod* m = RowMod(mod);
  WriteText(m ? m->page : "", buffer, capacity);
}

void orve_system_mod_page_row_label(uint32_t mod, uint32_t row, uint32_t buffer, uint32_t capacity) {
  const mods::Mod* m = RowMod(mod);
  const bool has = m && int32_t(row) >= 0 && m->row_label;
  WriteText(has ? m->row_label(row) : "", buffer, capacity);
}

uint32_t orve_system_mod_page_row_chosen(uint32_t mod, uint32_t row) {
  uint32_t index = 0;
  const mods::Mod* m = RowMod(mod, &index);
  // This return leaves the earlier warp target in place, since the reset comes only after it.
  if (!m || int32_t(row) < 0 || !m->row_chosen || !mods::Enabled(index)) return 0;
  mods::WarpTarget& target = LatestTarget();
  target = mods::WarpTarget();
  const uint32_t action = uint32_t(m->row_chosen(row, &target));
  orvo::notice::Textf("[quillrun] mods: %s row %d chosen -> action %u%s%s'\n", m->id.c_str(),
               int32_t(row), action, action == uint32_t(mods::Action::kWarp) ? " warp to '" : " '",
               target.chunk.c_str());
  return action;
}

// The text and the start point are checked apart, so one can be written while the other is
// refused, and a single call can add 2 to the count.
void orve_system_mod_warp_target(uint32_t buffer, uint32_t capacity, uint32_t start_point) {
  const mods::WarpTarget& target = LatestTarget();
  WriteText(target.chunk, buffer, capacity);
  uint8_t* word = GuestRange(start_point, 4);
  if (!word) {
    g_refusals += 1;
    return;
  }
  orvo::bytes::Store32(word, target.start_point);
}

uint64_t ModImportRefusals() { return g_refusals; }

void ResetModWarpTargetForTest() { LatestTarget() = mods::WarpTarget(); }

}  // namespace qr
