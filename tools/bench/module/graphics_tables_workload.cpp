// The graphics tables' benchmark workload, run inside a game module: a material table of 64 or of
// 4,096 entries (built on the first call), then 1,000 Find and 1,000 Acquire of present ids a call.
// A binary search should make the large table cost at most three times the small one.
#include "game/graphics/graphics_table.h"
#include "game/libc/string.h"
#include "game/platform/module.h"

namespace {

u32 g_seed = 12345;

u32 Random() {
  g_seed = g_seed * 1103515245u + 12345u;
  return g_seed >> 8;
}

GraphicsTableRecord* TableOf(u32 entries) {
  GraphicsTableRecord* t = GraphicsTableOf(kMaterialKind);
  if (t->count == entries) return t;
  memset(t, 0, sizeof(GraphicsTableRecord));
  t->growth = 64;
  for (u32 i = 0; i < entries; ++i) {
    const u32 id = i * 7u + 1u;
    InsertGraphics(t, GuestAddress(GraphicsKindRow(kMaterialKind).make(id)), id);
  }
  return t;
}

void Lookups(u32 entries) {
  GraphicsTableRecord* t = TableOf(entries);
  u32 found = 0;
  for (u32 i = 0; i < 1000; ++i) {
    const u32 id = (Random() % entries) * 7u + 1u;
    found += FindGraphicsEntry(t, id) != nullptr ? 1 : 0;
    found += AcquireGraphics(t, kMaterialKind, &id, nullptr) != 0 ? 1 : 0;
  }
  t->reserved = found;  // keeps the searches
}

}  // namespace

QR_EXPORT("entry") void GraphicsTableSmall() { Lookups(64); }
QR_EXPORT("large") void GraphicsTableLarge() { Lookups(4096); }
