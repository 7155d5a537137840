/*
 * Maps page rows to registry indices by counting only the entries AppliesLive accepts; Shown,
 * Choose and Label find their mod through Entry.
 */
#include "hle/mods/page.h"

#include "hle/mods/registry.h"

namespace qr::mods::page {

uint32_t Count() {
  uint32_t rows = 0;
  for (uint32_t i = 0; i < mods::Count(); ++i)
    if (AppliesLive(i)) rows += 1;
  return rows;
}

uint32_t Entry(uint32_t row) {
  for (uint32_t i = 0; i < mods::Count(); ++i) {
    if (!AppliesLive(i)) continue;
    if (row == 0) return i;
    // Only accepted entries use up a row: with a folder mod at index 0 and built-ins at 1 and 2,
    // row 1 gives 2.
    row -= 1;
  }
  return kNoEntry;
}

bool Shown(uint32_t row) {
  const uint32_t index = Entry(row);
  return index != kNoEntry && Enabled(index);
}

void Choose(uint32_t row, bool on) {
  const uint32_t index = Entry(row);
  if (index != kNoEntry) SetEnabled(index, on, true);
}

std::string Label(uint32_t row) {
  const Mod* mod = At(Entry(row));
  return mod ? mod->name : "";
}

}  // namespace qr::mods::page
