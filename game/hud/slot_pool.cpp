// The clear of a particle slot pool (SlotPool::Clear).
#include "game/hud/hud_widgets.h"
#include "game/platform/ports.h"

// Relinks the slots as 0, 1, up to n - 1, with -2 ending the list. A pool with count 0 keeps its
// present free order.
void SlotPool_Clear(ItemPool* pool) {
  const s32 n = pool->capacity;
  if (n <= 0 || pool->count == 0 || pool->next_free == nullptr) return;
  for (s32 k = 0; k < n - 1; ++k) pool->next_free[k] = static_cast<s16>(k + 1);
  pool->next_free[n - 1] = -2;
  pool->count = 0;
  pool->free_head = 0;
}
QR_RETAIL_PORT(0x0017C418, SlotPool_Clear);
